// The trade actions refuse quietly when the action guard fails: offline nothing is touched, and the session
// of a dead player (health 0) with a scripted game server on 127.0.0.1 carries none of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "loopback_game_server.h"
#include "world_records_fixture.h"

#include "net/fresh_rsa_key.h"

namespace {

constexpr uint32_t MonsterId = 0x40000001;
const Position TradeSquare{101, 100, 7};

} // namespace

class TradeActionsTest : public WorldRecordsTest
{
protected:
    static void SetUpTestSuite() { fresh_rsa_key::install(); }
    static void TearDownTestSuite() { fresh_rsa_key::uninstall(); }

    void SetUp() override
    {
        WorldRecordsTest::SetUp();
        item = Item::create(Common);
        g_map.addThing(item, TradeSquare, -1);
        monster = knownCreature(MonsterId, Center);
    }

    void TearDown() override
    {
        endSession();
        WorldRecordsTest::TearDown();
    }

    void everyTradeAction()
    {
        g_game.inspectNpcTrade(item);
        g_game.buyItem(item, 1, false, false);
        g_game.sellItem(item, 1, false);
        g_game.closeNpcTrade();
        g_game.requestTrade(item, monster);
        g_game.inspectTrade(true, 0);
        g_game.acceptTrade();
        g_game.rejectTrade();
    }

    ItemPtr item;
    CreaturePtr monster;
    LoopbackGameServer m_server;
};

TEST_F(TradeActionsTest, OfflineTheyDoNothing)
{
    ASSERT_EQ(g_game.getProtocolGame(), nullptr);
    everyTradeAction();
    EXPECT_FALSE(g_game.isOnline());
}

TEST_F(TradeActionsTest, ADeadPlayerSendsNone)
{
    g_game.setClientVersion(1098);
    g_game.setProtocolVersion(1098);
    g_game.loginWorld("1", "pw", "World", "127.0.0.1", m_server.port(), "Knight", "", "", "");
    ASSERT_FALSE(m_server.acceptLogin().empty()) << "no login packet";
    m_server.send("\x9A");
    ASSERT_TRUE(pumpUntil([] { return g_game.isOnline(); }));
    ASSERT_EQ(m_server.receiveBody().substr(0, 1), "\xA0") << "the fight modes of the game start";
    g_game.getLocalPlayer()->setHealthPercent(0);

    everyTradeAction();
    // Past the guard, straight through the protocol: the next body must be this one.
    g_game.getProtocolGame()->sendRejectTrade();
    EXPECT_EQ(m_server.receiveBody(), "\x80");
}
