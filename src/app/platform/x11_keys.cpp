/*
 * Builds the table from X11 keysyms to the client's Fw::Key codes and looks keysyms up in it,
 * handling the keypad before the table. fillKeyMap fills a caller-owned KeyMap once, and
 * translateKey reads it with no shared state. For example, XK_KP_Left with Num Lock off is entry 4
 * of KeypadNavigation and becomes Fw::KeyNumpad0 + 4. With Num Lock on it gives Fw::KeyUnknown,
 * because its character comes as text.
 */
#include "app/platform/x11_keys.h"

#include <X11/keysym.h>

#include <utility>

namespace x11keys {

namespace {

// The keypad's keys with Num Lock off, in the order of the digits they stand for (0..9).
constexpr uint32_t KeypadNavigation[] = {XK_KP_Insert, XK_KP_End,   XK_KP_Down, XK_KP_Next, XK_KP_Left,
                                         XK_KP_Begin,  XK_KP_Right, XK_KP_Home, XK_KP_Up,   XK_KP_Prior};

// XK_KP_0..XK_KP_9 are consecutive keysyms, so one range test covers the digits. Separator and
// decimal count as characters whatever the Num Lock state.
bool isKeypadCharacter(uint32_t keysym)
{
    return (keysym >= XK_KP_0 && keysym <= XK_KP_9) || keysym == XK_KP_Separator || keysym == XK_KP_Decimal;
}

// Modifier keys are in the map but are never reported as keys; their state travels in the event's
// modifier bits.
bool isModifier(Fw::Key key)
{
    return key == Fw::KeyCtrl || key == Fw::KeyShift || key == Fw::KeyAlt || key == Fw::KeyMeta;
}

} // namespace

// Writes with operator[], so keys already in keyMap are overwritten and other entries stay. Each
// keysym in Table appears once, so the table's order does not matter.
void fillKeyMap(KeyMap& keyMap)
{
    static constexpr std::pair<uint32_t, Fw::Key> Table[] = {
        {XK_Escape, Fw::KeyEscape},
        {XK_Tab, Fw::KeyTab},
        {XK_ISO_Left_Tab, Fw::KeyTab},
        {XK_BackSpace, Fw::KeyBackspace},
        {XK_Return, Fw::KeyEnter},
        {XK_KP_Enter, Fw::KeyEnter},
        {XK_Insert, Fw::KeyInsert},
        {XK_Delete, Fw::KeyDelete},
        {XK_KP_Delete, Fw::KeyDelete},
        {XK_Pause, Fw::KeyPause},
        {XK_Break, Fw::KeyPause},
        {XK_Print, Fw::KeyPrintScreen},
        {XK_Sys_Req, Fw::KeyPrintScreen},
        {XK_Home, Fw::KeyHome},
        {XK_End, Fw::KeyEnd},
        {XK_Prior, Fw::KeyPageUp},
        {XK_Next, Fw::KeyPageDown},
        {XK_Up, Fw::KeyUp},
        {XK_Down, Fw::KeyDown},
        {XK_Left, Fw::KeyLeft},
        {XK_Right, Fw::KeyRight},
        {XK_Num_Lock, Fw::KeyNumLock},
        {XK_Scroll_Lock, Fw::KeyScrollLock},
        {XK_Caps_Lock, Fw::KeyCapsLock},
        {XK_Control_L, Fw::KeyCtrl},
        {XK_Control_R, Fw::KeyCtrl},
        {XK_Shift_L, Fw::KeyShift},
        {XK_Shift_R, Fw::KeyShift},
        {XK_Alt_L, Fw::KeyAlt},
        {XK_Alt_R, Fw::KeyAlt},
        {XK_Meta_L, Fw::KeyAlt},
        {XK_Meta_R, Fw::KeyAlt},
        {XK_Super_L, Fw::KeyMeta},
        {XK_Super_R, Fw::KeyMeta},
        {XK_Menu, Fw::KeyMenu},
        {XK_space, Fw::KeySpace},
        {XK_semicolon, Fw::KeySemicolon},
        {XK_slash, Fw::KeySlash},
        {XK_grave, Fw::KeyGrave},
        {XK_bracketleft, Fw::KeyLeftBracket},
        {XK_backslash, Fw::KeyBackslash},
        {XK_bracketright, Fw::KeyRightBracket},
        {XK_apostrophe, Fw::KeyApostrophe},
        {XK_minus, Fw::KeyMinus},
        {XK_equal, Fw::KeyEqual},
        {XK_comma, Fw::KeyComma},
        {XK_period, Fw::KeyPeriod},
        {XK_F1, Fw::KeyF1},
        {XK_F2, Fw::KeyF2},
        {XK_F3, Fw::KeyF3},
        {XK_F4, Fw::KeyF4},
        {XK_F5, Fw::KeyF5},
        {XK_F6, Fw::KeyF6},
        {XK_F7, Fw::KeyF7},
        {XK_F8, Fw::KeyF8},
        {XK_F9, Fw::KeyF9},
        {XK_F10, Fw::KeyF10},
        {XK_F11, Fw::KeyF11},
        {XK_F12, Fw::KeyF12},
    };
    // Several keysyms may share one Fw::Key: both Tab keysyms, both Enters and both Deletes map to
    // a single code.
    for (const auto& [keysym, key] : Table)
        keyMap[keysym] = key;
    // XK_0..XK_9 are consecutive, and the cast assumes Fw::Key0..Fw::Key9 are too. For example,
    // XK_0 + 7 maps to Fw::Key0 + 7.
    for (uint32_t digit = 0; digit <= 9; ++digit)
        keyMap[XK_0 + digit] = static_cast<Fw::Key>(Fw::Key0 + digit);
    // The unshifted symbol of a letter key is the small letter; the capital is mapped too for layouts that
    // put it first.
    for (uint32_t letter = 0; letter < 26; ++letter) {
        keyMap[XK_a + letter] = static_cast<Fw::Key>(Fw::KeyA + letter);
        keyMap[XK_A + letter] = static_cast<Fw::Key>(Fw::KeyA + letter);
    }
}

// The order of the checks matters. Keypad characters and the keypad's navigation keys are settled
// before the map lookup. XK_KP_Delete with Num Lock off falls through to the map and gives
// KeyDelete, while with Num Lock on it gives KeyUnknown.
Fw::Key translateKey(const KeyMap& keyMap, uint32_t keysym, bool numLockOn)
{
    // With Num Lock on the keypad types characters, which arrive as text only.
    if (isKeypadCharacter(keysym) || (keysym == XK_KP_Delete && numLockOn))
        return Fw::KeyUnknown;
    // Each keypad navigation keysym sits at the index of its digit, so the index found here is the
    // digit added to Fw::KeyNumpad0.
    for (uint32_t digit = 0; digit <= 9; ++digit) {
        if (keysym == KeypadNavigation[digit])
            return numLockOn ? Fw::KeyUnknown : static_cast<Fw::Key>(Fw::KeyNumpad0 + digit);
    }

    const auto it = keyMap.find(keysym);
    // A keysym missing from the map, or one mapped to Ctrl, Shift, Alt or Meta, gives KeyUnknown.
    // So XK_Control_L finds KeyCtrl but returns KeyUnknown.
    if (it == keyMap.end() || isModifier(it->second))
        return Fw::KeyUnknown;
    return it->second;
}

} // namespace x11keys
