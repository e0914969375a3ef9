// Adding, inserting, removing, moving and reordering the children of a widget.
#include "ui/ui_widget.h"

#include <algorithm>
#include <unordered_set>

#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "ui/interface_repaint.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_manager.h"

void UIWidget::renumberChildren(size_t from, size_t to)
{
    to = std::min(to, m_children.size());
    for (size_t i = from; i < to; ++i)
        m_children[i]->m_childIndex = static_cast<int32_t>(i + 1);
}

void UIWidget::addChild(const UIWidgetPtr& child)
{
    if (!child) {
        g_logger.traceWarning("attempt to add a null child into a UIWidget");
        return;
    }
    if (isDestroyed()) {
        g_logger.traceWarning("attempt to add a child into the destroyed UIWidget '{}'", m_id);
        return;
    }
    if (child->isDestroyed()) {
        g_logger.traceWarning("attempt to add a destroyed child into a UIWidget");
        return;
    }
    if (child->isSelfOrAncestorOf(this)) {
        g_logger.traceWarning("attempt to add the UIWidget '{}' into itself or one of its descendants", child->m_id);
        return;
    }
    if (hasChild(child)) {
        g_logger.traceWarning("attempt to add a child again into a UIWidget");
        return;
    }
    const UIWidgetPtr self = asUIWidget();
    const UIWidgetPtr oldLastChild = getLastChild();

    m_children.push_back(child);
    m_flags &= ~PropChildrenFlowQueued;
    m_childrenById[child->getId()] = child;
    const auto index = static_cast<int32_t>(m_children.size());
    child->m_childIndex = index;
    // Leaving a former parent renumbers the child there; its place here is what counts.
    child->setParent(self);
    child->m_childIndex = index;

    if (!m_layout)
        m_layout = std::make_shared<UIAnchorLayout>(self);
    m_layout->addWidget(child);
    if (mirrorsHtmlChild(child)) {
        insertHtmlChildNode(child, m_htmlNode->children.size());
        child->refreshFlowAncestors(false);
        requestTableLayout();
    }

    child->updateStates();
    if (child->testFlag(PropExplicitId) && g_lua.hasState() && !hasLuaField(child->getId())) {
        g_lua.pushObject(child);
        setLuaField(child->getId());
    }
    if (oldLastChild) {
        oldLastChild->updateState(Fw::MiddleState);
        oldLastChild->updateState(Fw::LastState);
    }
    g_ui.onWidgetPresenceChange(child);
}

void UIWidget::insertChild(int32_t index, const UIWidgetPtr& child)
{
    if (!child) {
        g_logger.traceWarning("attempt to insert a null child into a UIWidget");
        return;
    }
    if (isDestroyed()) {
        g_logger.traceWarning("attempt to insert a child into the destroyed UIWidget '{}'", m_id);
        return;
    }
    if (child->isSelfOrAncestorOf(this)) {
        g_logger.traceWarning("attempt to insert the UIWidget '{}' into itself or one of its descendants",
                              child->m_id);
        return;
    }
    if (hasChild(child)) {
        g_logger.traceWarning("attempt to insert a child again into a UIWidget");
        return;
    }
    const UIWidgetPtr self = asUIWidget();
    const auto count = static_cast<int64_t>(m_children.size());
    const int64_t position = std::clamp<int64_t>(index > 0 ? int64_t{index} - 1 : count + index, 0, count);

    m_children.insert(m_children.begin() + position, child);
    m_flags &= ~PropChildrenFlowQueued;
    m_childrenById[child->getId()] = child;
    renumberChildren(static_cast<size_t>(position), m_children.size());
    child->setParent(self);
    child->m_childIndex = static_cast<int32_t>(position + 1);

    if (!m_layout)
        m_layout = std::make_shared<UIAnchorLayout>(self);
    m_layout->addWidget(child);
    if (mirrorsHtmlChild(child)) {
        insertHtmlChildNode(child, static_cast<size_t>(position));
        requestTableLayout();
        child->refreshFlowAncestors(true);
    }

    if (!child->isDestroyed())
        child->updateStates();
    updateChildrenIndexStates();
    g_ui.onWidgetPresenceChange(child);
}

void UIWidget::removeChild(const UIWidgetPtr& child)
{
    const auto it = child ? std::find(m_children.begin(), m_children.end(), child) : m_children.end();
    if (it == m_children.end()) {
        g_logger.traceError("attempt to remove an unknown child from a UIWidget");
        return;
    }
    // Kept alive through the notifications below even when this list held the last reference.
    const UIWidgetPtr removed = child;

    bool refocus = false;
    if (m_focusedChild == removed) {
        focusChild(nullptr, Fw::ActiveFocusReason);
        refocus = true;
    }
    if (isChildLocked(removed))
        unlockChild(removed);

    const auto position = std::find(m_children.begin(), m_children.end(), removed);
    if (position == m_children.end())
        return;
    const auto from = static_cast<size_t>(position - m_children.begin());
    m_children.erase(position);
    m_childrenById.erase(removed->getId());
    renumberChildren(from, m_children.size());
    removed->m_childIndex = -1;

    removed->setParent(nullptr);
    if (m_layout)
        m_layout->removeWidget(removed);
    // The removed child has left: the siblings that followed it close the gap.
    if (mirrorsHtmlChild(removed)) {
        m_htmlNode->removeChild(removed->m_htmlNode);
        refreshFlowOfChildren(true);
    }
    if (removed->testFlag(PropExplicitId) && g_lua.hasState())
        clearLuaField(removed->getId());
    if (!removed->isDestroyed())
        removed->updateStates();
    updateChildrenIndexStates();

    if (m_autoFocusPolicy != Fw::AutoFocusNone && refocus && !m_focusedChild)
        focusPreviousChild(Fw::ActiveFocusReason, true);
    g_ui.onWidgetPresenceChange(removed);
}

void UIWidget::removeChildByIndex(uint32_t index)
{
    if (const UIWidgetPtr child = getChildByIndex(static_cast<int32_t>(index)))
        removeChild(child);
}

void UIWidget::removeChildren()
{
    const UILayoutPtr layout = m_layout;
    if (layout)
        layout->disableUpdates();
    m_focusedChild = nullptr;
    m_lockedChildren.clear();
    while (!m_children.empty())
        removeChild(m_children.front());
    if (layout)
        layout->enableUpdates();
}

void UIWidget::destroyChildren()
{
    const UILayoutPtr layout = m_layout;
    if (layout)
        layout->disableUpdates();
    // The children leave without a presence change each.
    if (!m_children.empty())
        repaintInterfacePool();
    m_focusedChild = nullptr;
    m_lockedChildren.clear();
    m_childrenById.clear();
    while (!m_children.empty()) {
        const UIWidgetPtr child = m_children.front();
        m_children.erase(m_children.begin());
        child->setParent(nullptr);
        if (m_layout)
            m_layout->removeWidget(child);
        child->destroy();
        child->m_childIndex = -1;
        if (child->testFlag(PropExplicitId) && g_lua.hasState())
            clearLuaField(child->getId());
    }
    if (layout)
        layout->enableUpdates();
}

void UIWidget::raiseChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child)
        return;
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) {
        g_logger.traceError("cannot find child");
        return;
    }
    const auto from = static_cast<size_t>(it - m_children.begin());
    m_children.erase(it);
    m_children.push_back(child);
    renumberChildren(from, m_children.size());
    if (mirrorsHtmlChild(child)) {
        m_htmlNode->removeChild(child->m_htmlNode);
        insertHtmlChildNode(child, m_htmlNode->children.size());
        child->refreshFlowAncestors(true);
    }
    updateChildrenIndexStates();
}

void UIWidget::lowerChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child || (!m_children.empty() && m_children.front() == child))
        return;
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) {
        g_logger.traceError("cannot find child");
        return;
    }
    const auto to = static_cast<size_t>(it - m_children.begin()) + 1;
    m_children.erase(it);
    m_children.insert(m_children.begin(), child);
    renumberChildren(0, to);
    if (mirrorsHtmlChild(child)) {
        m_htmlNode->removeChild(child->m_htmlNode);
        insertHtmlChildNode(child, 0);
        child->refreshFlowAncestors(true);
    }
    updateChildrenIndexStates();
}

void UIWidget::raise()
{
    if (isDestroyed() || !m_parent)
        return;
    m_parent->raiseChild(asUIWidget());
}

void UIWidget::lower()
{
    if (isDestroyed() || !m_parent)
        return;
    m_parent->lowerChild(asUIWidget());
}

void UIWidget::moveChildToIndex(const UIWidgetPtr& child, int32_t index)
{
    if (isDestroyed() || !child || index == child->m_childIndex)
        return;
    if (index < 1 || index > getChildCount()) {
        g_logger.traceError(fmt::format("moving {} to index {} on {}", child->getId(), index, m_id));
        return;
    }
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) {
        g_logger.traceError("cannot find child");
        return;
    }
    const auto oldPosition = static_cast<size_t>(it - m_children.begin());
    const auto newPosition = static_cast<size_t>(index - 1);
    m_children.erase(it);
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(newPosition), child);
    renumberChildren(std::min(oldPosition, newPosition), std::max(oldPosition, newPosition) + 1);
    if (mirrorsHtmlChild(child)) {
        m_htmlNode->removeChild(child->m_htmlNode);
        insertHtmlChildNode(child, newPosition);
        child->refreshFlowAncestors(true);
    }
    updateChildrenIndexStates();
    updateLayout();
}

void UIWidget::reorderChildren(const std::vector<UIWidgetPtr>& children)
{
    // Only a permutation of the current children: anything else would put a widget in two lists.
    bool valid = children.size() == m_children.size();
    if (valid) {
        std::unordered_set<UIWidget*> seen;
        for (const UIWidgetPtr& child : children) {
            if (!child || child->m_parent.get() != this || !seen.insert(child.get()).second) {
                valid = false;
                break;
            }
        }
    }
    if (!valid) {
        g_logger.error("Invalid parameter for reorderChildren");
        return;
    }
    m_children.assign(children.begin(), children.end());
    renumberChildren(0, m_children.size());
    if (m_htmlNode) {
        m_htmlNode->detachAllChildren();
        for (const UIWidgetPtr& child : m_children) {
            if (mirrorsHtmlChild(child))
                insertHtmlChildNode(child, m_htmlNode->children.size());
        }
        if (!m_children.empty())
            m_children.front()->refreshFlowAncestors(false);
    }
    updateChildrenIndexStates();
    updateLayout();
}

void UIWidget::updateChildrenIndexStates()
{
    // The children's order is their draw order.
    repaintInterfacePool();
    if (isDestroyed() || testFlag(PropIndexStatesPending))
        return;
    m_flags |= PropIndexStatesPending;
    g_dispatcher.deferEvent([self = asUIWidget()] {
        // A copy: a state change may run scripts that change the list.
        const auto children = self->getChildren();
        for (const UIWidgetPtr& child : children) {
            child->updateState(Fw::FirstState);
            child->updateState(Fw::MiddleState);
            child->updateState(Fw::LastState);
            child->updateState(Fw::AlternateState);
        }
        self->m_flags &= ~PropIndexStatesPending;
    });
}
