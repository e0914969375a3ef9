// One entry of the soulseals list that the scripts receive (g_game.onSoulsealsData): a creature race with
// its soulseal points and whether the server counts it as done. A plain value; Lua thread only for the
// conversion.
#pragma once

#include <cstdint>
#include <string>

#include "client/world/outfit.h"

struct SoulsealEntry
{
    // The race's name; its id in decimal when the race has none.
    std::string name;
    uint16_t raceId{0};
    uint16_t soulsealPoints{0};
    uint8_t category{0};
    bool done{false};
    Outfit outfit;
};

// {name, raceId, soulsealPoints, category, done (boolean), outfit (an outfit table)}.
int push_luavalue(const SoulsealEntry& entry);
