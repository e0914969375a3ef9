// The candidate search behind HtmlNode::querySelector and querySelectorAll: a selector list is split into
// selectors, and each selector's subject compound picks its candidates from the document's indexes (id, then
// first class, then tag) or from a walk of the scope's subtree. Logic thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "html/css_selector.h"
#include "html/html_node.h"

// The selectors of a list: commas outside (), [] and quoted strings split it; pieces are not trimmed, empty
// ones dropped.
std::vector<std::string> splitSelectorList(std::string_view text);
// The nodes below `scope`, never `scope` itself, that `selector` matches, in candidate order. The selector is
// one piece of a list already split (a comma in it does not split it again).
std::vector<HtmlNodePtr> selectMatchingNodes(HtmlNode& scope, const std::string& selector);
// Appends to `out` the nodes below and including `scope` that may match `selector`, in the order the
// indexes keep or, for a walk, each node before its children and later siblings first.
void collectSelectorCandidates(const HtmlNodePtr& scope, const css::ComplexSelector& selector,
                               std::vector<HtmlNodePtr>& out);
