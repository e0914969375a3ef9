// A tile drawn into the map pool: its layers in their draw orders, creatures after the items, a fill
// colour instead of everything.
#include <functional>
#include <tuple>

#include "client/map/attached_effect.h"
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

// The tile draws an item that only shows its still sprite straight into the pool and leaves the rest to the
// item's own draw: either way the pool gets what the item's draw gives, elevation aside.
TEST_F(TileDrawTest, AnItemOnTheTileIsDrawnAsItsOwnDrawDrawsIt)
{
    struct Case
    {
        const char* name;
        uint16_t id;
        std::function<void(Item&)> setUp;
        float scale;
    };
    const Case cases[] = {
        {"plain", 100, [](Item&) {}, 1.0f},
        {"coloured", 100, [](Item& item) { item.setColor(Color(255, 255, 255, 128)); }, 1.0f},
        {"marked", 100, [](Item& item) { item.setMarked("#00ff00"); }, 1.0f},
        {"not drawable", 100, [](Item& item) { item.setDrawable(false); }, 1.0f},
        {"animated", ThreePhaseItem, [](Item&) {}, 1.0f},
        {"half scale", 100, [](Item&) {}, 0.5f},
    };
    const Position at(100, 100, 7);
    const Point dest(64, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThingType* type = g_things.getThingType(c.id, ThingCategoryItem).get();
        for (int phase = 0; phase < type->getAnimationPhases(); ++phase)
            type->getTexture(phase);
        const ItemPtr item = Item::create(c.id);
        c.setUp(*item);
        g_map.addThing(item, at);
        const int phase = item->calculateAnimationPhase();

        DrawPool& pool = beginPool(DrawPoolType::MAP);
        pool.setScaleFactor(c.scale);
        g_map.getTile(at)->draw(dest, viewInfo(at), 1);
        const auto onTile = drawn(pool, type, phase);
        beginPool(DrawPoolType::MAP);
        item->draw(dest);
        const auto own = drawn(pool, type, phase);
        pool.setScaleFactor(1.0f);

        ASSERT_EQ(onTile.size(), own.size());
        EXPECT_EQ(onTile.empty(), !item->canDraw());
        for (size_t i = 0; i < own.size(); ++i) {
            EXPECT_EQ(onTile[i].dest, own[i].dest) << i;
            EXPECT_EQ(onTile[i].color, own[i].color) << i;
            EXPECT_EQ(onTile[i].shader, own[i].shader) << i;
            EXPECT_EQ(std::tie(onTile[i].x, onTile[i].y, onTile[i].z), std::tie(own[i].x, own[i].y, own[i].z)) << i;
        }
        ASSERT_TRUE(g_map.removeThing(item));
    }
}

// The tile keeps the draws of its plain items between frames. Whatever changes what the tile shows, the
// next frame draws what a list made anew draws, and that differs from the frame before the change.
TEST_F(TileDrawTest, KeptDrawsFollowEveryChangeOfWhatTheTileShows)
{
    struct Case
    {
        const char* name;
        std::function<void(Tile&, Item&)> change;
        // A change the pool sees the same way (same rectangles and colours), kept out of the comparison.
        bool samePixels{false};
    };
    const Case cases[] = {
        {"coloured", [](Tile&, Item& item) { item.setColor(Color::red); }},
        {"translucent", [](Tile&, Item& item) { item.setColor(Color(255, 255, 255, 128)); }},
        {"marked", [](Tile&, Item& item) { item.setMarked("#00ff00"); }},
        {"not drawable", [](Tile&, Item& item) { item.setDrawable(false); }},
        {"another id", [](Tile&, Item& item) { item.setId(ThreePhaseItem); }},
        {"attached effect",
         [](Tile&, Item& item) { item.attachEffect(AttachedEffect::create(FivePhaseEffect, ThingCategoryEffect)); }},
        {"item added", [](Tile& tile, Item&) { tile.addThing(Item::create(ThreePhaseItem), -1); }},
        {"item removed", [](Tile& tile, Item&) { tile.removeThing(tile.getThing(0)); }},
        {"cleaned", [](Tile& tile, Item&) { tile.clean(); }},
        {"textures dropped", [](Tile&, Item& item) { item.getThingType()->releaseTextures(); }, true},
    };
    g_lua.registerClass<AttachedEffect>();
    for (uint16_t id : {uint16_t{100}, ThreePhaseItem}) {
        ThingType* type = g_things.getThingType(id, ThingCategoryItem).get();
        for (int phase = 0; phase < type->getAnimationPhases(); ++phase)
            type->getTexture(phase);
    }
    const Position at(100, 100, 7);
    const Point dest(64, 64);
    // Every draw object in full: its order, texture, colour, shader and rectangles.
    const auto draw = [&](Tile& tile) {
        DrawPool& pool = beginPool(DrawPoolType::MAP);
        tile.draw(dest, viewInfo(at), 1);
        std::vector<std::tuple<int, GLuint, const Texture*, uint32_t, bool, std::vector<float>, std::vector<float>>> list;
        for (uint8_t order = 0; order < DrawOrderCount; ++order) {
            for (const auto& object : pool.getObjects(order)) {
                if (object.coords) {
                    list.emplace_back(order, object.state.textureId, object.state.texture.get(), object.state.color.rgba(),
                                      object.state.shaderProgram != nullptr, object.coords->vertices().values(),
                                      object.coords->textureCoords().values());
                }
            }
        }
        return list;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TilePtr tile = g_map.createTile(at);
        const ItemPtr item = Item::create(100);
        tile->addThing(item, -1);
        const auto before = draw(*tile);
        ASSERT_EQ(before, draw(*tile)) << "kept";
        ASSERT_NE(tile->getDrawList(), nullptr);

        c.change(*tile, *item);
        const auto after = draw(*tile);
        // What a list made anew draws.
        tile->onThingTypeChange();
        EXPECT_EQ(after, draw(*tile));
        if (!c.samePixels) {
            EXPECT_NE(after, before);
        }
        item->clearAttachedEffects(true);
        g_map.cleanTile(at);
    }
}

TEST_F(TileDrawTest, KeptDrawsAreLeftAtAnotherScale)
{
    g_things.getThingType(100, ThingCategoryItem)->getTexture(0);
    const Position at(100, 100, 7);
    g_map.addThing(Item::create(100), at);
    const TilePtr tile = g_map.getTile(at);
    DrawPool& pool = beginPool(DrawPoolType::MAP);
    tile->draw(Point(64, 64), viewInfo(at), 1);
    ASSERT_THAT(drawn(pool), SizeIs(1));

    pool.setScaleFactor(0.5f);
    beginPool(DrawPoolType::MAP);
    tile->draw(Point(64, 64), viewInfo(at), 1);
    const auto half = drawn(pool);
    pool.setScaleFactor(1.0f);
    ASSERT_THAT(half, SizeIs(1));
    EXPECT_EQ(half[0].dest.size(), Size(16, 16));
}
