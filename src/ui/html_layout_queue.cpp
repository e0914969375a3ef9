#include "ui/html_layout_queue.h"

#include <utility>
#include <vector>

#include "core/event_dispatcher.h"
#include "ui/layout_generation.h"
#include "ui/ui_layout.h"
#include "ui/ui_widget.h"

namespace {

// Shared references keep queued widgets alive until they are visited.
std::vector<UIWidgetPtr> htmlLayoutQueue;
bool htmlLayoutEventPending = false;
HtmlFlowLayout htmlFlowLayout;
HtmlTableLayout installedTableLayout;

void visit(const UIWidgetPtr& widget)
{
    if (!widget || widget->isDestroyed())
        return;
    const bool sizeUpdate = widget->testFlag(UIWidget::PropSizeUpdatePending);
    const bool flowRelayout = widget->testFlag(UIWidget::PropDisplayRelayoutPending);
    // Cleared first: a request made by the work below lists the widget again for a later pass.
    widget->setProperty(UIWidget::PropSizeUpdatePending | UIWidget::PropDisplayRelayoutPending, false);
    if (flowRelayout) {
        if (const UIWidgetPtr parent = widget->getParent())
            parent->setProperty(UIWidget::PropChildrenFlowQueued, false);
    }
    if (sizeUpdate)
        widget->updateHtmlSize();
    if (flowRelayout && htmlFlowLayout && !widget->isDestroyed())
        htmlFlowLayout(widget);
}

} // namespace

void queueHtmlLayout(const UIWidgetPtr& widget)
{
    htmlLayoutQueue.push_back(widget);
    if (htmlLayoutEventPending)
        return;
    htmlLayoutEventPending = true;
    g_dispatcher.deferEvent(processHtmlLayoutQueue);
}

void processHtmlLayoutQueue()
{
    size_t visits = 0;
    int passes = 0;
    bool carried = false;
    while (!htmlLayoutQueue.empty() && passes < HtmlLayoutMaxPasses && !carried) {
        std::vector<UIWidgetPtr> batch = std::exchange(htmlLayoutQueue, {});
        // The flow relayouts of a pass rebuild anchors one by one: their parents place the children once, after it.
        const UILayout::DeferredAnchorUpdates deferredPlacement;
        for (size_t i = 0; i < batch.size(); ++i) {
            if (visits >= HtmlLayoutMaxVisits) {
                // The unvisited rest keeps its bits and goes before everything requested meanwhile.
                std::vector<UIWidgetPtr> rest(std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(i)),
                                              std::make_move_iterator(batch.end()));
                rest.insert(rest.end(), std::make_move_iterator(htmlLayoutQueue.begin()),
                            std::make_move_iterator(htmlLayoutQueue.end()));
                htmlLayoutQueue = std::move(rest);
                carried = true;
                break;
            }
            visit(batch[i]);
            ++visits;
        }
        ++passes;
    }
    advanceLayoutGeneration();
    if (htmlLayoutQueue.empty()) {
        htmlLayoutEventPending = false;
        return;
    }
    // A backlog cut by the visit bound is worked off within this poll; a request cycle waits for the next one,
    // so it cannot hold the logic thread.
    if (carried)
        g_dispatcher.deferEvent(processHtmlLayoutQueue);
    else
        g_dispatcher.addEvent(processHtmlLayoutQueue);
}

bool isHtmlLayoutEventPending() { return htmlLayoutEventPending; }

size_t htmlLayoutQueueSize() { return htmlLayoutQueue.size(); }

void setHtmlFlowLayout(HtmlFlowLayout layout) { htmlFlowLayout = std::move(layout); }

void setHtmlTableLayout(HtmlTableLayout layout) { installedTableLayout = std::move(layout); }

const HtmlTableLayout& htmlTableLayout() { return installedTableLayout; }
