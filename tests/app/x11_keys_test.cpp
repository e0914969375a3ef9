/*
 * Checks the table that fillKeyMap builds and translateKey reads: each test fills a fresh KeyMap,
 * then translates keysyms with the third argument false and true. Ordinary keys must give the same
 * code either way, while the keypad navigation keysyms get codes 141 to 150 only when it is false.
 */
#include "app/platform/x11_keys.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

TEST(X11Keys, KeysymsTranslateToTheClientsKeyCodes)
{
    x11keys::KeyMap keyMap;
    x11keys::fillKeyMap(keyMap);
    // Lowercase and uppercase letters share a code (XK_a and XK_A both give 65), and the F-keys
    // skip 133: F1 to F5 give 128 to 132, F6 to F12 give 134 to 140.
    const struct
    {
        uint32_t keysym;
        int key;
    } cases[] = {
        {XK_Escape, 1},     {XK_Tab, 2},       {XK_BackSpace, 3},  {XK_Return, 5},       {XK_KP_Enter, 5},
        {XK_Insert, 6},     {XK_Delete, 7},    {XK_Pause, 8},      {XK_Print, 9},        {XK_Home, 10},
        {XK_End, 11},       {XK_Prior, 12},    {XK_Next, 13},      {XK_Up, 14},          {XK_Down, 15},
        {XK_Left, 16},      {XK_Right, 17},    {XK_Num_Lock, 18},  {XK_Scroll_Lock, 19}, {XK_Caps_Lock, 20},
        {XK_Menu, 26},      {XK_space, 32},    {XK_apostrophe, 39}, {XK_comma, 44},      {XK_minus, 45},
        {XK_period, 46},    {XK_slash, 47},    {XK_0, 48},         {XK_9, 57},           {XK_semicolon, 59},
        {XK_equal, 61},     {XK_a, 65},        {XK_z, 90},         {XK_A, 65},           {XK_bracketleft, 91},
        {XK_backslash, 92}, {XK_bracketright, 93}, {XK_grave, 96}, {XK_F1, 128},         {XK_F5, 132},
        {XK_F6, 134},       {XK_F12, 140},
        // Modifier keys live in the modifiers only.
        {XK_Control_L, 0},  {XK_Shift_R, 0},   {XK_Alt_L, 0},      {XK_Super_L, 0},
        // Keys without an entry.
        {XK_F13, 0},        {XK_KP_Add, 0},    {XK_eacute, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(x11keys::translateKey(keyMap, c.keysym, false), c.key) << std::hex << c.keysym;
        EXPECT_EQ(x11keys::translateKey(keyMap, c.keysym, true), c.key) << std::hex << c.keysym;
    }
}

TEST(X11Keys, KeypadDependsOnNumLock)
{
    x11keys::KeyMap keyMap;
    x11keys::fillKeyMap(keyMap);
    // Indexed by digit: navigation[d] must give 141 + d with the flag false and 0 with it true, so
    // XK_KP_Next at index 3 gives 144.
    const uint32_t navigation[] = {XK_KP_Insert, XK_KP_End,   XK_KP_Down, XK_KP_Next, XK_KP_Left,
                                   XK_KP_Begin,  XK_KP_Right, XK_KP_Home, XK_KP_Up,   XK_KP_Prior};
    for (int digit = 0; digit <= 9; ++digit) {
        EXPECT_EQ(x11keys::translateKey(keyMap, navigation[digit], false), 141 + digit) << digit;
        EXPECT_EQ(x11keys::translateKey(keyMap, navigation[digit], true), 0) << digit;
        EXPECT_EQ(x11keys::translateKey(keyMap, XK_KP_0 + digit, false), 0) << digit;
    }
    // XK_KP_Delete follows the same flag rule but lands on the ordinary Delete code 7 instead of
    // the 141 range.
    EXPECT_EQ(x11keys::translateKey(keyMap, XK_KP_Delete, false), 7);
    EXPECT_EQ(x11keys::translateKey(keyMap, XK_KP_Delete, true), 0);
    EXPECT_EQ(x11keys::translateKey(keyMap, XK_KP_Separator, false), 0);
}
