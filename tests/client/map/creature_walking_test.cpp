/*
 * Checks how creatures walk: how long a step lasts for a given speed, ground and server beat, how
 * a step advances pixel by pixel with the clock, which tile draws a creature mid-step, and how
 * static walking and jumps animate. Tests lay ground with placeOnGround, start steps with walk(),
 * and move time with advance() followed by a dispatcher poll, which runs the scheduled step
 * updates. TearDown restores the new walking formula and a beat of 50, because some tests change
 * these global settings.
 */
#include "world_fixture.h"

namespace {

class WalkingTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        walker = creature(42);
    }

    void TearDown() override
    {
        setForceNewWalkingFormula(true);
        g_game.setServerBeat(50);
        WorldTest::TearDown();
    }

    // Writes the setting into data/setup.vtml and reloads the game configuration, so the flag
    // takes effect at once.
    void setForceNewWalkingFormula(bool force)
    {
        dir.write("data/setup.vtml", std::string("game\n  creature\n    force-new-walking-formula: ") +
                      (force ? "true" : "false") + "\n");
        g_gameConfig.load();
    }

    // Places the walker at `from` on ground of speed 150, with ground under `to` too.
    void placeOnGround(const Position& from, const Position& to)
    {
        g_map.addThing(item(Ground150), from);
        g_map.addThing(item(Ground150), to);
        g_map.addThing(walker, from);
    }

    CreaturePtr walker;
};

} // namespace

// The expected values follow ground speed × 1000 / creature speed, rounded up to the beat: 150 ×
// 1000 / 220 = 681, raised to 700 with a beat of 50. A first argument of true leaves out the
// diagonal factor, which is 3 here, so the diagonal step lasts 3 × 700 = 2100.
TEST_F(WalkingTest, StepDurationsFromSpeedGroundAndTheServerBeat)
{
    const Position from(100, 100, 7);
    const Position to(101, 100, 7);
    placeOnGround(from, to);
    walker->setSpeed(220);
    walker->walk(from, to);
    EXPECT_EQ(walker->getStepDuration(true), 700);
    walker->walk(from, Position(101, 101, 7));
    EXPECT_EQ(walker->getStepDuration(false), 2100);
    EXPECT_EQ(walker->getStepDuration(true), 700);
    // The diagonal of the last step counts whatever the direction asked for.
    EXPECT_EQ(walker->getStepDuration(false, Vtr::East), 2100);

    // With the new formula not forced and client version 810, the same speed gives the unrounded
    // 681, and a diagonal of twice that, 1362.
    setForceNewWalkingFormula(false);
    g_game.setClientVersion(810);
    const CreaturePtr old = creature(43);
    g_map.addThing(old, from);
    old->setSpeed(220);
    old->walk(from, Position(101, 101, 7));
    EXPECT_EQ(old->getStepDuration(true), 681);
    EXPECT_EQ(old->getStepDuration(false), 1362);
}

TEST_F(WalkingTest, GroundSpeedFallsBackWithoutTileOrGround)
{
    walker->setSpeed(200);
    // No step is under way, so the ground is read from the neighbour in the given direction, (50,
    // 49) for North.
    walker->setPosition(Position(50, 50, 7));
    // No tile: 150.
    EXPECT_EQ(walker->getStepDuration(true, Vtr::North), 750);
    // A tile without ground: 100.
    g_map.addThing(item(Plain), Position(50, 49, 7));
    EXPECT_EQ(walker->getStepDuration(true, Vtr::North), 500);

    // A beat of 0 leaves the interval unrounded.
    g_game.setServerBeat(0);
    // 150 × 1000 / 220 = 681 stays as it is without a beat, and a speed of 0 yields 0.
    walker->setSpeed(220);
    EXPECT_EQ(walker->getStepDuration(true, Vtr::South), 681);

    walker->setSpeed(0);
    EXPECT_EQ(walker->getStepDuration(true, Vtr::South), 0);
}

TEST_F(WalkingTest, SlowStepsTakeTheLongestDurationInsteadOfWrapping)
{
    // Ground 150 and the creatures' diagonal factor of 3.
    struct Case
    {
        uint16_t speed;
        uint16_t straight;
        uint16_t diagonal;
    };
    // Straight is 150 × 1000 / speed, and diagonal is three times that, both capped at 65535.
    // Speed 10 gives 15000 and 45000. Speed 6 gives 25000, but its 75000 is capped. Speeds 1 and 2
    // are capped on both.
    const Case cases[] = {{1, 65535, 65535}, {2, 65535, 65535}, {6, 25000, 65535}, {10, 15000, 45000}};
    const Position from(100, 100, 7);
    const Position to(101, 101, 7);
    placeOnGround(from, to);
    walker->walk(from, to);
    for (const Case& c : cases) {
        walker->setSpeed(c.speed);
        EXPECT_EQ(walker->getStepDuration(true), c.straight) << "speed " << c.speed;
        EXPECT_EQ(walker->getStepDuration(false), c.diagonal) << "speed " << c.speed;
    }
}

TEST_F(WalkingTest, TheSpeedFormulaOfFeature36)
{
    g_game.enableFeature(36);
    walker->setSpeed(220);
    EXPECT_EQ(walker->getFormulaSpeed(), 0); // coefficients not set: speed used as is
    g_game.setSpeedFormula(857.36, 261.29, -4795.01);
    walker->setSpeed(221);
    // floor(857.36 * ln(221 + 261.29) - 4795.01 + 0.5)
    EXPECT_EQ(walker->getFormulaSpeed(), 502);
    // The coefficients and the feature are global game state, so the test clears them itself.
    g_game.setSpeedFormula(0, 0, 0);
    g_game.disableFeature(36);
}

TEST_F(WalkingTest, AStepAdvancesWithTimeAndNeverBackwards)
{
    const Position from(100, 100, 7);
    const Position to(101, 100, 7);
    placeOnGround(from, to);
    walker->setSpeed(220);
    // A step east starts with the creature drawn a full 32 pixels back, on its old side.
    walker->walk(from, to);
    EXPECT_TRUE(walker->isWalking());
    EXPECT_EQ(walker->getWalkOffset(), Point(-32, 0));

    // 350 ms is half of the 700 ms step, so the creature has covered 16 of 32 pixels.
    advance(350);
    g_dispatcher.poll();
    EXPECT_EQ(walker->getWalkedPixels(), 16);
    EXPECT_EQ(walker->getWalkOffset(), Point(-16, 0));

    // Slower now, the step keeps the pixels it walked; faster, it moves on at once.
    walker->setSpeed(100);
    EXPECT_EQ(walker->getWalkedPixels(), 16);
    // At speed 300 the step lasts 500 ms, so 350 ms gives 350 / 500 × 32 = 22 pixels.
    walker->setSpeed(300);
    EXPECT_EQ(walker->getWalkedPixels(), 22);

    // Well past the end the step finishes: the offset returns to zero and there is no walking
    // tile.
    advance(2000);
    g_dispatcher.poll();
    EXPECT_FALSE(walker->isWalking());
    EXPECT_EQ(walker->getWalkOffset(), Point(0, 0));
    EXPECT_EQ(walker->getWalkingTile(), nullptr);
}

TEST_F(WalkingTest, ASpeedOfZeroHoldsTheStep)
{
    const Position from(100, 100, 7);
    const Position to(100, 101, 7);
    placeOnGround(from, to);
    // The walker keeps its speed of zero, so the step never advances and only stopWalk ends it.
    walker->walk(from, to);
    advance(5000);
    g_dispatcher.poll();
    EXPECT_TRUE(walker->isWalking());
    EXPECT_EQ(walker->getWalkedPixels(), 0);
    walker->stopWalk();
    EXPECT_FALSE(walker->isWalking());
}

TEST_F(WalkingTest, WalkingTilesOfTheDiagonalsInTheFirstHalf)
{
    // North-west: the creature stays drawn on its own tile for the first half.
    const Position nwFrom(101, 101, 7);
    const Position nwTo(100, 100, 7);
    placeOnGround(nwFrom, nwTo);
    walker->setSpeed(220);
    // Moves the walker onto the destination within one dispatcher round, as the server does,
    // before the step from nwFrom starts.
    g_map.removeThing(walker);
    g_map.addThing(walker, nwTo);
    g_dispatcher.poll();
    walker->walk(nwFrom, nwTo);
    // The walking tile lists the creature while the step lasts and drops it on stopWalk.
    EXPECT_EQ(walker->getWalkingTile(), g_map.getTile(nwTo));
    EXPECT_EQ(g_map.getTile(nwTo)->getWalkingCreatures().size(), 1u);
    walker->stopWalk();
    EXPECT_TRUE(g_map.getTile(nwTo)->getWalkingCreatures().empty());

    // South-east: the tile north-west of its position, when it exists.
    const CreaturePtr other = creature(44);
    const Position seFrom(100, 100, 7);
    const Position seTo(101, 101, 7);
    g_map.addThing(other, seTo);
    other->setSpeed(220);
    // other's walking tile is seFrom, the tile north-west of its position (101, 101).
    other->walk(seFrom, seTo);
    EXPECT_EQ(other->getWalkingTile(), g_map.getTile(seFrom));
    EXPECT_TRUE(g_map.getTile(seFrom)->hasCreatures());
    other->stopWalk();
}

TEST_F(WalkingTest, CleaningTheMapEndsTheStepsSoTheSquaresCrossedAreReleased)
{
    // The client's last clean runs when no event runs any more: the step must end in the clean itself, or the
    // square and the walker hold each other for good.
    const Position from(101, 101, 7);
    const Position to(100, 100, 7);
    placeOnGround(from, to);
    walker->setSpeed(220);
    g_map.removeThing(walker);
    g_map.addThing(walker, to);
    // Besides standing on the tile, the walker is also registered with the map through
    // addCreature.
    g_map.addCreature(walker);
    g_dispatcher.poll();
    walker->walk(from, to);
    // Held as a weak pointer, so the check below can tell whether anything still keeps the crossed
    // tile alive.
    const std::weak_ptr<Tile> crossed = g_map.getTile(to);
    ASSERT_EQ(walker->getWalkingTile(), crossed.lock());

    // Cleaning must end the step itself: the walker drops its walking tile, and the tile is freed.
    g_map.clean();
    EXPECT_FALSE(walker->isWalking());
    EXPECT_EQ(walker->getWalkingTile(), nullptr);
    EXPECT_TRUE(crossed.expired());
}

TEST_F(WalkingTest, TurnsWaitForTheEndOfTheStep)
{
    const Position from(100, 100, 7);
    const Position to(100, 101, 7);
    placeOnGround(from, to);
    walker->setSpeed(220);
    walker->walk(from, to);
    // A turn asked for mid-step keeps the step's South facing until terminateWalk, which then
    // applies West.
    walker->turnTo(Vtr::West);
    EXPECT_EQ(walker->getDirection(), Vtr::South);
    walker->terminateWalk();
    EXPECT_EQ(walker->getDirection(), Vtr::West);
}

TEST_F(WalkingTest, StaticWalkingAnimatesInPlaceUntilStopped)
{
    // Phase 0 is standing. Static walking cycles 1, 2, 1 at 200 ms per frame, and a duration of 0
    // stops it and goes back to phase 0.
    walker->setStaticWalking(400);
    EXPECT_EQ(walker->getWalkAnimationPhase(), 0);
    // Three phases count as two without enhanced animations: a frame lasts 400 / 2 ms.
    advance(200);
    g_dispatcher.poll();
    EXPECT_EQ(walker->getWalkAnimationPhase(), 1);
    advance(200);
    g_dispatcher.poll();
    EXPECT_EQ(walker->getWalkAnimationPhase(), 2);
    advance(200);
    g_dispatcher.poll();
    EXPECT_EQ(walker->getWalkAnimationPhase(), 1);

    walker->setStaticWalking(0);
    EXPECT_EQ(walker->getWalkAnimationPhase(), 0);
    advance(200);
    g_dispatcher.poll();
    EXPECT_EQ(walker->getWalkAnimationPhase(), 0);
}

TEST_F(WalkingTest, AJumpRisesToItsHeightAndLandsOnce)
{
    // Height 32 over 1000 ms. The loop runs until the clock reaches 100500, half the jump, where
    // the offset is at its top.
    walker->jump(32, 1000);
    EXPECT_EQ(walker->getJumpOffset(), Point(0, 0));
    for (int i = 0; i < 100 && g_clock.millis() < 100500; ++i) {
        advance(5);
        g_dispatcher.poll();
    }
    EXPECT_NEAR(walker->getJumpOffset().y, 32, 1);
    // In the air a second jump is ignored.
    walker->jump(64, 1000);
    int highest = 0;
    // Steps in 5 ms increments until the creature lands, tracking the greatest height seen. A
    // second jump that was taken would have pushed it above 32.
    for (int i = 0; i < 200 && walker->getJumpOffset() != Point(0, 0); ++i) {
        advance(5);
        g_dispatcher.poll();
        highest = std::max(highest, walker->getJumpOffset().y);
    }
    EXPECT_LE(highest, 32);
    EXPECT_EQ(walker->getJumpOffset(), Point(0, 0));
    // The landing comes only after the whole jump, past 100900 ms.
    EXPECT_GT(g_clock.millis(), 100900);
}
