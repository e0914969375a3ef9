// The client replays a recorded game session from its init.lua: the session's records (quests, VIPs, party,
// trade, channels, GM actions, blessings) reach the scripts' g_game handlers, and a record whose count cannot fit is logged once to "packet.log" while the next
// message still parses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "record_line.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

// Each handler prints its event's name and its first argument's shape; the replay's end exits the client.
const std::string ReplayInitScript = R"lua(
g_dispatcher.scheduleEvent(function() print('timed out') g_app.exit() end, 20000)

local function describe(value)
  if type(value) ~= 'table' then return tostring(value) end
  local parts = {}
  for _, entry in ipairs(value) do table.insert(parts, describe(entry)) end
  for key, entry in pairs(value) do
    if type(key) ~= 'number' then table.insert(parts, key .. '=' .. describe(entry)) end
  end
  table.sort(parts)
  return '{' .. table.concat(parts, ',') .. '}'
end

local events = { 'onQuestLog', 'onQuestLine', 'onAddVip', 'onPartyAnalyzer', 'onChannelList', 'onGMActions',
                 'onUpdateBlessDialog' }
for _, name in ipairs(events) do
  g_game[name] = function(...)
    local values = {}
    for i = 1, select('#', ...) do values[i] = describe(select(i, ...)) end
    print(name .. ' ' .. table.concat(values, ' '))
  end
end
g_game.onOpenNpcTrade = function(entries)
  local first = entries[1]
  print('onOpenNpcTrade item ' .. first[1]:getId() .. ' ' .. first[2] .. ' ' .. first[3] .. ' ' .. first[4] .. ' ' .. first[5])
end
g_game.onGameEnd = function() print('replay ended') g_app.exit() end

g_gameConfig.setLastSupportedVersion(1098)
g_game.setClientVersion(1098)
g_game.setProtocolVersion(1098)
g_game.playRecord('session.rec')
)lua";

// Login answer and enter game; a quest log; a quest log whose count cannot fit, then a message that parses;
// a VIP; a party analyzer with member 5; an NPC trade of an unknown item; a channel list; the GM actions;
// a blessings dialog.
const std::string ReplayRecording =
    recordLine(0, "17 01000010 3200 01 0000") + recordLine(1, "0F") + recordLine(2, "F0 0100 0500 0100 41 01") +
    recordLine(3, "F0 FFFF 0500") + recordLine(4, "F1 0900 01 0100 42 0100 43") +
    recordLine(5, "D2 07000000 0300 416263 01") +
    recordLine(6, "2B 01000000 02000000 03 01 05000000 01 0000000000010000 0200000000000000 0300000000000000 "
                  "0400000000000000 01 01 05000000 0300 416263") +
    recordLine(7, "7A 0100 E703 01 0300 416263 01000000 02000000 03000000") +
    recordLine(8, "AB 02 0000 0300 416263 FFFF 0100 42") +
    recordLine(9, "0B 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14") +
    recordLine(10, "9B 02 0100 01 00 0200 00 01 01 02 03 04 05 06 07 08 09 01 FFFFFFFF 03 0300 416263");

} // namespace

TEST(ClientRecordReplay, SessionRecordsReachTheScriptsAndABadCountIsLoggedOnce)
{
    TempDir workDir;
    workDir.write("init.lua", ReplayInitScript);
    workDir.write("records/session.rec", ReplayRecording);
    const auto result = runProgram(MORLIXA_BINARY, {}, {workDir.path(), {}}, 60s);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("onQuestLog {{5,A,true}}"));
    EXPECT_THAT(result.out, HasSubstr("onQuestLine 9 {{0,B,C}}"));
    EXPECT_THAT(result.out, HasSubstr("onAddVip 7 Abc 1  0 false {}"));
    EXPECT_THAT(result.out, HasSubstr("onPartyAnalyzer 1 2 3"));
    EXPECT_THAT(result.out, HasSubstr("onOpenNpcTrade item 0 Abc 1 2 3"));
    EXPECT_THAT(result.out, HasSubstr("onChannelList {{0,Abc},{65535,B}}"));
    EXPECT_THAT(result.out, HasSubstr("onGMActions {1,10,11,12,13,14,15,16,17,18,19,2,20,3,4,5,6,7,8,9}"));
    EXPECT_THAT(result.out, HasSubstr("onUpdateBlessDialog {aol=9,"));
    EXPECT_THAT(result.out, HasSubstr("replay ended"));
    std::ifstream file(workDir / "packet.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t entries = 0;
    for (size_t at = log.find("[EXCEPTION]"); at != std::string::npos; at = log.find("[EXCEPTION]", at + 1))
        ++entries;
    EXPECT_EQ(entries, 1u) << log;
    EXPECT_THAT(log, HasSubstr("current: 0xF0"));
}
