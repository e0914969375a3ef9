// The walking actions and the server's walk answers in a session with a scripted game server on 127.0.0.1,
// at client version 860 on the world records' map: the bytes of steps, turns, stop and automatic walks,
// the local player's automatic walk from search to message, and the walk cancel and lock records.
// The shared clock is pinned; scheduled events run when a test moves it on.
#include "loopback_game_server.h"
#include "session_lua.h"
#include "world_records_fixture.h"

#include "app/thread_pool.h"
#include "client/map/local_player.h"
#include "client/world/game.h"
#include "core/clock.h"
#include "lua/lua_value_casts.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

template<size_t N>
std::string wireBytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

// The step codes of the automatic walk for each direction 0-7.
const std::vector<uint8_t> StepCodes{3, 1, 7, 5, 2, 8, 6, 4};

class WalkingSessionTest : public WorldRecordsTest
{
protected:
    void SetUp() override
    {
        WorldRecordsTest::SetUp();
        g_clock.setMicros(1'000'000'000);
        recordGameEvents({"onWalk", "onForceWalk", "onAutoWalk"});
        g_game.setProtocolVersion(860);
        startGame();
        localPlayer = g_game.getLocalPlayer();
        Outfit outfit;
        outfit.category = ThingCategoryCreature;
        outfit.type = 1;
        localPlayer->setOutfit(outfit, false);
        localPlayer->setSpeed(220);
        g_map.setAwareRange(AwareRange{255, 8, 255, 8});
        for (int x = Center.x - 2; x <= Center.x + 200; ++x)
            g_map.addThing(Item::create(Ground), Position(x, Center.y, Center.z));
        g_map.addThing(localPlayer, Center);
        g_dispatcher.poll();
        advance(1000);
        runLua("events = {}");
    }

    void TearDown() override
    {
        // Whatever the player still has pending runs now, while this test's Lua state is there.
        localPlayer->stopAutoWalk();
        advance(5000);
        localPlayer.reset();
        endSession();
        WorldRecordsTest::TearDown();
    }

    void startGame()
    {
        g_game.loginWorld("1", "pw", "World", "127.0.0.1", m_server.port(), "Knight", "", "", "");
        ASSERT_FALSE(m_server.acceptLogin().empty()) << "no login packet";
        // Player id, server beat and the bug-report flag, then enter game.
        serverSends(wireBytes("\x17\x05\x00\x00\x10\x32\x00\x01\x0F"));
        ASSERT_TRUE(pumpUntil([] { return g_game.isOnline(); }));
        // The fight modes the game start sends.
        ASSERT_EQ(receiveBody(), wireBytes("\xA0\x02\x00\x01"));
    }

    std::string receiveBody() { return m_server.receiveBody(); }
    void serverSends(const std::string& body) { m_server.send(body); }

    // Proves that nothing went out before: the next message is the stop sent now.
    void expectNothingSentBefore()
    {
        g_game.stop();
        EXPECT_EQ(receiveBody(), wireBytes("\x69"));
    }

    void runLua(const std::string& code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.safeCall(0, 0);
    }

    std::vector<std::string> events()
    {
        g_lua.evaluateExpression("events");
        auto list = luavalue_pop<std::vector<std::string>>();
        runLua("events = {}");
        return list;
    }

    // Runs what is due, then waits for the path searches that started and runs their answers, as the
    // logic thread would.
    static void settle()
    {
        g_dispatcher.poll();
        g_threadPool->waitForIdle();
        g_dispatcher.poll();
    }

    static void advance(int64_t millis)
    {
        g_clock.setMicros(g_clock.micros() + millis * 1000);
        settle();
    }

    static std::string autoWalkBody(const std::vector<uint8_t>& codes)
    {
        std::string body{'\x64', static_cast<char>(codes.size())};
        for (const uint8_t code : codes)
            body.push_back(static_cast<char>(code));
        return body;
    }

    static Position east(int steps) { return Position(Center.x + steps, Center.y, Center.z); }

    LocalPlayerPtr localPlayer;
    LoopbackGameServer m_server;
};

} // namespace

TEST_F(WalkingSessionTest, StepsTurnsAndStopSendTheirOpcodes)
{
    const std::vector<uint8_t> walkOpcodes{0x65, 0x66, 0x67, 0x68, 0x6A, 0x6B, 0x6C, 0x6D};
    for (int direction = 0; direction < 8; ++direction) {
        EXPECT_TRUE(g_game.walk(static_cast<Vtr::Direction>(direction)));
        EXPECT_EQ(receiveBody(), std::string(1, static_cast<char>(walkOpcodes[direction]))) << direction;
    }
    EXPECT_EQ(events().size(), 16u);

    for (int direction = 0; direction < 4; ++direction) {
        g_game.turn(static_cast<Vtr::Direction>(direction));
        EXPECT_EQ(receiveBody(), std::string(1, static_cast<char>(0x6F + direction))) << direction;
    }
    g_game.turn(Vtr::NorthEast);
    expectNothingSentBefore();
}

TEST_F(WalkingSessionTest, WalkToNoDirectionIsRefusedAndForcingItOnlyTellsTheScripts)
{
    g_game.walk(Vtr::East);
    EXPECT_EQ(receiveBody(), wireBytes("\x66"));
    EXPECT_THAT(events(), ElementsAre("onWalk 1", "onForceWalk 1"));

    EXPECT_FALSE(g_game.walk(Vtr::InvalidDirection));
    EXPECT_THAT(events(), testing::IsEmpty());
    g_game.forceWalk(Vtr::InvalidDirection);
    EXPECT_THAT(events(), ElementsAre("onForceWalk 8"));
    expectNothingSentBefore();
}

TEST_F(WalkingSessionTest, AutoWalkSendsOneCodePerStepBelow128Steps)
{
    g_game.autoWalk({Vtr::North, Vtr::SouthWest}, Center);
    EXPECT_EQ(receiveBody(), wireBytes("\x64\x02\x03\x06"));

    std::vector<Vtr::Direction> path;
    std::vector<uint8_t> codes;
    for (int i = 0; i < 127; ++i) {
        path.push_back(static_cast<Vtr::Direction>(i % 8));
        codes.push_back(StepCodes[i % 8]);
    }
    g_game.autoWalk(path, Center);
    EXPECT_EQ(receiveBody(), autoWalkBody(codes));

    path.push_back(Vtr::East);
    g_game.autoWalk(path, Center);
    EXPECT_TRUE(logged("Auto walk path too great"));
    g_game.autoWalk({}, Center);
    expectNothingSentBefore();
}

TEST_F(WalkingSessionTest, TheLocalPlayersAutoWalkSendsALongPathInPartsOf127)
{
    runLua(R"(g_game.onAutoWalk = function(player, path) table.insert(events, 'onAutoWalk ' .. #path) end)");
    ASSERT_TRUE(localPlayer->autoWalk(east(200)));
    settle();
    EXPECT_EQ(receiveBody(), autoWalkBody(std::vector<uint8_t>(127, 1)));
    EXPECT_THAT(events(), ElementsAre("onAutoWalk 127"));

    // Standing where the first part ends, the rest follows.
    g_map.removeThing(localPlayer);
    g_map.addThing(localPlayer, east(127));
    settle();
    EXPECT_EQ(receiveBody(), autoWalkBody(std::vector<uint8_t>(73, 1)));
}

TEST_F(WalkingSessionTest, AnAutoWalkFromThePreWalkedSquarePreWalksItsFirstStep)
{
    localPlayer->preWalk(Vtr::East);
    // The step is shown to its end; the server has not confirmed it yet.
    advance(700);
    ASSERT_FALSE(localPlayer->isWalking());
    ASSERT_TRUE(localPlayer->isPreWalking());
    g_game.autoWalk({Vtr::East, Vtr::East}, east(1));
    EXPECT_EQ(receiveBody(), wireBytes("\x64\x02\x01\x01"));
    EXPECT_EQ(localPlayer->getPosition(), east(2));
}

TEST_F(WalkingSessionTest, ARefusedStepOfAnAutoWalkStopsAndSearchesAgain)
{
    ASSERT_TRUE(localPlayer->autoWalk(east(3)));
    settle();
    ASSERT_EQ(receiveBody(), wireBytes("\x64\x03\x01\x01\x01"));

    // Walk cancel facing north: the auto walk stops on the server and retries in 200 ms.
    serverSends(wireBytes("\xB5\x00"));
    EXPECT_EQ(receiveBody(), wireBytes("\x69"));
    EXPECT_TRUE(localPlayer->isWalkLocked());
    EXPECT_EQ(localPlayer->getAutoWalkRetries(), 1);
    advance(200);
    EXPECT_EQ(receiveBody(), wireBytes("\x64\x03\x01\x01\x01"));
}

TEST_F(WalkingSessionTest, WalkCancelTurnsThePlayerAndWalkLockLocksIt)
{
    runLua(R"(LocalPlayer.onCancelWalk = function(self, direction)
                  table.insert(events, 'onCancelWalk ' .. direction)
              end)");
    // Cancel facing west, then a lock of 500 ms.
    serverSends(wireBytes("\xB5\x03\xB6\xF4\x01"));
    ASSERT_TRUE(pumpUntil([this] { return localPlayer->getDirection() == Vtr::West; }));
    EXPECT_THAT(events(), ElementsAre("onCancelWalk 3"));
    advance(499);
    EXPECT_TRUE(localPlayer->isWalkLocked());
    advance(1);
    EXPECT_FALSE(localPlayer->isWalkLocked());
}
