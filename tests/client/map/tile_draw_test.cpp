// A tile drawn into the map pool: its layers in their draw orders, creatures after the items, a fill
// colour instead of everything.
#include "client/map/creature_draw_fixture.h"
#include "client/map/item.h"
#include "client/map/tile.h"

using ::testing::SizeIs;

namespace {

class TileDrawTest : public CreatureDrawTest
{
protected:
    void SetUp() override
    {
        CreatureDrawTest::SetUp();
        g_lua.registerClass<Item, Thing>();
        g_lua.registerClass<Tile, AttachableObject>();
        g_map.init();
    }
};

} // namespace

TEST_F(TileDrawTest, ItemsComeBeforeTheCreaturesStandingThere)
{
    const Position at(100, 100, 7);
    g_map.addThing(creature(PlainLook), at);
    const ItemPtr item = Item::create(100);
    g_things.getThingType(100, ThingCategoryItem)->getTexture(0);
    g_map.addThing(item, at);
    const TilePtr tile = g_map.getTile(at);

    DrawPool& pool = beginPool(DrawPoolType::MAP);
    tile->draw(Point(64, 64), viewInfo(at), 1);
    // Both with the items, the creature after them.
    EXPECT_THAT(pool.getObjects(FirstDrawOrder), ::testing::IsEmpty());
    const auto list = drawn(pool);
    ASSERT_THAT(list, SizeIs(2));
    EXPECT_EQ(list[0].dest, Rect(64, 64, 32, 32));
    // The creature's look is displaced by (8, 8).
    EXPECT_EQ(list[1].dest, Rect(56, 56, 32, 32));
    EXPECT_EQ(tile->getLastDrawPoint(), Point(64, 64));
    EXPECT_EQ(pool.getDrawOrder(), FirstDrawOrder);
}

TEST_F(TileDrawTest, AFilledTileIsOneSquareOfItsColour)
{
    const Position at(100, 100, 7);
    g_map.addThing(Item::create(100), at);
    const TilePtr tile = g_map.getTile(at);
    tile->setFill(Color::red);

    DrawPool& pool = beginPool(DrawPoolType::MAP);
    tile->draw(Point(32, 0), viewInfo(at), 1);
    const auto list = drawn(pool);
    ASSERT_THAT(list, SizeIs(1));
    EXPECT_EQ(list[0].dest, Rect(32, 0, 32, 32));
    EXPECT_EQ(list[0].color, Color::red);
}

// A type's opacity is known once its first texture is built; the tile's answer follows its stack, an item
// that takes another id and a type that settles later.
TEST_F(TileDrawTest, OpacityFollowsTheStackAndTheTypesOfItsItems)
{
    constexpr uint16_t Built = 100;
    constexpr uint16_t Unbuilt = ThreePhaseItem;
    g_things.getThingType(Built, ThingCategoryItem)->getTexture(0);
    const TilePtr tile = g_map.createTile(Position(100, 100, 7));
    EXPECT_FALSE(tile->isFullyOpaque()) << "empty";

    const ItemPtr built = Item::create(Built);
    tile->addThing(built, -1);
    EXPECT_TRUE(tile->isFullyOpaque()) << "added";
    ASSERT_TRUE(tile->removeThing(built));
    EXPECT_FALSE(tile->isFullyOpaque()) << "removed";

    const ItemPtr unbuilt = Item::create(Unbuilt);
    tile->addThing(unbuilt, -1);
    EXPECT_FALSE(tile->isFullyOpaque()) << "a type not settled yet";
    unbuilt->setId(Built);
    EXPECT_TRUE(tile->isFullyOpaque()) << "replaced by id";
    unbuilt->setId(Unbuilt);
    EXPECT_FALSE(tile->isFullyOpaque()) << "replaced back";
    // The unsettled answer was not kept.
    g_things.getThingType(Unbuilt, ThingCategoryItem)->getTexture(0);
    EXPECT_TRUE(tile->isFullyOpaque()) << "settled";
    tile->clean();
    EXPECT_FALSE(tile->isFullyOpaque()) << "cleaned";

    // A creature's look counts too, asked each time: its outfit changes without the tile.
    g_things.getThingType(PlainLook, ThingCategoryCreature)->getTexture(0);
    const CreaturePtr walker = creature(PlainLook);
    tile->addThing(walker, -1);
    EXPECT_TRUE(tile->isFullyOpaque()) << "an opaque look";
    Outfit outfit = walker->getOutfit();
    outfit.type = MountLook;
    walker->setOutfit(outfit, false);
    EXPECT_FALSE(tile->isFullyOpaque()) << "a look not built";
}
