// The forgiving one-pass HTML parser of the client's interface documents: every input becomes a node tree
// rooted at an element tagged "root", with the root's indexes filled. It never fails and never logs: what it
// cannot read as markup it reads as text, an element with an empty name or attributes. Logic thread.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/html_node.h"

// No node lies deeper below the root than this: queries and descendant rules walk the ancestors, and widgets
// are built no deeper either. A start tag met at the deepest level joins the deepest open element as a leaf.
inline constexpr size_t MaxHtmlNestingDepth = 256;

// The tree of `text`. Script and style elements found below the top level are moved to the front of the
// root's children.
HtmlNodePtr parseHtmlDocument(std::string_view text);
// `text` with its character references (named, decimal, hexadecimal) replaced; malformed ones stay as written.
std::string decodeHtmlEntities(std::string_view text);
// Pops the open elements that a start tag named `tag` ends ("p" before a "div", "li" before an "li"...).
// The first entry of `stack` (the root) stays.
void closeImpliedHtmlElements(std::string_view tag, std::deque<HtmlNodePtr>& stack);
// Reads the attributes of one start tag from `position` up to ">", "/>" or the end of `text`; `position`
// ends on the character that stopped the reading.
void parseHtmlAttributes(std::unordered_map<std::string, std::string>& attributes,
                         std::vector<std::string>& classes, std::string_view text, size_t& position);
// Links `node` as the last child of `parent` (a plain text after a plain text joins it instead) and lists an
// element in `root`'s indexes.
void appendHtmlNode(HtmlNode& root, const HtmlNodePtr& parent, HtmlNodePtr node);
