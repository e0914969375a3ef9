// White space of HTML text as the CSS "white-space" modes treat it: runs of blanks collapsed to one, and the
// newline that may follow an opening tag dropped. Pure string functions.
#pragma once

#include <string>
#include <string_view>

// Every run of white space (blank, tab, vertical tab, form feed, carriage return and, unless keepNewlines,
// line feed) becomes one blank; a kept line feed stays and ends a run. Then the ends are trimmed of white
// space (of line feeds too unless they are kept), so a text of white space only becomes empty.
std::string collapseWhiteSpace(std::string_view text, bool keepNewlines);
// Drops one leading "\r\n", else one leading "\n"; anything else stays.
std::string stripLeadingNewline(std::string_view text);
