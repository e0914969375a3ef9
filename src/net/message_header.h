// The header reserve in front of every packet message's body: room for the framing words, which changed
// with client version 1405.
#pragma once

#include <cstdint>

#include "client/world/game.h"

namespace net {

inline constexpr uint16_t BlockFramingVersion = 1405;

inline bool usesBlockFraming() { return g_game.getClientVersion() >= BlockFramingVersion; }
inline uint8_t headerReserve() { return usesBlockFraming() ? 7 : 8; }

} // namespace net
