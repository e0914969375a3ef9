/*
 * Exercises the map's path searches on small floors of ground laid by each test. It covers
 * findPath's result codes and choice of cheapest steps, how creatures and squares outside the
 * aware range are judged, findEveryPath's flood and its string options, and findPathAsync, whose
 * search runs on the thread pool while its callback runs on the calling thread when the dispatcher
 * is polled. The fixture's fill lays ground on a rectangle, and walk replays a list of straight
 * directions onto a position to check where a path ends.
 */
#include <atomic>
#include <thread>

#include "app/thread_pool.h"
#include "core/exception.h"
#include "world_fixture.h"

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Lt;
using ::testing::SizeIs;

namespace {

using Options = std::unordered_map<std::string, std::string>;

class PathFindingTest : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Every square of the tests' floors lies inside the aware range.
        g_map.setAwareRange(AwareRange{30, 30, 31, 31});
    }

    // Ground of speed 100 on the rectangle, both corners included.
    static void fill(int x0, int y0, int x1, int y1, uint8_t z = 7, uint16_t ground = Ground100)
    {
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y)
                g_map.addThing(item(ground), Position(x, y, z));
        }
    }

    // Both helpers run a fresh findPath with a complexity limit of 10000 and keep only one part of
    // its tuple: the status here, the directions below.
    static Vtr::PathFindResult status(const Position& from, const Position& to, int flags = 0)
    {
        return std::get<1>(g_map.findPath(from, to, 10000, flags));
    }
    static std::vector<Vtr::Direction> path(const Position& from, const Position& to, int flags = 0)
    {
        return std::get<0>(g_map.findPath(from, to, 10000, flags));
    }

    // Moves only for the four straight directions; a diagonal leaves the position unchanged, so it
    // suits only paths already known to be straight.
    static Position walk(Position position, const std::vector<Vtr::Direction>& directions)
    {
        for (const auto direction : directions) {
            position.x += direction == Vtr::East ? 1 : direction == Vtr::West ? -1 : 0;
            position.y += direction == Vtr::South ? 1 : direction == Vtr::North ? -1 : 0;
        }
        return position;
    }
};

TEST_F(PathFindingTest, FindPathRefusesWhatItCannotSearch)
{
    fill(95, 95, 105, 105);
    g_map.addThing(item(NotWalkable), Position(103, 100, 7));
    const Position start(100, 100, 7);
    // One case per failure code: the same square, another floor, a complexity limit of 0, a goal
    // blocked by an unwalkable item, and a square with no tile. Every failure returns an empty
    // path.
    const struct
    {
        Position goal;
        int maxComplexity;
        Vtr::PathFindResult expected;
    } cases[] = {
        {start, 10000, Vtr::PathFindSamePosition},
        {Position(101, 100, 6), 10000, Vtr::PathFindImpossible},
        {Position(102, 100, 7), 0, Vtr::PathFindTooFar},
        {Position(103, 100, 7), 10000, Vtr::PathFindNoWay},
        {Position(110, 100, 7), 10000, Vtr::PathFindNoWay}, // no tile there
    };
    for (const auto& c : cases) {
        const auto [directions, result] = g_map.findPath(start, c.goal, c.maxComplexity, 0);
        EXPECT_EQ(result, c.expected) << c.goal.toString();
        EXPECT_THAT(directions, IsEmpty()) << c.goal.toString();
    }
}

TEST_F(PathFindingTest, FindPathTakesCheapestStepsOnEqualGround)
{
    fill(95, 95, 105, 105);
    const Position start(100, 100, 7);
    EXPECT_EQ(g_map.findPath(start, Position(101, 100, 7), 10000, 0),
              std::make_tuple(std::vector<Vtr::Direction>{Vtr::East}, Vtr::PathFindOk));

    // A diagonal step costs three straight ones: two straight steps win.
    const auto diagonal = path(start, Position(101, 101, 7));
    EXPECT_THAT(diagonal, SizeIs(2));
    // The matcher relies on the straight directions' values lying below NorthEast.
    EXPECT_THAT(diagonal, Each(Lt(Vtr::NorthEast)));
    EXPECT_EQ(walk(start, diagonal), Position(101, 101, 7));
}

TEST_F(PathFindingTest, FindPathGoesThroughTheGapOfAWall)
{
    fill(90, 90, 110, 110);
    // Every wall square at x 100 blocks except y 106, so the only crossing is six squares south of
    // the straight line.
    for (int y = 90; y <= 110; ++y) {
        if (y != 106)
            g_map.addThing(item(NotWalkable), Position(100, y, 7));
    }
    const Position start(95, 100, 7);
    const Position goal(105, 100, 7);
    const auto [directions, result] = g_map.findPath(start, goal, 10000, 0);
    ASSERT_EQ(result, Vtr::PathFindOk);
    EXPECT_EQ(walk(start, directions), goal);
    Position at = start;
    bool crossed = false;
    for (const auto direction : directions) {
        at = walk(at, {direction});
        // The crossing must pass the gap square itself, not just end on the far side.
        crossed |= at == Position(100, 106, 7);
    }
    EXPECT_TRUE(crossed);
}

TEST_F(PathFindingTest, FindPathRefusesCreaturesUnlessAllowedOrIgnored)
{
    // A corridor one square wide, with a creature in the way.
    fill(100, 100, 103, 100);
    const CreaturePtr blocker = creature(1);
    g_map.addThing(blocker, Position(101, 100, 7));
    const Position start(100, 100, 7);
    const Position goal(103, 100, 7);
    // A non-passable creature blocks without flags; a passable one still blocks unless creatures
    // are allowed; ignoring creatures gets past even a non-passable one.
    const struct
    {
        bool passable;
        int flags;
        Vtr::PathFindResult expected;
    } cases[] = {
        {false, 0, Vtr::PathFindNoWay},
        {true, 0, Vtr::PathFindNoWay}, // walkable, but a creature stands there
        {true, PathFindAllowCreatures, Vtr::PathFindOk},
        {false, PathFindIgnoreCreatures, Vtr::PathFindOk},
    };
    for (const auto& c : cases) {
        blocker->setPassable(c.passable);
        const auto [directions, result] = g_map.findPath(start, goal, 10000, c.flags);
        EXPECT_EQ(result, c.expected) << c.passable << ' ' << c.flags;
        if (c.expected == Vtr::PathFindOk) {
            EXPECT_THAT(directions, ElementsAre(Vtr::East, Vtr::East, Vtr::East));
        }
    }
}

TEST_F(PathFindingTest, FindPathJudgesSquaresOutsideTheAwareRangeByTheMinimap)
{
    // A narrower range than SetUp's, so part of the corridor lies beyond what the map knows.
    g_map.setAwareRange(AwareRange{8, 6, 9, 7});
    fill(100, 100, 109, 100);
    const Position start(100, 100, 7);
    const Position goal(112, 100, 7);
    // Nothing known beyond the aware edge at x 109.
    EXPECT_EQ(status(start, goal), Vtr::PathFindNoWay);
    // Allowing unseen squares lets the search cross squares it has no tile for.
    EXPECT_EQ(status(start, goal, PathFindAllowUnseen), Vtr::PathFindOk);

    // Squares the minimap has seen are walked like tiles.
    for (int x = 110; x <= 112; ++x) {
        auto tile = std::make_shared<Tile>(Position(x, 100, 7));
        tile->addThing(item(Ground100), 0);
        g_minimap.updateTile(Position(x, 100, 7), tile);
    }
    const auto [directions, result] = g_map.findPath(start, goal, 10000, 0);
    EXPECT_EQ(result, Vtr::PathFindOk);
    // 12 steps: 9 over the filled tiles up to x 109, then 3 over the squares known only to the
    // minimap.
    EXPECT_THAT(directions, SizeIs(12));
    EXPECT_THAT(directions, Each(Vtr::East));
}

TEST_F(PathFindingTest, FindEveryPathFloodsUpToTheStepLimit)
{
    fill(90, 90, 110, 110);
    const Position start(100, 100, 7);
    // With 0 steps the flood holds just the start, keyed "x,y,z", with no parent, direction -1, 0
    // steps and cost 0.
    EXPECT_THAT(g_map.findEveryPath(start, 0, {}),
                ElementsAre(std::make_pair(std::string("100,100,7"), EveryPathEntry{"", -1, 0, 0})));

    // A diagonal step costs the configured factor (3) times the ground speed: the far corners need more
    // than two steps at the cheapest cost and stay out; counting every step as 1 reaches all 25 squares.
    const auto flood = g_map.findEveryPath(start, 2, {});
    EXPECT_THAT(flood, SizeIs(21));
    EXPECT_FALSE(flood.contains("102,102,7"));
    // An entry holds its parent's key, the step into it, its step count and its summed cost.
    EXPECT_EQ(flood.at("101,100,7"), (EveryPathEntry{"100,100,7", Vtr::East, 1, 100}));
    EXPECT_EQ(flood.at("101,101,7").cost, 200);
    // Worked: within two steps, 102,101 takes one straight step (100) and one diagonal (3 × 100),
    // 400 in all.
    EXPECT_EQ(flood.at("102,101,7"), (EveryPathEntry{"101,100,7", Vtr::SouthEast, 2, 400}));

    const auto unitSteps = g_map.findEveryPath(start, 2, {{"ignoreCost", "1"}});
    EXPECT_THAT(unitSteps, SizeIs(25));
    // With ignoreCost every step costs 1, so the diagonal neighbour is reached directly in one
    // step.
    EXPECT_EQ(unitSteps.at("101,101,7"), (EveryPathEntry{"100,100,7", Vtr::SouthEast, 1, 1}));
    EXPECT_EQ(unitSteps.at("102,102,7").steps, 2);
}

TEST_F(PathFindingTest, FindEveryPathStopsAtTheDestinationOrRunsOnForTheMargin)
{
    fill(80, 80, 120, 120);
    const Position start(100, 100, 7);
    const Options stop{{"destination", "102,100,7"}};
    const auto stopped = g_map.findEveryPath(start, 10, stop);
    ASSERT_TRUE(stopped.contains("102,100,7"));
    int furthest = 0;
    for (const auto& [key, entry] : stopped)
        furthest = std::max(furthest, entry.cost);
    // The destination stops the flood: no entry costs more than the destination itself.
    EXPECT_EQ(furthest, stopped.at("102,100,7").cost);

    // With marginMin present, even empty, the flood goes on past the destination; the deepest
    // entry lies four steps beyond the destination's two.
    const Options margin{{"destination", "102,100,7"}, {"marginMin", ""}};
    int deepest = 0;
    for (const auto& [key, entry] : g_map.findEveryPath(start, 10, margin))
        deepest = std::max(deepest, entry.steps);
    EXPECT_EQ(deepest, 2 + 4);

    // Two numbers make no destination: the flood runs to its step limit.
    int unlimited = 0;
    for (const auto& [key, entry] : g_map.findEveryPath(start, 10, {{"destination", "102,100"}}))
        unlimited = std::max(unlimited, entry.steps);
    EXPECT_EQ(unlimited, 10);
}

TEST_F(PathFindingTest, FindEveryPathOptionsAreOffOnlyWhenZeroOrEmpty)
{
    fill(95, 95, 105, 105);
    g_map.addThing(creature(1), Position(101, 100, 7));
    const Position start(100, 100, 7);
    const struct
    {
        std::string value;
        bool reached;
    } cases[] = {{"0", false}, {"", false}, {"false", true}, {"1", true}};
    for (const auto& c : cases)
        EXPECT_EQ(g_map.findEveryPath(start, 1, {{"ignoreCreatures", c.value}}).contains("101,100,7"), c.reached)
            << '"' << c.value << '"';

    // The last creature gets its entry without being walked over.
    const auto flood = g_map.findEveryPath(start, 3, {{"ignoreLastCreature", "1"}});
    EXPECT_EQ(flood.at("101,100,7"), (EveryPathEntry{"100,100,7", Vtr::East, 1, 100}));
}

TEST_F(PathFindingTest, FindEveryPathRejectsListPiecesThatAreNotNumbers)
{
    fill(95, 95, 105, 105);
    const Position start(100, 100, 7);
    // Each text has a piece that is not a whole number, so parsing throws cast_exception.
    for (const char* text : {"10a,100,7", "1.5,2,7", "--1,2,3", "-,2,3"})
        EXPECT_THROW(g_map.findEveryPath(start, 2, {{"destination", text}}), stdext::cast_exception) << text;
    // Empty pieces from doubled or trailing commas do not throw.
    EXPECT_NO_THROW(g_map.findEveryPath(start, 2, {{"destination", "101,,100,7,"}}));
    EXPECT_THROW(g_map.findEveryPath(start, 2, {{"maxDistanceFrom", "100,100,7,x"}}), stdext::cast_exception);

    // The fourth number is a distance limit around the given square; with 1, the diagonal
    // neighbours fall outside it.
    const auto near = g_map.findEveryPath(start, 5, {{"maxDistanceFrom", "100,100,7,1"}});
    EXPECT_THAT(near, SizeIs(5)); // the start and its four straight neighbours
}

// Creates a two-thread pool only when none exists, and resets only a pool it created itself.
class AsyncPathFindingTest : public PathFindingTest
{
protected:
    void SetUp() override
    {
        PathFindingTest::SetUp();
        if (!g_threadPool) {
            g_threadPool = std::make_unique<ThreadPool>(2);
            m_ownsPool = true;
        }
    }
    void TearDown() override
    {
        // Waiting for the workers and then polling runs every queued callback before the map and
        // the pool are torn down.
        g_threadPool->waitForIdle();
        g_dispatcher.poll();
        if (m_ownsPool)
            g_threadPool.reset();
        PathFindingTest::TearDown();
    }

    // Waits for the worker, then lets this (logic) thread run the callback.
    PathFindResultPtr search(const Position& start, const Position& goal)
    {
        PathFindResultPtr answer;
        std::thread::id caller;
        // The callback captures locals by reference, which is why search waits for the pool and
        // polls before returning.
        g_map.findPathAsync(start, goal, [&](PathFindResultPtr result) {
            answer = std::move(result);
            caller = std::this_thread::get_id();
        });
        g_threadPool->waitForIdle();
        g_dispatcher.poll();
        // The dispatcher, polled on this thread, runs the callback, not a worker thread.
        EXPECT_EQ(caller, std::this_thread::get_id());
        return answer;
    }

private:
    bool m_ownsPool{false};
};

TEST_F(AsyncPathFindingTest, AnswersOnTheLogicThread)
{
    fill(95, 95, 105, 105);
    const Position start(100, 100, 7);

    // Unlike findPath's PathFindImpossible, the async search answers another floor with
    // PathFindNoWay, keeping the destination it was asked for.
    const auto otherFloor = search(start, Position(101, 100, 6));
    ASSERT_TRUE(otherFloor);
    EXPECT_EQ(otherFloor->status, Vtr::PathFindNoWay);
    EXPECT_EQ(otherFloor->destination, Position(101, 100, 6));

    EXPECT_EQ(search(start, start)->status, Vtr::PathFindSamePosition);

    const auto east = search(start, Position(103, 100, 7));
    ASSERT_TRUE(east);
    EXPECT_EQ(east->status, Vtr::PathFindOk);
    EXPECT_THAT(east->path, ElementsAre(Vtr::East, Vtr::East, Vtr::East));
    EXPECT_EQ(east->start, start);
    // The result carries the start and a nonzero complexity along with the path.
    EXPECT_GT(east->complexity, 0u);
}

TEST_F(AsyncPathFindingTest, StopsBeforeTheFirstUnseenSquare)
{
    g_map.setAwareRange(AwareRange{8, 6, 9, 7});
    fill(92, 94, 109, 107);
    const Position goal(115, 100, 7);
    // Only the goal square is given to the minimap; the squares between the aware edge and it stay
    // unknown.
    auto seen = std::make_shared<Tile>(goal);
    seen->addThing(item(Ground100), 0);
    g_minimap.updateTile(goal, seen);

    const auto result = search(Position(100, 100, 7), goal);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, Vtr::PathFindOk);
    // The squares from x 110 to 114 are unknown: the walk ends at the aware edge.
    EXPECT_THAT(result->path, SizeIs(9));
    EXPECT_THAT(result->path, Each(Vtr::East));
}

TEST_F(AsyncPathFindingTest, TheMapMayChangeWhileTheWorkerSearches)
{
    fill(70, 70, 130, 130);
    std::atomic<int> answers{0};
    // Four searches across the whole floor are queued on the pool before the logic thread starts
    // changing the map.
    for (int i = 0; i < 4; ++i)
        g_map.findPathAsync(Position(70, 70, 7), Position(130, 130, 7), [&](PathFindResultPtr) { ++answers; });
    // The logic thread keeps changing tiles (and the minimap) meanwhile.
    for (int x = 71; x < 129; ++x)
        g_map.addThing(item(NotWalkable), Position(x, 100, 7));
    g_map.cleanTile(Position(100, 100, 7));
    g_threadPool->waitForIdle();
    g_dispatcher.poll();
    EXPECT_EQ(answers.load(), 4);
}

} // namespace
