// The style cascade: applying a style sheet records each rule's declarations on the nodes its selectors
// match (those bound to a widget whose attributes are not applied yet), under the state groups ("$hover",
// "$!hover") of the selectors that match the node, or "styles" for a matching selector without states, and
// hands inherited properties down the tree. No specificity: a later rule wins unless the earlier value is
// important, and a rule of "*" alone gives way to the others. Widgets are never touched. Logic thread only.
#pragma once

#include <functional>
#include <string>

#include "html/css_style_sheet.h"
#include "html/html_node.h"

// The html id of the widget bound to a node; the UI supplies it, so the document tree needs no widget code.
using HtmlIdOfNode = std::function<std::string(const HtmlNode&)>;

// Applies every rule of `sheet`, in order, to the document below `root`.
void applyStyleSheet(const HtmlNodePtr& root, const css::StyleSheet& sheet, const HtmlIdOfNode& htmlIdOf);
// Records `value` as what `node` hands down for `property` under `key`, and gives it to each descendant whose
// own value for it is absent, inherited or universal and not important, stopping where one is not.
void propagateInheritedStyle(const std::string& sourceId, const HtmlNodePtr& node, const std::string& key,
                             const std::string& property, const std::string& value);
