// InputEvent: one keyboard or mouse event as the window makes it, with the key, button and modifier codes
// of the whole client. The window reuses one record per event; consumers copy it (the application posts a
// copy to the logic thread). A plain value: any thread may use its own copies.
#pragma once

#include <cstdint>
#include <string>

#include "core/point.h"

namespace Fw {

enum InputEventType : uint8_t
{
    NoInputEvent = 0,
    KeyTextInputEvent = 1,
    KeyDownInputEvent = 2,
    KeyPressInputEvent = 3,
    KeyUpInputEvent = 4,
    MousePressInputEvent = 5,
    MouseReleaseInputEvent = 6,
    MouseMoveInputEvent = 7,
    MouseWheelInputEvent = 8
};

enum MouseWheelDirection : uint8_t
{
    MouseNoWheel = 0,
    MouseWheelUp = 1,
    MouseWheelDown = 2
};

enum MouseButton : uint8_t
{
    MouseNoButton = 0,
    MouseLeftButton = 1,
    MouseRightButton = 2,
    MouseMidButton = 3,
    MouseExtra1Button = 4,
    MouseExtra2Button = 5
};

// Ctrl is two bits set and cleared together: compare with KeyboardCtrlModifier, not with 1.
enum KeyboardModifier : uint32_t
{
    KeyboardNoModifier = 0,
    KeyboardCtrlModifier = 0x11,
    KeyboardAltModifier = 0x02,
    KeyboardShiftModifier = 0x04,
    KeyboardMetaModifier = 0x08
};

// Key codes 0..150. No key produces 4, 24 or 133; the keypad digits come only from the keypad with Num
// Lock off.
enum Key : uint8_t
{
    KeyUnknown = 0,
    KeyEscape = 1,
    KeyTab = 2,
    KeyBackspace = 3,
    KeyEnter = 5,
    KeyInsert = 6,
    KeyDelete = 7,
    KeyPause = 8,
    KeyPrintScreen = 9,
    KeyHome = 10,
    KeyEnd = 11,
    KeyPageUp = 12,
    KeyPageDown = 13,
    KeyUp = 14,
    KeyDown = 15,
    KeyLeft = 16,
    KeyRight = 17,
    KeyNumLock = 18,
    KeyScrollLock = 19,
    KeyCapsLock = 20,
    KeyCtrl = 21,
    KeyShift = 22,
    KeyAlt = 23,
    KeyMeta = 25,
    KeyMenu = 26,
    KeySpace = 32,
    KeyApostrophe = 39,
    KeyComma = 44,
    KeyMinus = 45,
    KeyPeriod = 46,
    KeySlash = 47,
    Key0 = 48,
    Key1 = 49,
    Key2 = 50,
    Key3 = 51,
    Key4 = 52,
    Key5 = 53,
    Key6 = 54,
    Key7 = 55,
    Key8 = 56,
    Key9 = 57,
    KeySemicolon = 59,
    KeyEqual = 61,
    KeyA = 65,
    KeyB = 66,
    KeyC = 67,
    KeyD = 68,
    KeyE = 69,
    KeyF = 70,
    KeyG = 71,
    KeyH = 72,
    KeyI = 73,
    KeyJ = 74,
    KeyK = 75,
    KeyL = 76,
    KeyM = 77,
    KeyN = 78,
    KeyO = 79,
    KeyP = 80,
    KeyQ = 81,
    KeyR = 82,
    KeyS = 83,
    KeyT = 84,
    KeyU = 85,
    KeyV = 86,
    KeyW = 87,
    KeyX = 88,
    KeyY = 89,
    KeyZ = 90,
    KeyLeftBracket = 91,
    KeyBackslash = 92,
    KeyRightBracket = 93,
    KeyGrave = 96,
    KeyF1 = 128,
    KeyF2 = 129,
    KeyF3 = 130,
    KeyF4 = 131,
    KeyF5 = 132,
    KeyF6 = 134,
    KeyF7 = 135,
    KeyF8 = 136,
    KeyF9 = 137,
    KeyF10 = 138,
    KeyF11 = 139,
    KeyF12 = 140,
    KeyNumpad0 = 141,
    KeyNumpad1 = 142,
    KeyNumpad2 = 143,
    KeyNumpad3 = 144,
    KeyNumpad4 = 145,
    KeyNumpad5 = 146,
    KeyNumpad6 = 147,
    KeyNumpad7 = 148,
    KeyNumpad8 = 149,
    KeyNumpad9 = 150,
    LastKey = KeyNumpad9
};

} // namespace Fw

struct InputEvent
{
    // Starts a new event of the given type. Modifiers and pointer position carry over, so button, wheel
    // and key events report the last known pointer position.
    void reset(Fw::InputEventType eventType = Fw::NoInputEvent)
    {
        type = eventType;
        wheelDirection = Fw::MouseNoWheel;
        mouseButton = Fw::MouseNoButton;
        keyCode = Fw::KeyUnknown;
        keyText.clear();
        autoRepeatTicks = 0;
        mouseMoved = {};
    }

    Fw::InputEventType type{Fw::NoInputEvent};
    Fw::MouseWheelDirection wheelDirection{Fw::MouseNoWheel};
    Fw::MouseButton mouseButton{Fw::MouseNoButton};
    Fw::Key keyCode{Fw::KeyUnknown};
    std::string keyText;
    uint32_t keyboardModifiers{0};
    Point mousePos;
    Point mouseMoved;
    // For a repeated key press: milliseconds since the key went down; else 0.
    int32_t autoRepeatTicks{0};
};
