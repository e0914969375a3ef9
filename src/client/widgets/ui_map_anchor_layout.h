// The minimap's layout: an anchor layout whose children may also tie an edge to the square of a map
// position on the minimap (UIPositionAnchor), so markers follow the minimap's camera and zoom.
//
// Threads: the logic thread only.
#pragma once

#include <memory>

#include "client/world/position.h"
#include "ui/ui_anchor_layout.h"

class UIPositionAnchor : public UIAnchor
{
public:
    UIPositionAnchor(Fw::AnchorEdge anchoredEdge, const Position& hookedPosition, Fw::AnchorEdge hookedEdge)
        : UIAnchor(anchoredEdge, {}, hookedEdge), m_hookedPosition(hookedPosition) {}

    // The minimap itself: the parent widget.
    UIWidgetPtr getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget) override;
    // An edge of the position's square on the minimap; 0 when the square is not shown (another floor).
    int getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget) override;

    const Position& getHookedPosition() const { return m_hookedPosition; }

private:
    Position m_hookedPosition;
};

class UIMapAnchorLayout : public UIAnchorLayout
{
public:
    explicit UIMapAnchorLayout(UIWidgetPtr parentWidget) : UIAnchorLayout(std::move(parentWidget)) {}

    void addPositionAnchor(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge,
                           const Position& hookedPosition, Fw::AnchorEdge hookedEdge);
};

using UIMapAnchorLayoutPtr = std::shared_ptr<UIMapAnchorLayout>;
