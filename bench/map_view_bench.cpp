// One frame of a full 15 x 11 map view (draw dimension 18 x 14) on Mesa's software renderer (headless): three
// floors of grounds and items and 100 creatures, collected and drawn into the map pool. Measured against
// adding the same number of textured quads straight to a draw pool. And the light view's share of a frame of
// that view with 50 moving light sources, measured against computing the same light levels in a plain loop
// over cells and sources.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/map/map.h"
#include "client/map/world_lua_classes.h"
#include "client/things/sprite_manager.h"
#include "client/things/thing_type_manager.h"
#include "client/view/map_view_assets.h"
#include "client/view/light_view.h"
#include "client/view/map_view.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "graphics/draw_pool_manager.h"
#include "support/temp_dir.h"

#include "against_reference.h"
#include "support/bench_graphics.h"

namespace {

using mapviewassets::CreatureLook;
using mapviewassets::GroundId;
using mapviewassets::ItemId;
// The creatures are placed in rows of 15, starting 7 squares left of and 5 above the camera. So
// 100 creatures fill six full rows and ten squares of a seventh; the last one (i = 99) stands at
// (1002, 1001, 7).
constexpr int CreatureCount = 100;
// The camera's floor z = 7 is the lowest floor filled, so FirstFloor..Camera.z covers the floors
// 5, 6 and 7.
const Position Camera(1000, 1000, 7);
// The floors drawn: the camera's and two above it, every square of the view on each.
constexpr int FirstFloor = 5;

// Holds everything one map frame needs. start must return true before frame or countQuads run, and
// main points g_world at this instance for the whole benchmark run.
struct World
{
    // This is the resource search path: the map view assets are written into it, and loadDat and
    // loadSpr read "/things" from it.
    TempDir dir;
    MapViewPtr view;
    // Holds the map's creatures until main clears it, which happens before g_map.clean.
    std::vector<CreaturePtr> creatures;

    // The asset files are written into dir before loadDat and loadSpr read them. The method
    // returns false when either load fails, and main then stops with an error.
    bool start()
    {
        g_dispatcher.init(1);
        g_resources.init(nullptr);
        g_resources.addSearchPath(dir.path().string(), true);
        mapviewassets::writeMapViewAssets([this](const char* name, const std::string& bytes) { dir.write(name, bytes); });
        g_gameConfig.setLastSupportedVersion(1098);
        g_game.setClientVersion(860);
        if (!g_things.loadDat("/things") || !g_sprites.loadSpr("/things"))
            return false;
        g_lua.init();
        registerThingLuaClasses();
        registerCreatureLuaClasses();
        g_map.init();
        g_drawPool.init();
        // The first texture of each thing type the frame draws is fetched once here, before the
        // view is built.
        for (const uint16_t id : {GroundId, ItemId})
            g_things.getThingType(id, ThingCategoryItem)->getTexture(0);
        g_things.getThingType(CreatureLook, ThingCategoryCreature)->getTexture(0);

        view = std::make_shared<MapView>();
        view->setFloorViewMode(Vtr::FloorViewAlways);
        view->setDrawNames(false);
        view->setDrawHealthBars(false);
        view->setDrawManaBar(false);
        view->setDrawHarmony(false);
        view->setCameraPosition(Camera);
        const Size draw = view->getDrawDimension();
        const Point centre = view->getVirtualCenterOffset();
        // Each floor above the camera is shifted one square right and down per floor. For z = 5,
        // shift = 2, so ix = iy = 0 lands at (Camera.x - centre.x + 2, Camera.y - centre.y + 2).
        // With the 18 x 14 draw dimension, each floor gets 252 squares, each holding one ground
        // and one item.
        for (int z = FirstFloor; z <= Camera.z; ++z) {
            const int shift = Camera.z - z;
            for (int ix = 0; ix < draw.width(); ++ix) {
                for (int iy = 0; iy < draw.height(); ++iy) {
                    const Position at(Camera.x + ix - centre.x + shift, Camera.y + iy - centre.y + shift,
                                      static_cast<uint8_t>(z));
                    g_map.addThing(Item::create(GroundId), at);
                    g_map.addThing(Item::create(ItemId), at);
                }
            }
        }
        for (int i = 0; i < CreatureCount; ++i) {
            auto creature = Creature::create();
            creature->setId(0x10000000 + i);
            Outfit outfit;
            outfit.category = ThingCategoryCreature;
            outfit.type = CreatureLook;
            creature->setOutfit(outfit, false);
            creature->setHealthPercent(100);
            // i % 15 gives the column and i / 15 the row. For example, i = 16 goes to (994, 996,
            // 7).
            g_map.addThing(creature, Position(Camera.x - 7 + i % 15, Camera.y - 5 + i / 15, Camera.z));
            creatures.push_back(creature);
        }
        // 480 x 352 is 15 x 11 squares of 32 pixels.
        view->updateRect(Rect(0, 0, 480, 352));
        return true;
    }

    // Collection and the map pass into the map pool.
    void frame() const
    {
        // The refresh, the preload and the draw run in this order on every call. Between
        // resetState and release, the frame's draws go into the MAP pool, and LAST is selected
        // again afterwards.
        view->requestRefresh();
        view->preLoad();
        g_drawPool.select(DrawPoolType::MAP);
        DrawPool& pool = *g_drawPool.get(DrawPoolType::MAP);
        pool.resetState();
        view->draw();
        pool.release();
        g_drawPool.select(DrawPoolType::LAST);
    }

    // The quads one frame adds.
    static int countQuads()
    {
        int quads = 0;
        g_world->view->requestRefresh();
        g_world->view->preLoad();
        g_drawPool.select(DrawPoolType::MAP);
        DrawPool& pool = *g_drawPool.get(DrawPoolType::MAP);
        pool.repaint();
        pool.resetState();
        g_world->view->draw();
        for (const DrawPool::DrawObject& object : pool.getFlushedObjects()) {
            if (object.coords)
                quads += static_cast<int>(object.coords->getVertexCount() / 6);
        }
        pool.release();
        g_drawPool.select(DrawPoolType::LAST);
        return quads;
    }

    // Set by main before runBenchmarks, so static methods and captureless lambdas can reach the
    // world.
    static World* g_world;
};

World* World::g_world = nullptr;

// The reference: as many quads of the ground's texture added to a map pool of its own and published.
struct ReferenceQuads
{
    std::unique_ptr<DrawPool> pool;
    TexturePtr texture;
    int quads{0};

    void prepare()
    {
        g_drawPool.select(DrawPoolType::MAP);
        pool->resetState();
        DrawPool::DrawMethod method;
        method.src = Rect(0, 0, 32, 32);
        for (int i = 0; i < quads; ++i) {
            // Destinations fill a grid 18 quads wide and 14 high, then wrap. i = 18 goes to (0,
            // 32), and i = 252 gives 252 / 18 % 14 = 0, so it draws over (0, 0) again.
            method.dest = Rect((i % 18) * 32, (i / 18 % 14) * 32, 32, 32);
            pool->add(Color::white, texture, method);
        }
        pool->release();
        g_drawPool.select(DrawPoolType::LAST);
    }
};

ReferenceQuads makeReference()
{
    // One frame replayed on this (render) thread puts the sprites' textures into the map atlas, as in the
    // client after its first frames.
    World::g_world->frame();
    g_drawPool.draw();
    ReferenceQuads reference;
    // The new pool uses the atlas the replayed frame filled, so the reference draws from the same
    // atlas as the view.
    reference.pool = DrawPool::create(DrawPoolType::MAP, g_drawPool.get(DrawPoolType::MAP)->getAtlas());
    reference.texture = g_things.getThingType(GroundId, ThingCategoryItem)->getTexture(0);
    // The reference adds exactly as many quads as one view frame does.
    reference.quads = World::countQuads();
    return reference;
}

// Stops with an error when the frame drew no quads or the ground has no texture. Otherwise it
// times the view frame against the reference, and the items per iteration are the quad count.
void BM_MapViewFrame(benchmark::State& state)
{
    ReferenceQuads reference = makeReference();
    if (reference.quads == 0 || !reference.texture) {
        state.SkipWithError("the frame drew nothing");
        return;
    }
    bench::runAgainstReference(
        state, [] { World::g_world->frame(); }, [&] { reference.prepare(); });
    state.counters["quads"] = reference.quads;
    state.SetItemsProcessed(state.iterations() * reference.quads);
}
BENCHMARK(BM_MapViewFrame)->UseManualTime();

// Times the reference alone, with automatic timing, for comparison with the manual times above.
void BM_ReferencePoolQuads(benchmark::State& state)
{
    ReferenceQuads reference = makeReference();
    for (auto _ : state)
        reference.prepare();
    state.counters["quads"] = reference.quads;
    state.SetItemsProcessed(state.iterations() * reference.quads);
}
BENCHMARK(BM_ReferencePoolQuads);

// The light view's share of a frame: 50 sources that move every frame, so every frame recomputes the map.
constexpr int LightSources = 50;
// 18 x 14 cells of LightTile pixels: 576 x 448 pixels, the range the source positions wrap in.
const Size LightMap(18, 14);
constexpr int LightTile = 32;
const Color Ambient(40, 40, 40);

// Starts at frame 0. Both LightPass and ReferenceLightMap increment it before computing, so their
// first frames both use frame 1.
struct MovingLights
{
    int frame{0};

    // Source i of the current frame: spread over the map, one pixel further each frame.
    LightSource source(int i) const
    {
        LightSource s;
        // Intensity cycles 1 to 5. Every third source has colour 215; the others get 30 + i, for
        // example 79 for i = 49.
        s.intensity = static_cast<uint8_t>(1 + i % 5);
        s.color = static_cast<uint8_t>(i % 3 == 0 ? 215 : 30 + i);
        // For i = 1 at frame 1: x = 98 % 576 = 98 and y = 61 % 448 = 61. y moves only on every
        // second frame.
        s.pos = Point((i * 97 + frame) % (LightMap.width() * LightTile), (i * 61 + frame / 2) % (LightMap.height() * LightTile));
        return s;
    }
};

struct LightPass
{
    LightViewPtr view = LightView::create();
    MovingLights lights;

    // Size, darkness and ambient colour are set once; each frame only clears and refills the
    // sources.
    LightPass()
    {
        view->resize(LightMap, LightTile);
        view->setDark(true);
        view->setGlobalColor(Ambient);
    }

    void frame()
    {
        ++lights.frame;
        g_drawPool.preDraw(DrawPoolType::LIGHT, [this] {
            // Clearing first leaves only this frame's 50 sources in the view.
            view->clear();
            for (int i = 0; i < LightSources; ++i) {
                const LightSource s = lights.source(i);
                view->addLightSource(s.pos, Light{s.intensity, s.color});
            }
            view->draw(Rect(0, 0, 480, 352), Rect(32, 32, 480, 352));
        });
    }
};

// The reference: the same levels, every cell against every source.
struct ReferenceLightMap
{
    MovingLights lights;
    // One RGBA texel per cell: 18 x 14 x 4 = 1008 bytes.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(LightMap.width() * LightMap.height()) * 4);
    std::array<LightSource, LightSources> sources{};

    void frame()
    {
        ++lights.frame;
        for (int i = 0; i < LightSources; ++i)
            sources[static_cast<size_t>(i)] = lights.source(i);
        for (int y = 0; y < LightMap.height(); ++y) {
            for (int x = 0; x < LightMap.width(); ++x) {
                // Each cell starts at the ambient level, and every source can only raise a channel
                // through std::max.
                int channels[3] = {Ambient.r(), Ambient.g(), Ambient.b()};
                for (const LightSource& s : sources) {
                    // The distance is taken from the cell's centre. Cell x = 0 has its centre at
                    // pixel 16.
                    const int dx = LightTile / 2 + x * LightTile - s.pos.x;
                    const int dy = LightTile / 2 + y * LightTile - s.pos.y;
                    const int q = dx * dx + dy * dy;
                    // Sources farther than intensity tiles are skipped. For intensity 2 that
                    // radius is 64 pixels, so any q > 4096 is skipped.
                    if (q > s.intensity * s.intensity * LightTile * LightTile)
                        continue;
                    // Intensity 2 at 32 pixels gives (2 - 1) x 0.2 = 0.2.
                    auto level = static_cast<float>((s.intensity - std::sqrt(static_cast<double>(q)) / LightTile) * 0.2);
                    // Levels below 0.01 and colours 0 or above 215 leave the cell unchanged.
                    if (level < 0.01f || s.color == 0 || s.color > 215)
                        continue;
                    level = std::min(level, 1.0f);
                    // Colour 215 splits into (5, 5, 5). At level 0.2 each channel becomes 5 x 51 /
                    // 255 x 0.2 x 255 = 51, which beats the ambient 40.
                    const int cube[3] = {s.color / 36 % 6, s.color / 6 % 6, s.color % 6};
                    for (int c = 0; c < 3; ++c)
                        channels[c] = std::max(channels[c], static_cast<int>(static_cast<float>(cube[c] * 51) / 255.0f * level * 255.0f));
                }
                // The cell (x, y) starts at byte (y x 18 + x) x 4, and its alpha is always 255.
                uint8_t* pixel = &pixels[static_cast<size_t>(y * LightMap.width() + x) * 4];
                for (int c = 0; c < 3; ++c)
                    pixel[c] = static_cast<uint8_t>(channels[c]);
                pixel[3] = 255;
            }
        }
        benchmark::DoNotOptimize(pixels.data());
    }
};

void BM_LightPass(benchmark::State& state)
{
    LightPass pass;
    ReferenceLightMap reference;
    // Both sides compute the same map: checked once before measuring.
    pass.frame();
    reference.frame();
    // A mismatch skips the benchmark rather than timing two different computations.
    if (pass.view->getFrontPixels() != reference.pixels) {
        state.SkipWithError("the light view and the reference disagree");
        return;
    }
    bench::runAgainstReference(
        state, [&] { pass.frame(); }, [&] { reference.frame(); });
    state.counters["sources"] = LightSources;
}
BENCHMARK(BM_LightPass)->UseManualTime();

// Times the reference loop alone, with automatic timing.
void BM_ReferenceLightMap(benchmark::State& state)
{
    ReferenceLightMap reference;
    for (auto _ : state)
        reference.frame();
    state.counters["sources"] = LightSources;
}
BENCHMARK(BM_ReferenceLightMap);

} // namespace

// The graphics context must be up before the world starts. Teardown drops the view and the
// creature references before g_map.clean, then ends the draw pools and the Lua state.
int main(int argc, char** argv)
{
    BenchGraphics graphics;
    if (!graphics.ok())
        return 1;
    World world;
    if (!world.start()) {
        std::fprintf(stderr, "map_view_bench: the assets did not load\n");
        return 1;
    }
    World::g_world = &world;
    const int status = runBenchmarks(argc, argv);
    world.view.reset();
    world.creatures.clear();
    g_map.clean();
    g_drawPool.terminate();
    g_lua.closeLuaState();
    return status;
}
