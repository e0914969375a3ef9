// The flow layout of widgets built from HTML: a widget's display, position, float, clear and placement,
// with its parent's display and alignment, become a few anchors that tie its edges to the parent or to a
// preceding sibling. The parent's anchor layout then places it. Inline items flow left to right and wrap,
// blocks stack, floats stack against their side, table parts line up in rows. Stateless: each call clears the
// widget's anchors and derives them again from the siblings' current rectangles.
//
// Threads: the logic thread only; the relayout queue's drain calls it.
#pragma once

#include "ui/ui_declarations.h"

enum class FlowFloatSide : uint8_t
{
    None,
    Left,
    Right
};

// What precedes a widget among its in-flow siblings.
struct FlowContext
{
    UIWidgetPtr lastInFlow;
    UIWidgetPtr lastLeftFloat;
    UIWidgetPtr lastRightFloat;
    UIWidgetPtr lastSameSide;
    int lastInFlowIndex = -1;
    int lastLeftFloatIndex = -1;
    int lastRightFloatIndex = -1;
    bool hasLeftFloat = false;
    bool hasRightFloat = false;
    // Outer widths of the inline-level items of the current line, and its item that reaches lowest.
    int lineWidth = 0;
    UIWidgetPtr tallestInLine;
};

struct FlowWrap
{
    bool wraps = false;
    // The tallest item of the line before the widget.
    UIWidgetPtr tallestBefore;
};

void layoutHtmlFlow(const UIWidgetPtr& widget);
FlowContext collectFlowContext(const UIWidgetPtr& widget, FlowFloatSide side);
FlowWrap startsNewLine(const UIWidgetPtr& widget);
// The first non-empty style value of the property on the widget's node and up through table parts.
std::string getTableInheritedStyle(const UIWidgetPtr& widget, const std::string& property);
