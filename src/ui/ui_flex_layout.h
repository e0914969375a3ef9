// LayoutFlex: places the children of a flex or inline-flex widget along a main and a cross axis (lines,
// growing and shrinking within limits, wrapping, gaps, justify and align, order) and sizes the container
// when its size follows its content. Not a UILayout object: a container is laid out by calling update.
//
// Threads: the logic thread. Each thread keeps its own nesting depth (runs nest up to MaxNestingDepth deep)
// and, per depth, a queue of resized widgets whose descendants' automatic sizes are marked once per run.
#pragma once

#include "ui/ui_declarations.h"

class LayoutFlex
{
public:
    // Nested runs beyond this are skipped: each level costs a stack frame and a full pass over its items.
    static constexpr int MaxNestingDepth = 32;

    // Lays the container's children out now. Returns at once when the container is already being laid out.
    static void update(const UIWidgetPtr& container);
    // Queues a widget whose rectangle changed for the current depth; a widget under a queued one is covered.
    static void queueRelayout(const UIWidgetPtr& widget);
    // Marks the automatic sizes below every queued widget of the current depth and empties its queue.
    static void flushRelayouts();
    // Nesting depth of the calling thread; 0 outside any run.
    static int currentDepth();

private:
    // One pass over one container's items and lines, along a row (Row) or a column.
    template<bool Row>
    class Run;
};
