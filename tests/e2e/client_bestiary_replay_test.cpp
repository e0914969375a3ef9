// A replayed session reaches the scripts' bestiary and bosstiary handlers with their tables: init.lua sets the
// handlers and plays a recording through g_game.playRecord.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "record_line.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

// The login answer and the game's entry, then one record of each kind (client version 1098).
const std::string Recording =
    recordLine(0, "17010000103200010000") + recordLine(10, "0f") +
    // Class "Abc" with 10 races, 5 unlocked.
    recordLine(20, "D5 0100 0300 416263 0A00 0500") +
    // Monster 5 at level 3 with 4294967295 experience, mitigation 1.5, elements 0..3 and no location.
    recordLine(30, "D7 0500 0300 416263 03 E8030000 0A00 1400 1E00 02 03 00 "
                   "1900 01 00 A0860100 FFFFFFFF 6E00 1400 02 95000080 04 00 6400 01 6500 02 6600 03 6700 0000") +
    // 1000 charm points; charm 1 unlocked and assigned to race 5; no finished monsters.
    recordLine(40, "D8 E8030000 01 01 0300 416263 0100 42 09 6400 01 01 0500 E8030000 00 0000") +
    // Slot one unlocked without a boss; slot two holds boss 8; today's slot locked; no unlocked bosses.
    recordLine(50, "62 E8030000 D0070000 0500 0600 01 00000000 01 08000000 02 0A000000 1900 03 04 FFFFFFFF 01 "
                   "00 00000000 00") +
    // Boss 5 with a cooldown of 2^32 + 5.
    recordLine(60, "BD 0100 05000000 0500000001000000");

const std::string InitScript = R"(
g_dispatcher.scheduleEvent(function() print('timed out') g_app.exit() end, 20000)

-- Tables as sorted "key=value" lists, each value with its Lua type.
function dump(value)
  if type(value) ~= 'table' then return type(value) .. ':' .. tostring(value) end
  local keys = {}
  for key in pairs(value) do table.insert(keys, key) end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  local parts = {}
  for _, key in ipairs(keys) do table.insert(parts, tostring(key) .. '=' .. dump(value[key])) end
  return '{' .. table.concat(parts, ',') .. '}'
end

local function keyCount(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end

g_game.onParseBestiaryRaces = function(classes) print('classes ' .. dump(classes)) end
g_game.onUpdateBestiaryMonsterData = function(page)
  print('monster keys ' .. keyCount(page) .. ' combat ' .. dump(page.combat) .. ' experience '
        .. dump(page.experience) .. ' mitigation ' .. dump(page.mitigation))
end
g_game.onUpdateBestiaryCharmsData = function(charms)
  print('charm ' .. dump(charms.charms[1]) .. ' points ' .. dump(charms.points))
end
g_game.onParseBosstiarySlots = function(slots)
  print('slots one ' .. dump(slots.isSlotOneUnlocked) .. ' ' .. dump(slots.slotOneData) .. ' two '
        .. dump(slots.slotTwoData))
end
g_game.onBossCooldown = function(cooldowns) print('cooldowns ' .. dump(cooldowns)) end
g_game.onGameEnd = function() print('replay over') g_app.exit() end

g_gameConfig.setLastSupportedVersion(1098)
g_game.setClientVersion(1098)
g_game.setProtocolVersion(1098)
g_game.playRecord('bestiary.rec')
)";

} // namespace

TEST(ClientBestiaryReplay, RecordedWindowsReachTheHandlersAsTables)
{
    TempDir workDir;
    workDir.write("records/bestiary.rec", Recording);
    workDir.write("init.lua", InitScript);
    const auto result = runProgram(MORLIXA_BINARY, {}, {workDir.path(), {}}, 60s);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("classes {1={bestClass=string:Abc,count=number:10,race=number:0,"
                                      "unlockedCount=number:5}}"));
    EXPECT_THAT(result.out, HasSubstr("monster keys 21 combat {1=number:100,2=number:101,3=number:102,4=number:103}"
                                      " experience number:4294967295 mitigation number:1.5"));
    EXPECT_THAT(result.out, HasSubstr("charm {asignedStatus=boolean:true,availableCharmSlots=number:0,"
                                      "description=string:B,id=number:1,name=string:Abc,raceId=number:5,"
                                      "removeRuneCost=number:1000,tier=number:1,unlockPrice=number:100,"
                                      "unlocked=boolean:true} points number:1000"));
    EXPECT_THAT(result.out, HasSubstr("slots one boolean:true nil:nil two {bossRace=number:2,bossRaceRepeat=number:4,"
                                      "inactive=number:1,killBonus=number:3,killCount=number:10,"
                                      "lootBonus=number:25,removePrice=number:4294967295}"));
    EXPECT_THAT(result.out, HasSubstr("cooldowns {1={bossRaceId=number:5,cooldownTime=number:4294967301}}"));
    EXPECT_THAT(result.out, HasSubstr("replay over"));
}
