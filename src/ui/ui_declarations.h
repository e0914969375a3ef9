// Forward declarations and pointer names of the UI toolkit, and the toolkit's own enumerations.
#pragma once

#include <cstdint>
#include <memory>

class UIWidget;
class UILayout;
class UIAnchorLayout;
class UIAnchor;
class UIAnchorGroup;
class UIManager;

using UIWidgetPtr = std::shared_ptr<UIWidget>;
using UILayoutPtr = std::shared_ptr<UILayout>;
using UIAnchorLayoutPtr = std::shared_ptr<UIAnchorLayout>;
using UIAnchorPtr = std::shared_ptr<UIAnchor>;
using UIAnchorGroupPtr = std::shared_ptr<UIAnchorGroup>;

namespace Fw {

// Derived states of a widget, one bit each; -1 stands for "no state".
enum WidgetState : int32_t
{
    InvalidState = -1,
    DefaultState = 0,
    ActiveState = 1,
    FocusState = 2,
    HoverState = 4,
    PressedState = 8,
    DisabledState = 16,
    CheckedState = 32,
    OnState = 64,
    FirstState = 128,
    MiddleState = 256,
    LastState = 512,
    AlternateState = 1024,
    DraggingState = 2048,
    HiddenState = 4096,
    MobileState = 8192,
    LastWidgetState = 16384
};

// Why the focus moved; widgets only store and pass it on.
enum FocusReason : uint8_t
{
    MouseFocusReason = 0,
    KeyboardFocusReason = 1,
    ActiveFocusReason = 2,
    OtherFocusReason = 3
};

// How a container hands its focus to newly styled children.
enum AutoFocusPolicy : uint8_t
{
    AutoFocusNone = 0,
    AutoFocusFirst = 1,
    AutoFocusLast = 2
};

enum AnchorEdge : uint8_t
{
    AnchorNone = 0,
    AnchorTop = 1,
    AnchorBottom = 2,
    AnchorLeft = 3,
    AnchorRight = 4,
    AnchorVerticalCenter = 5,
    AnchorHorizontalCenter = 6
};

} // namespace Fw

// Text events a widget listens to.
enum WidgetEvents : uint8_t
{
    EVENT_NONE = 0,
    EVENT_TEXT_CLICK = 1,
    EVENT_TEXT_HOVER = 2
};
