// Turning a new node's attributes into its widget's state: the "style" attribute, the presentational
// attributes of old-style HTML, the sheets' values, class styles, a "layout" block, radio groups, and a
// script hook for everything else. Logic thread only.
#pragma once

#include <string>
#include <unordered_set>

#include <absl/container/flat_hash_map.h>

#include "html/html_node.h"
#include "ui/ui_declarations.h"

using HtmlRadioGroups = absl::flat_hash_map<std::string, UIWidgetPtr>;

void applyHtmlAttributes(const UIWidgetPtr& widget, const HtmlNodePtr& node, HtmlRadioGroups& radioGroups,
                         const std::string& moduleName);
// Writes the hints of the presentational attributes (width, bgcolor, align, border...) into the node's
// inline styles where neither the "style" attribute nor a stronger sheet value has the property; the names
// of the attributes it handled.
std::unordered_set<std::string> translatePresentationalAttributes(const UIWidgetPtr& widget, const HtmlNodePtr& node);
// The attribute name a script hook receives ("*style" -> "*mergeStyle", "value" -> "text", "src" on an img
// -> "image-source"...).
std::string translateHtmlAttributeName(const std::string& styleName, const std::string& tag, const std::string& name);
// Adds the node's widget to the radio group of its "name" (made through UIRadioGroup.create() once per name).
void joinRadioGroup(const HtmlNodePtr& node, HtmlRadioGroups& radioGroups);
