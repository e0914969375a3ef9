// The task board's computed values: talisman values by level and path, the weekly tasks' remaining days and
// the server's numbering of the scripts' difficulties. Pure functions; any thread.
#pragma once

#include <cstdint>

// Paths 0 to 3; any other path has value 0 at every level.
uint16_t talismanValue(uint32_t level, uint8_t path);
// The last level a path can be upgraded to.
uint32_t talismanMaxLevel(uint8_t path);
// Days, rounded up and at most 255, from `now` to `endTime` (both seconds since the epoch); 0 for an end
// time of 0 or one not in the future.
uint32_t weeklyRemainingDays(uint32_t endTime, uint32_t now);
// The scripts count difficulties from 1 (4 and above being the highest), the server from 0. 0 is no
// difficulty at all: logged, and taken as the server's 1.
uint8_t toServerDifficulty(uint16_t difficulty);
