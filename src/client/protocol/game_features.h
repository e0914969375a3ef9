// Game features that several files of the game protocol check; the others stay beside their one reader.
#pragma once

#include "client/world/game_enums.h"

inline constexpr Vtr::GameFeature GamePlayerMounts = 12;
// Servers that ping the client with 0x1D and answer its pings with 0x1E, and servers that answer an
// extended ping: both get the automatic ping cycle.
inline constexpr Vtr::GameFeature GameClientPing = 24;
inline constexpr Vtr::GameFeature GameExtendedClientPing = 25;
// Servers that announce the game start with a record of their own; others start it with the first
// record above 0x32.
inline constexpr Vtr::GameFeature GameLoginPending = 35;
inline constexpr Vtr::GameFeature GameDoubleShopSellAmount = 39;
inline constexpr Vtr::GameFeature GameContainerPagination = 40;
inline constexpr Vtr::GameFeature GameLooktypeU16 = 42;
inline constexpr Vtr::GameFeature GamePlayerAddons = 44;
inline constexpr Vtr::GameFeature GamePVPMode = 50;
inline constexpr Vtr::GameFeature GameExtendedCoinBalance = 92;
inline constexpr Vtr::GameFeature GameItemShader = 101;
// With it an item's count or subtype (in the item information, too) is a u16.
inline constexpr Vtr::GameFeature GameCountU16 = 104;
inline constexpr Vtr::GameFeature GameContainerFilter = 113;
inline constexpr Vtr::GameFeature GameWingsAurasEffectsShader = 118;
inline constexpr Vtr::GameFeature GameNoFightModeOnChange = 136;
