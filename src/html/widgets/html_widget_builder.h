// The pieces of building widgets from a document that stand on their own: the widget style of a tag, and the
// "*for" and select-child directives that scripts expand instead of the builder. Logic thread only.
#pragma once

#include <string>

#include "html/html_node.h"
#include "ui/ui_declarations.h"

// The style name a tag's widget is created with ("select" -> "QtComboBox"...); tags compared exactly.
std::string htmlTagToWidgetStyle(const std::string& tag, const HtmlNode& node);
// False when the node goes to a script hook instead of becoming a widget: an element with "*for" under a
// parent that has a node ("__childFor"), or any child of a "select" ("addOptionFromHtml").
bool expandForDirective(const HtmlNodePtr& node, const UIWidgetPtr& parent, const std::string& moduleName);
