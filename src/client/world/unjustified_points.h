// The player's kill statistics that lead to an unjustified skull (`UnjustifiedPoints`), kept by the game
// session and passed to scripts as {killsDay, killsDayRemaining, killsWeek, killsWeekRemaining, killsMonth,
// killsMonthRemaining, skullTime}. A plain value; the Lua conversion runs on the Lua thread only.
#pragma once

#include <cstdint>

struct UnjustifiedPoints
{
    uint8_t killsDay{0};
    uint8_t killsDayRemaining{0};
    uint8_t killsWeek{0};
    uint8_t killsWeekRemaining{0};
    uint8_t killsMonth{0};
    uint8_t killsMonthRemaining{0};
    uint8_t skullTime{0};

    bool operator==(const UnjustifiedPoints&) const = default;
};

int push_luavalue(const UnjustifiedPoints& points);
