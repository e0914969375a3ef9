// Scripts find paths across a 100 x 100 floor, flood it, list spectators and test sight lines.
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"
#include "client/map/map.h"
#include "client/map/minimap.h"
#include "client/things/dat_bytes.h"
#include "core/event_dispatcher.h"

namespace {

// Each test gets a 100 x 100 floor of walkable ground on z 7, with the map centred on 50,50.
class PathSightApiTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        startWorldAt860();
        // Items 100 ground of speed 100, 101 not walkable, 102 blocks projectiles; creature 1.
        Bytes dat;
        // Items run up to id 102 and there is one creature, one effect and one missile, so six
        // plainEntry calls follow: items 100, 101 and 102, then the creature, effect and missile.
        dat.u32(0x00120034).u16(102).u16(1).u16(1).u16(1);
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(100));
        plainEntry(dat, Bytes().u8(ThingAttrNotWalkable));
        plainEntry(dat, Bytes().u8(ThingAttrBlockProjectile));
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        dir.write("things.dat", dat.data());
        runLua("assert(g_things.loadDat('/things'))");
        // The map and minimap are initialised before the central position is set and tiles are
        // added.
        g_map.init();
        g_minimap.init();
        runLua("g_map.setCentralPosition({x = 50, y = 50, z = 7})");
        // The whole floor lies inside the aware range.
        g_map.setAwareRange(AwareRange{50, 50, 50, 50});
        // A stack position of -1 is passed for each of the 10,000 ground items.
        runLua(R"(
            for x = 0, 99 do
                for y = 0, 99 do g_map.addThing(Item.create(100), {x = x, y = y, z = 7}, -1) end
            end
        )");
    }

    void TearDown() override
    {
        // The central position, aware range and minimap are process-wide, so they are reset here
        // for the next test.
        g_map.clean();
        g_map.setCentralPosition(Position());
        g_map.resetAwareRange();
        g_minimap.clean();
        g_dispatcher.poll();
        ClientApiTest::TearDown();
    }
};

} // namespace

TEST_F(PathSightApiTest, FindPathAcrossTheFloor)
{
    // Corner to corner takes 99 steps east and 99 south, 198 in all, using only directions 1 and
    // 2. A start equal to the goal gives an empty path with result 1, and a goal on another floor
    // gives result 2.
    expectPasses({"corner to corner", R"(
        local path, result = g_map.findPath({x = 0, y = 0, z = 7}, {x = 99, y = 99, z = 7}, 20000, 0)
        eq(result, 0)
        eq(#path, 198)
        for _, dir in ipairs(path) do assert(dir == 1 or dir == 2, 'a diagonal step') end
        local same, sameResult = g_map.findPath({x = 5, y = 5, z = 7}, {x = 5, y = 5, z = 7}, 100, 0)
        eq(#same, 0)
        eq(sameResult, 1)
        local _, other = g_map.findPath({x = 5, y = 5, z = 7}, {x = 6, y = 5, z = 6}, 100, 0)
        eq(other, 2)
    )"});
    // A wall of item 101 runs along x = 50 with a single gap at y = 80. The loop replays the path
    // with 0 as north, 1 as east, 2 as south and 3 as west, and checks that it ends at 60,50 and
    // crosses x = 50 only at the gap. A goal on the wall itself gives result 4.
    expectPasses({"through the gap", R"(
        for y = 0, 99 do
            if y ~= 80 then g_map.addThing(Item.create(101), {x = 50, y = y, z = 7}, -1) end
        end
        local path, result = g_map.findPath({x = 40, y = 50, z = 7}, {x = 60, y = 50, z = 7}, 20000, 0)
        eq(result, 0)
        local x, y = 40, 50
        local crossed = false
        for _, dir in ipairs(path) do
            if dir == 1 then x = x + 1 elseif dir == 3 then x = x - 1
            elseif dir == 2 then y = y + 1 elseif dir == 0 then y = y - 1 end
            if x == 50 then crossed = crossed or y == 80 end
        end
        eq({x, y}, {60, 50})
        eq(crossed, true)
        local _, blocked = g_map.findPath({x = 40, y = 50, z = 7}, {x = 50, y = 50, z = 7}, 20000, 0)
        eq(blocked, 4)
    )"});
}

TEST_F(PathSightApiTest, FindEveryPathReadsItsOptions)
{
    // Keys are "x,y,z" strings. A distance of 0 yields only the start, entered as {0, 0, -1, ''},
    // and a distance of 2 floods a 5 x 5 square, 25 entries, in which 51,50 names 50,50 as its
    // parent. A destination that is not numeric raises an error.
    expectPasses({"flood", R"(
        local start = {x = 50, y = 50, z = 7}
        local only = g_map.findEveryPath(start, 0, {})
        eq(only, {['50,50,7'] = {0, 0, -1, ''}})
        local flood = g_map.findEveryPath(start, 2, {ignoreCost = '1'})
        local count = 0
        for _ in pairs(flood) do count = count + 1 end
        eq(count, 25)
        eq(flood['51,50,7'], {1, 1, 1, '50,50,7'})
        raises(function() g_map.findEveryPath(start, 2, {destination = '5x,50,7'}) end, 'failed to cast value')
    )"});
}

TEST_F(PathSightApiTest, SpectatorsPatternsAndSight)
{
    // Creatures 1 to 9 fill the 3 x 3 square row by row, so id 4 stands at 49,50 and id 6 at
    // 51,50. Pattern '1N1' with direction 2 returns just those two. Patterns with an even width,
    // or with rows of unequal length, return no one.
    expectPasses({"spectators", R"(
        local id = 1
        for y = 49, 51 do
            for x = 49, 51 do
                local c = Creature.create()
                c:setId(id)
                id = id + 1
                g_map.addThing(c, {x = x, y = y, z = 7}, -1)
            end
        end
        local center = {x = 50, y = 50, z = 7}
        eq(#g_map.getSpectators(center, false), 9)
        eq(#g_map.getSpectatorsInRange(center, true, 1, 1), 9)
        eq(#g_map.getSpectatorsInRangeEx(center, false, 0, 1, 0, 0), 2)
        eq(#g_map.getSpectatorsByPattern(center, '111\n111\n111', 0), 9)
        local outer = {}
        for _, c in ipairs(g_map.getSpectatorsByPattern(center, '1N1', 2)) do table.insert(outer, c:getId()) end
        table.sort(outer)
        eq(outer, {4, 6})
        eq(#g_map.getSpectatorsByPattern(center, '11\n11', 0), 0)
        eq(#g_map.getSpectatorsByPattern(center, '111\n11111\n111', 0), 0)
    )"});
    // An item 101 placed at 12,10 between the two points breaks the line of sight, and that tile
    // is no longer lookable while 11,10 still is.
    expectPasses({"sight", R"(
        local from = {x = 10, y = 10, z = 7}
        local to = {x = 14, y = 10, z = 7}
        eq(g_map.isSightClear(from, to), true)
        g_map.addThing(Item.create(102), {x = 12, y = 10, z = 7}, -1)
        eq(g_map.isSightClear(from, to), false)
        eq(g_map.isLookPossible({x = 12, y = 10, z = 7}), false)
        eq(g_map.isLookPossible({x = 11, y = 10, z = 7}), true)
        local tile = g_map.getTile(from)
        eq(tile:isCovered(0), false)
        eq(tile:isCompletelyCovered(0, true), false)
        eq(tile:canShoot(0), false)
    )"});
}
