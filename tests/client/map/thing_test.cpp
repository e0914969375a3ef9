/*
 * Exercises Thing behaviour through Item on the map fixture: stack positions, stack priority per
 * type and client version, the position-change hook, timed scale growth, pulsing mark and
 * highlight colours, and the neutral answers of an item whose id has no usable type. Several
 * checks set the fixture clock with setClock, so time-based values are read at known instants.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/map/item.h"
#include "client/map/map_fixture.h"
#include "core/logger.h"
#include "support/log_history.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using ThingTest = MapObjectTest;

// Counts the position changes it is told about.
class WatchedItem : public Item
{
public:
    // Counts the call and then forwards to Item, so the item's own position handling still runs.
    void onPositionChange(const Position& newPosition, const Position& oldPosition) override
    {
        ++changes;
        Item::onPositionChange(newPosition, oldPosition);
    }
    int changes = 0;
};

} // namespace

TEST_F(ThingTest, StackPositionOfSlotsMapAndNowhere)
{
    const ItemPtr item = Item::create(100);
    item->setPosition(Position(65535, 67, 5));
    // With x at 65535 the stack position is taken from z: (65535, 67, 5) gives 5 and (65535, 2, 0)
    // gives 0.
    EXPECT_EQ(item->getStackPos(), 5);
    item->setPosition(Position(65535, 2, 0));
    EXPECT_EQ(item->getStackPos(), 0);

    item->setPosition(Position(100, 100, 7));
    // Built after setPosition, so the log check below sees the error from getStackPos.
    const LogMark mark;
    // This map position gives -1 and logs an error; an explicit setStackPos then overrides it.
    EXPECT_EQ(item->getStackPos(), -1);
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(HasSubstr("got a thing with invalid stackpos")));
    item->setStackPos(3);
    EXPECT_EQ(item->getStackPos(), 3);
}

TEST_F(ThingTest, StackPriorityFollowsTheTypeAndTheVersionForSplashes)
{
    // Pairs of item id and expected priority; ids 100 and 103 both give 5 under the fixture's
    // default version.
    const std::pair<int, int> cases[] = {{104, 0}, {105, 1}, {106, 2}, {107, 3}, {100, 5}, {103, 5}};
    for (const auto& [id, priority] : cases)
        EXPECT_EQ(Item::create(id)->getStackPriority(), priority) << "item " << id;

    // Item 103 keeps priority 5 at version 810 but drops to 0 at 800.
    g_game.setClientVersion(810);
    EXPECT_EQ(Item::create(103)->getStackPriority(), 5);
    g_game.setClientVersion(800);
    EXPECT_EQ(Item::create(103)->getStackPriority(), 0);
}

TEST_F(ThingTest, SettingTheSamePositionCallsNoHook)
{
    const auto item = std::make_shared<WatchedItem>();
    item->setPosition(Position(10, 10, 7));
    // Setting an equal position again does not call the hook, so the count stays at 1.
    item->setPosition(Position(10, 10, 7));
    EXPECT_EQ(item->changes, 1);
    item->setPosition(Position(10, 11, 7));
    EXPECT_EQ(item->changes, 2);
}

TEST_F(ThingTest, ScaleGrowsOverItsDuration)
{
    const ItemPtr item = Item::create(100);
    item->setScaleFactor(1.0f, 500);
    // Scaling to 1.0 reads 1.0 at once, before the clock is touched.
    EXPECT_FLOAT_EQ(item->getScaleFactor(), 1.0f);

    item->setScaleFactor(2.0f, 1000);
    // Elapsed milliseconds after 100000 and the scale expected then: the growth is linear, so 500
    // of 1000 ms toward 2.0 gives 1.0, and after the duration the value stays at 2.0.
    const std::pair<int64_t, float> readings[] = {{0, 0.0f}, {500, 1.0f}, {1000, 2.0f}, {5000, 2.0f}};
    for (const auto& [elapsed, scale] : readings) {
        setClock(100000 + elapsed);
        EXPECT_FLOAT_EQ(item->getScaleFactor(), scale) << elapsed << " ms";
    }

    // A zero duration applies the new scale at once.
    item->setScaleFactor(0.5f, 0);
    EXPECT_FLOAT_EQ(item->getScaleFactor(), 0.5f);
}

TEST_F(ThingTest, MarksPulseUntilSetBackToWhite)
{
    const ItemPtr item = Item::create(100);
    EXPECT_FALSE(item->isMarked());
    EXPECT_EQ(item->getPulsingMarkColor(), Color::white);

    item->setMarked("red");
    item->setHighlight("#00ff00");
    EXPECT_TRUE(item->isMarked());
    EXPECT_TRUE(item->isHighlighted());
    setClock(100000); // 0 into the second: the widest swing
    // The cast truncates the same way the alpha channel does, so the expected value is the integer
    // alpha.
    EXPECT_EQ(item->getPulsingMarkColor().a(), static_cast<int>(0.6f * 255.0f));
    setClock(100500);
    // Half a second in, the highlight alpha is 0.1 of full, while its green channel stays at 255
    // from "#00ff00".
    EXPECT_EQ(item->getPulsingHighlightColor().a(), static_cast<int>(0.1f * 255.0f));
    EXPECT_EQ(item->getPulsingHighlightColor().g(), 255);

    // Marking with white clears the mark, and the pulsing colour goes back to plain white.
    item->setMarked("white");
    EXPECT_FALSE(item->isMarked());
    EXPECT_EQ(item->getPulsingMarkColor(), Color::white);
}

TEST_F(ThingTest, WithoutATypeEveryQuestionIsNeutral)
{
    // Id 0 has no usable type, yet isCommon still reports true.
    const ItemPtr none = Item::create(0);
    EXPECT_TRUE(none->getThingType() == nullptr || none->getThingType()->isNull());
    EXPECT_FALSE(none->canDraw());
    EXPECT_FALSE(none->isStackable());
    EXPECT_FALSE(none->isGround());
    EXPECT_TRUE(none->isCommon());
    EXPECT_EQ(none->getAnimationPhases(), 0);
    EXPECT_EQ(none->getMeanPrice(), 0);
    EXPECT_TRUE(none->getNpcSaleData().empty());
    EXPECT_EQ(none->getMarketData(), MarketData{});

    const ItemPtr ground = Item::create(104);
    EXPECT_TRUE(ground->canDraw());
    // Even a drawable type is refused when the colour is fully transparent.
    EXPECT_FALSE(ground->canDraw(Color(0, 0, 0, 0)));
    EXPECT_TRUE(ground->isGround());
    EXPECT_TRUE(ground->isSingleGround());
    EXPECT_FALSE(ground->isCommon());
    // setDrawable(false) overrides what the type allows.
    ground->setDrawable(false);
    EXPECT_FALSE(ground->canDraw());
}
