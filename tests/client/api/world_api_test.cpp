// Scripts build a small world: tiles stack what g_map places, creatures appear, step and teleport with
// their events, and the minimap colours follow.
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"
#include "client/map/creature.h"
#include "client/map/map.h"
#include "client/map/minimap.h"
#include "client/things/dat_bytes.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"

namespace {

// Each test gets a map centred at (100, 100, 7) with no tiles yet, and item types 100 to 103.
class WorldApiTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        startWorldAt860();
        // Items 100 ground (minimap colour 30), 101 border, 102 not walkable, 103 plain; creature 1.
        Bytes dat;
        // An item count of 103 means four item entries, 100 to 103, before the three empty ones
        // for the counts of one that follow.
        dat.u32(0x00120034).u16(103).u16(1).u16(1).u16(1);
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(150).u8(ThingAttrMinimapColor).u16(30));
        plainEntry(dat, Bytes().u8(ThingAttrGroundBorder));
        plainEntry(dat, Bytes().u8(ThingAttrNotWalkable));
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        dir.write("things.dat", dat.data());
        runLua("assert(g_things.loadDat('/things'))");
        g_map.init();
        g_minimap.init();
        runLua("g_map.setCentralPosition({x = 100, y = 100, z = 7})");
    }

    void TearDown() override
    {
        // The map, its centre and the minimap are globals that outlive each test, so they are
        // reset here.
        g_map.clean();
        g_map.setCentralPosition(Position());
        g_minimap.clean();
        g_dispatcher.poll();
        ClientApiTest::TearDown();
    }
};

} // namespace

// Whatever order items are added in, the tile lists ground first, then border, then other items,
// so ids read 100, 101, 103; stack positions count from 0, making the third item's 2. The tile
// stops at 11 things: of the eight plain items added to a tile of 4, one is already refused, and a
// further add changes nothing. findItemsById keys its results by position, and floor 16 is out of
// range for both getTiles and createTile.
TEST_F(WorldApiTest, TilesStackWhatTheMapPlaces)
{
    expectPasses({"tiles", R"(
        local pos = {x = 100, y = 100, z = 7}
        eq(g_map.getTile(pos), nil)
        g_map.addThing(Item.create(103), pos, -1)
        g_map.addThing(Item.create(101), pos, -1)
        g_map.addThing(Item.create(100), pos, -1)
        local tile = g_map.getTile(pos)
        local ids = {}
        for _, thing in ipairs(tile:getThings()) do table.insert(ids, thing:getId()) end
        eq(ids, {100, 101, 103})
        eq(tile:getPosition(), pos)
        eq(tile:getGround():getId(), 100)
        eq(tile:getThing(1):getTile():getPosition(), pos)
        eq(tile:getItems()[3]:getStackPos(), 2)
        eq(tile:isWalkable(), true)
        eq(g_map.getMinimapColor(pos), 30)

        g_map.addThing(Item.create(102), pos, -1)
        eq(tile:isWalkable(), false)
        eq(tile:getThingCount(), 4)
        for i = 1, 8 do g_map.addThing(Item.create(103), pos, -1) end
        eq(tile:getThingCount(), 11)
        g_map.addThing(Item.create(103), pos, -1)
        eq(tile:getThingCount(), 11)

        eq(g_map.removeThing(tile:getThing(3)), true)
        eq(g_map.getThing(pos, 0):getId(), 100)
        eq(Item.create(103):getTile(), nil)
        eq(Item.create(103):getParentContainer(), nil)

        local found = g_map.findItemsById(100, 5)
        local count = 0
        for key, item in pairs(found) do
            eq(key, pos)
            eq(item:getId(), 100)
            count = count + 1
        end
        eq(count, 1)
        eq(#g_map.getTiles(7), 1)
        eq(#g_map.getTiles(16), 0)
        eq(g_map.createTile({x = 100, y = 100, z = 16}), nil)
        local fresh = g_map.createTile(pos)
        eq(fresh:isEmpty(), true)
        eq(fresh:getText(), '')
        fresh:setTimer(300001, 'red')
        eq(fresh:getTimer(), 0)
        raises(function() g_map.getTile(nil) end, 'Position')
    )"});
}

// The script's events table is global, so the later script can compare the whole event list.
// setDirection(8) is ignored, and onAppear fires only once the creature reaches a tile.
TEST_F(WorldApiTest, CreaturesAppearStepAndTeleport)
{
    expectPasses({"creatures", R"(
        events = {}
        local walker = Creature.create()
        walker:setId(7)
        walker:setOutfit({type = 1})
        walker.onAppear = function() table.insert(events, 'appear') end
        walker.onDisappear = function() table.insert(events, 'disappear') end
        walker.onWalk = function(self, from, to) table.insert(events, 'walk ' .. from.x .. '>' .. to.x) end
        walker.onOutfitChange = function() table.insert(events, 'outfit') end

        eq(walker:isCreature(), true)
        eq(walker:isPlayer(), false)
        eq(walker:getOutfit().type, 1)
        eq(walker:getHealthPercent(), 101)
        eq(walker:getDirection(), 2)
        walker:setDirection(8)
        eq(walker:getDirection(), 2)
        eq(walker:getIcons(), {})
        eq(Creature.getNameShader(walker), '')
        walker:setNameShader('glow')
        eq(walker:getNameShader(), 'glow')
        eq(Creature.getNameShader(nil), '')
        eq(g_map.getCreatureById(7), nil)

        local start = {x = 100, y = 100, z = 7}
        g_map.addThing(Item.create(100), start, -1)
        g_map.addThing(walker, start, -1)
        eq(walker:isRemoved(), false)
        eq(walker:getTile():getTopCreature(), walker)
        eq(events, {'appear'})
    )"});
    // The protocol moves it one square, then three.
    const auto walker = std::static_pointer_cast<Creature>(g_map.getThing(Position(100, 100, 7), 1));
    // Stack position 1 holds the creature, above the ground item at 0.
    ASSERT_TRUE(walker);
    walker->setSpeed(220);
    // After allowAppearWalk, removing and re-adding the creature one square away is reported
    // through onWalk rather than disappear and appear.
    walker->allowAppearWalk();
    g_map.removeThing(walker);
    g_map.addThing(walker, Position(101, 100, 7));
    // Polling after each move lets callbacks the move queued run before the next move.
    g_dispatcher.poll();
    // The three-square jump is treated as a teleport: the event list gets disappear then appear
    // instead of a walk, and the creature is not left walking.
    g_map.removeThing(walker);
    g_map.addThing(walker, Position(104, 100, 7));
    g_dispatcher.poll();
    // Of the two outfit changes only one 'outfit' event is recorded; the step duration of 700 is
    // checked with speed 220 on ground of speed 150.
    expectPasses({"moved", R"(
        local walker = g_map.getTile({x = 104, y = 100, z = 7}):getCreatures()[1]
        eq(walker:getId(), 7)
        eq(walker:isWalking(), false)
        walker:setOutfit({type = 1, head = 19})
        walker:setOutfit({type = 1, head = 20}, true)
        eq(walker:getOutfit().head, 20)
        eq(walker:getStepDuration(true, 1), 700)
        eq(events, {'appear', 'walk 100>101', 'disappear', 'appear', 'outfit'})
    )"});
}

// Directions and angles use map coordinates where y grows southward, so (101, 99) lies north-east
// of (100, 100), and (100, 99) is at an angle of pi / 2.
TEST_F(WorldApiTest, GlobalHelpers)
{
    expectPasses({"globals", R"(
        eq(getOutfitColor(19), {r = 218, g = 218, b = 218, a = 255})
        eq(getDirectionFromPos({x = 100, y = 100, z = 7}, {x = 101, y = 99, z = 7}), 4)
        assert(math.abs(getAngleFromPos({x = 100, y = 100, z = 7}, {x = 100, y = 99, z = 7}) - math.pi / 2) < 1e-9)
        g_minimap.clean()
    )"});
}
