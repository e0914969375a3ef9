// Finding widgets in the tree: by id, position in the list, screen point, state or style name.
#include <cmath>
#include <limits>

#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

// Membership is decided by findChildPosition on the raw pointer; a negative position means absent.
bool UIWidget::hasChild(const UIWidgetPtr& child) const { return findChildPosition(child.get()) >= 0; }

// Walks up parent links from the given widget, so this widget counts as its own ancestor. A null
// widget gives false.
bool UIWidget::isSelfOrAncestorOf(const UIWidget* widget) const
{
    for (; widget; widget = widget->m_parent.get()) {
        if (widget == this)
            return true;
    }
    return false;
}

// Positions are 1-based: a child found at position 0 gets index 1. It gives -1 when there is no
// parent or the parent does not list this widget.
int32_t UIWidget::indexInParent() const
{
    if (!m_parent)
        return -1;
    const int64_t position = m_parent->findChildPosition(this);
    return position < 0 ? -1 : static_cast<int32_t>(position + 1);
}

// A null child asks for this widget's own index in its parent. A child of another parent gives -1.
int32_t UIWidget::getChildIndex(const UIWidgetPtr& child) const
{
    if (!child)
        return indexInParent();
    return child->m_parent.get() == this ? child->indexInParent() : -1;
}

UIWidgetPtr UIWidget::getChildById(const std::string& id) const
{
    const auto it = m_childrenById.find(id);
    return it == m_childrenById.end() ? nullptr : it->second;
}

// Indices are 1-based and negatives count from the end. With 4 children, -1 gives 4-1+1 = 4 (the
// last), -4 gives 1, and 0 gives 5, which is out of range and so null. The sum is done in 64 bits
// so that it cannot overflow int32.
UIWidgetPtr UIWidget::getChildByIndex(int32_t index) const
{
    const auto count = static_cast<int64_t>(m_children.size());
    const int64_t position = index > 0 ? index : count + index + 1;
    if (position < 1 || position > count)
        return nullptr;
    return m_children[static_cast<size_t>(position - 1)];
}

UIWidgetPtr UIWidget::getChildAfter(const UIWidgetPtr& relativeChild) const
{
    const int32_t index = getChildIndex(relativeChild);
    if (index < 1)
        return nullptr;
    return getChildByIndex(index + 1);
}

// A -1 index must stop here, because passed on as -2 it would count from the end and return a
// wrong child. Index 1 has no predecessor.
UIWidgetPtr UIWidget::getChildBefore(const UIWidgetPtr& relativeChild) const
{
    const int32_t index = getChildIndex(relativeChild);
    if (index <= 1)
        return nullptr;
    return getChildByIndex(index - 1);
}

// indexInParent is -1 without a parent, so the short-circuit stops m_parent from being
// dereferenced when it is null. The last child has no next widget.
UIWidgetPtr UIWidget::getNextWidget() const
{
    const int32_t index = indexInParent();
    if (index < 1 || index >= m_parent->getChildCount())
        return nullptr;
    return m_parent->getChildByIndex(index + 1);
}

// index < 2 covers both the missing parent (-1) and the first child.
UIWidgetPtr UIWidget::getPrevWidget() const
{
    const int32_t index = indexInParent();
    if (index < 2)
        return nullptr;
    return m_parent->getChildByIndex(index - 1);
}

UIWidgetPtr UIWidget::getRootParent()
{
    UIWidgetPtr widget = asUIWidget();
    while (widget->m_parent)
        widget = widget->m_parent;
    return widget;
}

// Only direct children are searched. A point outside this widget's padding rectangle finds
// nothing, even over a child that sticks out. Children are scanned from the end of the list, so
// among overlapping children the later one wins.
UIWidgetPtr UIWidget::getChildByPos(const Point& point) const
{
    if (!containsPaddingPoint(point))
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (child->isExplicitlyVisible() && child->containsPoint(point))
            return child;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::getChildByState(int32_t state) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if ((*it)->hasState(state))
            return *it;
    }
    return nullptr;
}

UIWidgetPtr UIWidget::getChildByStyleName(const std::string& styleName) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if ((*it)->getStyleName() == styleName)
            return *it;
    }
    return nullptr;
}

// Returns the direct child whose id equals the hovered widget's id. It returns null when nothing
// is hovered.
UIWidgetPtr UIWidget::getHoveredChild() const
{
    const UIWidgetPtr hovered = g_ui.getHoveredWidget();
    return hovered ? getChildById(hovered->getId()) : nullptr;
}

// Picks the visible child whose rectangle centre is closest in straight-line distance. With the
// point at (0,0) and centres at (0,0) and (3,4), the distances are 0 and 5. A tie keeps the
// earlier child, because only a strictly smaller distance replaces the best one. No visible child
// gives null.
UIWidgetPtr UIWidget::getNearestChild(const Point& point) const
{
    UIWidgetPtr nearest;
    float bestDistance = std::numeric_limits<float>::max();
    for (const UIWidgetPtr& child : m_children) {
        if (!child->isExplicitlyVisible())
            continue;
        const Rect rect = child->getRect();
        // In 64 bits: the child and the point may lie at opposite ends of int's range.
        const int64_t dx = int64_t{rect.center().x} - point.x;
        const int64_t dy = int64_t{rect.center().y} - point.y;
        const float distance = std::sqrt(static_cast<float>(dx) * static_cast<float>(dx) +
                                         static_cast<float>(dy) * static_cast<float>(dy));
        if (distance < bestDistance) {
            bestDistance = distance;
            nearest = child;
        }
    }
    return nearest;
}

// Searches this widget's direct children, then its parent's, and so on up to the root, so the
// nearest level wins. A widget is never matched against its own id, only against its children's.
UIWidgetPtr UIWidget::backwardsGetWidgetById(const std::string& id)
{
    for (UIWidget* widget = this; widget; widget = widget->m_parent.get()) {
        if (UIWidgetPtr found = widget->getChildById(id))
            return found;
    }
    return nullptr;
}

// Checks every direct child by id before descending. After that the search goes depth-first in
// child order, so a direct child beats any deeper widget with the same id.
UIWidgetPtr UIWidget::recursiveGetChildById(const std::string& id) const
{
    if (UIWidgetPtr found = getChildById(id))
        return found;
    for (const UIWidgetPtr& child : m_children) {
        if (UIWidgetPtr found = child->recursiveGetChildById(id))
            return found;
    }
    return nullptr;
}

// Each child's descendants are asked before the child itself, so the deepest visible hit wins.
// Children are scanned last to first. A clipping widget stops the search outside its padding
// rectangle; a non-clipping one still finds children lying outside it. A phantom child is skipped
// unless wantsPhantom is set, but its descendants can still be returned.
UIWidgetPtr UIWidget::recursiveGetChildByPos(const Point& point, bool wantsPhantom) const
{
    if (isClipping() && !containsPaddingPoint(point))
        return nullptr;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->isExplicitlyVisible())
            continue;
        if (UIWidgetPtr found = child->recursiveGetChildByPos(point, wantsPhantom))
            return found;
        if (child->containsPoint(point) && (wantsPhantom || !child->isPhantom()))
            return child;
    }
    return nullptr;
}

// Descends only through children that have the state themselves. The deepest such child on the
// first matching path, scanning last to first, is returned, and phantoms are passed over unless
// wanted.
UIWidgetPtr UIWidget::recursiveGetChildByState(int32_t state, bool wantsPhantom) const
{
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->hasState(state))
            continue;
        if (UIWidgetPtr found = child->recursiveGetChildByState(state, wantsPhantom))
            return found;
        if (wantsPhantom || !child->isPhantom())
            return child;
    }
    return nullptr;
}

// The order is post-order: each child follows all of its descendants. This widget itself is not
// included.
std::vector<UIWidgetPtr> UIWidget::recursiveGetChildren() const
{
    std::vector<UIWidgetPtr> widgets;
    for (const UIWidgetPtr& child : m_children) {
        auto descendants = child->recursiveGetChildren();
        widgets.insert(widgets.end(), descendants.begin(), descendants.end());
        widgets.push_back(child);
    }
    return widgets;
}

std::vector<UIWidgetPtr> UIWidget::recursiveGetChildrenByPos(const Point& point) const
{
    return recursiveGetChildrenWhere(point, &UIWidget::containsPoint);
}

std::vector<UIWidgetPtr> UIWidget::recursiveGetChildrenByMarginPos(const Point& point) const
{
    return recursiveGetChildrenWhere(point, &UIWidget::containsMarginPoint);
}

// This collects everything recursiveGetChildByPos would try, in the same order: children last to
// first, and each child's descendants before the child. The member pointer chooses which rectangle
// test decides a hit. Clipping and visibility prune as in the single lookup.
std::vector<UIWidgetPtr> UIWidget::recursiveGetChildrenWhere(const Point& point, PointTest contains) const
{
    std::vector<UIWidgetPtr> widgets;
    if (isClipping() && !containsPaddingPoint(point))
        return widgets;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->isExplicitlyVisible())
            continue;
        auto found = child->recursiveGetChildrenWhere(point, contains);
        widgets.insert(widgets.end(), found.begin(), found.end());
        if (((*child).*contains)(point))
            widgets.push_back(child);
    }
    return widgets;
}

// InvalidState returns empty at once. Otherwise the descent goes only through children having the
// state, with descendants listed before their ancestor.
std::vector<UIWidgetPtr> UIWidget::recursiveGetChildrenByState(int32_t state) const
{
    std::vector<UIWidgetPtr> widgets;
    if (state == Fw::InvalidState)
        return widgets;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        const UIWidgetPtr& child = *it;
        if (!child->hasState(state))
            continue;
        auto found = child->recursiveGetChildrenByState(state);
        widgets.insert(widgets.end(), found.begin(), found.end());
        widgets.push_back(child);
    }
    return widgets;
}

// Unlike the other collectors this is pre-order, first to last: a matching child comes before its
// matching descendants, and the descent continues below children that do not match.
std::vector<UIWidgetPtr> UIWidget::recursiveGetChildrenByStyleName(const std::string& styleName) const
{
    std::vector<UIWidgetPtr> widgets;
    for (const UIWidgetPtr& child : m_children) {
        if (child->getStyleName() == styleName)
            widgets.push_back(child);
        auto found = child->recursiveGetChildrenByStyleName(styleName);
        widgets.insert(widgets.end(), found.begin(), found.end());
    }
    return widgets;
}
