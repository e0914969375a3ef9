// The flow layout of widgets built from HTML: a widget's display, position, float, clear and placement,
// with its parent's display and alignment, become a few anchors that tie its edges to the parent or to a
// preceding sibling. The parent's anchor layout then places it. Inline items flow left to right and wrap,
// blocks stack, floats stack against their side, table parts line up in rows. Stateless: each call clears the
// widget's anchors and derives them again from the siblings' current rectangles.
//
// Threads: the logic thread only; the relayout queue's drain calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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

// The walk over a parent's children that builds a FlowContext, stopped before one of them.
struct FlowWalk
{
    int lastInFlowIndex = -1;
    int lastLeftFloatIndex = -1;
    int lastRightFloatIndex = -1;
    int tallestInLine = -1;
    int lineWidth = 0;
};

// Where the last walk stopped, kept so the next walk over the same children goes on from there: the drain
// lays a parent's children out in order, and each then costs the steps since the previous one instead of a
// walk over all its predecessors. Used while the children's flow stamp stays the same and no inline item of
// an unfinished line lies behind (those are read by their current sizes and places).
struct FlowCursor
{
    std::weak_ptr<UIWidget> parent;
    uint32_t stamp = 0;
    size_t position = 0;
    FlowWalk walk;
};

struct FlowWrap
{
    bool wraps = false;
    // The tallest item of the line before the widget.
    UIWidgetPtr tallestBefore;
};

void layoutHtmlFlow(const UIWidgetPtr& widget);
void layoutHtmlFlow(const UIWidgetPtr& widget, FlowCursor& cursor);
// What precedes the widget among its siblings; with a cursor, the walk goes on from where the cursor's
// walk stopped when it may, and the cursor then holds this walk.
FlowContext collectFlowContext(const UIWidgetPtr& widget, FlowFloatSide side, FlowCursor* cursor = nullptr);
FlowWrap startsNewLine(const UIWidgetPtr& widget);
// The first non-empty style value of the property on the widget's node and up through table parts.
std::string getTableInheritedStyle(const UIWidgetPtr& widget, const std::string& property);
