// The client replays a recorded game session from its init.lua: the session's records reach the scripts'
// g_game handlers, and a record whose count cannot fit is logged once to "packet.log" while the next
// message still parses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

const std::string Client = MORLIXA_BINARY;

// Each handler prints its event's name and its first argument's shape; the replay's end exits the client.
const std::string InitScript = R"lua(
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

local events = { 'onQuestLog', 'onQuestLine', 'onAddVip', 'onPartyAnalyzer' }
for _, name in ipairs(events) do
  g_game[name] = function(...)
    local values = {}
    for i = 1, select('#', ...) do values[i] = describe(select(i, ...)) end
    print(name .. ' ' .. table.concat(values, ' '))
  end
end
g_game.onGameEnd = function() print('replay ended') g_app.exit() end

g_gameConfig.setLastSupportedVersion(1098)
g_game.setClientVersion(1098)
g_game.setProtocolVersion(1098)
g_game.playRecord('session.rec')
)lua";

// Login answer and enter game; a quest log; a quest log whose count cannot fit, then a message that parses;
// a VIP; a party analyzer with member 5.
const std::string Recording = "< 0 17010000103200010000\n"
                              "< 1 0f\n"
                              "< 2 f00100050001004101\n"
                              "< 3 f0ffff0500\n"
                              "< 4 f1090001010042010043\n"
                              "< 5 d207000000030041626301\n"
                              "< 6 2b0100000002000000030105000000010000000000010000020000000000000003000000000000000400000000000000"
                              "0101050000000300416263\n";

} // namespace

TEST(ClientRecordReplay, SessionRecordsReachTheScriptsAndABadCountIsLoggedOnce)
{
    TempDir workDir;
    workDir.write("init.lua", InitScript);
    workDir.write("records/session.rec", Recording);
    const auto result = runProgram(Client, {}, {workDir.path(), {}}, 60s);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("onQuestLog {{5,A,true}}"));
    EXPECT_THAT(result.out, HasSubstr("onQuestLine 9 {{0,B,C}}"));
    EXPECT_THAT(result.out, HasSubstr("onAddVip 7 Abc 1  0 false {}"));
    EXPECT_THAT(result.out, HasSubstr("onPartyAnalyzer 1 2 3"));
    EXPECT_THAT(result.out, HasSubstr("replay ended"));
    std::ifstream file(workDir / "packet.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t entries = 0;
    for (size_t at = log.find("[EXCEPTION]"); at != std::string::npos; at = log.find("[EXCEPTION]", at + 1))
        ++entries;
    EXPECT_EQ(entries, 1u) << log;
    EXPECT_THAT(log, HasSubstr("current: 0xF0"));
}
