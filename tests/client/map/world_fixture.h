// A work directory with a hand-made dat for the tile, map and creature tests, loaded at client version 860,
// a map of floors 0 to 15 around (100, 100, 7) and a recording map view. Items (ids from 100): the enum below.
// Creatures: 1 with 3 phases, 2 plain. Effects: 1 plain, 2 top effect. Missiles: 1.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/map/map.h"
#include "client/map/minimap.h"
#include "client/map/tile.h"
#include "client/map/world_lua_classes.h"
#include "client/things/dat_bytes.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "client/world/map_view_hooks.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/work_dir_fixture.h"
#include "lua/lua_interface.h"

// Writes down what the map tells its views.
class RecordingView : public MapViewHooks
{
public:
    // One onTileUpdate call as the map made it; updates keeps them in call order, so a test can
    // check the sequence as well as each operation.
    struct Update
    {
        Position position;
        ThingPtr thing;
        TileUpdate operation;
    };

    void onTileUpdate(const Position& position, const ThingPtr& thing, TileUpdate operation) override
    {
        updates.push_back({position, thing, operation});
    }
    void addForegroundTile(const TilePtr& tile) override { foreground.push_back(tile); }
    // std::erase drops every entry equal to the pointer, so a tile added twice is gone after a
    // single removal.
    void removeForegroundTile(const TilePtr& tile) override { std::erase(foreground, tile); }
    void onGlobalLightChange(const Light& light) override { lights.push_back(light); }
    void requestRefresh() override { ++refreshRequests; }
    void markRefresh() override { ++refreshMarks; }
    // Only the last creature asked for is kept; a null creature overwrites it as well.
    void followCreature(const CreaturePtr& creature) override { followed = creature; }
    void onKeyboardModifiers(int) override {}
    // Only the shader name is kept; the two float arguments are dropped.
    void setShader(const std::string& name, float, float) override { shaders.push_back(name); }

    std::vector<Update> updates;
    std::vector<TilePtr> foreground;
    std::vector<Light> lights;
    int refreshRequests{0};
    int refreshMarks{0};
    CreaturePtr followed;
    std::vector<std::string> shaders;
};

// Each enumerator is the id of the dat entry written at the same place in loadDat, counting up
// from 100: Ground150 is 100 and Splash, the last, is 117. Moving an entry there or here shifts
// every id after it.
enum WorldItem : uint16_t
{
    Ground150 = 100, // minimap colour 10
    Ground100,
    Border,
    Bottom, // minimap colour 20
    Top,
    Common,
    Elevated, // elevation 8
    NotWalkable,
    HookSouth, // on bottom
    HookEast,  // on bottom
    Hangable,  // 3 x 1 patterns
    Ground2560,
    Ground101,
    NotPathable,
    Plain,
    BlocksProjectile,
    FullGround, // ground speed 100
    Splash,
};

class WorldTest : public WorkDirTest
{
protected:
    static inline const Position Center{100, 100, 7};

    // The Lua classes are registered before any thing or creature is made, and the client version
    // is set before the thing types are reset and the dat is read, so the dat is parsed at version
    // 860.
    void SetUp() override
    {
        WorkDirTest::SetUp();
        g_dispatcher.init(1);
        g_mapTextDispatcher.init(1);
        registerThingLuaClasses();
        registerCreatureLuaClasses();
        g_lua.registerClass<Tile, AttachableObject>();
        g_gameConfig.setLastSupportedVersion(1098);
        g_game.setClientVersion(860);
        g_things.resetThingTypes();
        setClock(100000);
        loadDat();
        g_map.init();
        g_minimap.init();
        // The view is added only after the map is centred, so nothing done during setup reaches
        // its lists.
        g_map.setCentralPosition(Center);
        view = std::make_shared<RecordingView>();
        g_map.addMapView(view);
    }

    void TearDown() override
    {
        // The view is removed first, so cleaning the map records nothing into it. Queued
        // dispatcher events run before the thing types are cleared, and the version settings are
        // put back to 0 and 740.
        g_map.removeMapView(view);
        g_map.clean();
        g_map.setCentralPosition(Position());
        g_minimap.clean();
        g_dispatcher.poll();
        g_things.clearCategories();
        g_things.resetThingTypes();
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        WorkDirTest::TearDown();
    }

    // Tests give milliseconds while the clock holds microseconds: setClock(100000) stores
    // 100000000.
    static void setClock(int64_t millis) { g_clock.setMicros(millis * 1000); }
    static void advance(int64_t millis) { g_clock.setMicros(g_clock.micros() + millis * 1000); }

    // A count of 0 leaves the item with whatever count Item::create gave it; any other value is
    // set.
    static ItemPtr item(int id, int count = 0)
    {
        auto made = Item::create(id);
        if (count)
            made->setCount(count);
        return made;
    }

    // The look is an outfit type in the creature category; the default, 1, is the dat's creature
    // with three phases.
    static CreaturePtr creature(uint32_t id, uint16_t look = 1)
    {
        auto made = Creature::create();
        made->setId(id);
        Outfit outfit;
        outfit.category = ThingCategoryCreature;
        outfit.type = look;
        made->setOutfit(outfit, false);
        return made;
    }

    // The ids of the things on a tile, bottom first (creatures by creature id).
    static std::vector<uint32_t> stackIds(const TilePtr& tile)
    {
        std::vector<uint32_t> ids;
        for (const auto& thing : tile->getThings())
            ids.push_back(thing->getId());
        return ids;
    }

    std::shared_ptr<RecordingView> view;

private:
    // Only the pattern counts are set; every other group field keeps the defaults of GroupSpec.
    static GroupSpec patterns(uint8_t x, uint8_t y)
    {
        GroupSpec group;
        group.patternX = x;
        group.patternY = y;
        return group;
    }

    void loadDat()
    {
        Bytes dat;
        // After the leading word come the last item id (Splash) and the creature, effect and
        // missile counts, 2, 2 and 1, which match the entries written below.
        dat.u32(0x00120034).u16(Splash).u16(2).u16(2).u16(1);
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(150).u8(ThingAttrMinimapColor).u16(10));
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(100));
        plainEntry(dat, Bytes().u8(ThingAttrGroundBorder));
        plainEntry(dat, Bytes().u8(ThingAttrOnBottom).u8(ThingAttrMinimapColor).u16(20));
        plainEntry(dat, Bytes().u8(ThingAttrOnTop));
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes().u8(ThingAttrElevation).u16(8));
        plainEntry(dat, Bytes().u8(ThingAttrNotWalkable));
        plainEntry(dat, Bytes().u8(ThingAttrOnBottom).u8(ThingAttrHookSouth));
        plainEntry(dat, Bytes().u8(ThingAttrOnBottom).u8(ThingAttrHookEast));
        // Hangable gets three x patterns and one y pattern.
        plainEntry(dat, Bytes().u8(ThingAttrHangable), patterns(3, 1));
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(2560));
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(101));
        plainEntry(dat, Bytes().u8(ThingAttrNotPathable));
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes().u8(ThingAttrBlockProjectile));
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(100).u8(ThingAttrFullGround));
        plainEntry(dat, Bytes().u8(ThingAttrSplash));
        GroupSpec walking;
        walking.phases = 3;
        plainEntry(dat, Bytes(), walking); // creature 1
        plainEntry(dat, Bytes());          // creature 2
        plainEntry(dat, Bytes());          // effect 1
        // Effect 2 is the one carrying the top-effect attribute.
        plainEntry(dat, Bytes().u8(ThingAttrTopEffect));
        plainEntry(dat, Bytes()); // missile 1
        // The dat is written into the work directory and read back as /things.
        dir.write("things.dat", dat.data());
        ASSERT_TRUE(g_things.loadDat("/things"));
    }
};
