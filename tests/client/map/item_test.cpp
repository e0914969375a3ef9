/*
 * Checks items built from the test catalogue. It covers which ids create() keeps and how the
 * sprite pattern comes from the count, the fluid number or the map position. It also covers how
 * subtype, animation and duration depend on version, clock and flags, that clone copies an item's
 * state, and that items follow a reloaded catalogue through their type. patternOf gathers the
 * three pattern indices so each case is a single comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/map/item.h"
#include "client/map/map_fixture.h"

namespace {

using ItemTest = MapObjectTest;

// Pattern x, y and z as one tuple.
std::tuple<int, int, int> patternOf(const Item& item)
{
    return {item.getPatternX(), item.getPatternY(), item.getPatternZ()};
}

} // namespace

TEST_F(ItemTest, CreateKeepsOnlyLoadedIds)
{
    // Only ids with a loaded type are kept; any other id, 0 included, becomes id 0.
    EXPECT_EQ(Item::create(100)->getId(), 100u);
    EXPECT_EQ(Item::create(110)->getId(), 110u);
    EXPECT_EQ(Item::create(111)->getId(), 0u);
    EXPECT_EQ(Item::create(0)->getId(), 0u);
    EXPECT_EQ(Item::create(99999)->getId(), 0u);
}

TEST_F(ItemTest, CountSpritesOfStackables)
{
    const ItemPtr item = Item::create(101);
    // Counts map to a cell in a grid of 4 columns and 2 rows, read row by row. Counts 1 to 4 take
    // cells 0 to 3, 5 to 9 take cell 4, 10 to 24 cell 5, 25 to 49 cell 6, and 50 or more cell 7,
    // so 25 gives x 2, y 1. A count of 0 shows like 1.
    const std::pair<int, std::tuple<int, int, int>> cases[] = {
        {0, {0, 0, 0}}, {1, {0, 0, 0}}, {4, {3, 0, 0}}, {5, {0, 1, 0}}, {7, {0, 1, 0}}, {10, {1, 1, 0}},
        {25, {2, 1, 0}}, {49, {2, 1, 0}}, {50, {3, 1, 0}}, {100, {3, 1, 0}}};
    for (const auto& [count, pattern] : cases) {
        item->setCount(count);
        EXPECT_EQ(patternOf(*item), pattern) << "count " << count;
    }
    // setCount keeps the last value, 100, which is not capped to a cell.
    EXPECT_EQ(item->getCount(), 100);

    // A 1 x 1 stackable uses the position rule.
    const ItemPtr single = Item::create(109);
    single->setCount(25);
    EXPECT_EQ(patternOf(*single), std::make_tuple(0, 0, 0));
}

TEST_F(ItemTest, FluidsMapThroughTheServerNumberingWithTheFeature)
{
    const ItemPtr fluid = Item::create(102);
    // Without the feature the count is used as the pattern directly. With feature 47 it is
    // translated first, and a value past the end of the table falls to pattern 0, while the
    // subtype keeps 21.
    fluid->setCount(2);
    EXPECT_EQ(patternOf(*fluid), std::make_tuple(2, 0, 0));
    g_game.enableFeature(47);
    fluid->setCount(2);
    EXPECT_EQ(patternOf(*fluid), std::make_tuple(3, 1, 0));
    fluid->setCount(21); // beyond the table
    EXPECT_EQ(patternOf(*fluid), std::make_tuple(0, 0, 0));
    EXPECT_EQ(fluid->getSubType(), 21);
}

TEST_F(ItemTest, PlainItemsFollowTheirPosition)
{
    const ItemPtr item = Item::create(100);
    // The pattern follows the map position: x 101 gives 1, x 102 gives 0, and y 53 gives 1.
    item->setPosition(Position(101, 53, 7));
    EXPECT_EQ(patternOf(*item), std::make_tuple(1, 1, 0));
    item->setPosition(Position(102, 53, 7));
    EXPECT_EQ(patternOf(*item), std::make_tuple(0, 1, 0));
}

TEST_F(ItemTest, SubTypeAndCountOfPlainItemsDependOnTheVersion)
{
    const ItemPtr item = Item::create(100);
    // A plain item's count stays 1, while the raw value 9 is kept. The subtype reads 1 at version
    // 860 and 0 at 870.
    item->setCount(9);
    EXPECT_EQ(item->getCount(), 1);
    EXPECT_EQ(item->getCountOrSubType(), 9);
    g_game.setClientVersion(860);
    EXPECT_EQ(item->getSubType(), 1);
    g_game.setClientVersion(870);
    EXPECT_EQ(item->getSubType(), 0);
}

TEST_F(ItemTest, AnimationPhaseFollowsTheClockForEveryItemOfTheType)
{
    const ItemPtr item = Item::create(108);
    // Phases of 500 ms come from the clock, not from when the item was made, so all items of the
    // type share them, and 1500 ms wraps back to 0. With animation off, or for type 100, the phase
    // is 0.
    const std::pair<int64_t, int> readings[] = {{0, 0}, {499, 0}, {500, 1}, {1000, 2}, {1500, 0}};
    for (const auto& [millis, phase] : readings) {
        setClock(millis);
        EXPECT_EQ(item->calculateAnimationPhase(), phase) << millis << " ms";
    }
    item->setAnimate(false);
    setClock(600);
    EXPECT_EQ(item->calculateAnimationPhase(), 0);
    EXPECT_EQ(Item::create(100)->calculateAnimationPhase(), 0);
}

TEST_F(ItemTest, DurationCountsDownOnlyWhileRunning)
{
    const ItemPtr item = Item::create(100);
    // Counted in seconds; time only runs off while counting down is on.
    item->setDurationTime(10);
    setClock(200000);
    EXPECT_EQ(item->getDurationTime(), 10u);

    item->setCountingDown(true);
    // 3.5 s have passed, leaving 6.5 s, which reads as 6 while running.
    setClock(203500);
    EXPECT_EQ(item->getDurationTime(), 6u);
    item->setCountingDown(false);
    EXPECT_EQ(item->getDurationTime(), 7u); // whole seconds left, rounded up
    item->setCountingDown(true);
    setClock(300000);
    // Long after the end, the duration stops at 0.
    EXPECT_EQ(item->getDurationTime(), 0u);
}

TEST_F(ItemTest, CloneCopiesEveryField)
{
    const ItemPtr item = Item::create(101);
    item->setCount(25);
    item->setTier(3);
    item->setTooltip("tip");
    // The copy keeps id, count, tier and tooltip, plus the stack position 2 and the pattern that
    // follow from this state.
    item->setPosition(Position(65535, 67, 2));
    const ItemPtr copy = item->clone();
    EXPECT_NE(copy, item);
    EXPECT_EQ(copy->getId(), 101u);
    EXPECT_EQ(copy->getCountOrSubType(), 25);
    EXPECT_EQ(copy->getTier(), 3);
    EXPECT_EQ(copy->getTooltip(), "tip");
    EXPECT_EQ(copy->getStackPos(), 2);
    EXPECT_EQ(patternOf(*copy), std::make_tuple(2, 1, 0));
}

TEST_F(ItemTest, ExistingItemsSeeTheTypesOfAReloadedCatalogue)
{
    const ItemPtr ground = Item::create(104);
    const ItemPtr plain = Item::create(110);
    const ItemPtr copy = ground->clone();
    ASSERT_TRUE(ground->isGround());
    ASSERT_EQ(plain->getStackPriority(), 5);

    // A smaller catalogue where 104 is on top and 110 no longer exists.
    Bytes dat;
    dat.u32(0x00120035).u16(105).u16(0).u16(0).u16(0);
    // Writes one entry per id from 100 to 105, with only 104 flagged as on top; 110 lies past the
    // last id.
    for (int id = 100; id <= 105; ++id)
        plainEntry(dat, id == 104 ? Bytes().u8(ThingAttrOnTop) : Bytes());
    dir.write("other.dat", dat.data());
    ASSERT_TRUE(g_things.loadDat("/other"));

    for (const ItemPtr& item : {ground, copy}) {
        // Both the original and its clone now report the reloaded type of 104: no longer ground,
        // but on top, with stack priority 3.
        EXPECT_EQ(item->getThingType(), g_things.getRawThingType(104, ThingCategoryItem));
        EXPECT_FALSE(item->isGround());
        EXPECT_TRUE(item->isOnTop());
        EXPECT_EQ(item->getStackPriority(), 3);
    }
    // 110 is no longer loaded, so its item has no type.
    EXPECT_EQ(plain->getThingType(), nullptr);

    // Reset to empty lists, then the first catalogue again.
    g_things.resetThingTypes();
    EXPECT_EQ(ground->getThingType(), nullptr);
    loadDat();
    EXPECT_TRUE(ground->isGround());
    EXPECT_EQ(plain->getThingType(), g_things.getRawThingType(110, ThingCategoryItem));

    // A new id takes its own type at once.
    ground->setId(107);
    EXPECT_TRUE(ground->isOnTop());
    EXPECT_EQ(ground->getThingType(), g_things.getRawThingType(107, ThingCategoryItem));
}
