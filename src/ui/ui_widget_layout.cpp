// The widget's side of the layouts: anchoring itself in its parent's anchor layout, replacing its own
// layout, and asking for relayouts.
#include "core/event_dispatcher.h"
#include "core/exception.h"
#include "core/logger.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_widget.h"

namespace {

// Shared error for the anchor calls that find no anchor layout on the parent; the id names the
// widget that asked.
void logNoAnchorLayout(const std::string& id)
{
    g_logger.traceError(fmt::format("cannot add anchors to widget '{}': the parent doesn't use anchors layout", id));
}

} // namespace

// Returns null when there is no parent, the parent has no layout, or that layout is not an anchor
// layout. The isUIAnchorLayout test is what makes the static cast below sound.
UIAnchorLayoutPtr UIWidget::getAnchoredLayout() const
{
    if (!m_parent || !m_parent->m_layout || !m_parent->m_layout->isUIAnchorLayout())
        return nullptr;
    return std::static_pointer_cast<UIAnchorLayout>(m_parent->m_layout);
}

// Anchors live in the parent's layout, which holds them for all of its children. A destroyed
// widget is ignored, and a parent without an anchor layout only gets an error logged.
void UIWidget::addAnchor(Fw::AnchorEdge anchoredEdge, std::string_view hookedWidgetId, Fw::AnchorEdge hookedEdge)
{
    if (isDestroyed())
        return;
    if (const UIAnchorLayoutPtr layout = getAnchoredLayout())
        layout->addAnchor(asUIWidget(), anchoredEdge, hookedWidgetId, hookedEdge);
    else
        logNoAnchorLayout(m_id);
}

// Removal is written as anchoring the edge to the id "none" with AnchorNone, so it takes the same
// path through the layout's addAnchor.
void UIWidget::removeAnchor(Fw::AnchorEdge anchoredEdge) { addAnchor(anchoredEdge, "none", Fw::AnchorNone); }

void UIWidget::fill(std::string_view hookedWidgetId)
{
    if (isDestroyed())
        return;
    if (const UIAnchorLayoutPtr layout = getAnchoredLayout())
        layout->fill(asUIWidget(), hookedWidgetId);
    else
        logNoAnchorLayout(m_id);
}

void UIWidget::centerIn(std::string_view hookedWidgetId)
{
    if (isDestroyed())
        return;
    if (const UIAnchorLayoutPtr layout = getAnchoredLayout())
        layout->centerIn(asUIWidget(), hookedWidgetId);
    else
        logNoAnchorLayout(m_id);
}

// Unlike the other anchor calls, this one passes silently over a parent without an anchor layout.
void UIWidget::breakAnchors()
{
    if (isDestroyed())
        return;
    if (const UIAnchorLayoutPtr layout = getAnchoredLayout())
        layout->removeAnchors(asUIWidget());
}

// The layout's lookup takes a non-const UIWidgetPtr, so the const result of shared_from_this is
// cast to UIWidget with its constness removed. No anchor layout means not anchored.
bool UIWidget::isAnchored() const
{
    const UIAnchorLayoutPtr layout = getAnchoredLayout();
    return layout && layout->hasAnchors(std::const_pointer_cast<UIWidget>(
                         std::static_pointer_cast<const UIWidget>(shared_from_this())));
}

// Only the exact value AlignHorizontalCenter + AlignVerticalCenter centres horizontally, and only
// AlignRight alone anchors the right edge. Any other value, AlignHorizontalCenter alone included,
// anchors the left edge, and no vertical edge is anchored here.
void UIWidget::anchorToParent(uint32_t alignment)
{
    if (alignment == Fw::AlignHorizontalCenter + Fw::AlignVerticalCenter)
        addAnchor(Fw::AnchorHorizontalCenter, "parent", Fw::AnchorHorizontalCenter);
    else if (alignment == Fw::AlignRight)
        addAnchor(Fw::AnchorRight, "parent", Fw::AnchorRight);
    else
        addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
}

// Edges come in the anchor group's order. An empty result covers both cases: no anchor layout, and
// no group for this widget.
std::vector<Fw::AnchorEdge> UIWidget::getAnchors() const
{
    std::vector<Fw::AnchorEdge> edges;
    const UIAnchorLayoutPtr layout = getAnchoredLayout();
    if (!layout)
        return edges;
    const auto group = layout->getAnchorGroup(std::const_pointer_cast<UIWidget>(
        std::static_pointer_cast<const UIWidget>(shared_from_this())));
    if (!group)
        return edges;
    for (const UIAnchorPtr& anchor : group->anchors)
        edges.push_back(anchor->getAnchoredEdge());
    return edges;
}

// The first anchor on the given edge decides. AnchorNone comes back when there is no anchor
// layout, no group, or no anchor on that edge.
Fw::AnchorEdge UIWidget::getAnchorType(Fw::AnchorEdge anchoredEdge) const
{
    const UIAnchorLayoutPtr layout = getAnchoredLayout();
    if (!layout)
        return Fw::AnchorNone;
    const auto group = layout->getAnchorGroup(std::const_pointer_cast<UIWidget>(
        std::static_pointer_cast<const UIWidget>(shared_from_this())));
    if (!group)
        return Fw::AnchorNone;
    for (const UIAnchorPtr& anchor : group->anchors) {
        if (anchor->getAnchoredEdge() == anchoredEdge)
            return anchor->getHookedEdge();
    }
    return Fw::AnchorNone;
}

// A null layout throws before anything changes. Both layouts have updates disabled while each
// child moves from the old layout to the new one, so neither lays out once per child. The old
// layout is then re-enabled, detached and updated once; the new one is enabled and stored last.
void UIWidget::setLayout(const UILayoutPtr& layout)
{
    if (!layout)
        throw stdext::exception("attempt to set a nil layout to a widget");
    const UILayoutPtr oldLayout = m_layout;
    if (oldLayout)
        oldLayout->disableUpdates();
    layout->setParent(asUIWidget());
    layout->disableUpdates();
    const auto children = getChildren();
    for (const UIWidgetPtr& child : children) {
        if (oldLayout)
            oldLayout->removeWidget(child);
        layout->addWidget(child);
    }
    if (oldLayout) {
        oldLayout->enableUpdates();
        oldLayout->setParent(nullptr);
        oldLayout->update();
    }
    layout->enableUpdates();
    m_layout = layout;
}

void UIWidget::updateLayout()
{
    if (isDestroyed())
        return;
    if (m_layout)
        m_layout->update();
    // A parent layout that is placing its children right now made this change itself; asking it again
    // would re-run it without end when its anchors form a cycle (each pass moves the cycle on).
    // A flex parent running its pass places this widget itself.
    if (m_parent && m_parent->m_layout && !m_parent->m_layout->isPlacingChildren() && !m_parent->m_inFlexPass)
        m_parent->m_layout->updateLater();
}

// With a parent, the parent's updateLayout runs the parent's own layout and may queue the
// grandparent's. A widget without a parent updates itself.
void UIWidget::updateParentLayout()
{
    if (m_parent)
        m_parent->updateLayout();
    else
        updateLayout();
}

// Holds this widget's layout until the dispatcher runs the deferred event, and the flag stops a
// second call before then from disabling it again. The event keeps a strong pointer to the widget
// and re-enables whatever layout m_layout holds at that moment. It then relays out and clears the
// flag even when no layout remains.
void UIWidget::disableUpdateTemporarily()
{
    if (isDestroyed() || testFlag(PropUpdatesDisabledTemporarily) || !m_layout)
        return;
    m_flags |= PropUpdatesDisabledTemporarily;
    m_layout->disableUpdates();
    g_dispatcher.deferEvent([self = asUIWidget()] {
        if (self->m_layout) {
            self->m_layout->enableUpdates();
            self->updateLayout();
        }
        self->m_flags &= ~PropUpdatesDisabledTemporarily;
    });
}
