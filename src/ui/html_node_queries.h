// Questions the HTML flow and table layouts ask of document nodes: whether a node lays out inline, whether
// white space at a text's ends touches inline neighbours, and span counts of table cells. Stateless; logic
// thread (nodes are not shared between threads).
#pragma once

#include <string_view>
#include <utility>

#include "html/html_node.h"

// Span counts run from 1 to this: a larger value is taken as a typing error, not as a huge table.
inline constexpr int MaxHtmlSpan = 1000;

// Text nodes, and elements whose computed display is empty or starts with "inline" (6 characters or more).
bool isInlineHtmlNode(const HtmlNodePtr& node);
// (leading, trailing): the text starts (ends) with white space and the node's previous (next) sibling is
// inline. Both false for a null or detached node or an empty text.
std::pair<bool, bool> inlineSpaceJoins(const HtmlNodePtr& node, std::string_view text);
// The attribute `name`, else `fallback` when that name is not empty, read as a rounded number clamped to
// 1..MaxHtmlSpan; 1 when both are empty or the node is null.
int readHtmlSpanAttribute(const HtmlNodePtr& node, std::string_view name, std::string_view fallback);
