// The session messages from a replayed recording (g_game.playRecord's path): their events reach the scripts'
// handlers, and a record whose count cannot fit ends only its own message, with one "packet.log" entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "session_lua.h"

#include "client/world/game.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/game_server_fixture.h"
#include "net/version_guard.h"
#include "support/temp_dir.h"

using testing::ElementsAre;

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

} // namespace

class SessionMessagesReplayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        g_dispatcher.init(1);
        g_clock.setMicros(1'000'000'000);
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string(), true));
        g_lua.init();
        registerSessionClasses();
        recordGameEvents({"onGameStart", "onGameEnd"});
        runLua(R"(
            g_game.onGMActions = function(actions)
                table.insert(events, 'onGMActions ' .. table.concat(actions, ','))
            end
            g_game.onItemInfo = function(entries) table.insert(events, 'onItemInfo ' .. #entries) end
            g_game.onUpdateBlessDialog = function(dialog)
                table.insert(events, 'onUpdateBlessDialog ' .. dialog.totalBless .. ' ' .. dialog.aol)
            end
            LocalPlayer.onTakeScreenshot = function(self, type)
                table.insert(events, 'onTakeScreenshot ' .. type)
            end)");
        g_game.setProtocolVersion(1098);
    }

    void TearDown() override
    {
        g_game.processDisconnect();
        g_game.resetGameStates();
        g_lua.closeLuaState();
        g_game.setProtocolVersion(0);
        g_resources.removeSearchPath(m_dir.path().string());
        g_resources.terminate();
        std::filesystem::current_path(m_previousDir);
    }

    static void runLua(const std::string& code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.safeCall(0, 0);
    }

    static std::vector<std::string> events()
    {
        g_lua.evaluateExpression("table.concat(events, '\\n')");
        std::istringstream text(luavalue_pop<std::string>());
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    const ClientVersionGuard m_version{1098};
    TempDir m_dir;
    std::filesystem::path m_previousDir;
};

TEST_F(SessionMessagesReplayTest, RecordsReachTheHandlersAndABrokenOneEndsOnlyItsMessage)
{
    std::filesystem::create_directory("records");
    {
        std::ofstream file("records/session.rec");
        // Login answer, enter game; GM actions (20 at 1098) with a screenshot; item information whose count
        // cannot fit, and a screenshot after it that is dropped with it; then the blessings dialog.
        file << "< 0 17010000103200010000\n< 10 0f\n"
             << "< 20 0b0102030405060708090a0b0c0d0e0f10111213147505\n"
             << "< 30 f4ff64000100007506\n"
             << "< 40 9b0000000000000000000900\n";
    }
    g_game.playRecord("session.rec");
    ASSERT_TRUE(pumpUntil([] {
        g_clock.setMicros(g_clock.micros() + 10'000);
        g_dispatcher.poll();
        return g_game.getProtocolGame() == nullptr;
    }));
    EXPECT_THAT(events(), ElementsAre("onGameStart", "onGMActions 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20",
                                      "onTakeScreenshot 5", "onUpdateBlessDialog 0 9", "onGameEnd"));
    const std::string log = readFile("packet.log");
    EXPECT_THAT(log, testing::HasSubstr("current: 0xF4"));
    EXPECT_EQ(log.find("[EXCEPTION]"), log.rfind("[EXCEPTION]")) << "more than one entry";
}
