// Adding, inserting, removing, moving and reordering the children of a widget.
#include "ui/ui_widget.h"

#include <algorithm>
#include <unordered_set>

#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "ui/interface_repaint.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_manager.h"

// Gives each child the slot matching its position, counted from the container's front slot: with
// front slot 10, the third child gets slot 12. Needed after the list is assigned whole, since
// assign takes no noteChildSlot callback.
void UIWidget::renumberChildren()
{
    for (size_t position = 0; position < m_children.size(); ++position)
        noteChildSlot(m_children[position], m_children.front_slot() + position);
}

// Finds a child's position in constant time from its stored slot: slot 13 with front slot 10 gives
// position 3. A null child, slot -1, a slot outside the list or a slot now held by another widget
// gives -1, so a child of another parent is never taken for one of ours.
int64_t UIWidget::findChildPosition(const UIWidget* child) const
{
    if (!child)
        return -1;
    const int64_t slot = child->m_childSlot;
    if (slot >= 0 && m_children.holds_slot(static_cast<size_t>(slot)) &&
        m_children.at_slot(static_cast<size_t>(slot)).get() == child)
        return slot - static_cast<int64_t>(m_children.front_slot());
    return -1;
}

// Appends a child at the end. The checks refuse a null or destroyed widget on either side, a
// widget that would become its own ancestor, and one already listed here; each logs a warning and
// changes nothing.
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
    // The former parent lets it go first: a widget is in one list at a time, so its slot finds it there.
    if (!leaveFormerParent(child))
        return;
    // Taken before the push so the former last child can have its position states recomputed
    // afterwards.
    const UIWidgetPtr oldLastChild = getLastChild();

    m_children.push_back(child);
    noteChildrenFlowChange();
    // The pushed child's slot is the last one: the front slot plus the size minus one.
    noteChildSlot(child, m_children.front_slot() + m_children.size() - 1);
    child->m_parent = self;
    m_flags &= ~PropChildrenFlowQueued;
    // A second child with the same id replaces the earlier entry in the map.
    m_childrenById[child->getId()] = child;

    // The anchor layout is made lazily, when the widget first receives a child here or in
    // insertChild.
    if (!m_layout)
        m_layout = std::make_shared<UIAnchorLayout>(self);
    m_layout->addWidget(child);
    // A mirrored child's html node is appended under this widget's node, keeping the two child
    // lists in the same order.
    if (mirrorsHtmlChild(child)) {
        insertHtmlChildNode(child, m_htmlNode->children.size());
        child->refreshFlowAncestors(false);
        requestTableLayout();
    }

    child->updateStates();
    // A child with an explicit id becomes a Lua field of this widget under that id, unless a field
    // of that name already exists; an existing field is left as it is.
    if (child->testFlag(PropExplicitId) && g_lua.hasState() && !hasLuaField(child->getId())) {
        g_lua.pushObject(child);
        setLuaField(child->getId());
    }
    // The former last child is no longer last, so its middle and last states are computed again;
    // the new child got its own from updateStates above.
    if (oldLastChild) {
        oldLastChild->updateState(Fw::MiddleState);
        oldLastChild->updateState(Fw::LastState);
    }
    g_ui.onWidgetPresenceChange(child);
}

// Checks as in addChild, except that no test refuses a destroyed child; such a child is still
// inserted but skips updateStates below.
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
    if (!leaveFormerParent(child))
        return;
    const auto count = static_cast<int64_t>(m_children.size());
    // A positive index is 1-based, while zero or a negative index counts from the end, and the
    // result is clamped. With 3 children, 2 gives position 1, 0 gives 3 (append), -1 gives 2, 9
    // gives 3 and -5 gives 0.
    const int64_t position = std::clamp<int64_t>(index > 0 ? int64_t{index} - 1 : count + index, 0, count);

    // noteChildSlot is handed to the container for the children the insertion shifts; the new
    // child's own slot is recorded just after.
    m_children.insert(m_children.begin() + position, child, noteChildSlot);
    noteChildrenFlowChange();
    noteChildSlot(child, m_children.front_slot() + static_cast<size_t>(position));
    child->m_parent = self;
    m_flags &= ~PropChildrenFlowQueued;
    m_childrenById[child->getId()] = child;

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
    // Every sibling after the position moved, so first, middle, last and alternate states are
    // refreshed for all children in one deferred pass.
    updateChildrenIndexStates();
    g_ui.onWidgetPresenceChange(child);
}

// Detaches the child from any other parent before it joins this one. Returns true only if,
// afterwards, both widgets are alive, the child has no parent and this widget is not inside the
// child. A child whose parent pointer already names this widget keeps it, so the result is then
// false.
bool UIWidget::leaveFormerParent(const UIWidgetPtr& child)
{
    // A parent that still lists the child removes it with all its notifications; a parent pointer
    // that matches no list is simply cleared.
    if (const UIWidgetPtr former = child->m_parent; former && former.get() != this && former->hasChild(child))
        former->removeChild(child);
    else if (former.get() != this)
        child->m_parent = nullptr;
    // What the removal ran may have destroyed either widget or placed the child elsewhere.
    return !isDestroyed() && !child->isDestroyed() && !child->m_parent && !child->isSelfOrAncestorOf(this);
}

// Takes a listed child out: it takes focus away and unlocks the child first, then drops it from
// the list, id map, layout, html node and Lua fields, and refreshes the states the change affects.
void UIWidget::removeChild(const UIWidgetPtr& child)
{
    if (findChildPosition(child.get()) < 0) {
        g_logger.traceError("attempt to remove an unknown child from a UIWidget");
        return;
    }
    // Kept alive through the notifications below even when this list held the last reference.
    const UIWidgetPtr removed = child;

    bool refocus = false;
    // Focus is taken while the child is still listed; refocus remembers that a sibling may have to
    // receive focus at the end.
    if (m_focusedChild == removed) {
        focusChild(nullptr, Fw::ActiveFocusReason);
        refocus = true;
    }
    if (isChildLocked(removed))
        unlockChild(removed);

    // Found again: the notifications above may have changed the list.
    const int64_t position = findChildPosition(removed.get());
    if (position < 0)
        return;
    m_children.erase(m_children.begin() + position, noteChildSlot);
    noteChildrenFlowChange();
    m_childrenById.erase(removed->getId());
    // Slot -1 and a null parent make findChildPosition and leaveFormerParent treat the child as
    // free.
    removed->m_childSlot = -1;
    removed->m_parent = nullptr;

    const bool mirrored = mirrorsHtmlChild(removed);
    if (m_layout && mirrored) {
        // The flow relayout queued below anchors the siblings again, and the layout places them once after
        // it: placing every sibling at each removal would make taking n children out cost n^2.
        m_layout->disableUpdates();
        m_layout->removeWidget(removed);
        m_layout->enableUpdates();
        m_layout->updateLater();
    } else if (m_layout) {
        m_layout->removeWidget(removed);
    }
    // The removed child has left: the siblings that followed it close the gap.
    if (mirrored) {
        m_htmlNode->removeChild(removed->m_htmlNode);
        refreshFlowOfChildren(true);
    }
    if (removed->testFlag(PropExplicitId) && g_lua.hasState())
        clearLuaField(removed->getId());
    if (!removed->isDestroyed())
        removed->updateStates();
    updateChildrenIndexStates();

    // A sibling is focused again only when the policy allows automatic focus, the removed child
    // held focus, and nothing took focus meanwhile.
    if (m_autoFocusPolicy != Fw::AutoFocusNone && refocus && !m_focusedChild)
        focusPreviousChild(Fw::ActiveFocusReason, true);
    g_ui.onWidgetPresenceChange(removed);
}

// Does nothing when getChildByIndex finds no child for the index.
void UIWidget::removeChildByIndex(uint32_t index)
{
    if (const UIWidgetPtr child = getChildByIndex(static_cast<int32_t>(index)))
        removeChild(child);
}

void UIWidget::removeChildren()
{
    // Held in a local so the layout whose updates were disabled is the one enabled again, even if
    // m_layout changes during the removals.
    const UILayoutPtr layout = m_layout;
    if (layout)
        layout->disableUpdates();
    // Cleared up front so each removeChild finds no focused or locked child and skips its focus
    // and unlock steps.
    m_focusedChild = nullptr;
    m_lockedChildren.clear();
    while (!m_children.empty())
        removeChild(m_children.front());
    if (layout)
        layout->enableUpdates();
}

// Takes every child out and destroys it; the id map is cleared in one step instead of one entry
// per child.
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
        // Held here so the child outlives its erase from the list while its slot, parent, layout
        // entry and Lua field are cleared.
        const UIWidgetPtr child = m_children.front();
        m_children.erase(m_children.begin(), noteChildSlot);
        noteChildrenFlowChange();
        child->m_childSlot = -1;
        child->m_parent = nullptr;
        if (m_layout)
            m_layout->removeWidget(child);
        child->destroy();
        if (child->testFlag(PropExplicitId) && g_lua.hasState())
            clearLuaField(child->getId());
    }
    if (layout)
        layout->enableUpdates();
}

// Moves a listed child to the end of the list, which is drawn last; its html node moves to the end
// of this widget's node as well.
void UIWidget::raiseChild(const UIWidgetPtr& child)
{
    if (isDestroyed() || !child)
        return;
    const int64_t position = findChildPosition(child.get());
    if (position < 0) {
        g_logger.traceError("cannot find child");
        return;
    }
    // Erasing first and then pushing keeps one entry for the child; its slot becomes the last one.
    m_children.erase(m_children.begin() + position, noteChildSlot);
    m_children.push_back(child);
    noteChildrenFlowChange();
    noteChildSlot(child, m_children.front_slot() + m_children.size() - 1);
    if (mirrorsHtmlChild(child)) {
        m_htmlNode->removeChild(child->m_htmlNode);
        insertHtmlChildNode(child, m_htmlNode->children.size());
        child->refreshFlowAncestors(true);
    }
    updateChildrenIndexStates();
}

void UIWidget::lowerChild(const UIWidgetPtr& child)
{
    // A child that is already first needs no move.
    if (isDestroyed() || !child || (!m_children.empty() && m_children.front() == child))
        return;
    const int64_t position = findChildPosition(child.get());
    if (position < 0) {
        g_logger.traceError("cannot find child");
        return;
    }
    // Erased from its place and inserted at the front, so its slot becomes the front slot.
    m_children.erase(m_children.begin() + position, noteChildSlot);
    m_children.insert(m_children.begin(), child, noteChildSlot);
    noteChildrenFlowChange();
    noteChildSlot(child, m_children.front_slot());
    if (mirrorsHtmlChild(child)) {
        m_htmlNode->removeChild(child->m_htmlNode);
        insertHtmlChildNode(child, 0);
        child->refreshFlowAncestors(true);
    }
    updateChildrenIndexStates();
}

// Moves this widget to the end of its parent's list; nothing happens without a parent.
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

// Moves a listed child to a 1-based index. With four children, moving the first to index 3 erases
// it (three left) and inserts it at position 2, making it third. Index 4 inserts at position 3,
// the end of the shortened list, so every index from 1 to the count is valid.
void UIWidget::moveChildToIndex(const UIWidgetPtr& child, int32_t index)
{
    if (isDestroyed() || !child || index == getChildIndex(child))
        return;
    // An index outside 1 to the child count is logged and ignored.
    if (index < 1 || index > getChildCount()) {
        g_logger.traceError(fmt::format("moving {} to index {} on {}", child->getId(), index, m_id));
        return;
    }
    const int64_t oldPosition = findChildPosition(child.get());
    if (oldPosition < 0) {
        g_logger.traceError("cannot find child");
        return;
    }
    const auto newPosition = static_cast<size_t>(index - 1);
    m_children.erase(m_children.begin() + oldPosition, noteChildSlot);
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(newPosition), child, noteChildSlot);
    noteChildrenFlowChange();
    noteChildSlot(child, m_children.front_slot() + newPosition);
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
            // Same size, no null, each parent pointer naming this widget and no widget twice:
            // together these make the vector a reordering of the listed children.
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
    noteChildrenFlowChange();
    renumberChildren();
    // The html children are detached and added again in the new order, so the mirrored nodes
    // follow the widget list; the flow refresh starts from the first child.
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

// Repaints on every call but refreshes index states at most once per deferred pass: the pending
// flag makes later calls return until the pass has run and cleared it.
void UIWidget::updateChildrenIndexStates()
{
    // The children's order is their draw order.
    repaintInterfacePool();
    if (isDestroyed() || testFlag(PropIndexStatesPending))
        return;
    m_flags |= PropIndexStatesPending;
    // The captured shared pointer keeps the widget alive until the deferred event runs.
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
