// The five draw pools, replayed and layered on screen in this order; LAST means no pool.
#pragma once

#include <cstdint>

enum class DrawPoolType : uint8_t
{
    MAP = 0,
    CREATURE_INFORMATION = 1, // names, bars and icons creatures draw while the map pool is prepared
    LIGHT = 2,
    FOREGROUND_MAP = 3,
    FOREGROUND = 4,
    LAST = 5
};
