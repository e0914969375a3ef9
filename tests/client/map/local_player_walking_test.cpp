// The local player's walking on a real map with the clock pinned: may it step, pre-walks that the server
// confirms, replaces, refuses or lets lapse, a pre-walk into a square another creature walks into, the
// automatic walk's search with its cut, continuation and retries, the centre correction, the camera's step
// slack and the tile's shooting question. No session is online here, so the game's walking actions send
// nothing; their bytes are the session tests'.
#include "world_fixture.h"

#include "app/thread_pool.h"
#include "client/map/local_player.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr uint16_t Speed = 220; // 700 ms a step on ground 150 at the 50 ms beat

class LocalPlayerWalkingTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        g_lua.registerClass<LocalPlayer, Player>();
        player = LocalPlayer::create();
        Outfit outfit;
        outfit.category = ThingCategoryCreature;
        outfit.type = 2;
        player->setOutfit(outfit, false);
        player->setSpeed(Speed);
        g_game.setLocalPlayer(player);
        groundStrip(Center.x - 2, Center.x + 5, Center.y);
        g_map.addThing(player, Center);
        g_dispatcher.poll();
        g_lua.pushObject(player);
        g_lua.setGlobal("player");
        runLua(R"(
            events = {}
            local function record(name)
                player[name] = function(self, ...)
                    local parts = {}
                    for i = 1, select('#', ...) do
                        local value = select(i, ...)
                        if type(value) == 'table' then
                            table.insert(parts, value.x .. ',' .. value.y .. ',' .. value.z)
                        else
                            table.insert(parts, tostring(value))
                        end
                    end
                    table.insert(events, name .. '(' .. table.concat(parts, ' ') .. ')')
                end
            end
            for _, name in ipairs({'onPositionChange', 'onWalkFinish', 'onCancelWalk', 'onAutoWalkFail',
                                   'onAppear', 'onDisappear'}) do
                record(name)
            end)");
        // The step that placed the player has run out.
        advance(1000);
    }

    void TearDown() override
    {
        // Whatever the player still has pending runs now, while this test's Lua state is there.
        player->stopAutoWalk();
        pass(5000);
        runLua("player = nil");
        g_game.setLocalPlayer(nullptr);
        g_game.setWalkMaxSteps(1);
        player.reset();
        WorldTest::TearDown();
    }

    static void groundStrip(int fromX, int toX, int y)
    {
        for (int x = fromX; x <= toX; ++x)
            g_map.addThing(item(Ground150), Position(x, y, Center.z));
    }

    std::vector<std::string> events()
    {
        auto list = evalLua<std::vector<std::string>>("events");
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

    // Moves the pinned clock on and runs what came due.
    static void pass(int64_t millis)
    {
        advance(millis);
        settle();
    }

    static Position east(int steps) { return Position(Center.x + steps, Center.y, Center.z); }

    LocalPlayerPtr player;
};

} // namespace

TEST_F(LocalPlayerWalkingTest, MayStepOnlyAliveUnlockedAndWithinTheStepLimits)
{
    EXPECT_TRUE(player->canWalk());
    player->lockWalk(100);
    EXPECT_FALSE(player->canWalk());
    EXPECT_TRUE(player->canWalk(true));
    pass(100);
    EXPECT_TRUE(player->canWalk());

    // One pre-walk pending while its step runs.
    player->preWalk(Vtr::East);
    EXPECT_FALSE(player->canWalk(true));
    // Its step time is up, but with walk-max-steps 0 no step may start while one waits for the server.
    pass(700);
    ASSERT_FALSE(player->isWalking());
    EXPECT_TRUE(player->canWalk());
    g_game.setWalkMaxSteps(0);
    EXPECT_FALSE(player->canWalk());
    g_game.setWalkMaxSteps(1);
    player->preWalk(Vtr::East);
    pass(700);
    EXPECT_FALSE(player->canWalk()) << "two pre-walks pending, one allowed";
}

TEST_F(LocalPlayerWalkingTest, ADeadPlayerCannotWalkEvenIgnoringTheLock)
{
    player->setHealthPercent(0);
    EXPECT_FALSE(player->canWalk());
    EXPECT_FALSE(player->canWalk(true));
}

TEST_F(LocalPlayerWalkingTest, APreWalkShowsTheStepAndTheServerConfirmsIt)
{
    player->preWalk(Vtr::East);
    EXPECT_EQ(player->getPosition(), east(1));
    EXPECT_TRUE(player->isPreWalking());
    EXPECT_TRUE(player->isWalking());
    EXPECT_THAT(events(), ElementsAre("onPositionChange(101,100,7 100,100,7)"));

    pass(100);
    player->walk(Center, east(1));
    EXPECT_FALSE(player->isPreWalking());
    EXPECT_FALSE(player->isServerWalking());
    // The step already shown goes on: not restarted.
    EXPECT_EQ(player->getWalkTicksElapsed(), 100);
    EXPECT_THAT(events(), IsEmpty());
}

TEST_F(LocalPlayerWalkingTest, AForeignServerStepDropsThePreWalksAndWalksTheServersWay)
{
    player->preWalk(Vtr::East);
    player->preWalk(Vtr::East);
    events();
    pass(100);
    const Position south(Center.x, Center.y + 1, Center.z);
    player->walk(Center, south);
    EXPECT_FALSE(player->isPreWalking());
    EXPECT_TRUE(player->isServerWalking());
    EXPECT_EQ(player->getLastStepToPosition(), south);
    EXPECT_EQ(player->getWalkTicksElapsed(), 0);

    pass(700);
    EXPECT_FALSE(player->isWalking());
    EXPECT_FALSE(player->isServerWalking());
    EXPECT_THAT(events(), ElementsAre("onWalkFinish()"));
}

TEST_F(LocalPlayerWalkingTest, UnconfirmedPreWalksLapseAfterAStepAndAHundredMsAtMostASecond)
{
    player->preWalk(Vtr::East);
    pass(799);
    EXPECT_TRUE(player->isPreWalking());
    pass(1);
    EXPECT_FALSE(player->isPreWalking());

    // A slow player (1500 ms a step) waits a second at most; a new speed starts the wait again.
    player->setSpeed(100);
    pass(1000);
    player->preWalk(Vtr::East);
    pass(500);
    player->setSpeed(101);
    pass(999);
    EXPECT_TRUE(player->isPreWalking());
    pass(1);
    EXPECT_FALSE(player->isPreWalking());
}

TEST_F(LocalPlayerWalkingTest, ARefusedStepDropsThePreWalksLocksAndTurns)
{
    player->preWalk(Vtr::East);
    events();
    player->cancelWalk(Vtr::North);
    EXPECT_FALSE(player->isWalking());
    EXPECT_FALSE(player->isPreWalking());
    EXPECT_EQ(player->getPosition(), Center);
    EXPECT_EQ(player->getDirection(), Vtr::North);
    EXPECT_THAT(events(), ElementsAre("onWalkFinish()", "onCancelWalk(0)"));
    EXPECT_TRUE(player->isWalkLocked());
    pass(250);
    EXPECT_FALSE(player->isWalkLocked());

    player->cancelWalk(Vtr::InvalidDirection);
    EXPECT_EQ(player->getDirection(), Vtr::North);
    EXPECT_THAT(events(), ElementsAre("onCancelWalk(8)"));
}

TEST_F(LocalPlayerWalkingTest, APreWalkIntoASquareAnotherCreatureWalksIntoIsCancelled)
{
    player->preWalk(Vtr::East);
    events();
    view->updates.clear();
    const CreaturePtr other = creature(7);
    other->setPosition(east(1));
    g_map.getTile(east(1))->addWalkingCreature(other);

    pass(20);
    EXPECT_FALSE(player->isPreWalking());
    EXPECT_FALSE(player->isWalking());
    EXPECT_THAT(events(), ElementsAre("onWalkFinish()", "onCancelWalk(8)"));
    ASSERT_FALSE(view->updates.empty());
    EXPECT_EQ(view->updates.back().position, Center);
    EXPECT_EQ(view->updates.back().thing, player);
    EXPECT_EQ(view->updates.back().operation, TileUpdate::Cleaned);
    g_map.getTile(east(1))->removeWalkingCreature(other);
}

TEST_F(LocalPlayerWalkingTest, APassableWalkerDoesNotCancelThePreWalk)
{
    player->preWalk(Vtr::East);
    const CreaturePtr other = creature(7);
    other->setPassable(true);
    other->setPosition(east(1));
    g_map.getTile(east(1))->addWalkingCreature(other);
    pass(20);
    EXPECT_TRUE(player->isPreWalking());
    g_map.getTile(east(1))->removeWalkingCreature(other);
}

TEST_F(LocalPlayerWalkingTest, AutoWalkToItselfIsTrueAndSearchesNothing)
{
    EXPECT_TRUE(player->autoWalk(Center));
    EXPECT_FALSE(player->isAutoWalking());
    // Only a search locks the walk.
    EXPECT_FALSE(player->isWalkLocked());
    settle();
    EXPECT_THAT(events(), IsEmpty());
}

TEST_F(LocalPlayerWalkingTest, AFailedFirstSearchTellsTheScriptsAtOnce)
{
    const Position nowhere(Center.x, Center.y + 3, Center.z);
    EXPECT_TRUE(player->autoWalk(nowhere));
    EXPECT_TRUE(player->isAutoWalking());
    EXPECT_TRUE(player->isWalkLocked());
    settle();
    EXPECT_FALSE(player->isAutoWalking());
    const auto list = events();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_THAT(list.front(), ::testing::StartsWith("onAutoWalkFail("));
    EXPECT_NE(list.front(), "onAutoWalkFail(0)");
}

TEST_F(LocalPlayerWalkingTest, ALongPathIsWalkedInPartsOf127Steps)
{
    g_map.setAwareRange(AwareRange{255, 8, 255, 8});
    groundStrip(Center.x + 6, Center.x + 200, Center.y);
    const Position destination = east(200);
    ASSERT_TRUE(player->autoWalk(destination));
    settle();
    ASSERT_TRUE(player->isAutoWalking());
    EXPECT_EQ(player->getLastAutoWalkPosition(), east(127));

    // The server moves the player to where the first part ends: the walk goes on from there.
    g_map.removeThing(player);
    g_map.addThing(player, east(127));
    settle();
    EXPECT_TRUE(player->isAutoWalking());
    EXPECT_EQ(player->getAutoWalkDestination(), destination);
    EXPECT_FALSE(player->getLastAutoWalkPosition().isValid()) << "73 steps go in one part";

    g_map.removeThing(player);
    g_map.addThing(player, destination);
    settle();
    EXPECT_FALSE(player->isAutoWalking());
}

TEST_F(LocalPlayerWalkingTest, RetriesWaitLongerEachTimeAndGiveUpAfterFour)
{
    const Position destination = east(4);
    ASSERT_TRUE(player->autoWalk(destination));
    settle();
    ASSERT_TRUE(player->isAutoWalking());

    // Refused: a retry in 200 ms, which finds the way closed and tries again every 300 ms.
    player->cancelWalk(Vtr::East);
    EXPECT_EQ(player->getAutoWalkRetries(), 1);
    const ItemPtr wall = item(NotWalkable);
    g_map.addThing(wall, east(2));
    pass(199);
    pass(1);
    EXPECT_TRUE(player->isAutoWalking());
    pass(299);
    pass(1);
    EXPECT_TRUE(player->isAutoWalking());
    EXPECT_THAT(events(), IsEmpty()) << "no failure is reported while retrying";

    // The way opens: the next retry's search succeeds.
    g_map.removeThing(wall);
    pass(300);
    EXPECT_TRUE(player->isAutoWalking());

    for (int retry = 2; retry <= 4; ++retry) {
        player->cancelWalk(Vtr::East);
        EXPECT_EQ(player->getAutoWalkRetries(), retry);
    }
    EXPECT_THAT(events(), IsEmpty());
    player->cancelWalk(Vtr::East);
    EXPECT_FALSE(player->isAutoWalking());
    EXPECT_THAT(events(), ElementsAre("onCancelWalk(1)"));
    // Given up: the retry still pending from before does not start the walk again.
    pass(200);
    EXPECT_FALSE(player->isAutoWalking());
}

TEST_F(LocalPlayerWalkingTest, ACentreThePlayerIsNotAtMovesItThere)
{
    const Position center(Center.x + 3, Center.y, Center.z);
    // Standing on its own tile, the player stays where it is.
    g_map.setCentralPosition(center);
    settle();
    EXPECT_EQ(player->getPosition(), Center);

    g_map.removeThing(player);
    settle();
    events();
    g_map.setCentralPosition(Center);
    g_map.setCentralPosition(center);
    settle();
    EXPECT_EQ(player->getPosition(), center);
    EXPECT_THAT(events(), ElementsAre("onPositionChange(103,100,7 100,100,7)", "onAppear()"));
}

TEST_F(LocalPlayerWalkingTest, StepsAreTimedFromThePreWalkedSquareWithSlackForAFollowingCamera)
{
    g_map.addThing(item(Ground100), Position(Center.x + 1, Center.y + 1, Center.z));
    EXPECT_EQ(player->getStepDuration(true, Vtr::South), 700);
    player->preWalk(Vtr::East);
    // From the pre-walked square south is the faster ground: 100000 / 220, rounded up to the beat.
    EXPECT_EQ(player->getStepDuration(true, Vtr::South), 500);

    player->setCameraFollowing(true);
    EXPECT_EQ(player->getStepDuration(true, Vtr::West), 710);
    player->preWalk(Vtr::South);
    player->preWalk(Vtr::South);
    EXPECT_EQ(player->getStepDuration(true), 730);
    player->setCameraFollowing(false);
}

TEST_F(LocalPlayerWalkingTest, TilesAreShotAtFromThePlayersSquareWithinTheDistance)
{
    const TilePtr target = g_map.getTile(east(3));
    EXPECT_TRUE(target->canShoot(0));
    EXPECT_TRUE(target->canShoot(3));
    EXPECT_FALSE(target->canShoot(2));
    player->preWalk(Vtr::East);
    EXPECT_TRUE(target->canShoot(2));

    g_game.setLocalPlayer(nullptr);
    EXPECT_FALSE(target->canShoot(0));
    g_game.setLocalPlayer(player);
}

TEST_F(LocalPlayerWalkingTest, StateBit0x20CatchesOnlyAServerStepUp)
{
    const Position south(Center.x, Center.y + 1, Center.z);
    player->walk(Center, south);
    ASSERT_TRUE(player->isServerWalking());
    const uint8_t atStart = player->getWalkedPixels();
    advance(100);
    player->setStates(0x20);
    EXPECT_GT(player->getWalkedPixels(), atStart);
    EXPECT_TRUE(player->isWalking());
    pass(1000);
    ASSERT_FALSE(player->isWalking());

    player->preWalk(Vtr::East);
    const uint8_t preWalked = player->getWalkedPixels();
    advance(100);
    player->setStates(0x60);
    EXPECT_EQ(player->getWalkedPixels(), preWalked) << "a step walked ahead of the server is not caught up";
    EXPECT_EQ(player->getStates(), 0x60u);
}
