/*
 * Implements the minimap's position anchors. A UIPositionAnchor hooks to the parent widget and,
 * when that parent is a UIMinimap, resolves its hooked edge against the tile rect of its map
 * position. addPositionAnchor keeps one anchor per anchored edge in the widget's anchor group and
 * relayouts at once.
 */
#include "client/widgets/ui_map_anchor_layout.h"

#include <algorithm>

#include "client/widgets/ui_minimap.h"

UIWidgetPtr UIPositionAnchor::getHookedWidget(const UIWidgetPtr& /*widget*/, const UIWidgetPtr& parentWidget)
{
    return parentWidget;
}

int UIPositionAnchor::getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& /*parentWidget*/)
{
    // A parent that is not a minimap, or a square the minimap does not show, yields 0.
    const auto minimap = std::dynamic_pointer_cast<UIMinimap>(hookedWidget);
    if (!minimap)
        return 0;
    const Rect rect = minimap->getTileRect(m_hookedPosition);
    if (!rect.isValid())
        return 0;
    switch (getHookedEdge()) {
        case Fw::AnchorTop: return rect.top();
        case Fw::AnchorBottom: return rect.bottom();
        case Fw::AnchorLeft: return rect.left();
        case Fw::AnchorRight: return rect.right();
        // Centres use 64-bit arithmetic for the span. Example: top 10, bottom 21 gives 10 + 11 / 2
        // = 15.
        case Fw::AnchorVerticalCenter: return static_cast<int>(rect.top() + (int64_t{rect.bottom()} - rect.top()) / 2);
        case Fw::AnchorHorizontalCenter: return static_cast<int>(rect.left() + (int64_t{rect.right()} - rect.left()) / 2);
        default: return 0;
    }
}

void UIMapAnchorLayout::addPositionAnchor(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge,
                                          const Position& hookedPosition, Fw::AnchorEdge hookedEdge)
{
    // A null widget is ignored, so no anchor group is created for it.
    if (!anchoredWidget)
        return;
    const UIAnchorGroupPtr group = ensureAnchorGroup(anchoredWidget);
    // Each edge is anchored once: a new anchor on an edge takes the old one's place.
    auto anchor = std::make_shared<UIPositionAnchor>(anchoredEdge, hookedPosition, hookedEdge);
    const auto same = std::find_if(group->anchors.begin(), group->anchors.end(),
                                   [anchoredEdge](const UIAnchorPtr& held) { return held->getAnchoredEdge() == anchoredEdge; });
    if (same != group->anchors.end())
        *same = std::move(anchor);
    else
        group->anchors.push_back(std::move(anchor));
    // The relayout runs now, so the widget moves to the position without waiting for another
    // change.
    update();
}
