/*
 * Derives the task board's numbers: talisman values and level caps per path, the days left in a
 * weekly period, and the scripts' difficulty mapped to the server's.
 */
#include "client/protocol/task_board_values.h"

#include <algorithm>

#include "core/logger.h"

namespace {

constexpr uint8_t LastCombatPath = 2;
constexpr uint8_t FinalPath = 3;
constexpr uint32_t CombatPathMaxLevel = 166;
constexpr uint32_t FinalPathMaxLevel = 180;
constexpr uint32_t SecondsPerDay = 86400;
constexpr uint32_t MaxRemainingDays = 255;

} // namespace

uint16_t talismanValue(uint32_t level, uint8_t path)
{
    if (level == 0)
        return 0;
    // For paths 0 to 2, level 10 gives 14 × 50 = 700 and level 27 gives 61 × 25 = 1525; the value
    // reaches the 5000 cap at level 166.
    if (path <= LastCombatPath)
        return static_cast<uint16_t>(level <= 26 ? (level + 4) * 50 : std::min<uint32_t>((level + 34) * 25, 5000));
    // For path 3, level 20 gives 2000 and level 21 gives 41 × 50 = 2050; the value reaches the
    // 10000 cap at level 180.
    if (path == FinalPath)
        return static_cast<uint16_t>(level <= 20 ? level * 100 : std::min<uint32_t>((level + 20) * 50, 10000));
    return 0;
}

uint32_t talismanMaxLevel(uint8_t path) { return path == FinalPath ? FinalPathMaxLevel : CombatPathMaxLevel; }

uint32_t weeklyRemainingDays(uint32_t endTime, uint32_t now)
{
    if (endTime == 0 || endTime <= now)
        return 0;
    // Ceiling division: 90000 seconds left gives 2 days.
    const uint64_t days = (uint64_t{endTime} - now + SecondsPerDay - 1) / SecondsPerDay;
    return static_cast<uint32_t>(std::min<uint64_t>(days, MaxRemainingDays));
}

uint8_t toServerDifficulty(uint16_t difficulty)
{
    if (difficulty == 0) {
        g_logger.warning("ToServerDifficulty received invalid UI difficulty 0");
        return 1;
    }
    return static_cast<uint8_t>(std::min<uint16_t>(difficulty, 4) - 1);
}
