/*
 * Tests the map's sight queries on a world fixture: spectators on one or several floors, in ranges
 * up to the integer limits, picked by a text pattern, and whether sight lines, looks and the
 * floors above are clear. Each test places creatures or items with the fixture helpers, then
 * checks the ids or booleans the map returns. The log hook keeps the pattern search's errors, but
 * they reach it only when the dispatcher polls, so the tests poll before reading them.
 */
#include <climits>
#include <cstdint>

#include "core/logger.h"
#include "world_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

class MapSightTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        g_logger.setOnLog([this](Fw::LogLevel level, std::string_view text, int64_t) {
            // Creatures made without the work directory's images log their own errors: keep the pattern's.
            if (level == Fw::LogError && text.find("getSpectatorsByPattern") != std::string_view::npos)
                errors.emplace_back(text);
        });
    }
    void TearDown() override
    {
        // Cleared before the fixture goes, since the hook captures this and a later log must not
        // reach it.
        g_logger.setOnLog(nullptr);
        WorldTest::TearDown();
    }

    // Returns the creature as well as placing it, so a test can keep hold of it.
    static CreaturePtr place(uint32_t id, const Position& position)
    {
        CreaturePtr made = creature(id);
        g_map.addThing(made, position);
        return made;
    }

    // Keeps the map's order, so ElementsAre checks the order the map gives as well as its members.
    static std::vector<uint32_t> ids(const std::vector<CreaturePtr>& creatures)
    {
        std::vector<uint32_t> out;
        for (const auto& c : creatures)
            out.push_back(c->getId());
        return out;
    }

    std::vector<std::string> errors;
};

TEST_F(MapSightTest, MultiFloorSpectatorsFollowTheCentresFloor)
{
    for (uint8_t z = 0; z <= 13; ++z)
        place(1000 + z, Position(100, 100, z));
    // Seen from floor 7 without multi-floor, only floor 7's creature is listed; with it, floors 0
    // to 7 are.
    EXPECT_THAT(ids(g_map.getSpectators(Position(100, 100, 7), false)), ElementsAre(1007));
    EXPECT_THAT(ids(g_map.getSpectators(Position(100, 100, 7), true)),
                ElementsAre(1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007));

    // With the centre on floor 10 the expected ids run from 1008 to 1012, floors 8 to 12.
    g_map.setCentralPosition(Position(100, 100, 10));
    for (uint8_t z = 0; z <= 13; ++z) {
        if (!g_map.getTile(Position(100, 100, z)))
            place(1000 + z, Position(100, 100, z));
    }
    EXPECT_THAT(ids(g_map.getSpectators(Position(100, 100, 10), true)), ElementsAre(1008, 1009, 1010, 1011, 1012));
}

TEST_F(MapSightTest, SpectatorsInRangeListEachCreatureOnceTopOfStackFirst)
{
    place(1, Position(99, 99, 7));
    place(2, Position(101, 101, 7));
    place(3, Position(101, 101, 7));
    place(4, Position(102, 100, 7));
    place(1, Position(100, 101, 7)); // the same id again: listed once
    // Within one square of (100, 100): id 1 at (99, 99), then 3 over 2 at (101, 101), the later
    // one first; id 4 at (102, 100) is out of range.
    EXPECT_THAT(ids(g_map.getSpectatorsInRange(Center, false, 1, 1)), ElementsAre(1, 3, 2));
    // A window of 0 west, 2 east and 0 north and south is row 100 from x 100 to 102, which holds
    // only id 4.
    EXPECT_THAT(ids(g_map.getSpectatorsInRangeEx(Center, false, 0, 2, 0, 0)), ElementsAre(4));
}

TEST_F(MapSightTest, RangesNearTheIntegerLimitsScanTheMapOnly)
{
    constexpr int32_t Huge = INT32_MAX;
    place(1, Position(0, 0, 7));
    place(2, Position(100, 100, 7));
    place(3, Position(120, 5, 7));
    place(4, Position(65530, 65530, 6));
    struct Case
    {
        const char* what;
        Position center;
        bool multiFloor;
        int32_t minX, maxX, minY, maxY;
        std::vector<uint32_t> expected;
    };
    // Id 4 is on floor 6, so single-floor searches from floor 7 never list it; with maxX and maxY
    // 0 the search goes no further east or south than (100, 100), which leaves out id 3 at (120,
    // 5).
    const std::vector<Case> cases = {
        {"every way", Center, false, Huge, Huge, Huge, Huge, {1, 3, 2}},
        {"west and north only", Center, false, Huge, 0, Huge, 0, {1, 2}},
        {"a window that starts past its end", Center, false, INT32_MIN, Huge, Huge, Huge, {}},
        {"from the map's far corner", Position(65534, 65534, 6), false, Huge, Huge, Huge, Huge, {4}},
        {"on every floor down to the sea floor", Center, true, Huge, Huge, Huge, Huge, {4, 1, 3, 2}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(ids(g_map.getSpectatorsInRangeEx(test.center, test.multiFloor, test.minX, test.maxX, test.minY,
                                                   test.maxY)),
                  test.expected);
    }
    EXPECT_THAT(ids(g_map.getSpectatorsInRange(Center, false, Huge, Huge)), ElementsAre(1, 3, 2));
}

TEST_F(MapSightTest, PatternsPickTheirCells)
{
    uint32_t id = 1;
    for (int y = 98; y <= 102; ++y) {
        for (int x = 98; x <= 102; ++x)
            place(id++, Position(x, y, 7));
    }
    // A full 3 x 3 pattern gives the same creatures as a range of one square.
    EXPECT_THAT(ids(g_map.getSpectatorsByPattern(Center, "111\n111\n111", Vtr::North)),
                UnorderedElementsAreArray(ids(g_map.getSpectatorsInRange(Center, false, 1, 1))));
    // Row 3, columns 2 and 4 of the 5 x 5 square: ids 12 and 14.
    EXPECT_THAT(ids(g_map.getSpectatorsByPattern(Center, "1N1", Vtr::South)), UnorderedElementsAre(12, 14));
    // Facing North the same pattern also yields 13, the creature on the centre square itself.
    EXPECT_THAT(ids(g_map.getSpectatorsByPattern(Center, "1N1", Vtr::North)), UnorderedElementsAre(12, 13, 14));
    // Id 8 stands at (100, 99), one square north of the centre, and id 13 on the centre.
    EXPECT_THAT(ids(g_map.getSpectatorsByPattern(Center, "0+0,-e-,0s0", Vtr::East)), UnorderedElementsAre(8, 13));
    // Polls so that any error from the patterns above has reached the hook before the list is
    // checked.
    g_dispatcher.poll();
    EXPECT_THAT(errors, IsEmpty());
}

TEST_F(MapSightTest, MalformedPatternsAreLoggedAndGiveNobody)
{
    place(1, Center);
    g_dispatcher.poll();
    // The first pattern has a row wider than the others; the second has even width and height.
    const struct
    {
        std::string pattern;
        std::string error;
    } cases[] = {
        {"111\n11111\n111", "Invalid pattern for getSpectatorsByPattern: 111\n11111\n111"},
        {"11\n11", "Invalid pattern for getSpectatorsByPattern, width and height should be odd (height: 2 width: 2)"},
    };
    for (const auto& c : cases) {
        errors.clear();
        EXPECT_THAT(g_map.getSpectatorsByPattern(Center, c.pattern, Vtr::North), IsEmpty()) << c.pattern;
        g_dispatcher.poll(); // the log hook hears of messages on the next poll
        EXPECT_THAT(errors, ElementsAre(c.error));
    }
}

TEST_F(MapSightTest, SightLinesStopAtProjectileBlockers)
{
    // Ground on floors 6 and 7 over 95 to 105 gives every square a tile to test.
    for (int x = 95; x <= 105; ++x) {
        for (int y = 95; y <= 105; ++y) {
            g_map.addThing(item(Ground100), Position(x, y, 7));
            g_map.addThing(item(Ground100), Position(x, y, 6));
        }
    }
    EXPECT_TRUE(g_map.isSightClear(Center, Center));
    EXPECT_TRUE(g_map.isSightClear(Center, Position(104, 102, 7)));
    g_map.addThing(item(BlocksProjectile), Position(102, 100, 6));
    // A blocker on floor 6 does not stop a line drawn on floor 7.
    EXPECT_TRUE(g_map.isSightClear(Center, Position(104, 100, 7)));
    g_map.addThing(item(BlocksProjectile), Position(102, 100, 7));
    EXPECT_FALSE(g_map.isSightClear(Center, Position(104, 100, 7)));
    // Blocked both ways: the result does not depend on which end the line starts from.
    EXPECT_FALSE(g_map.isSightClear(Position(104, 100, 7), Center));
    // The target square is tested too.
    EXPECT_FALSE(g_map.isSightClear(Center, Position(102, 100, 7)));
    // The line south never passes (102, 100), so the blocker does not cut it.
    EXPECT_TRUE(g_map.isSightClear(Center, Position(100, 104, 7)));

    EXPECT_TRUE(g_map.isLookPossible(Center));
    EXPECT_FALSE(g_map.isLookPossible(Position(102, 100, 7)));
    EXPECT_FALSE(g_map.isLookPossible(Position(90, 90, 7))); // no tile
}

TEST_F(MapSightTest, SightDownwardsNeedsEmptyFloorsAbove)
{
    const Position below(100, 100, 7);
    const Position above(100, 100, 6);
    // Floor 6 over the target holds no tile here.
    EXPECT_TRUE(g_map.isSightClear(above, below)); // no tile on floor 6
    g_map.createTile(above);
    EXPECT_TRUE(g_map.isSightClear(above, below)); // an empty tile
    g_map.addThing(item(Ground100), above);
    // A ground on the floor above closes the view down, and the view up as well.
    EXPECT_FALSE(g_map.isSightClear(above, below));
    EXPECT_FALSE(g_map.isSightClear(below, above));
}

TEST_F(MapSightTest, CoverComesFromOpaqueTilesAbove)
{
    const Position square(100, 100, 7);
    g_map.addThing(item(Ground100), square);
    const TilePtr tile = g_map.getTile(square);
    // The floor above that covers (100, 100, 7) holds (101, 101, 6).
    EXPECT_FALSE(tile->isCompletelyCovered(0, true));
    EXPECT_FALSE(tile->isCovered(0));

    // A full ground on floor 6 at (101, 101) is what now covers the square.
    g_map.addThing(item(FullGround), Position(101, 101, 6));
    // The answer for first floor 0 was cached as uncovered.
    EXPECT_FALSE(tile->isCovered(0));
    EXPECT_TRUE(tile->isCompletelyCovered(0, true));
    EXPECT_TRUE(tile->isCovered(0));
    EXPECT_TRUE(tile->isCovered(5));
    EXPECT_FALSE(tile->isCovered(7)); // the first visible floor itself
    EXPECT_FALSE(tile->isCovered(8));

    bool loading = false;
    EXPECT_TRUE(g_map.isCovered(square, loading, 0));
    EXPECT_FALSE(g_map.isCovered(square, loading, 7));
    EXPECT_FALSE(loading);

    // Floor 0 has nothing above it.
    g_map.addThing(item(Ground100), Position(50, 50, 0));
    // Floor 0 is the top floor, so nothing can cover a tile on it.
    EXPECT_FALSE(g_map.getTile(Position(50, 50, 0))->isCovered(0));

    // A creature on the tile keeps it from being completely covered.
    g_map.addThing(creature(1), square);
    EXPECT_FALSE(tile->isCompletelyCovered(0, true));
    EXPECT_TRUE(tile->isCovered(0));
}

} // namespace
