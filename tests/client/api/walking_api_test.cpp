// Scripts walk: g_game's walking actions offline, and the local player's walk lock, pre-walk and automatic
// walk members on a player standing on a small floor.
#include <gtest/gtest.h>

#include "app/thread_pool.h"
#include "client/api/client_api_fixture.h"
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/map/minimap.h"
#include "client/things/dat_bytes.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"

namespace {

// Each test starts with the local player at (50, 50, 7) on a row of walkable ground, with speed
// 200 and the clock at a fixed reading.
class WalkingApiTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        startWorldAt860();
        g_clock.setMicros(1'000'000'000);
        // Item 100 ground of speed 100; creature 1.
        Bytes dat;
        dat.u32(0x00120034).u16(100).u16(1).u16(1).u16(1);
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(100));
        // The three empty entries after item 100 match the three counts of one in the header.
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        dir.write("things.dat", dat.data());
        runLua("assert(g_things.loadDat('/things'))");
        g_map.init();
        g_minimap.init();
        // Eleven ground tiles from x 45 to 55 give the player room to pre-walk to 51 and to
        // auto-walk to 54.
        runLua(R"(
            g_map.setCentralPosition({x = 50, y = 50, z = 7})
            for x = 45, 55 do g_map.addThing(Item.create(100), {x = x, y = 50, z = 7}, -1) end
        )");
        player = LocalPlayer::create();
        player->setSpeed(200);
        g_game.setLocalPlayer(player);
        g_map.addThing(player, Position(50, 50, 7));
        settle();
    }

    void TearDown() override
    {
        // Moving the clock five seconds on lets anything the walk scheduled fall due, so settle
        // runs it before the player is detached and the map cleaned.
        player->stopAutoWalk();
        g_clock.setMicros(g_clock.micros() + 5'000'000);
        settle();
        g_game.setLocalPlayer(nullptr);
        player.reset();
        g_map.clean();
        g_map.setCentralPosition(Position());
        g_minimap.clean();
        settle();
        ClientApiTest::TearDown();
    }

    // Polls, waits for the thread pool, then polls again, so work the pool posted back to the
    // dispatcher also runs.
    static void settle()
    {
        g_dispatcher.poll();
        g_threadPool->waitForIdle();
        g_dispatcher.poll();
    }

    LocalPlayerPtr player;
};

} // namespace

// Without a connection every walking action does nothing visible, and both walk calls report
// false, including the one with direction 8.
TEST_F(WalkingApiTest, GameWalkingActionsAreQuietOffline)
{
    runLua(R"(
        eq(g_game.walk(0), false)
        eq(g_game.walk(8), false)
        g_game.autoWalk({0, 6}, {x = 50, y = 50, z = 7})
        g_game.forceWalk(1)
        g_game.turn(2)
        g_game.stop()
        eq(g_game.isOnline(), false))");
}

// A pre-walk moves the player one square east at once, with no server walk. Auto-walking to its
// own square returns true yet starts nothing, while a target four squares east starts a walk.
TEST_F(WalkingApiTest, TheLocalPlayerLocksPreWalksAndAutoWalks)
{
    runLua(R"(
        local player = g_game.getLocalPlayer()
        eq(player:isWalkLocked(), false)
        player:lockWalk(300)
        eq(player:isWalkLocked(), true)
        eq(player:canWalk(false), false)
        player:unlockWalk()
        eq(player:isWalkLocked(), false)

        eq(player:isPreWalking(), false)
        player:preWalk(1)
        eq(player:isPreWalking(), true)
        eq(player:getPosition(), {x = 51, y = 50, z = 7})
        eq(player:isServerWalking(), false)

        eq(player:autoWalk({x = 50, y = 50, z = 7}, false), true)
        eq(player:isAutoWalking(), false, 'already there')
        eq(player:autoWalk({x = 54, y = 50, z = 7}, false), true)
        eq(player:isAutoWalking(), true)
        player:stopAutoWalk()
        eq(player:isAutoWalking(), false))");
}
