// One frame of a full 15 x 11 map view (draw dimension 18 x 14) on Mesa's software renderer (headless): three
// floors of grounds and items and 100 creatures, collected and drawn into the map pool. Measured against
// adding the same number of textured quads straight to a draw pool.
#include <benchmark/benchmark.h>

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
constexpr int CreatureCount = 100;
const Position Camera(1000, 1000, 7);
// The floors drawn: the camera's and two above it, every square of the view on each.
constexpr int FirstFloor = 5;

struct World
{
    TempDir dir;
    MapViewPtr view;
    std::vector<CreaturePtr> creatures;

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
            g_map.addThing(creature, Position(Camera.x - 7 + i % 15, Camera.y - 5 + i / 15, Camera.z));
            creatures.push_back(creature);
        }
        view->updateRect(Rect(0, 0, 480, 352));
        return true;
    }

    // Collection and the map pass into the map pool.
    void frame() const
    {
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
    reference.pool = DrawPool::create(DrawPoolType::MAP, g_drawPool.get(DrawPoolType::MAP)->getAtlas());
    reference.texture = g_things.getThingType(GroundId, ThingCategoryItem)->getTexture(0);
    reference.quads = World::countQuads();
    return reference;
}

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

void BM_ReferencePoolQuads(benchmark::State& state)
{
    ReferenceQuads reference = makeReference();
    for (auto _ : state)
        reference.prepare();
    state.counters["quads"] = reference.quads;
    state.SetItemsProcessed(state.iterations() * reference.quads);
}
BENCHMARK(BM_ReferencePoolQuads);

} // namespace

int main(int argc, char** argv)
{
    BenchGraphics graphics;
    if (!graphics.ok()) {
        std::fprintf(stderr, "%s\n", graphics.error().c_str());
        return 1;
    }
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
