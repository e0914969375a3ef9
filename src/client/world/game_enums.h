// The game enumerations shared by the world model, the protocol and the asset loaders. Plain values: the
// numbers are what the client code and the wire use; scripts name them.
#pragma once

#include <cstdint>

namespace Vtr {

// Every number that can be switched; the set holds 138 of them.
constexpr uint32_t LastGameFeature = 138;
using GameFeature = uint8_t;

enum Direction : uint8_t {
    North = 0,
    East = 1,
    South = 2,
    West = 3,
    NorthEast = 4,
    SouthEast = 5,
    SouthWest = 6,
    NorthWest = 7,
    InvalidDirection = 8,
};

enum FightModes : uint8_t {
    FightOffensive = 1,
    FightBalanced = 2,
    FightDefensive = 3,
};

enum ChaseModes : uint8_t {
    DontChase = 0,
    ChaseOpponent = 1,
};

enum PVPModes : uint8_t {
    WhiteDove = 0,
    WhiteHand = 1,
    YellowHand = 2,
    RedFist = 3,
};

enum OperatingSystem_t : uint16_t {
    CLIENTOS_OTHER = 10,
    CLIENTOS_WINDOWS = 11,
    CLIENTOS_MAC = 12,
};

// Skills 0 to 16; LastSkill is the table size.
constexpr uint8_t LastSkill = 17;
// Inventory slots 0 to 15; LastInventorySlot is the table size.
constexpr uint8_t LastInventorySlot = 16;

using Skill = uint8_t;
using InventorySlot = uint8_t;
using ResourceTypes_t = uint8_t;
using MessageMode = uint8_t;

} // namespace Vtr
