/*
 * Edge names are turned into anchor edges, and each anchored child of the layout's parent is
 * placed by its anchors. An anchor hooks a widget named by id, "parent", "next" or "prev", and one
 * of that widget's edges. internalUpdate clears every group's updated flag; updateWidget then
 * places each group, first placing the anchored widgets it hooks, so a chain is set in dependency
 * order. A group's resolving flag detects cycles. Widgets built from HTML take their base widget
 * and margins from HtmlAnchorRules.
 */
#include "ui/ui_anchor_layout.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "core/logger.h"
#include "ui/html_anchor_rules.h"
#include "ui/layout_arithmetic.h"
#include "ui/ui_widget.h"

namespace Fw {

// White space and case follow std::isspace and std::tolower in the current C locale, so "Vertical
// Center" gives AnchorVerticalCenter.
AnchorEdge translateAnchorEdge(std::string_view name)
{
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (text == "top")
        return AnchorTop;
    if (text == "bottom")
        return AnchorBottom;
    if (text == "left")
        return AnchorLeft;
    if (text == "right")
        return AnchorRight;
    if (text == "verticalcenter")
        return AnchorVerticalCenter;
    if (text == "horizontalcenter")
        return AnchorHorizontalCenter;
    return AnchorNone;
}

} // namespace Fw

// A null parent gives null. "next" and "prev" are the anchored widget's neighbours in the parent.
// Any other id is looked up among the parent's children and may find nothing.
UIWidgetPtr UIAnchor::getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget)
{
    if (!parentWidget)
        return nullptr;
    if (m_hookedWidgetId == "parent")
        return parentWidget;
    if (m_hookedWidgetId == "next")
        return parentWidget->getChildAfter(widget);
    if (m_hookedWidgetId == "prev")
        return parentWidget->getChildBefore(widget);
    return parentWidget->getChildById(m_hookedWidgetId);
}

int UIAnchor::getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget)
{
    // Hooking the parent measures against its padding rect shifted back by its virtual offset. Any
    // other widget is measured by its own rect as it is.
    const bool hooksParent = hookedWidget == parentWidget;
    const Rect rect = hooksParent ? parentWidget->getPaddingRect() : hookedWidget->getRect();
    const Point offset = hooksParent ? parentWidget->getVirtualOffset() : Point();
    // In 64 bits: an offset or a centre of a rectangle near the ends of the range would wrap.
    const int64_t top = rect.top();
    const int64_t left = rect.left();
    switch (m_hookedEdge) {
    case Fw::AnchorTop:
        return ui::saturateToInt(top - offset.y);
    case Fw::AnchorBottom:
        return ui::saturateToInt(int64_t{rect.bottom()} - offset.y);
    case Fw::AnchorLeft:
        return ui::saturateToInt(left - offset.x);
    case Fw::AnchorRight:
        return ui::saturateToInt(int64_t{rect.right()} - offset.x);
    case Fw::AnchorVerticalCenter:
        // Example: top 10 and bottom 21 give 10 + 11 / 2 = 15, since the division truncates toward
        // zero.
        return ui::saturateToInt(top + (rect.bottom() - top) / 2 - offset.y);
    case Fw::AnchorHorizontalCenter:
        return ui::saturateToInt(left + (rect.right() - left) / 2 - offset.x);
    default:
        return 0;
    }
}

// A group holds at most one anchor per anchored edge. Asking again for the same edge rehooks that
// anchor, and an identical request returns without asking for an update.
void UIAnchorLayout::addAnchor(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge,
                               std::string_view hookedWidgetId, Fw::AnchorEdge hookedEdge)
{
    if (!anchoredWidget)
        return;
    UIAnchorGroupPtr& group = m_anchorGroups[anchoredWidget];
    if (!group)
        group = std::make_shared<UIAnchorGroup>();

    const auto it = std::find_if(group->anchors.begin(), group->anchors.end(),
                                 [anchoredEdge](const UIAnchorPtr& anchor) { return anchor->getAnchoredEdge() == anchoredEdge; });
    if (it != group->anchors.end()) {
        if ((*it)->getHookedWidgetId() == hookedWidgetId && (*it)->getHookedEdge() == hookedEdge)
            return;
        (*it)->setHook(hookedWidgetId, hookedEdge);
    } else {
        if (hookedWidgetId == "none")
            return;
        group->anchors.push_back(std::make_shared<UIAnchor>(anchoredEdge, hookedWidgetId, hookedEdge));
    }
    update();
}

void UIAnchorLayout::removeAnchors(const UIWidgetPtr& anchoredWidget)
{
    if (m_anchorGroups.erase(anchoredWidget) > 0)
        update();
}

bool UIAnchorLayout::hasAnchors(const UIWidgetPtr& anchoredWidget) const
{
    return m_anchorGroups.contains(anchoredWidget);
}

// Unlike getAnchorGroup, this creates and stores an empty group for a widget that has none.
// Neither of them asks for an update.
UIAnchorGroupPtr UIAnchorLayout::ensureAnchorGroup(const UIWidgetPtr& anchoredWidget)
{
    UIAnchorGroupPtr& group = m_anchorGroups[anchoredWidget];
    if (!group)
        group = std::make_shared<UIAnchorGroup>();
    return group;
}

UIAnchorGroupPtr UIAnchorLayout::getAnchorGroup(const UIWidgetPtr& anchoredWidget) const
{
    const auto it = m_anchorGroups.find(anchoredWidget);
    return it == m_anchorGroups.end() ? nullptr : it->second;
}

void UIAnchorLayout::centerIn(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId)
{
    addAnchor(anchoredWidget, Fw::AnchorHorizontalCenter, hookedWidgetId, Fw::AnchorHorizontalCenter);
    addAnchor(anchoredWidget, Fw::AnchorVerticalCenter, hookedWidgetId, Fw::AnchorVerticalCenter);
}

// Each addAnchor call here can ask for an update by itself, so fill can ask for up to four.
void UIAnchorLayout::fill(const UIWidgetPtr& anchoredWidget, std::string_view hookedWidgetId)
{
    addAnchor(anchoredWidget, Fw::AnchorLeft, hookedWidgetId, Fw::AnchorLeft);
    addAnchor(anchoredWidget, Fw::AnchorRight, hookedWidgetId, Fw::AnchorRight);
    addAnchor(anchoredWidget, Fw::AnchorTop, hookedWidgetId, Fw::AnchorTop);
    addAnchor(anchoredWidget, Fw::AnchorBottom, hookedWidgetId, Fw::AnchorBottom);
}

void UIAnchorLayout::addWidget(const UIWidgetPtr& /*widget*/) { update(); }

void UIAnchorLayout::removeWidget(const UIWidgetPtr& widget) { removeAnchors(widget); }

// Returns what setRect reports. `first` is the widget that started the current chain and is passed
// down the recursion, so a hook that leads back to it is reported.
bool UIAnchorLayout::updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& group, UIWidgetPtr first)
{
    const UIWidgetPtr parentWidget = getParentWidget();
    if (!parentWidget)
        return false;
    // Any widget already being placed closes a cycle, not only the chain's first one: a loop further down
    // the chain would otherwise recurse without end.
    if (first == widget || group->resolving) {
        g_logger.error("Child '{}' of parent widget '{}' is recursively anchored to itself, please fix this",
                       widget->getId(), parentWidget->getId());
        return false;
    }
    if (!first)
        first = widget;

    group->resolving = true;
    // Edges that no anchor sets keep the old rectangle's values.
    const Rect oldRect = widget->getRect();
    // The corners of the new rectangle, edited edge by edge.
    struct { int x1, y1, x2, y2; } newRect{oldRect.left(), oldRect.top(), oldRect.right(), oldRect.bottom()};
    bool verticalMoved = false;
    bool horizontalMoved = false;

    // Moves the whole rectangle along an axis the first time, then only stretches the one edge. Sums in 64
    // bits, saturated: points and margins near the ends of the range would wrap.
    auto setEdge = [](int& edge, int& oppositeEdge, int64_t value, bool& moved) {
        const int saturated = ui::saturateToInt(value);
        // Example: with x1 0 and x2 99, a first left anchor at 50 moves x2 to 149 and keeps the
        // width. A later right anchor at 120 then only sets x2 to 120.
        if (!moved) {
            oppositeEdge = ui::saturateToInt(int64_t{oppositeEdge} + saturated - edge);
            moved = true;
        }
        edge = saturated;
    };

    // Widgets built from HTML follow the CSS rules, measured once per placement.
    std::optional<HtmlAnchorRules> html;
    if (widget->isOnHtml())
        html.emplace(*widget, *parentWidget, *this, *group);
    const auto margin = [&](const UIAnchor& anchor, int plain, const UIWidget& hooked, bool hooksBase) {
        return html ? html->edgeMargin(*widget, anchor, hooked, hooksBase) : plain;
    };

    for (const UIAnchorPtr& anchor : group->anchors) {
        if (anchor->getHookedEdge() == Fw::AnchorNone)
            continue;
        // For HTML widgets, the base that "parent" and the siblings resolve against comes from
        // HtmlAnchorRules and may depend on the anchored edge.
        const UIWidgetPtr base = html ? html->base(*widget, parentWidget, anchor->getAnchoredEdge()) : parentWidget;
        const UIWidgetPtr hookedWidget = anchor->getHookedWidget(widget, base);
        if (!hookedWidget)
            continue;
        // A hooked widget with an anchor group here that is not yet placed this round is placed
        // first, so its rect is current when it is read below.
        if (hookedWidget != parentWidget) {
            const auto it = m_anchorGroups.find(hookedWidget);
            if (it != m_anchorGroups.end() && it->second && !it->second->updated) {
                // Copied: the recursive call may not keep the table's storage as it is.
                const UIAnchorGroupPtr hookedGroup = it->second;
                updateWidget(hookedWidget, hookedGroup, first);
            }
        }

        // The point is widened to 64 bits so that adding or subtracting a margin cannot overflow
        // before setEdge saturates it.
        const int64_t point = anchor->getHookedPoint(hookedWidget, base);
        // When the HTML rules place both horizontal edges by automatic margins, this anchor's own
        // edge handling is skipped, and the horizontal axis counts as moved.
        if (html && html->placeByAutoMargins(*widget, *anchor, *hookedWidget, *base, newRect.x1, newRect.x2)) {
            horizontalMoved = true;
            continue;
        }
        // This tells the HTML margin rule whether the hook is the base widget itself rather than
        // some other widget.
        const bool hooksBase = hookedWidget == base;
        switch (anchor->getAnchoredEdge()) {
        case Fw::AnchorTop:
            setEdge(newRect.y1, newRect.y2, point + margin(*anchor, widget->getMarginTop(), *hookedWidget, hooksBase),
                    verticalMoved);
            break;
        case Fw::AnchorBottom:
            setEdge(newRect.y2, newRect.y1,
                    point - margin(*anchor, widget->getMarginBottom(), *hookedWidget, hooksBase), verticalMoved);
            break;
        case Fw::AnchorLeft:
            setEdge(newRect.x1, newRect.x2,
                    point + margin(*anchor, widget->getMarginLeft(), *hookedWidget, hooksBase), horizontalMoved);
            break;
        case Fw::AnchorRight:
            setEdge(newRect.x2, newRect.x1,
                    point - margin(*anchor, widget->getMarginRight(), *hookedWidget, hooksBase), horizontalMoved);
            break;
        case Fw::AnchorVerticalCenter: {
            // The height is kept, and the top margin minus the bottom margin shifts the centre.
            // Example: point 100, height 20 and zero margins give y1 90 and y2 110.
            const int64_t height = int64_t{newRect.y2} - newRect.y1;
            newRect.y1 = ui::saturateToInt(point + widget->getMarginTop() - widget->getMarginBottom() - height / 2);
            newRect.y2 = ui::saturateToInt(newRect.y1 + height);
            verticalMoved = true;
            break;
        }
        case Fw::AnchorHorizontalCenter: {
            const int64_t width = int64_t{newRect.x2} - newRect.x1;
            // For HTML widgets, horizontalCentreDisplacement may replace the plain
            // left-minus-right margin offset.
            int displacement = ui::saturateToInt(int64_t{widget->getMarginLeft()} - widget->getMarginRight());
            if (html)
                displacement = html->horizontalCentreDisplacement(displacement);
            newRect.x1 = ui::saturateToInt(point + displacement - width / 2);
            newRect.x2 = ui::saturateToInt(newRect.x1 + width);
            horizontalMoved = true;
            break;
        }
        default:
            break;
        }
    }

    // Between setting and clearing this flag, no return is taken, so it never stays set after a
    // placement.
    group->resolving = false;
    group->updated = true;
    // The corners are saturated once more, so the rect's width and height stay within int range.
    return widget->setRect(ui::saturatedRectFromCorners(newRect.x1, newRect.y1, newRect.x2, newRect.y2));
}

bool UIAnchorLayout::internalUpdate()
{
    // Clearing every flag first lets each group be placed once per update, whether it is reached
    // directly or as another widget's hook.
    for (auto& [widget, group] : m_anchorGroups)
        group->updated = false;

    // A script woken by a child's own relayout may anchor or break anchors here meanwhile.
    std::vector<std::pair<UIWidgetPtr, UIAnchorGroupPtr>> entries(m_anchorGroups.begin(), m_anchorGroups.end());
    bool changed = false;
    // The loop runs over the snapshot, so a group removed meanwhile is still placed with the
    // widget it held.
    for (const auto& [widget, group] : entries) {
        if (!group->updated && updateWidget(widget, group, nullptr))
            changed = true;
    }
    // True when any widget's rect changed.
    return changed;
}
