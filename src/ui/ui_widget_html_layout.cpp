// The widget's side of the HTML relayout queue: the requests, and the walks over ancestors and siblings
// that turn one change into the requests of the widgets it affects.
#include "ui/html_layout_queue.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

void UIWidget::scheduleLayoutUpdate(uint64_t requestBit)
{
    // Only the two relayout bits are accepted; any other bit, or a widget not on HTML, is ignored.
    if (!isOnHtml() || (requestBit != PropDisplayRelayoutPending && requestBit != PropSizeUpdatePending))
        return;
    // The widget is queued once while either bit is set; a second request, such as Size after
    // Display, only adds its bit to the same entry.
    if (!testFlag(PropDisplayRelayoutPending | PropSizeUpdatePending))
        queueHtmlLayout(asUIWidget());
    m_flags |= requestBit;
}

void UIWidget::updateParentFlexLayout()
{
    // An absolutely positioned child takes no part in its parent's flex layout.
    if (m_positionKind == PositionKind::Absolute)
        return;
    if (m_parent && m_parent->isFlexContainer())
        m_parent->scheduleLayoutUpdate(PropSizeUpdatePending);
}

void UIWidget::refreshFlowAncestors(bool queueSiblings)
{
    if (!isOnHtml() || !m_parent)
        return;
    m_parent->refreshFlowOfChildren(queueSiblings);
}

void UIWidget::refreshFlowOfChildren(bool queueChildren)
{
    UIWidgetPtr fitWidth, fitHeight;
    // The walk ends at the first widget not on HTML. The last match on each axis is the outermost
    // fit-content ancestor, and only that one is reapplied.
    for (UIWidgetPtr ancestor = asUIWidget(); ancestor && ancestor->isOnHtml(); ancestor = ancestor->m_parent) {
        if (ancestor->m_width.unit == CssUnit::FitContent)
            fitWidth = ancestor;
        if (ancestor->m_height.unit == CssUnit::FitContent)
            fitHeight = ancestor;
    }
    if (fitWidth)
        fitWidth->reapplyDimension(true);
    if (fitHeight)
        fitHeight->reapplyDimension(false);
    // The root's children are never queued this way.
    if (!queueChildren || this == g_ui.getRootWidget().get() || testFlag(PropChildrenFlowQueued))
        return;
    // A request never changes the children. Noted here, so that the requests of a long list of children,
    // each asking for all of them, cost one walk until one of them is laid out.
    for (const UIWidgetPtr& child : m_children)
        child->scheduleLayoutUpdate(PropDisplayRelayoutPending);
    m_flags |= PropChildrenFlowQueued;
}

void UIWidget::invalidateFitContentHeights()
{
    for (UIWidgetPtr ancestor = m_parent; ancestor && ancestor->isOnHtml(); ancestor = ancestor->m_parent) {
        // The climb continues only while each ancestor's height is fit-content; the first other
        // ancestor ends the chain, since its height does not follow its content.
        if (ancestor->m_height.unit != CssUnit::FitContent)
            break;
        ancestor->m_height.needsResolve = true;
        ancestor->m_height.stamp = 0;
        ancestor->scheduleLayoutUpdate(PropSizeUpdatePending);
    }
}

void UIWidget::requestTableLayout()
{
    if (m_display == DisplayType::Table) {
        scheduleLayoutUpdate(PropSizeUpdatePending);
    } else if (isTableInnerDisplay(m_display)) {
        if (const UIWidgetPtr table = getEnclosingTable())
            table->scheduleLayoutUpdate(PropSizeUpdatePending);
    }
}

UIWidgetPtr UIWidget::getEnclosingTable() const
{
    for (UIWidgetPtr ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor->m_display == DisplayType::Table)
            return ancestor;
    }
    return nullptr;
}

bool UIWidget::hasInlineFlowSiblings() const
{
    if (!m_parent || !isInlineLevelDisplay(m_display))
        return false;
    for (const UIWidgetPtr& sibling : m_parent->m_children) {
        if (sibling.get() == this)
            continue;
        // Hidden, out-of-flow, absolutely positioned and floated siblings do not share the line.
        if (sibling->m_display != DisplayType::None && sibling->m_inFlow &&
            sibling->m_positionKind != PositionKind::Absolute && sibling->m_float == 0 &&
            isInlineLevelDisplay(sibling->m_display))
            return true;
    }
    return false;
}

UIWidgetPtr UIWidget::getContainingBlock() const
{
    for (UIWidgetPtr ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        // This returns the nearest ancestor whose position is not Static; with none, it returns
        // the parent itself, which is null for a parentless widget.
        if (ancestor->m_positionKind != PositionKind::Static)
            return ancestor;
    }
    return m_parent;
}
