/*
 * Tests the map's global state through the WorldTest fixture and its recording view. They cover
 * placing and removing things, which reports each change to the view as a TileUpdate, and creating
 * tiles and finding their blocks. They also cover the aware window around the central position,
 * what moving that centre drops, and cleaning squares, which also updates the minimap and the text
 * dispatcher. Map::TileDescription is checked last: it cleans a square, refills it, and reuses a
 * tile or item that nothing else still holds.
 */
#include "client/map/effect.h"
#include "client/map/missile.h"
#include "world_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Adds nothing to WorldTest; the tests share g_map, g_minimap and the fixture's view.
class MapTest : public WorldTest
{
};

} // namespace

TEST_F(MapTest, AddAndRemoveTellTheViewsAndReachThingsThroughTheirTile)
{
    const Position position(101, 100, 7);
    const ItemPtr ground = item(Ground150);
    // Adding to a square with no tile creates one, and the thing learns which tile holds it.
    g_map.addThing(ground, position);
    EXPECT_EQ(ground->getTile(), g_map.getTile(position));
    EXPECT_EQ(g_map.getThing(position, 0), ground);

    EXPECT_TRUE(g_map.removeThing(ground));
    // The ground is on no tile any more, so a second removal finds nothing and returns false.
    EXPECT_FALSE(g_map.removeThing(ground));
    ASSERT_EQ(view->updates.size(), 2u);
    EXPECT_EQ(view->updates[0].operation, TileUpdate::Added);
    EXPECT_EQ(view->updates[1].operation, TileUpdate::Removed);
    EXPECT_EQ(view->updates[1].thing, ground);
    // Pins the numeric value of Cleaned, the only operation this test does not cause.
    EXPECT_EQ(static_cast<int>(TileUpdate::Cleaned), 2);

    g_map.addThing(item(Plain), position);
    EXPECT_TRUE(g_map.removeThingByPos(position, 0));
    // A square that never had a tile has nothing at stack position 0 to remove.
    EXPECT_FALSE(g_map.removeThingByPos(Position(1, 1, 7), 0));
}

TEST_F(MapTest, RefusedAdditions)
{
    const Position position(101, 100, 7);
    // Item id 0, a null thing and a default Position are all refused, so no tile appears.
    g_map.addThing(Item::create(0), position);
    g_map.addThing(nullptr, position);
    g_map.addThing(item(Plain), Position());
    EXPECT_EQ(g_map.getTile(position), nullptr);

    // With floating effects off, adding the effect still creates the tile but stores no effect on
    // it.
    g_map.setFloatingEffect(false);
    auto effect = std::make_shared<Effect>();
    effect->setId(1);
    g_map.addThing(effect, position);
    EXPECT_TRUE(g_map.getTile(position)->getEffects().empty());
    // Restored because the setting is global map state.
    g_map.setFloatingEffect(true);
    // None of the refused additions reached the view, not even the effect's new tile.
    EXPECT_THAT(view->updates, IsEmpty());
}

TEST_F(MapTest, MissilesLiveOnTheirFloorAndIgnoreInvalidPositions)
{
    auto missile = std::make_shared<Missile>();
    missile->setId(1);
    // Missiles go into a per-floor list, not onto a tile, so the square still has no tile.
    g_map.addThing(missile, Position(100, 100, 7));
    EXPECT_THAT(g_map.getFloorMissiles(7), ElementsAre(missile));
    EXPECT_EQ(g_map.getTile(Position(100, 100, 7)), nullptr);
    EXPECT_TRUE(g_map.removeThing(missile));
    EXPECT_FALSE(g_map.removeThing(missile));

    auto lost = std::make_shared<Missile>();
    lost->setId(1);
    // Floor 16 and a default Position are both refused, so the second missile is never stored and
    // its removal fails.
    g_map.addThing(lost, Position(100, 100, 16));
    g_map.addThing(lost, Position());
    EXPECT_FALSE(g_map.removeThing(lost));
    EXPECT_THAT(g_map.getFloorMissiles(7), IsEmpty());
}

TEST_F(MapTest, CreateTileReplacesGetOrCreateKeeps)
{
    const TilePtr first = g_map.getOrCreateTile(Position(90, 90, 7));
    first->addThing(item(Plain), -1);
    // getOrCreateTile returns the existing tile with its item; createTile below replaces it with
    // an empty one.
    EXPECT_EQ(g_map.getOrCreateTile(Position(90, 90, 7)), first);
    const TilePtr second = g_map.createTile(Position(90, 90, 7));
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->isEmpty());
    EXPECT_EQ(g_map.getTile(Position(90, 90, 7)), second);
    // Floor 16 and x 65535 are outside the map, so no tile is made.
    EXPECT_EQ(g_map.createTile(Position(90, 90, 16)), nullptr);
    EXPECT_EQ(g_map.createTile(Position(65535, 90, 7)), nullptr);

    g_map.createTile(Position(91, 90, 8));
    EXPECT_EQ(g_map.getTiles(7).size(), 1u);
    // A floor of -1 lists every floor's tiles: (90, 90, 7) and (91, 90, 8).
    EXPECT_EQ(g_map.getTiles(-1).size(), 2u);
    EXPECT_THAT(g_map.getTiles(16), IsEmpty());
}

TEST_F(MapTest, TileBlocksHoldTheirSquaresRowByRow)
{
    const TilePtr tile = g_map.createTile(Position(33, 66, 7));
    // Any square of the block finds it: (32, 64) is the block's first, the tile is one right and two down.
    for (const Position& inBlock : {Position(32, 64, 7), Position(63, 95, 7), Position(33, 66, 7)}) {
        const TilePtr* block = g_map.peekTileBlock(inBlock);
        ASSERT_NE(block, nullptr);
        // A block is stored row by row, so the square at x offset dx and y offset dy is at dx + dy
        // * BlockSize.
        EXPECT_EQ(block[1 + 2 * Map::BlockSize], tile);
        EXPECT_EQ(block[0], nullptr);
    }
    // x 64 begins the next block, which holds no tiles.
    EXPECT_EQ(g_map.peekTileBlock(Position(64, 66, 7)), nullptr);
    EXPECT_EQ(g_map.peekTileBlock(Position(33, 66, 6)), nullptr);
    EXPECT_EQ(g_map.peekTileBlock(Position(33, 66, 16)), nullptr);
    // Floor 16 and x -1 are invalid positions, so no block is looked up.
    EXPECT_EQ(g_map.peekTileBlock(Position(-1, 66, 7)), nullptr);
}

TEST_F(MapTest, AwarenessOnTheSeaFloorAndUnderground)
{
    const AwareRange& range = g_map.getAwareRange();
    // The window runs 8 squares left, 6 up, 9 right and 7 down of the centre: x 92..109, y
    // 94..107.
    EXPECT_EQ(range, (AwareRange{8, 6, 9, 7}));

    // Centre (100, 100, 7): floors 0 to 7, projected diagonally onto floor 7.
    EXPECT_TRUE(g_map.isAwareOfPosition(Position(100, 100, 7)));
    EXPECT_TRUE(g_map.isAwareOfPosition(Position(92, 94, 7)));
    EXPECT_FALSE(g_map.isAwareOfPosition(Position(91, 94, 7)));
    EXPECT_TRUE(g_map.isAwareOfPosition(Position(109, 107, 7)));
    EXPECT_FALSE(g_map.isAwareOfPosition(Position(110, 107, 7)));
    // Floor 0 is 7 floors above, so x and y shift by 0 - 7: (107, 107) lands on the centre.
    EXPECT_TRUE(g_map.isAwareOfPosition(Position(107, 107, 0)));
    EXPECT_FALSE(g_map.isAwareOfPosition(Position(100, 100, 8)));

    // Underground, the floors two above and two below the centre's floor are in range.
    g_map.setCentralPosition(Position(100, 100, 9));
    for (uint8_t z = 7; z <= 11; ++z)
        EXPECT_TRUE(g_map.isAwareOfPosition(Position(100, 100, z))) << int(z);
    EXPECT_FALSE(g_map.isAwareOfPosition(Position(100, 100, 12)));
    EXPECT_FALSE(g_map.isAwareOfPosition(Position(100, 100, 6)));
    // One square north-west of the window on floor 10 projects into it.
    EXPECT_TRUE(g_map.isAwareOfPosition(Position(91, 93, 10)));
    // On the centre's own floor there is no shift, so x 91 stays left of the window.
    EXPECT_FALSE(g_map.isAwareOfPosition(Position(91, 93, 9)));
    // Another range does not limit floors.
    EXPECT_TRUE(g_map.isAwareOfPosition(Position(100, 100, 14), AwareRange{20, 20, 20, 20}));
}

TEST_F(MapTest, MovingTheCentreDropsUnawareTilesAndCreatures)
{
    const Position near(101, 101, 7);
    const Position far(150, 150, 7);
    g_map.addThing(item(Ground150), near);
    g_map.addThing(item(Ground150), far);
    const CreaturePtr walker = creature(3);
    g_map.addCreature(walker);
    g_map.addThing(walker, far);
    view->updates.clear();

    // The new window reaches x and y 111 at most, so (150, 150) falls outside and its tile is
    // dropped.
    g_map.setCentralPosition(Position(102, 102, 7));
    EXPECT_NE(g_map.getTile(near), nullptr);
    EXPECT_EQ(g_map.getTile(far), nullptr);
    // The creature's tile went with the square, so it is detached from it.
    EXPECT_EQ(walker->getTile(), nullptr);
    // Creatures stay known after they leave the map.
    EXPECT_EQ(g_map.getCreatureById(3), walker);
    // The move asks the view for one refresh and reports the far square as Cleaned with no thing.
    EXPECT_EQ(view->refreshRequests, 1);
    EXPECT_TRUE(std::any_of(view->updates.begin(), view->updates.end(), [&](const auto& update) {
        return update.position == far && update.operation == TileUpdate::Cleaned && !update.thing;
    }));

    // Id 0 was never added; only the removal of id 3 forgets the walker.
    g_map.removeCreatureById(0);
    g_map.removeCreatureById(3);
    EXPECT_EQ(g_map.getCreatureById(3), nullptr);
}

TEST_F(MapTest, FindItemsByIdStopsAtTheMaximum)
{
    g_map.addThing(item(Plain), Position(100, 100, 7));
    g_map.addThing(item(Plain), Position(101, 100, 7));
    g_map.addThing(item(Plain), Position(101, 100, 7));
    // The first argument picks the id and the second caps how many results are returned.
    EXPECT_EQ(g_map.findItemsById(Plain, 1).size(), 1u);
    EXPECT_EQ(g_map.findItemsById(Plain, 10).size(), 2u);
    // No Common item was placed, so the search finds nothing.
    EXPECT_TRUE(g_map.findItemsById(Common, 10).empty());
}

TEST_F(MapTest, CleanTileEmptiesTheSlotAndTellsTheViews)
{
    const Position position(100, 101, 7);
    const ItemPtr ground = item(Ground150);
    g_map.addThing(ground, position);
    view->updates.clear();
    // Cleaning removes the tile and takes every item off it, so the ground's stack position
    // becomes -1.
    g_map.cleanTile(position);
    EXPECT_EQ(g_map.getTile(position), nullptr);
    EXPECT_EQ(ground->getStackPos(), -1);
    ASSERT_EQ(view->updates.size(), 1u);
    EXPECT_EQ(view->updates[0].operation, TileUpdate::Cleaned);
    // The minimap square reads the same as a square described with no things below.
    EXPECT_EQ(g_minimap.getTile(position), (MinimapTile{6, 255, 10}));
}

TEST_F(MapTest, CleanTileDropsThePlainTextsOfItsSquareAndQueuesNothingElsewhere)
{
    // Builds a bubble holding one message from "Ann" in the given mode.
    const auto text = [](uint8_t mode) {
        auto made = std::make_shared<StaticText>();
        EXPECT_TRUE(made->addMessage("Ann", mode, "hi"));
        return made;
    };
    const Position square(100, 101, 7);
    const StaticTextPtr plain = text(0);
    const StaticTextPtr speech = text(1);
    g_map.addStaticText(plain, square);
    g_map.addStaticText(speech, square);
    // Runs the work queued by adding the two texts, so the idle check below starts from an empty
    // queue.
    g_mapTextDispatcher.poll();

    // Descriptions clean every square they cover, most of them without texts.
    for (int x = 90; x < 110; ++x) {
        g_map.addThing(item(Ground150), Position(x, 50, 7));
        g_map.cleanTile(Position(x, 50, 7));
        g_map.cleanTile(Position(x, 51, 7));
    }
    EXPECT_TRUE(g_mapTextDispatcher.beginIdle()) << "work was queued for squares without texts";
    // Every beginIdle is paired with endIdle.
    g_mapTextDispatcher.endIdle();

    g_map.cleanTile(square);
    g_mapTextDispatcher.poll();
    // Only the mode-0 text goes with its square; the speech bubble stays.
    EXPECT_THAT(g_map.getStaticTexts(), ElementsAre(speech));
}

TEST_F(MapTest, LightAndRefreshReachTheViews)
{
    // The light is forwarded to each view as it is set.
    g_map.setLight(Light{40, 215});
    ASSERT_EQ(view->lights.size(), 1u);
    EXPECT_EQ(view->lights[0].intensity, 40);
    // refreshViews marks each view once, which the view counts.
    g_map.refreshViews();
    EXPECT_EQ(view->refreshMarks, 1);
}

TEST_F(MapTest, ColorizeAnItem)
{
    const Position position(100, 100, 7);
    const ItemPtr ground = item(Ground150);
    g_map.addThing(ground, position);
    g_map.colorizeThing(ground, Color::red);
    EXPECT_EQ(ground->getColor(), Color::red);
    g_map.removeThingColor(ground);
    // Removing the colour leaves an all-zero colour, not the one set before.
    EXPECT_EQ(ground->getColor().rgba(), 0u);
}

namespace {

// Describes a square as the protocol does: cleaned, then the things placed in order.
void describe(const Position& position, const std::vector<ItemPtr>& things)
{
    // The constructor cleans the square; each addThing with -1 then puts one thing on top of the
    // stack.
    Map::TileDescription description(g_map, position);
    for (const ItemPtr& thing : things)
        description.addThing(thing, -1);
}

} // namespace

TEST_F(MapTest, ADescribedSquareLooksNewWhateverItsTileHeldBefore)
{
    // One square had a tile with an elevated stack, a fill and a selection; the other never had one.
    const Position used(100, 100, 7);
    const Position fresh(102, 100, 7);
    g_map.addThing(item(Ground150), used);
    g_map.addThing(item(Elevated), used);
    g_map.addThing(item(Common), used);
    g_map.getTile(used)->setFill(Color(255, 0, 0));
    g_map.getTile(used)->select();
    // A raw pointer, so the test itself does not keep the old tile alive and the map can reuse it.
    const Tile* before = g_map.getTile(used).get();

    describe(used, {item(Ground100), item(Plain)});
    describe(fresh, {item(Ground100), item(Plain)});
    const TilePtr described = g_map.getTile(used);
    const TilePtr made = g_map.getTile(fresh);
    ASSERT_TRUE(described && made);
    // Nothing held the old tile, so the map kept it for the new things: it must read as a new one.
    EXPECT_EQ(described.get(), before);
    EXPECT_EQ(described->getPosition(), used);
    // The reused tile must match a new tile in flags, fill, elevation and selection, not only in
    // contents.
    EXPECT_EQ(described->getFlags(), made->getFlags());
    EXPECT_EQ(described->getFill(), made->getFill());
    EXPECT_EQ(described->getElevation(), 0);
    EXPECT_FALSE(described->isSelected());
    EXPECT_EQ(described->getThingCount(), 2);
    EXPECT_EQ(described->getGround()->getId(), Ground100);
    // The minimap colours both squares the same, since both now hold the same things.
    EXPECT_EQ(g_minimap.getTile(used), g_minimap.getTile(fresh));

    // Described without things, the square has no tile, as after cleanTile.
    describe(used, {});
    EXPECT_EQ(g_map.getTile(used), nullptr);
    EXPECT_EQ(g_minimap.getTile(used), (MinimapTile{6, 255, 10}));
}

TEST_F(MapTest, ADescriptionPlacesItsItemsInOrderTellsTheViewsAndSurvivesTheMapDroppingItsBlocks)
{
    const Position position(100, 100, 7);
    // Checks the stack's ids and that each thing knows its own stack position and square.
    const auto expectStack = [&](std::initializer_list<uint32_t> ids) {
        const TilePtr tile = g_map.getTile(position);
        ASSERT_TRUE(tile);
        EXPECT_EQ(stackIds(tile), std::vector<uint32_t>(ids));
        for (int stackPos = 0; stackPos < tile->getThingCount(); ++stackPos) {
            EXPECT_EQ(tile->getThing(stackPos)->getStackPos(), stackPos);
            EXPECT_EQ(tile->getThing(stackPos)->getPosition(), position);
        }
    };

    // A view hears of every item added, in order, whether the square had a tile or not.
    g_map.addThing(item(Ground150), position);
    view->updates.clear();
    describe(position, {item(Ground100), item(Plain), item(Common)});
    // The tile, not the order of addition, places Common below Plain.
    expectStack({Ground100, Common, Plain});
    // One Cleaned update for the old contents, then one Added for each item in the order they were
    // added.
    ASSERT_EQ(view->updates.size(), 4u);
    EXPECT_EQ(view->updates[0].operation, TileUpdate::Cleaned);
    for (size_t i = 1; i < view->updates.size(); ++i) {
        EXPECT_EQ(view->updates[i].operation, TileUpdate::Added);
        EXPECT_EQ(view->updates[i].position, position);
    }
    EXPECT_EQ(view->updates[1].thing->getId(), Ground100);
    // The last update is for Common, added last, even though Common sits at stack position 1.
    EXPECT_EQ(view->updates[3].thing->getId(), Common);

    // Without views the same.
    g_map.removeMapView(view);
    g_map.addThing(item(Ground150), position);
    describe(position, {item(Ground100), item(Plain), item(Common)});
    expectStack({Ground100, Common, Plain});

    // A hook may clean the whole map between two things of a square: the next item finds a new tile.
    {
        Map::TileDescription description(g_map, position);
        description.addThing(item(Ground100), -1);
        // The clean drops the tile that holds Ground100, so the next two items go onto a new tile
        // without it.
        g_map.clean();
        description.addThing(item(Plain), -1);
        description.addThing(item(Common), -1);
    }
    expectStack({Common, Plain});
}

TEST_F(MapTest, ADescribedSquareReusesOnlyTheItemsNothingElseCanTell)
{
    const Position position(100, 100, 7);
    const Position fresh(102, 100, 7);
    // A dropped item with everything a first life could leave on it, one with a script field, one still held.
    ItemPtr worn = item(Plain);
    worn->setHighlightColor(Color::red);
    worn->setColor(Color::blue);
    worn->setTooltip("old");
    worn->setCharges(5);
    worn->setTier(2);
    worn->setDurationTime(30);
    worn->setCountingDown(true);
    // Each setter leaves state that a reused item has to clear.
    worn->setScaleFactor(2.0f, 100);
    worn->setDrawable(false);
    ItemPtr scripted = item(Common);
    g_lua.pushInteger(7);
    scripted->setLuaField("note");
    // Still held by the test below, so the map cannot take this item back.
    const ItemPtr held = item(Hangable);
    describe(position, {item(Ground150), worn, scripted, held});
    // A raw address lets the test find the reused item without holding it.
    const Item* wornAddress = worn.get();
    // Drops the test's references, so only the tile holds these two items.
    worn.reset();
    scripted.reset();
    // The recording view holds what it was told of.
    view->updates.clear();

    ItemPtr plain;
    ItemPtr common;
    ItemPtr hangable;
    ItemPtr invalid;
    {
        Map::TileDescription description(g_map, position);
        plain = description.makeItem(Plain);
        // The dropped ground is the one spare left: reused, it must check the id as a new item does.
        invalid = description.makeItem(60000);
        common = description.makeItem(Common);
        hangable = description.makeItem(Hangable);
        description.addThing(plain, -1);
        description.addThing(common, -1);
        description.addThing(hangable, -1);
    }
    describe(fresh, {item(Plain)});
    // A new Plain item on another square, built the usual way, to compare the reused one against.
    const ItemPtr made = std::static_pointer_cast<Item>(g_map.getThing(fresh, 0));

    // Nothing else could tell the worn item from a new one: it came back, reading as the new item does.
    EXPECT_EQ(plain.get(), wornAddress);
    EXPECT_EQ(plain->getId(), Plain);
    EXPECT_EQ(plain->getPosition(), position);
    EXPECT_EQ(g_map.getThing(position, plain->getStackPos()), plain);
    EXPECT_FALSE(plain->isHighlighted());
    EXPECT_FALSE(plain->isMarked());
    EXPECT_EQ(plain->getColor(), made->getColor());
    EXPECT_EQ(plain->getTooltip(), "");
    EXPECT_EQ(plain->getCharges(), 0u);
    EXPECT_EQ(plain->getTier(), 0);
    EXPECT_EQ(plain->getDurationTime(), 0u);
    EXPECT_FALSE(plain->isCountingDown());
    EXPECT_EQ(plain->getScaleFactor(), made->getScaleFactor());
    EXPECT_TRUE(plain->canDraw());
    EXPECT_TRUE(plain->hasPlainLook());
    // The script field stays with its item, which is not reused; the held one stays as it was, off the square.
    EXPECT_EQ(common->getLuaFieldsTableRef(), LuaInterface::NoRef);
    EXPECT_EQ(common->getId(), Common);
    EXPECT_NE(hangable, held);
    EXPECT_EQ(held->getId(), Hangable);
    EXPECT_EQ(held->getStackPos(), -1);
    EXPECT_EQ(invalid->getId(), 0);
    // Plain, Common and the new Hangable; the item with the invalid id was never added.
    EXPECT_EQ(g_map.getTile(position)->getThingCount(), 3);
}

TEST_F(MapTest, KeptTilesAndItemsOutliveTheirSquaresDescriptionAndTheMapsClean)
{
    const Position position(100, 100, 7);
    const ItemPtr ground = item(Ground150);
    const ItemPtr kept = item(Plain);
    g_map.addThing(ground, position);
    g_map.addThing(kept, position);
    // The test holds this tile, so the next description cannot reuse it.
    const TilePtr keptTile = g_map.getTile(position);

    describe(position, {item(Ground100)});
    // The held tile is not the square's tile any more: it stays empty and the new things are elsewhere.
    const TilePtr now = g_map.getTile(position);
    ASSERT_TRUE(now);
    EXPECT_NE(now, keptTile);
    // The held tile was emptied before the map turned to another tile for the new ground.
    EXPECT_TRUE(keptTile->isEmpty());
    EXPECT_EQ(now->getThingCount(), 1);
    // The held item was taken off the square but keeps its id and type.
    EXPECT_EQ(kept->getStackPos(), -1);
    EXPECT_EQ(kept->getId(), Plain);
    ASSERT_NE(kept->getThingType(), nullptr);

    g_map.clean();
    EXPECT_EQ(g_map.getTile(position), nullptr);
    EXPECT_EQ(kept->getId(), Plain);
    // After the clean the item still reports its last square.
    EXPECT_EQ(kept->getPosition(), position);
    // Still usable: it goes onto a square again like any item.
    g_map.addThing(kept, Position(101, 100, 7));
    EXPECT_EQ(g_map.getThing(Position(101, 100, 7), 0), kept);
    EXPECT_EQ(kept->getTile(), g_map.getTile(Position(101, 100, 7)));
    keptTile->addThing(item(Ground150), -1);
    // The detached tile still takes things on its own.
    EXPECT_EQ(keptTile->getThingCount(), 1);
}
