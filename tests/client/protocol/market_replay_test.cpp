// A replayed session that enters the market: the scripts' handlers hear the offers of a browse answer, and a
// browse whose offer count cannot fit goes to "packet.log" without costing the messages after it.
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
using testing::HasSubstr;

class MarketReplayTest : public testing::Test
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
        g_lua.evaluateExpression("events");
        return luavalue_pop<std::vector<std::string>>();
    }

    const ClientVersionGuard m_version{1098};
    TempDir m_dir;
    std::filesystem::path m_previousDir;
};

TEST_F(MarketReplayTest, HandlersHearTheOffersAndABrokenBrowseCostsOnlyItself)
{
    runLua(R"(
        events = {}
        g_game = {
            onMarketReadOffer = function(action, amount, counter, itemId, name, price)
                table.insert(events, string.format('offer %d %d %d %s %d', action, amount, itemId, name, price))
            end,
            onMarketBrowse = function(offers, names)
                table.insert(events, string.format('browse %d %s', #offers, names[1]))
            end,
            onGameEnd = function() table.insert(events, 'end') end,
        }
    )");
    std::filesystem::create_directory("records");
    {
        std::ofstream file("records/market.rec");
        // Login answer and enter game; a browse of item 100 whose buy count cannot fit; one that reads.
        file << "< 0 17010000103200010000\n< 10 0f\n"
             << "< 20 F96400FFFFFFFF01000000\n"
             << "< 30 F9640001000000010000000200030004000000030041626300000000\n";
    }
    g_game.playRecord("market.rec");
    ASSERT_TRUE(pumpUntil([] {
        g_clock.setMicros(g_clock.micros() + 10'000);
        g_dispatcher.poll();
        return events().size() >= 3;
    }));
    EXPECT_THAT(events(), ElementsAre("offer 0 3 100 Abc 4", "browse 1 Abc", "end"));
    std::ifstream log("packet.log");
    std::stringstream content;
    content << log.rdbuf();
    EXPECT_THAT(content.str(), HasSubstr("InputMessage eof reached"));
}
