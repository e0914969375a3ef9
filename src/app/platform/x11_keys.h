// Key translation of the X11 window: X11 keysyms (the key's unshifted symbol) to the client's Fw::Key codes,
// with the keypad's Num Lock rule. Pure functions over a table the window builds once; any thread.
#pragma once

#include <cstdint>

#include <absl/container/flat_hash_map.h>

#include "app/platform/input_event.h"

namespace x11keys {

using KeyMap = absl::flat_hash_map<uint32_t, Fw::Key>;

// Adds every keysym the client knows; modifier keys included (they translate to no key).
void fillKeyMap(KeyMap& keyMap);

// 0 for an unknown key, a modifier key, and the keypad's digits with Num Lock on (their characters still
// arrive as text); the keypad's navigation keys with Num Lock off give the keypad digits 141..150.
Fw::Key translateKey(const KeyMap& keyMap, uint32_t keysym, bool numLockOn);

} // namespace x11keys
