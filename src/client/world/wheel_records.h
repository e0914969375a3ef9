// The records of the destiny wheel that reach the scripts: one revealed gem, and the upgrade maps (slot
// position -> value, a later pair for a position replacing the value). Plain values; Lua thread only for
// the conversions.
#pragma once

#include <cstdint>
#include <map>

struct GemInfo
{
    uint16_t gemID{0};
    uint8_t locked{0};
    uint8_t gemDomain{0};
    uint8_t gemType{0};
    uint8_t lesserBonus{0};
    // 0 unless gemType is 1 or more.
    uint8_t regularBonus{0};
    // 0 unless gemType is 2 or more.
    uint8_t supremeBonus{0};
};

using WheelUpgrades = std::map<uint8_t, uint8_t>;

// {gemID, locked, gemDomain, gemType, lesserBonus, regularBonus, supremeBonus}, all numbers.
int push_luavalue(const GemInfo& gem);
