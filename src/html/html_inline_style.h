// The small text forms of HTML attributes: the declarations of a "style" attribute and the bare pixel
// lengths of presentational attributes. Pure functions.
#pragma once

#include <map>
#include <string>
#include <string_view>

// Adds the declarations of `text` to `styles`: pieces split at ';' outside parentheses and quotes, each at its
// first ':' into a trimmed property and value (names keep their case); a piece without both is ignored, and a
// later declaration of a property replaces an earlier one.
void parseInlineStyle(std::string_view text, std::map<std::string, std::string>& styles);
// The trimmed text, with "px" appended when it is digits only ("40" -> "40px", "50%" stays).
std::string normalizeHtmlLength(std::string_view text);
