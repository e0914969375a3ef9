// The map's tile updates against a plain reference: a ground, a border, an on-bottom, an on-top and two
// common items (made beforehand) are added by stack priority on each of 64 x 64 squares, then removed.
// "BM_MapUpdates" goes through Map::addThing and Map::removeThing; "BM_ReferenceMapUpdates" keeps the same
// order in an unordered_map of vectors. Both start every iteration from the same state: each square there and
// empty (the map keeps a tile its last thing left, the reference its vector), which a first run of both
// before the timing makes and checks. Both hold the items as the protocol hands them over, as ThingPtr, so neither
// pays a pointer conversion per call. Goal: the map at most 2.0 times the reference's time.
// "BM_Spectators": Map::getSpectators over the full aware range on floors 0 to 7 holding 200 creatures, against
// "BM_ReferenceSpectators" scanning the same squares of an unordered_map of vectors. Goal: at most 1.2 times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <unordered_set>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "against_reference.h"
#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/map/map.h"
#include "client/things/dat_bytes.h"
#include "lua/lua_interface.h"
#include "support/bench_world.h"
#include "support/temp_dir.h"

namespace {

constexpr int Side = 64;
constexpr int Origin = 1000;
constexpr uint8_t Floor = 7;
// Ground, border, on bottom, on top, two common items.
constexpr uint16_t ItemIds[] = {100, 101, 102, 103, 104, 104};

class World
{
public:
    World()
    {
        Bytes dat;
        dat.u32(0x00120034).u16(104).u16(1).u16(1).u16(1);
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(150));
        plainEntry(dat, Bytes().u8(ThingAttrGroundBorder));
        plainEntry(dat, Bytes().u8(ThingAttrOnBottom));
        plainEntry(dat, Bytes().u8(ThingAttrOnTop));
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        startBenchWorld(m_dir, dat, "map_bench");
        g_map.setCentralPosition(Position(Origin + Side / 2, Origin + Side / 2, Floor));

        for (int y = 0; y < Side; ++y) {
            for (int x = 0; x < Side; ++x) {
                for (const uint16_t id : ItemIds) {
                    m_items.push_back(Item::create(id));
                    m_positions.emplace_back(Origin + x, Origin + y, Floor);
                }
            }
        }
        mapUpdates();
        referenceUpdates();
        requireEmptySquares();
    }

    void mapUpdates()
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            g_map.addThing(m_items[i], m_positions[i], -1);
        for (const auto& item : m_items)
            g_map.removeThing(item);
    }

    void referenceUpdates()
    {
        for (size_t i = 0; i < m_items.size(); ++i) {
            auto& stack = m_reference[m_positions[i]];
            const ThingPtr& thing = m_items[i];
            const int priority = thing->getStackPriority();
            const bool afterEquals = priority < 4;
            const auto at = std::find_if(stack.begin(), stack.end(), [&](const ThingPtr& other) {
                const int otherPriority = other->getStackPriority();
                return afterEquals ? otherPriority > priority : otherPriority >= priority;
            });
            stack.insert(at, thing);
        }
        for (size_t i = 0; i < m_items.size(); ++i) {
            auto& stack = m_reference[m_positions[i]];
            stack.erase(std::find(stack.begin(), stack.end(), m_items[i]));
        }
    }

    // The state both sides start each iteration from: every square present and empty.
    void requireEmptySquares() const
    {
        const auto tiles = g_map.getTiles(Floor);
        const bool mapReady = tiles.size() == static_cast<size_t>(Side * Side) &&
            std::all_of(tiles.begin(), tiles.end(), [](const TilePtr& tile) { return tile->isEmpty(); });
        const bool referenceReady = m_reference.size() == static_cast<size_t>(Side * Side) &&
            std::all_of(m_reference.begin(), m_reference.end(), [](const auto& entry) { return entry.second.empty(); });
        if (!mapReady || !referenceReady)
            throw std::runtime_error("map_bench: the map and the reference do not start from the same squares");
    }

    // Away from the squares of the updates, so neither disturbs the other.
    static inline const Position SpectatorCenter{3000, 3000, Floor};

    void placeCreatures()
    {
        if (!m_creatureStacks.empty())
            return;
        // Creatures tell their scripts when they move: they need the Lua state and their classes.
        g_lua.init();
        g_lua.registerClass<AttachableObject>();
        g_lua.registerClass<Thing, AttachableObject>();
        g_lua.registerClass<Creature, Thing>();
        g_lua.registerClass<Tile, AttachableObject>();
        const AwareRange& range = g_map.getAwareRange();
        std::mt19937 random(20261215);
        for (uint32_t id = 1; id <= 200; ++id) {
            const int x = SpectatorCenter.x - range.left + static_cast<int>(random() % (range.left + range.right + 1));
            const int y = SpectatorCenter.y - range.top + static_cast<int>(random() % (range.top + range.bottom + 1));
            const Position position(x, y, static_cast<uint8_t>(random() % 8));
            auto creature = Creature::create();
            creature->setId(id);
            g_map.addThing(creature, position);
            m_creatureStacks[position].push_back(creature);
        }
    }

    size_t spectators() const { return g_map.getSpectators(SpectatorCenter, true).size(); }

    size_t referenceSpectators() const
    {
        const AwareRange& range = g_map.getAwareRange();
        std::vector<CreaturePtr> found;
        found.reserve(m_creatureStacks.size());
        std::unordered_set<uint32_t> ids;
        for (uint8_t z = 0; z <= 7; ++z) {
            for (int y = SpectatorCenter.y - range.top; y <= SpectatorCenter.y + range.bottom; ++y) {
                for (int x = SpectatorCenter.x - range.left; x <= SpectatorCenter.x + range.right; ++x) {
                    const auto it = m_creatureStacks.find(Position(x, y, z));
                    if (it == m_creatureStacks.end())
                        continue;
                    for (auto c = it->second.rbegin(); c != it->second.rend(); ++c) {
                        if (ids.insert((*c)->getId()).second)
                            found.push_back(*c);
                    }
                }
            }
        }
        return found.size();
    }

private:
    TempDir m_dir;
    std::unordered_map<Position, std::vector<CreaturePtr>, PositionHasher> m_creatureStacks;
    std::vector<ThingPtr> m_items;
    std::vector<Position> m_positions;
    std::unordered_map<Position, std::vector<ThingPtr>, PositionHasher> m_reference;
};

World& world()
{
    static World instance;
    return instance;
}

void BM_MapUpdates(benchmark::State& state)
{
    World& w = world();
    bench::runAgainstReference(state, [&] { w.mapUpdates(); }, [&] { w.referenceUpdates(); });
}
BENCHMARK(BM_MapUpdates)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReferenceMapUpdates(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state)
        w.referenceUpdates();
}
BENCHMARK(BM_ReferenceMapUpdates)->Unit(benchmark::kMillisecond);

void BM_Spectators(benchmark::State& state)
{
    World& w = world();
    w.placeCreatures();
    bench::runAgainstReference(
        state, [&] { benchmark::DoNotOptimize(w.spectators()); },
        [&] { benchmark::DoNotOptimize(w.referenceSpectators()); });
}
BENCHMARK(BM_Spectators)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReferenceSpectators(benchmark::State& state)
{
    World& w = world();
    w.placeCreatures();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.referenceSpectators());
}
BENCHMARK(BM_ReferenceSpectators)->Unit(benchmark::kMicrosecond);

} // namespace
