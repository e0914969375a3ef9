/*
 * Decides when a layout's placing runs, and runs it. update drops a request when there is no
 * widget or updates are disabled, and only notes it while updates are held. It postpones a request
 * made inside a running update to the dispatcher's deferred phase, and queues anchor layouts while
 * a DeferredAnchorUpdates scope is alive. Otherwise runUpdate places the children and then tells
 * the widget.
 */
#include "ui/ui_layout.h"

#include <utility>
#include <vector>

#include "core/event_dispatcher.h"
#include "ui/layout_arithmetic.h"
#include "ui/ui_widget.h"

namespace {

// The nesting depth of the scopes now alive, shared by every layout.
int deferredAnchorScopes = 0;
// Kept alive until they run: a layout noted here may lose its widget meanwhile.
std::vector<UILayoutPtr> deferredAnchorLayouts;

} // namespace

UILayout::DeferredAnchorUpdates::DeferredAnchorUpdates() { ++deferredAnchorScopes; }

UILayout::DeferredAnchorUpdates::~DeferredAnchorUpdates()
{
    if (--deferredAnchorScopes != 0)
        return;
    // The list is taken out before anything runs: an update that opens a scope of its own notes
    // into a fresh list, not the one being iterated.
    const std::vector<UILayoutPtr> layouts = std::exchange(deferredAnchorLayouts, {});
    for (const UILayoutPtr& layout : layouts) {
        // Run early by a reader meanwhile (and noted again if asked again after that).
        if (!layout->m_updateDeferred)
            continue;
        layout->m_updateDeferred = false;
        layout->update();
    }
}

void UILayout::update()
{
    if (!m_parentWidget || m_updateDisabled != 0)
        return;
    if (m_updateHeld != 0) {
        m_updateWanted = true;
        return;
    }
    // A request from inside a running update is served once that update has finished.
    if (m_updating) {
        updateLater();
        return;
    }
    if (deferredAnchorScopes > 0 && isUIAnchorLayout()) {
        if (!m_updateDeferred) {
            m_updateDeferred = true;
            deferredAnchorLayouts.push_back(std::static_pointer_cast<UILayout>(shared_from_this()));
        }
        return;
    }
    runUpdate();
}

void UILayout::updateNowIfDeferred()
{
    if (!m_updateDeferred)
        return;
    m_updateDeferred = false;
    if (!m_parentWidget || m_updateDisabled != 0)
        return;
    if (m_updating) {
        updateLater();
        return;
    }
    runUpdate();
}

void UILayout::runUpdate()
{
    m_updating = true;
    // Cleared before onLayoutUpdate, while m_updating stays set through it, so requests made from
    // the widget's callback are postponed.
    m_placingChildren = true;
    internalUpdate();
    m_placingChildren = false;
    m_parentWidget->onLayoutUpdate();
    m_updating = false;
}

void UILayout::updateLater()
{
    if (m_updateDisabled != 0 || m_updateScheduled || !m_parentWidget)
        return;
    auto self = std::static_pointer_cast<UILayout>(shared_from_this());
    g_dispatcher.deferEvent([self] {
        // Cleared before update, so an update asked for from inside can schedule one more; while
        // the flag is set, further requests share this event.
        self->m_updateScheduled = false;
        self->update();
    });
    m_updateScheduled = true;
}

void UILayout::releaseUpdates()
{
    // Only the last release of nested holds can run it: two holds need two releases, and a release
    // with nothing held is ignored.
    if (m_updateHeld == 0 || --m_updateHeld != 0 || !m_updateWanted)
        return;
    m_updateWanted = false;
    update();
}

void UILayout::postFitResize(int wanted, bool vertical)
{
    const UIWidgetPtr owner = getParentWidget();
    if ((vertical ? owner->getHeight() : owner->getWidth()) == wanted)
        return;
    // A resize posted with serial 5 returns without effect when serial 6 was posted before it ran.
    const uint32_t serial = ++m_fitResizeSerial;
    auto self = std::static_pointer_cast<UILayout>(shared_from_this());
    g_dispatcher.deferEvent([self, owner, wanted, vertical, serial] {
        if (self->m_fitResizeSerial != serial)
            return;
        const Rect rect = owner->getRect();
        if (vertical)
            owner->setRect(ui::saturatedRect(rect.left(), rect.top(), rect.width(), wanted));
        else
            owner->setRect(ui::saturatedRect(rect.left(), rect.top(), wanted, rect.height()));
    });
}
