// The progress wipe's pixels, markers pinned to map positions on the minimap, a minimap drawn only where its
// clipping parent shows it, and what the creature widget keeps of a shared creature.
#include "client/widgets/ui_creature.h"
#include "client/widgets/ui_minimap.h"
#include "client/widgets/ui_progress_rect.h"
#include "client/widgets/ui_sprite.h"
#include "client/widgets/widget_fixture.h"

using ::testing::AllOf;
using ::testing::Ge;
using ::testing::Le;

namespace {

// Green, so a pixel the wipe covers is told apart from the black left where it does not draw.
const Color Wipe(0, 160, 0);

using GameWidgetsDrawTest = WidgetTest;

// One percent and direction, with points expected in the wipe colour and points expected black.
struct WipeCase
{
    float percent;
    bool reverse;
    std::vector<Point> painted;
    std::vector<Point> clear;
};

} // namespace

TEST_F(GameWidgetsDrawTest, TheProgressWipeCoversWhatIsStillToGo)
{
    // The rect spans 20..119 both ways; its centre is (69, 69).
    const auto widget = make<UIProgressRect>(Rect(20, 20, 100, 100));
    widget->setBackgroundColor(Wipe);
    const Point topLeft(25, 25), topRight(114, 25), bottomLeft(25, 114), bottomRight(114, 114);
    const Point leftMiddle(40, 69), rightMiddle(100, 69);
    // Forward, the painted share shrinks from all at 0 to none at 100, with the left half kept at
    // 50. Reversed, it grows from none at 0, keeping the right half at 50.
    const std::vector<WipeCase> cases = {
        {0.0f, false, {topLeft, topRight, bottomLeft, bottomRight}, {}},
        {50.0f, false, {topLeft, bottomLeft, leftMiddle}, {topRight, bottomRight, rightMiddle}},
        {100.0f, false, {}, {topLeft, topRight, bottomLeft, bottomRight}},
        {0.0f, true, {}, {topLeft, topRight, bottomLeft, bottomRight}},
        {50.0f, true, {topRight, bottomRight, rightMiddle}, {topLeft, bottomLeft, leftMiddle}},
        {100.0f, true, {topLeft, topRight, bottomLeft, bottomRight}, {}},
    };
    // The same widget serves every case, so each case sets both percent and direction before
    // drawing.
    for (const WipeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << (c.reverse ? " reversed" : ""));
        widget->setPercent(c.percent);
        widget->setPercentReverse(c.reverse);
        render(widget);
        for (const Point& p : c.painted)
            EXPECT_EQ(pixel(p.x, p.y), Wipe) << p.x << "," << p.y;
        for (const Point& p : c.clear)
            EXPECT_EQ(pixel(p.x, p.y), Color::black) << p.x << "," << p.y;
    }
}

TEST_F(GameWidgetsDrawTest, MarkersPinnedToPositionsFollowCameraAndZoomAtOnce)
{
    const Position camera(100, 100, 7);
    // A rect 101 wide and 100 high puts the camera square's centre at (50, 49). A 5 by 5 marker
    // centred there starts at (48, 47).
    const auto minimap = make<UIMinimap>(Rect(0, 0, 101, 100));
    minimap->setCameraPosition(camera);
    const auto marker = make<UIWidget>(Rect(0, 0, 5, 5));
    minimap->centerInPosition(marker, camera);
    EXPECT_EQ(minimap->getLayout(), nullptr) << "no layout before the first draw";

    // The first draw and a dispatcher poll create the anchor layout. Only then is the marker added
    // and pinned again.
    render(minimap);
    g_dispatcher.poll();
    ASSERT_NE(std::dynamic_pointer_cast<UIMapAnchorLayout>(minimap->getLayout()), nullptr);
    minimap->addChild(marker);
    minimap->centerInPosition(marker, camera);
    // The camera square's centre at scale 1 is the rect's (50, 49).
    EXPECT_EQ(marker->getRect(), Rect(48, 47, 5, 5));

    ASSERT_TRUE(minimap->setZoom(3));
    const Rect zoomed = marker->getRect();
    minimap->setCameraPosition(Position(camera.x + 1, camera.y, camera.z));
    // At zoom 3 a tile is 8 pixels, so moving the camera one tile east shifts the marker 8 pixels
    // left while its top stays put.
    EXPECT_EQ(marker->getRect().left(), zoomed.left() - 8);
    EXPECT_EQ(marker->getRect().top(), zoomed.top());

    // A position on another floor has no square: its edges hook at 0.
    const auto away = make<UIWidget>(Rect(0, 0, 5, 5));
    minimap->addChild(away);
    minimap->fillPosition(away, Position(camera.x, camera.y, 6));
    EXPECT_EQ(away->getRect().left(), 0);
}

TEST_F(GameWidgetsDrawTest, TheLargestMinimapInAClippingParentDrawsOnlyTheBlocksThatShow)
{
    // Coloured blocks over 576 pixels around the camera at scale 1, more than the surface shows.
    const Position camera(1000, 1000, 7);
    // Nine by nine blocks around the camera get every tile set to colour 180, which the check at
    // (100, 100) expects to draw as pure red.
    for (int by = -4; by <= 4; ++by) {
        for (int bx = -4; bx <= 4; ++bx) {
            const Position corner(camera.x + bx * MinimapBlock::Size, camera.y + by * MinimapBlock::Size, camera.z);
            const MinimapBlockPtr block = g_minimap.getBlock(corner);
            for (int y = 0; y < MinimapBlock::Size; ++y) {
                for (int x = 0; x < MinimapBlock::Size; ++x)
                    block->getTile(Position(x, y, camera.z)).color = 180;
            }
            block->setNeedsRedraw(true);
        }
    }
    const auto parent = make<UIWidget>(Rect(50, 50, 100, 100));
    parent->setClipping(true);
    // Counts textured rects among the foreground pool's drawing objects, one per minimap block
    // drawn.
    const auto blocksDrawn = [] {
        size_t squares = 0;
        for (const DrawPool::DrawObject& object : g_drawPool.get(DrawPoolType::FOREGROUND)->getDrawingObjects()) {
            if (object.coords && object.coords->getTextureCoordCount() > 0)
                squares += object.coords->vertices().floatCount() / VertexArray::FloatsPerRect;
        }
        return squares;
    };
    // 100 visible pixels meet two or three blocks of 64 each way.
    const struct
    {
        const char* what;
        Rect rect;
    } cases[] = {
        {"a minimap filling its parent", parent->getRect()},
        {"the largest minimap a script may make", Rect(100 - 524288, 100 - 524288, 1048576, 1048576)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto minimap = make<UIMinimap>(c.rect);
        minimap->setCameraPosition(camera);
        parent->addChild(minimap);
        render(parent);
        EXPECT_THAT(blocksDrawn(), AllOf(Ge(size_t{4}), Le(size_t{9})));
        EXPECT_EQ(pixel(100, 100), Color(255, 0, 0));
        // One pixel outside the parent's 50..149 span on each side stays black, whatever the
        // minimap's size.
        for (const Point& outside : {Point(49, 100), Point(150, 100), Point(100, 49), Point(100, 150)})
            EXPECT_EQ(pixel(outside.x, outside.y), Color::black) << outside.x << "," << outside.y;
        // Removing the minimap lets the next case start with only the parent.
        parent->removeChild(minimap);
    }
}

TEST_F(GameWidgetsDrawTest, ASharedCreatureGetsTheWidgetsLookBackBeforeTheFrame)
{
    const auto widget = make<UICreature>(Rect(10, 10, 64, 64));
    const CreaturePtr creature = Creature::create();
    Outfit look;
    look.category = ThingCategoryCreature;
    look.type = 1;
    creature->setOutfit(look, false);
    // The widget holds a creature that is also changed from outside; the new head below changes
    // the creature, not the widget's look.
    widget->setCreature(creature);

    Outfit other = look;
    other.setHead(20);
    creature->setOutfit(other, false);
    widget->setImageColor(Color(255, 0, 0));
    // The draw puts the widget's look back on the creature and highlights it in the image colour.
    render(widget);
    EXPECT_TRUE(creature->getOutfit().isSameLook(look));
    // Drawn pulsing: the alpha swings, the colour stays.
    const Color highlight = creature->getHighlightColor();
    EXPECT_EQ(Color(highlight.r(), highlight.g(), highlight.b()), Color(255, 0, 0));
    widget->setImageColor(Color::white);
    // A white image colour clears the highlight at the next sync.
    g_ui.syncWidgetsBeforeFrame();
    EXPECT_FALSE(creature->isHighlighted());
}

TEST_F(GameWidgetsDrawTest, SpritesStretchOverThePaddingRectInTheirColour)
{
    const auto widget = make<UISprite>(Rect(20, 20, 64, 64));
    // A file that fails to load leaves the manager without sprites.
    ASSERT_FALSE(g_sprites.loadSpr("/missing"));
    // With no sprites loaded, the id is refused and stays 0.
    widget->setSpriteId(1);
    EXPECT_EQ(widget->getSpriteId(), 0) << "nothing before the sprites are loaded";
    ASSERT_TRUE(g_sprites.loadSpr("/things"));
    widget->setSpriteId(1);
    ASSERT_TRUE(widget->hasSprite());
    widget->setSpriteColor(Color(255, 0, 0));
    render(widget);
    // The sprite fills the padding rect, tinted so only QuarterColor's red survives the red sprite
    // colour.
    EXPECT_EQ(pixel(50, 50), Color(QuarterColor.r(), 0, 0));
    EXPECT_EQ(pixel(53, 53), Color::black);
    // Once sprites are loaded an unknown id is kept as given, but no sprite is found for it.
    widget->setSpriteId(77);
    EXPECT_EQ(widget->getSpriteId(), 77);
    EXPECT_FALSE(widget->hasSprite());
}

TEST_F(GameWidgetsDrawTest, EffectsShowInTheirWidgetUnlessHidden)
{
    const auto widget = make<UIEffect>(Rect(10, 20, 32, 32));
    widget->setEffectId(1);
    render(widget);
    EXPECT_EQ(pixel(15, 25), QuarterColor);
    // Hiding the effect leaves the same point black at the next draw.
    widget->setEffectVisible(false);
    render(widget);
    EXPECT_EQ(pixel(15, 25), Color::black);
}
