// Map::findPath on a 100 x 100 floor, every square inside the aware range, from corner to corner: "open"
// is bare ground, "maze" a fixed maze of walls. The reference is a textbook A* written here: a binary heap,
// an unordered_map of nodes, the same step costs (speed, three times for a diagonal, over 100) and the
// Euclidean estimate, judging the same tiles of the same map. Goal: findPath at most 1.2 times its time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>

#include "against_reference.h"
#include "client/map/item.h"
#include "client/map/map.h"
#include "client/things/dat_bytes.h"
#include "support/bench_world.h"
#include "support/temp_dir.h"

namespace {

constexpr int Side = 100;
constexpr uint8_t Floor = 7;
constexpr uint16_t GroundId = 100;
constexpr uint16_t WallId = 101;
const Position Start(0, 0, Floor);
const Position Goal(Side - 1, Side - 1, Floor);

class Grid
{
public:
    Grid()
    {
        Bytes dat;
        dat.u32(0x00120034).u16(WallId).u16(1).u16(1).u16(1);
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(100));
        plainEntry(dat, Bytes().u8(ThingAttrNotWalkable));
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        startBenchWorld(m_dir, dat, "path_finding_bench");
    }

    // Bare ground, or ground with walls: every fourth column is a wall with two random gaps (fixed seed).
    void build(bool maze)
    {
        g_map.clean();
        g_map.setCentralPosition(Position(Side / 2, Side / 2, Floor));
        g_map.setAwareRange(AwareRange{Side / 2, Side / 2, Side / 2, Side / 2});
        std::mt19937 random(20261215);
        for (int x = 0; x < Side; ++x) {
            const bool wall = maze && x % 4 == 2;
            const int gapA = static_cast<int>(random() % Side);
            const int gapB = static_cast<int>(random() % Side);
            for (int y = 0; y < Side; ++y) {
                const Position position(x, y, Floor);
                g_map.addThing(Item::create(GroundId), position);
                if (wall && y != gapA && y != gapB)
                    g_map.addThing(Item::create(WallId), position);
            }
        }
    }

private:
    TempDir m_dir;
};

Grid& grid()
{
    static Grid instance;
    return instance;
}

// The reference search, over the same tiles.
size_t textbookAStar(const Position& start, const Position& goal)
{
    struct Node
    {
        float cost;
        Position previous;
    };
    std::unordered_map<Position, Node, PositionHasher> nodes;
    using Entry = std::pair<float, Position>;
    const auto greater = [](const Entry& a, const Entry& b) { return a.first > b.first; };
    std::priority_queue<Entry, std::vector<Entry>, decltype(greater)> open(greater);
    const auto estimate = [&](const Position& p) { return static_cast<float>(p.distance(goal)); };
    nodes[start] = {0.0f, Position()};
    open.emplace(estimate(start), start);
    while (!open.empty()) {
        const auto [f, current] = open.top();
        open.pop();
        const float cost = nodes[current].cost;
        if (f > cost + estimate(current))
            continue;
        if (current == goal)
            break;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if ((dx == 0 && dy == 0) || current.x + dx < 0 || current.y + dy < 0)
                    continue;
                const Position next(current.x + dx, current.y + dy, current.z);
                const TilePtr tile = g_map.getTile(next);
                if (!tile || !tile->isWalkable() || tile->hasFlag(TileNotPathable))
                    continue;
                const float factor = dx != 0 && dy != 0 ? 3.0f : 1.0f;
                const float step = static_cast<float>(tile->getGroundSpeed()) * factor / 100.0f;
                const auto [it, inserted] = nodes.try_emplace(next, Node{cost + step, current});
                if (!inserted) {
                    if (it->second.cost <= cost + step)
                        continue;
                    it->second = {cost + step, current};
                }
                open.emplace(cost + step + estimate(next), next);
            }
        }
    }
    size_t steps = 0;
    for (Position p = goal; nodes.contains(p) && p != start; p = nodes[p].previous)
        ++steps;
    return steps;
}

void BM_FindPath(benchmark::State& state, bool maze)
{
    grid().build(maze);
    bench::runAgainstReference(
        state, [] { benchmark::DoNotOptimize(g_map.findPath(Start, Goal, 100000, 0)); },
        [] { benchmark::DoNotOptimize(textbookAStar(Start, Goal)); });
}
BENCHMARK_CAPTURE(BM_FindPath, open, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindPath, maze, true)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TextbookAStar(benchmark::State& state, bool maze)
{
    grid().build(maze);
    for (auto _ : state)
        benchmark::DoNotOptimize(textbookAStar(Start, Goal));
}
BENCHMARK_CAPTURE(BM_TextbookAStar, open, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextbookAStar, maze, true)->Unit(benchmark::kMillisecond);

} // namespace
