// One creature race of the static data: its id, category, name and look. A plain value; any thread may use
// its own copies.
#pragma once

#include <cstdint>
#include <string>

#include "client/world/outfit.h"

struct RaceType
{
    uint32_t raceId{0};
    uint32_t category{0};
    std::string name;
    Outfit outfit;
    // The record carried a category.
    bool hasCategory{false};
    // The record came from the bosses list.
    bool boss{false};
};
