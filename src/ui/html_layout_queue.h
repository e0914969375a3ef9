// The relayout queue of widgets built from HTML. A change marks a widget with the flow-relayout bit, the
// size-update bit or both (UIWidget::scheduleLayoutUpdate) and lists it here once; one deferred event on
// g_dispatcher then drains the list in passes: per widget the size update (UIWidget::updateHtmlSize) first,
// then the flow relayout. A drain visits at most MaxVisits widgets in at most MaxPasses passes and advances
// the relayout generation (layout_generation.h) once. The anchor layouts asked to update during a pass update
// once at its end (UILayout::DeferredAnchorUpdates).
//
// Threads: the logic thread only (the one that polls g_dispatcher). Nothing is locked.
#pragma once

#include <cstddef>
#include <functional>

#include "ui/ui_declarations.h"

// Bounds of one drain. Visits cap the work of one dispatcher poll; a drain cut there continues in the same
// poll. Passes cut cycles of widgets that keep requesting each other; such a drain continues at the next poll.
inline constexpr int HtmlLayoutMaxPasses = 48;
inline constexpr size_t HtmlLayoutMaxVisits = 2048;

// Lists a widget that carries neither request bit yet, and posts the drain when none is posted.
// UIWidget::scheduleLayoutUpdate is the only caller.
void queueHtmlLayout(const UIWidgetPtr& widget);
// The drain event.
void processHtmlLayoutQueue();
// True from the posting of a drain until a drain ends with an empty list.
bool isHtmlLayoutEventPending();
size_t htmlLayoutQueueSize();

// The flow relayout of one widget: the HTML subsystem installs it (it anchors the widget's children in
// document order). Until then a flow request only clears its bit. An empty function uninstalls it.
using HtmlFlowLayout = std::function<void(const UIWidgetPtr&)>;
void setHtmlFlowLayout(HtmlFlowLayout layout);

// The table layout the size update runs (installed by the HTML subsystem as well): with fitColumns for a
// table's own size update (the table layout, then its column fitting), without for a part of a table (the
// table layout of the nearest table). Until installed, tables keep their sizes.
using HtmlTableLayout = std::function<void(const UIWidgetPtr& table, bool fitColumns)>;
void setHtmlTableLayout(HtmlTableLayout layout);
const HtmlTableLayout& htmlTableLayout();
