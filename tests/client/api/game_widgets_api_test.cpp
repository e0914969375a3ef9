// The game widget classes as scripts see them: items, effects, missiles, creatures, the minimap, progress
// rectangles and graphs, made with create() or from styles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/api/client_api_fixture.h"
#include "client/map/map.h"
#include "client/things/dat_bytes.h"
#include "core/clock.h"
#include "core/logger.h"
#include "ui/ui_manager.h"

namespace {

// Each test gets a fresh world, UI and map, a small things table loaded through Lua, and a log
// hook that copies each message into logs. The global w is the one widget that TearDown frees.
class GameWidgetsApiTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        startWorldAt860();
        // Starts the clock at one second, so the progress test's time steps begin from a known
        // value rather than from zero.
        g_clock.setMicros(1000 * 1000);
        g_ui.init();
        g_map.init();
        // Items 100 (plain) and 101 (stackable, 4 x 2 count patterns); one creature, effect and missile.
        Bytes dat;
        // The header's counts must agree with the plainEntry calls below, which add the entries in
        // the order the comment above lists them.
        dat.u32(0x00120034).u16(101).u16(1).u16(1).u16(1);
        plainEntry(dat, Bytes());
        GroupSpec counts;
        counts.patternX = 4;
        counts.patternY = 2;
        plainEntry(dat, Bytes().u8(ThingAttrStackable), counts);
        GroupSpec directions;
        directions.patternX = 4;
        plainEntry(dat, Bytes(), directions);
        plainEntry(dat, Bytes());
        GroupSpec missile;
        missile.patternX = 3;
        missile.patternY = 3;
        plainEntry(dat, Bytes(), missile);
        dir.write("things.dat", dat.data());
        runLua("assert(g_things.loadDat('/things'))");
        // Warnings and errors get a prefix and other levels none, so a warning logged as "x" is
        // stored as "warning: x". The graph test compares whole lines in this form.
        g_logger.setOnLog([this](Fw::LogLevel level, std::string_view text, int64_t) {
            logs.emplace_back(std::string(level == Fw::LogWarning ? "warning: " : level == Fw::LogError ? "error: " : "") +
                              std::string(text));
        });
    }

    // Destroys w while the UI still exists, and collectgarbage lets Lua drop its handles. A test
    // that makes other widgets must destroy them itself, as the effect test does.
    void TearDown() override
    {
        // A widget holds its children and layout, and they hold it: only destroy() frees a widget that has them.
        runLua("if w and not w:isDestroyed() then w:destroy() end w = nil collectgarbage()");
        // Unhooks the log callback first, so nothing logged during the polls and terminate below
        // is appended to logs.
        g_logger.setOnLog(nullptr);
        g_dispatcher.poll();
        g_ui.terminate();
        g_dispatcher.poll();
        g_map.clean();
        ClientApiTest::TearDown();
    }

    // Every message logged since SetUp, oldest first, with its level prefix.
    std::vector<std::string> logs;
};

} // namespace

// Every setter call tells onItemChange once, even when there is no item. Counting setItemCount(5),
// setItemId(101), setItemCount(25), setItemId(100), setItem(shared), setItemId(0) and setItem(nil)
// gives the checked 1, 2, 5 and 7. A flip direction of 258 reads back as 2, which is 258 - 256.
TEST_F(GameWidgetsApiTest, ItemWidgetsHoldItemsAndTellEveryChange)
{
    expectPasses({"item", R"(
        w = UIItem.create()
        local changes = 0
        function w:onItemChange() changes = changes + 1 end
        eq(w:isDraggable(), true)
        eq(w:getItem(), nil)
        eq({w:getItemId(), w:getItemCount(), w:getItemSubType(), w:getItemCountOrSubType()}, {0, 0, 0, 0})
        w:setItemCount(5)
        eq(changes, 1, 'a count without an item still tells')
        w:setItemId(101)
        eq(changes, 2)
        w:setItemCount(25)
        eq({w:getItemId(), w:getItemCount(), w:getItemCountOrSubType()}, {101, 25, 25})
        w:setItemId(100)
        eq(w:getItemCount(), 1, 'a plain item counts one')
        local shared = Item.create(101)
        w:setItem(shared)
        eq(changes, 5)
        eq(w:getItem() == shared, true, 'the object itself')
        w:setItemId(0)
        eq(w:getItem(), nil)
        eq(w:getItemId(), 0)
        w:setItem(nil)
        eq(changes, 7)
        w:setFlipDirection(258)
        eq(w:getFlipDirection(), 2)
        w:setVirtual(true)
        eq(w:isVirtual(), true)
    )"});
}

// The style keys set id, count and flip direction as a script would. A value that can't be cast is
// logged, and the match stops at the quote before the type name, so only the start of the message
// is fixed.
TEST_F(GameWidgetsApiTest, ItemStylesApplyTheirKeysInOrderAndRefuseBadValues)
{
    expectPasses({"styles", R"(
        w = g_ui.loadUIFromString('UIItem\n  item-id: 101\n  item-count: 12\n  flip-direction: 1\n  always-show-count: false\n', nil)
        eq(w:getItemId(), 101)
        eq(w:getItemCount(), 12)
        eq(w:getFlipDirection(), 1)
        eq(w:isDraggable(), true)
    )"});
    // Run with runLua rather than expectPasses, since only the logged error is checked here.
    runLua("bad = g_ui.loadUIFromString('UIItem\\n  item-id: abc\\n', nil)");
    g_dispatcher.poll();
    EXPECT_THAT(logs, testing::Contains(testing::HasSubstr("failed to cast node value 'abc' to type '")));
}

// The effect and missile widgets are locals, not w, so they are destroyed here and not by
// TearDown. A direction set before there is a missile is dropped, leaving the starting 8.
// setMissileId makes a missile facing 2, and only after that does setDirection take effect.
TEST_F(GameWidgetsApiTest, EffectAndMissileWidgetsMakeTheirThingsById)
{
    expectPasses({"effect and missile", R"(
        local e = UIEffect.create()
        e:setEffectId(1)
        eq(e:getEffectId(), 1)
        eq(e:getEffect():isEffect(), true)
        e:clearEffect()
        eq(e:getEffect(), nil)
        eq(e:getEffectId(), 0)

        local m = UIMissile.create()
        eq(m:getDirection(), 8)
        m:setDirection(1)
        eq(m:getDirection(), 8, 'nothing to turn')
        m:setMissileId(1)
        eq(m:getDirection(), 2, 'a new missile faces south')
        m:setDirection(1)
        eq(m:getDirection(), 1)
        m:setMissileVisible(false)
        eq(m:isMissileVisible(), false)
        e:destroy()
        m:destroy()
    )"});
}

// setCreatureSize grows the rect to the size and keeps its corner: 20 x 20 at (10, 10) becomes 64
// x 64 there. A direction set while no creature exists is kept and given to the creature that
// setOutfit makes.
TEST_F(GameWidgetsApiTest, CreatureWidgetsDressAPrivateCreatureAndSizeThemselves)
{
    expectPasses({"creature", R"(
        w = UICreature.create()
        w:setRect({x = 10, y = 10, width = 20, height = 20})
        w:setCreatureSize(64)
        eq(w:getRect(), {x = 10, y = 10, width = 64, height = 64})
        eq(w:getCreatureSize(), 64)
        eq(w:getDirection(), 8)
        w:setDirection(1)
        eq(w:getCreature(), nil)
        w:setOutfit({type = 1, head = 2})
        local creature = w:getCreature()
        eq(creature:getDirection(), 1, 'the remembered direction')
        eq(creature:getOutfit().type, 1)
        w:setCreature(nil)
        eq(w:getCreature(), nil)
        eq(w:isCentered(), true)
    )"});
    // The outfit-* keys fill one outfit and outfit-direction sets the direction, even though it
    // comes before the outfit keys in the style.
    expectPasses({"creature styles", R"(
        w = g_ui.loadUIFromString('UICreature\n  outfit-direction: 3\n  outfit-id: 1\n  outfit-head: 5\n  outfit-feet: 7\n', nil)
        local outfit = w:getCreature():getOutfit()
        eq({outfit.type, outfit.head, outfit.feet}, {1, 5, 7})
        eq(w:getDirection(), 3)
    )"});
}

// The scale is two to the power of the zoom: zoom 3 gives 8 and zoom -2 gives 0.25. onZoomChange
// gets the new and old zoom, starting from 0, and a repeated zoom is not told. Zoom 6 is refused
// and leaves -2. Raising the minimum to -1 leaves the current -2 in place, but zoomOut is then
// refused and zoomIn lands on -1. The separator opacity is clamped to 1.
TEST_F(GameWidgetsApiTest, MinimapZoomsInPowersOfTwoWithinItsLimits)
{
    expectPasses({"zoom", R"(
        w = UIMinimap.create()
        local changes = {}
        function w:onZoomChange(zoom, old) changes[#changes + 1] = zoom .. '<' .. old end
        eq(w:setZoom(3), true)
        eq(w:getScale(), 8)
        eq(changes, {'3<0'})
        eq(w:setZoom(3), true)
        eq(#changes, 1, 'the same zoom tells nobody')
        eq(w:setZoom(-2), true)
        eq(w:getScale(), 0.25)
        eq(w:setZoom(6), false)
        eq(w:getZoom(), -2)
        w:setMixZoom(-1)
        eq(w:getMinZoom(), -1)
        eq(w:zoomOut(), false)
        eq(w:zoomIn(), true)
        eq(w:getZoom(), -1)
        w:setFloorSeparatorOpacity(2)
        eq(w:getFloorSeparatorOpacity(), 1)
    )"});
}

// Each camera move is told with its floor. floorUp at floor 0 and floorDown at floor 15 are
// refused and add nothing, hence {0, 1, 15}. With the camera on floor 7, its tile maps to (70, 79)
// in a rect at (20, 30) and maps back again. A tile on floor 6 gives an empty rect and (-1, -1).
// centerInPosition does not change the anchor layout.
TEST_F(GameWidgetsApiTest, MinimapCameraFloorsAndScreenConversions)
{
    expectPasses({"camera", R"(
        w = UIMinimap.create()
        local moves = {}
        function w:onCameraPositionChange(pos, old) moves[#moves + 1] = pos.z end
        eq(w:getCameraPosition(), nil)
        w:setCameraPosition({x = 1000, y = 1000, z = 0})
        eq(w:floorUp(), false)
        eq(w:floorDown(), true)
        eq(w:getCameraPosition(), {x = 1000, y = 1000, z = 1})
        w:setCameraPosition({x = 1000, y = 1000, z = 15})
        eq(w:floorDown(), false)
        eq(moves, {0, 1, 15})
        w:setCameraPosition({x = 1000, y = 1000, z = 7})
        w:setRect({x = 20, y = 30, width = 101, height = 100})
        eq(w:getTilePoint({x = 1000, y = 1000, z = 7}), {x = 70, y = 79})
        eq(w:getTileRect({x = 1000, y = 1000, z = 7}), {x = 55, y = 64, width = 32, height = 32})
        eq(w:getTilePosition({x = 70, y = 79}), {x = 1000, y = 1000, z = 7})
        eq(w:getTileRect({x = 1000, y = 1000, z = 6}), {x = 0, y = 0, width = 0, height = 0})
        eq(w:getTilePoint({x = 1000, y = 1000, z = 6}), {x = -1, y = -1})
        local marker = UIWidget.create()
        w:addChild(marker)
        w:centerInPosition(marker, {x = 1000, y = 1000, z = 7})
        eq(w:getLayout():getClassName(), 'UIAnchorLayout', 'not the minimap layout: anchors nothing')
    )"});
}

// With no duration, start finishes at once: one update at 100 percent with nothing remaining or
// elapsed, then finish. Percentages are clamped to 0..100. With 2500 ms the first update is 0
// percent with 2500 remaining, and the text shows the remaining seconds.
TEST_F(GameWidgetsApiTest, ProgressCountdownTicksTellsAndFinishes)
{
    expectPasses({"instant", R"(
        w = UIProgressRect.create()
        calls = {}
        function w:onProgressUpdate(p, remaining, elapsed) calls[#calls + 1] = p .. ' ' .. remaining .. ' ' .. elapsed end
        function w:onProgressFinish() calls[#calls + 1] = 'finish' end
        w:start()
        eq(calls, {'100 0 0', 'finish'})
        eq(w:getPercent(), 100)
        w:setPercent(150)
        eq(w:getPercent(), 100)
        w:setPercent(-3)
        eq(w:getPercent(), 0)
        calls = {}
        w:setDuration(2500)
        w:start()
        eq(calls, {'0 2500 0'})
        eq(w:getText(), '2.5s')
    )"});
    // 2100 ms later one tick runs. 2100 / 2500 is 84 percent with 400 ms left, and below one
    // second the text shows two decimals.
    g_clock.setMicros(g_clock.micros() + 2100 * 1000);
    g_dispatcher.poll();
    expectPasses({"ticks", R"(
        eq(calls[2], '84 400 2100')
        eq(w:getText(), '0.40s')
        w:stop()
        eq(w:getTimeElapsed(), 2100)
    )"});
    // Half a second after stop, nothing is told and the elapsed time stays at 2100.
    g_clock.setMicros(g_clock.micros() + 500 * 1000);
    g_dispatcher.poll();
    expectPasses({"stopped", R"(
        eq(#calls, 2, 'no tick after stop')
        eq(w:getTimeElapsed(), 2100)
        w:start()
    )"});
    // After a restart and a wait past the duration, the last update has elapsed capped at 2500,
    // then finish, and the text is emptied.
    g_clock.setMicros(g_clock.micros() + 3000 * 1000);
    g_dispatcher.poll();
    expectPasses({"finished", R"(
        eq(calls[#calls - 1], '100 0 2500')
        eq(calls[#calls], 'finish')
        eq(w:getText(), '')
    )"});
}

// Graph indices start at 1. addValue on index 0 before any graph exists logs the long hint with
// the widget id. setLineWidth on the missing graph 2 logs only the short form. Four values into a
// capacity of 3 still leave one graph.
TEST_F(GameWidgetsApiTest, GraphsRefuseBadIndicesAndKeepTheirCapacity)
{
    runLua(R"(
        w = UIGraph.create()
        w:setId('stats')
        w:addValue(0, 5)
    )");
    g_dispatcher.poll();
    // ASSERT rather than EXPECT, so logs[0] is never read from an empty vector.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "warning: [UIGraph::addValue (stats)] Graph of index 0 out of bounds. Use:\n"
                       "    if graph:getGraphsCount() == 0 then\n"
                       "        graph:createGraph()\n"
                       "        graph:setLineWidth(1, 1)\n"
                       "        graph:setLineColor(1, \"#FF0000\")\n"
                       "    end\n"
                       "    graph:addValue(1,value)");
    logs.clear();
    expectPasses({"graph", R"(
        eq(w:createGraph(), 1)
        w:setLineWidth(2, 3)
        w:setCapacity(3)
        for v = 1, 4 do w:addValue(1, v) end
        eq(w:getGraphsCount(), 1)
    )"});
    g_dispatcher.poll();
    EXPECT_THAT(logs, testing::ElementsAre("warning: [UIGraph::setLineWidth (stats)] Graph of index 2 out of bounds."));
}
