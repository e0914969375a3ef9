/*
 * Tests Tile's stack handling on a fresh tile at Center: where added things land by priority,
 * client version and explicit index, the cap on things, and the separate effect list. They also
 * cover the flags, elevation, ground speed and minimap colour derived from the stack, along with
 * the timer, text, selection marks, hook patterns, clean and the Lua add and remove callbacks.
 * Tests that change the client version, the setup file or a raw type restore it or build their own
 * tiles.
 */
#include "client/map/effect.h"
#include "lua/lua_value_casts.h"
#include "world_fixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class TileTest : public WorldTest
{
protected:
    // The map has its floors only once the base fixture has set it up.
    void SetUp() override
    {
        WorldTest::SetUp();
        tile = g_map.createTile(Center);
    }

    // The tile most tests fill; the version tests build their own tiles at the same position.
    TilePtr tile;
};

} // namespace

TEST_F(TileTest, GroundsBordersAndItemsStackByPriority)
{
    // Each item goes in with -1, so the tile chooses its index by stack priority.
    tile->addThing(item(Common), -1);
    tile->addThing(item(Border), -1);
    tile->addThing(item(Ground150), -1);
    tile->addThing(item(Ground100), -1);
    tile->addThing(item(Top), -1);
    tile->addThing(item(Bottom), -1);
    tile->addThing(item(Plain), -1);
    // Equal priorities below creatures go after each other; common items before the ones already there.
    EXPECT_THAT(stackIds(tile), ElementsAre(Ground150, Ground100, Border, Bottom, Top, Plain, Common));
    // Insertion renumbers every thing, so each stack position equals its index.
    for (int i = 0; i < tile->getThingCount(); ++i)
        EXPECT_EQ(tile->getThing(i)->getStackPos(), i);
    // Both grounds share a priority, so the one added first stays first and is the ground.
    EXPECT_EQ(tile->getGround()->getId(), Ground150);
    // Seven things fill indices 0 to 6, so index 7 gives nullptr.
    EXPECT_EQ(tile->getThing(7), nullptr);

    // A position of its own is used as given, capped at the stack size.
    tile->addThing(item(Plain), 1);
    // Plain goes in at index 1, making eight things; 99 is then capped to 8, so Elevated lands
    // last.
    tile->addThing(item(Elevated), 99);
    EXPECT_EQ(tile->getThing(1)->getId(), Plain);
    EXPECT_EQ(tile->getThing(8)->getId(), Elevated);
}

TEST_F(TileTest, CreaturesGoBeforeTheirEqualsUpToVersion853)
{
    // Creatures sit after the grounds and before common items; at 853 creature 2 goes before
    // creature 1, and at 854 it goes after it.
    const std::pair<uint16_t, std::vector<uint32_t>> cases[] = {{853, {Ground150, 2, 1, Common}},
                                                                {854, {Ground150, 1, 2, Common}}};
    for (const auto& [version, expected] : cases) {
        g_game.setClientVersion(version);
        const TilePtr fresh = g_map.createTile(Center);
        fresh->addThing(item(Ground150), -1);
        fresh->addThing(item(Common), -1);
        fresh->addThing(creature(1), -1);
        fresh->addThing(creature(2), -1);
        EXPECT_EQ(stackIds(fresh), expected) << version;
        // Both creatures are listed whatever their order.
        EXPECT_EQ(fresh->getCreatures().size(), 2u);
        fresh->clean();
    }
}

TEST_F(TileTest, SplashesStackWithTheGroundsUpToVersion800)
{
    // One splash for both versions: what its tile kept of it under the first holds under the second.
    const ItemPtr splash = item(Splash);
    // At 860 the splash follows the ground; at 800 it shares the grounds' priority and, added
    // first, comes before Ground150.
    const std::pair<uint16_t, std::vector<uint32_t>> cases[] = {{860, {Ground150, Splash, Common}},
                                                                {800, {Splash, Ground150, Common}}};
    for (const auto& [version, expected] : cases) {
        g_game.setClientVersion(version);
        const TilePtr fresh = g_map.createTile(Center);
        fresh->addThing(item(Common), -1);
        fresh->addThing(splash, -1);
        fresh->addThing(item(Ground150), -1);
        EXPECT_EQ(stackIds(fresh), expected) << version;
        // Cleaning takes the shared splash off so it can be placed on the next version's tile.
        fresh->clean();
    }
}

TEST_F(TileTest, MaxThingsKeepsOneMoreThenDropsTheThingAtThatIndex)
{
    // The fixture's setup allows 10 things per tile.
    ASSERT_EQ(g_gameConfig.getTileMaxThings(), 10);
    // Eleven adds all stay: the tile holds one more than the limit.
    for (int i = 0; i < 11; ++i)
        tile->addThing(item(Plain), -1);
    EXPECT_EQ(tile->getThingCount(), 11);

    // The new item goes first, so the one at index 9 moves to 10 and is dropped.
    const ThingPtr dropped = tile->getThing(9);
    const ItemPtr added = item(Common);
    tile->addThing(added, -1);
    EXPECT_EQ(tile->getThingCount(), 11);
    // The common item goes in first, as the ordering test showed.
    EXPECT_EQ(added->getStackPos(), 0);
    // The dropped thing went through removeThing: off the stack with its stack position reset.
    EXPECT_EQ(tile->getThingStackPos(dropped), -1);
    EXPECT_EQ(dropped->getStackPos(), -1);
}

TEST_F(TileTest, StackPositionsReachTheLastIndexWithMaxThingsAtItsTop)
{
    // "max-things" from the setup file; put back whatever the test's end.
    struct MaxThings
    {
        // Writes the new limit on construction; the destructor writes 10 back, so a failed
        // assertion still leaves the default for later tests.
        MaxThings(const TempDir& dir, int value) : dir(dir) { set(value); }
        ~MaxThings() { set(10); }
        void set(int value) const
        {
            dir.write("data/setup.vtml", "game\n  tile\n    max-things: " + std::to_string(value) + "\n");
            // The config is reloaded so the new file takes effect at once.
            g_gameConfig.load();
        }
        const TempDir& dir;
    };
    // A limit of 255 lets the tile hold 256 things, reaching index 255.
    const MaxThings setting(dir, 255);
    ASSERT_EQ(g_gameConfig.getTileMaxThings(), 255);
    for (int i = 0; i < 256; ++i)
        tile->addThing(item(Plain), -1);
    ASSERT_EQ(tile->getThingCount(), 256);
    // Checks both ends and both sides of the middle, so no index in the range wraps or is cut
    // short.
    for (const int index : {0, 127, 128, 255}) {
        SCOPED_TRACE(index);
        const ThingPtr thing = tile->getThing(index);
        EXPECT_EQ(thing->getStackPos(), index);
        EXPECT_EQ(tile->getThingStackPos(thing), index);
    }
}

TEST_F(TileTest, EffectsKeepTheirOwnListTopEffectsLast)
{
    tile->addThing(item(Ground150), -1);
    auto plain = std::make_shared<Effect>();
    plain->setId(1);
    auto top = std::make_shared<Effect>();
    top->setId(2);
    auto second = std::make_shared<Effect>();
    second->setId(2);
    // The top effect is added first yet ends last, after the plain effect.
    tile->addThing(top, -1);
    tile->addThing(plain, -1);
    EXPECT_THAT(tile->getEffects(), ElementsAre(plain, top));
    // Effects are not part of the thing stack, which holds only the ground.
    EXPECT_EQ(tile->getThingCount(), 1);
    EXPECT_EQ(tile->getEffectById(2), top);
    // Adding the effect gives it the tile's position.
    EXPECT_EQ(plain->getPosition(), Center);

    EXPECT_TRUE(tile->removeThing(plain));
    // A second removal finds nothing and returns false.
    EXPECT_FALSE(tile->removeThing(plain));
    EXPECT_THAT(tile->getEffects(), ElementsAre(top));
}

TEST_F(TileTest, RemovingTwiceAndTheElevationOfWhatIsLeft)
{
    const ItemPtr elevated = item(Elevated);
    const ItemPtr plain = item(Plain);
    tile->addThing(item(Ground150), -1);
    tile->addThing(elevated, -1);
    tile->addThing(plain, -1);
    // The elevated item gives the tile an elevation of 8.
    EXPECT_EQ(tile->getElevation(), 8);

    EXPECT_TRUE(tile->removeThing(plain));
    EXPECT_FALSE(tile->removeThing(plain));
    // Removing null also returns false.
    EXPECT_FALSE(tile->removeThing(nullptr));
    // With one elevated item left, hasElevation holds for 1 but not for 2.
    EXPECT_TRUE(tile->hasElevation(1));
    EXPECT_FALSE(tile->hasElevation(2));

    EXPECT_TRUE(tile->removeThing(elevated));
    EXPECT_FALSE(tile->hasElevation(1));
    EXPECT_EQ(tile->getElevation(), 0);
}

TEST_F(TileTest, FlagsFollowTheStack)
{
    tile->addThing(item(Ground150), -1);
    tile->addThing(item(NotPathable), -1);
    // An unpathable item still leaves the tile walkable, and it sets the common-item flag.
    EXPECT_TRUE(tile->isWalkable());
    EXPECT_FALSE(tile->isPathable());
    EXPECT_TRUE(tile->hasFlag(TileHasCommonItem));

    const ItemPtr wall = item(NotWalkable);
    tile->addThing(wall, -1);
    // A wall blocks even the looser isWalkable(true), and the tile is walkable again once the wall
    // is removed.
    EXPECT_FALSE(tile->isWalkable(true));
    tile->removeThing(wall);
    EXPECT_TRUE(tile->isWalkable(true));

    // A creature blocks unless it is passable; walking creatures never count as standing here.
    const CreaturePtr standing = creature(7);
    tile->addThing(standing, -1);
    EXPECT_TRUE(tile->hasCreatures());
    // The standing creature blocks a plain isWalkable but not isWalkable(true).
    EXPECT_FALSE(tile->isWalkable());
    EXPECT_TRUE(tile->isWalkable(true));
    // A passable creature no longer blocks.
    standing->setPassable(true);
    EXPECT_TRUE(tile->isWalkable());
    tile->removeThing(standing);
    EXPECT_FALSE(tile->hasCreatures());
}

TEST_F(TileTest, GroundSpeedAndMinimapColour)
{
    // An empty tile reports speed 100 and colour byte 255, and it is not walkable without a
    // ground.
    EXPECT_EQ(tile->getGroundSpeed(), 100);
    EXPECT_EQ(tile->getMinimapColorByte(), 255);
    EXPECT_FALSE(tile->isWalkable());

    tile->addThing(item(Ground150), -1);
    EXPECT_EQ(tile->getGroundSpeed(), 150);
    EXPECT_EQ(tile->getMinimapColorByte(), 10);
    tile->addThing(item(Bottom), -1);
    // Bottom's colour byte replaces the ground's.
    EXPECT_EQ(tile->getMinimapColorByte(), 20);
}

TEST_F(TileTest, TimerRefusesMoreThanFiveMinutes)
{
    // Exactly the maximum is accepted.
    tile->setTimer(Tile::MaxTimerMillis, Color::red);
    EXPECT_EQ(tile->getTimer(), 300000);
    advance(1000);
    tile->setTimer(300001, Color::red);
    // The over-limit value is refused with a warning, and the running timer keeps counting: 300000
    // minus 1000 gives 299000.
    EXPECT_EQ(tile->getTimer(), 299000);
    EXPECT_THAT(logged(Fw::LogWarning), Contains("Max tile timer value is 300000 (300s)!"));
    advance(400000);
    // After expiring, the timer reads 0 rather than going negative.
    EXPECT_EQ(tile->getTimer(), 0);
}

TEST_F(TileTest, TextAndTimerShowTheTileOverTheMapAfterABeat)
{
    EXPECT_EQ(tile->getText(), "");
    tile->setText("hello", Color::white);
    EXPECT_EQ(tile->getText(), "hello");
    g_dispatcher.poll();
    // An immediate poll does not yet put the tile in the view's foreground; only after 50 ms does
    // it appear.
    EXPECT_THAT(view->foreground, IsEmpty());
    advance(50);
    g_dispatcher.poll();
    EXPECT_THAT(view->foreground, ElementsAre(tile));

    tile->clean();
    advance(50);
    g_dispatcher.poll();
    // Cleaning drops the text, and after another beat the tile leaves the foreground.
    EXPECT_THAT(view->foreground, IsEmpty());
}

TEST_F(TileTest, SelectionMarksTheChosenThing)
{
    const ItemPtr ground = item(Ground150);
    const ItemPtr common = item(Common);
    tile->addThing(ground, -1);
    tile->addThing(common, -1);
    // With no filter the selection picks the common item on top of the ground and marks it.
    tile->select(TileSelectNoFilter);
    EXPECT_TRUE(tile->isSelected());
    EXPECT_EQ(tile->getSelectedThing(), common);
    EXPECT_TRUE(common->isMarked());

    tile->unselect();
    EXPECT_FALSE(tile->isSelected());
    // Unselecting clears the mark it set.
    EXPECT_FALSE(common->isMarked());
}

TEST_F(TileTest, AStackChangeResetsOnlyTheMarkOfTheThingTheSelectionPicks)
{
    const ItemPtr ground = item(Ground150);
    const ItemPtr common = item(Common);
    tile->addThing(ground, -1);
    tile->addThing(common, -1);
    // Not selected: the selection is still the first common item, whose script mark a change resets.
    ground->setMarked("red");
    common->setMarked("red");
    const ItemPtr plain = item(Plain);
    tile->addThing(plain, -1);
    // The added Plain resets only the common item's mark, while the ground keeps its own.
    EXPECT_FALSE(common->isMarked());
    EXPECT_TRUE(ground->isMarked());
    plain->setMarked("red");
    EXPECT_TRUE(tile->removeThing(common));
    // Once common is removed the pick becomes plain, so this removal resets plain's mark.
    EXPECT_FALSE(plain->isMarked());
    EXPECT_TRUE(ground->isMarked());

    // Selecting picks the stack as it is now.
    tile->select(TileSelectFiltered);
    // The filtered selection picks plain and marks it; unselecting clears that mark.
    EXPECT_EQ(tile->getSelectedThing(), plain);
    EXPECT_TRUE(plain->isMarked());
    tile->unselect();
    EXPECT_FALSE(plain->isMarked());
}

TEST_F(TileTest, AThingThatComesMarkedHasItsMarkResetByTheNextChangeWhenTheSelectionPicksIt)
{
    tile->addThing(item(Ground150), -1);
    // With only a ground there is no marked pick to start from.
    ASSERT_FALSE(tile->getSelectedThing() && tile->getSelectedThing()->isMarked());
    // Marked off the map, then placed: the selection now picks it, and the next change resets its mark.
    const ItemPtr common = item(Common);
    common->setMarked("red");
    tile->addThing(common, -1);
    // Being placed does not reset its own mark; the Border added next does.
    EXPECT_TRUE(common->isMarked());
    tile->addThing(item(Border), -1);
    EXPECT_FALSE(common->isMarked());

    // A change that finds no mark left, then a script marks the pick on the stack: the next change still
    // resets it.
    tile->addThing(item(Top), -1);
    common->setMarked("red");
    tile->addThing(item(Bottom), -1);
    EXPECT_FALSE(common->isMarked());
}

TEST_F(TileTest, AThingLeavingTheStackLosesItsMarkButKeepsItsHighlight)
{
    // Neither is the thing the selection picks (the first common item), whose mark any change resets.
    const ItemPtr first = item(Plain);
    const ItemPtr marked = item(Common);
    const ItemPtr highlighted = item(Common);
    // Added in this order so that first ends up as the pick, which the assertion confirms.
    for (const ItemPtr& thing : {highlighted, marked, first})
        tile->addThing(thing, -1);
    ASSERT_EQ(tile->getSelectedThing(), first);
    marked->setMarked("red");
    highlighted->setHighlight("red");

    EXPECT_TRUE(tile->removeThing(marked));
    // Removal clears the mark and leaves a plain look.
    EXPECT_FALSE(marked->isMarked());
    EXPECT_TRUE(marked->hasPlainLook());

    // Cleaning takes the things off as removal does; placed last, the thing is still not the selection.
    marked->setMarked("red");
    // An explicit index at the end keeps it from becoming the selection.
    tile->addThing(marked, tile->getThingCount());
    ASSERT_EQ(tile->getSelectedThing(), first);
    tile->clean();
    EXPECT_FALSE(marked->isMarked());
    EXPECT_TRUE(marked->hasPlainLook());
    // Cleaning leaves the highlight, so the look is not plain.
    EXPECT_TRUE(highlighted->isHighlighted());
    EXPECT_FALSE(highlighted->hasPlainLook());
}

TEST_F(TileTest, RemovalRebuildsTheFlagsFromTheItemsCurrentTypes)
{
    const ItemPtr ground = item(Ground150);
    const ItemPtr common = item(Common);
    tile->addThing(ground, -1);
    tile->addThing(common, -1);
    tile->addThing(item(Plain), -1);
    ASSERT_FALSE(tile->hasFlag(TileNotWalkable));

    // A new id, and a type setting scripts change, count from the next rebuild on.
    common->setId(NotWalkable);
    g_things.getRawThingType(Ground150, ThingCategoryItem)->setPathable(false);
    // Index 1 holds Plain; removing it rebuilds the flags from common's new id and the ground's
    // changed raw type.
    EXPECT_TRUE(tile->removeThing(tile->getThing(1)));
    EXPECT_TRUE(tile->hasFlag(TileNotWalkable));
    EXPECT_TRUE(tile->hasFlag(TileNotPathable));

    // Restoring the raw type keeps the change from leaking into later tests, and the next removal
    // clears both flags.
    g_things.getRawThingType(Ground150, ThingCategoryItem)->setPathable(true);
    common->setId(Common);
    tile->addThing(item(Plain), -1);
    EXPECT_TRUE(tile->removeThing(tile->getThing(1)));
    EXPECT_FALSE(tile->hasFlag(TileNotWalkable));
    EXPECT_FALSE(tile->hasFlag(TileNotPathable));
}

TEST_F(TileTest, TopThings)
{
    EXPECT_EQ(tile->getTopThing(), nullptr);
    const ItemPtr ground = item(Ground150);
    const ItemPtr top = item(Top);
    const ItemPtr common = item(Common);
    tile->addThing(ground, -1);
    tile->addThing(top, -1);
    // The Top item is the top thing, but looking reaches the ground.
    EXPECT_EQ(tile->getTopThing(), top);
    EXPECT_EQ(tile->getTopLookThing(), ground);
    tile->addThing(common, -1);
    // Once the common item is on the tile, it answers every top query.
    EXPECT_EQ(tile->getTopThing(), common);
    EXPECT_EQ(tile->getTopLookThing(), common);
    EXPECT_EQ(tile->getTopUseThing(), common);
    EXPECT_EQ(tile->getTopMoveThing(), common);

    const CreaturePtr monster = creature(5);
    tile->addThing(monster, -1);
    EXPECT_EQ(tile->getTopCreature(), monster);
    // The creature is both the top creature and the top multi-use thing.
    EXPECT_EQ(tile->getTopMultiUseThing(), monster);
}

TEST_F(TileTest, HangableItemsFollowTheHooksOfTheirTile)
{
    // Each hook item paired with the pattern X it gives a hangable placed beside it; x is
    // incremented so every case has its own tile.
    const std::pair<WorldItem, int> cases[] = {{HookSouth, 1}, {HookEast, 2}, {Plain, 0}};
    int x = 10;
    for (const auto& [hook, patternX] : cases) {
        const Position position(x++, 10, 7);
        const ItemPtr hangable = item(Hangable);
        g_map.addThing(item(hook), position);
        g_map.addThing(hangable, position);
        EXPECT_EQ(hangable->getPatternX(), patternX) << hook;
    }
    // Without a tile the pattern stays 0.
    const ItemPtr loose = item(Hangable);
    // A position with x at 65535 has no map tile to take hooks from.
    loose->setPosition(Position(65535, 3, 0));
    EXPECT_EQ(loose->getPatternX(), 0);
}

TEST_F(TileTest, CleaningTakesEveryThingOffAndLeavesNothingDerived)
{
    // The tile becomes a Lua global, and its onRemoveThing appends the Lua type of each removed
    // thing.
    push_luavalue(tile);
    g_lua.setGlobal("tile");
    g_lua.loadBuffer("removed = '' "
                     "tile.onRemoveThing = function(self, thing) removed = removed .. type(thing) .. ' ' end",
                     "=test");
    g_lua.safeCall(0, 0);
    // Without the scripts told (items only), and with them told of each removal, from the bottom up.
    for (const bool told : {false, true}) {
        g_game.enableTileThingLuaCallback(told);
        const std::vector<ItemPtr> things = {item(Ground150), item(Elevated), item(Bottom), item(Common)};
        for (const auto& thing : things)
            tile->addThing(thing, -1);
        tile->select(TileSelectNoFilter);
        // The pick is marked and the elevated item raises the tile, so clean has derived state to
        // clear.
        ASSERT_TRUE(tile->getSelectedThing() && tile->getSelectedThing()->isMarked());
        ASSERT_EQ(tile->getElevation(), 8);

        tile->clean();
        EXPECT_TRUE(tile->isEmpty()) << told;
        // No flag survives cleaning.
        EXPECT_EQ(tile->getFlags(), 0u) << told;
        EXPECT_EQ(tile->getElevation(), 0) << told;
        EXPECT_FALSE(tile->hasElevation(1)) << told;
        EXPECT_EQ(tile->getSelectedThing(), nullptr) << told;
        EXPECT_EQ(tile->getGround(), nullptr) << told;
        for (const auto& thing : things) {
            EXPECT_EQ(thing->getStackPos(), -1) << told;
            EXPECT_FALSE(thing->isMarked()) << told;
        }
        tile->unselect();
    }
    g_game.enableTileThingLuaCallback(false);
    // Only the pass that enabled callbacks appended anything, so four removals give four entries.
    g_lua.evaluateExpression("removed");
    // Told once per thing, only while told.
    EXPECT_EQ(luavalue_pop<std::string>(), "userdata userdata userdata userdata ");
}

TEST_F(TileTest, LuaCallbacksOnThingChangesRunOnlyWhileTheGameEnablesThem)
{
    push_luavalue(tile);
    g_lua.setGlobal("tile");
    g_lua.loadBuffer("changes = '' "
                     "tile.onAddThing = function(self, thing) changes = changes .. '+' .. type(thing) end "
                     "tile.onRemoveThing = function(self, thing) changes = changes .. '-' .. type(thing) end",
                     "=test");
    g_lua.safeCall(0, 0);
    const auto first = item(Common);
    // Before the game enables callbacks, this add and remove run no script.
    tile->addThing(first, -1);
    tile->removeThing(first);
    g_game.enableTileThingLuaCallback(true);
    tile->addThing(first, -1);
    tile->removeThing(first);
    g_game.enableTileThingLuaCallback(false);
    // Once callbacks are disabled again, this add is not recorded either.
    tile->addThing(first, -1);
    g_lua.evaluateExpression("changes");
    EXPECT_EQ(luavalue_pop<std::string>(), "+userdata-userdata");
}
