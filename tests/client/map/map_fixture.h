// A work directory with a small hand-made dat loaded at client version 860, for the map object tests.
// Items: 100 plain with 2 x 2 patterns, 101 stackable 4 x 2, 102 fluid container 4 x 2, 103 splash,
// 104 ground, 105 ground border, 106 on bottom, 107 on top, 108 plain with 3 phases, 109 stackable 1 x 1,
// 110 plain. Effects: 1 with 10 phases, 2 plain. Missiles: 1 and 2 with 3 x 3 patterns.
#pragma once

#include <gtest/gtest.h>

#include "client/map/effect.h"
#include "client/map/item.h"
#include "client/map/missile.h"
#include "client/map/world_lua_classes.h"
#include "client/things/dat_bytes.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/work_dir_fixture.h"
#include "lua/lua_interface.h"

class MapObjectTest : public WorkDirTest
{
protected:
    void SetUp() override
    {
        WorkDirTest::SetUp();
        g_dispatcher.init(1);
        // The script events look for handlers on the objects: their classes must exist in Lua.
        registerThingLuaClasses();
        g_gameConfig.setLastSupportedVersion(1098);
        g_game.setClientVersion(860);
        g_things.resetThingTypes();
        setClock(100000);
        loadDat();
    }

    void TearDown() override
    {
        g_things.clearCategories();
        g_things.resetThingTypes();
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        WorkDirTest::TearDown();
    }

    static void setClock(int64_t millis) { g_clock.setMicros(millis * 1000); }

    static GroupSpec patterns(uint8_t x, uint8_t y, uint8_t z = 1)
    {
        GroupSpec group;
        group.patternX = x;
        group.patternY = y;
        group.patternZ = z;
        return group;
    }

    static GroupSpec phases(uint8_t count)
    {
        GroupSpec group;
        group.phases = count;
        return group;
    }

    void loadDat()
    {
        Bytes dat;
        dat.u32(0x00120034).u16(110).u16(1).u16(2).u16(2);
        plainEntry(dat, Bytes(), patterns(2, 2));
        plainEntry(dat, Bytes().u8(ThingAttrStackable), patterns(4, 2));
        plainEntry(dat, Bytes().u8(ThingAttrFluidContainer), patterns(4, 2));
        plainEntry(dat, Bytes().u8(ThingAttrSplash));
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(100));
        plainEntry(dat, Bytes().u8(ThingAttrGroundBorder));
        plainEntry(dat, Bytes().u8(ThingAttrOnBottom));
        plainEntry(dat, Bytes().u8(ThingAttrOnTop));
        plainEntry(dat, Bytes(), phases(3));
        plainEntry(dat, Bytes().u8(ThingAttrStackable));
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes()); // creature 1
        plainEntry(dat, Bytes(), phases(10));
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes(), patterns(3, 3));
        plainEntry(dat, Bytes(), patterns(3, 3));
        dir.write("things.dat", dat.data());
        ASSERT_TRUE(g_things.loadDat("/things"));
    }
};
