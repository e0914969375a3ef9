// The map widget's picture on the headless GL context: what the map pool's frame buffer puts on screen at a
// widget of 482 x 354 pixels at (0, 0), whose camera square is (225, 161) to (256, 192).
#include <optional>

#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/things/sprite_manager.h"
#include "client/view/map_view_assets.h"
#include "client/view/map_view_fixture.h"
#include "client/view/ui_map.h"
#include "graphics/painter.h"
#include "graphics/shader_manager.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/support/headless_gl.h"

namespace {

using namespace mapviewassets;

const Size Surface(482, 354);
const Position Camera(1000, 1000, 7);

class UIMapPixelsTest : public MapViewTest
{
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startDrawing(Surface));
        g_things.resetThingTypes();
        writeMapViewAssets([this](const char* name, const std::string& bytes) { dir.write(name, bytes); });
        ASSERT_TRUE(g_things.loadDat("/things"));
        ASSERT_TRUE(g_sprites.loadSpr("/things"));
        g_lua.registerClass<UIWidget>();
        g_lua.registerClass<UIMap, UIWidget>();
        widget = UIMap::create();
        widget->setRect(Rect(0, 0, Surface.width(), Surface.height()));
        g_dispatcher.poll();
        widget->setCameraPosition(Camera);
    }

    void TearDown() override
    {
        widget->destroy();
        widget.reset();
        g_dispatcher.poll();
        g_map.clean();
        g_sprites.unload();
        // Script programs are GL objects.
        g_shaders.clear();
        g_drawPool.setWindowKeepsFrame(false);
        stopDrawing();
        MapViewTest::TearDown();
    }

    // One frame: the client's logic-thread calls, the map pool's preparation and the render thread's replay.
    void render()
    {
        widget->updateMapRect();
        widget->preLoad();
        g_renderDispatcher.poll();
        widget->draw(DrawPoolType::MAP);
        g_drawPool.draw();
    }

    // The widget's new rect, with the geometry change it brings.
    void place(const Rect& rect)
    {
        widget->setRect(rect);
        g_dispatcher.poll();
    }

    static Color pixel(int x, int y)
    {
        const auto rgba = readPixel(x, y, Surface.height());
        return Color(rgba[0], rgba[1], rgba[2]);
    }

    // The four corners of a square.
    static void expectSquare(const Point& topLeft, const Color& color)
    {
        const Point bottomRight = topLeft + Point(31, 31);
        for (const Point& p : {topLeft, bottomRight, Point(topLeft.x, bottomRight.y), Point(bottomRight.x, topLeft.y)})
            EXPECT_EQ(pixel(p.x, p.y), color) << p.x << "," << p.y;
    }

    UIMapPtr widget;
};

} // namespace

TEST_F(UIMapPixelsTest, GroundsItemsAboveAndCreaturesShowOnTheirSquares)
{
    g_map.addThing(Item::create(GroundId), Camera);
    // Floor 6 is drawn one square up-left.
    g_map.addThing(Item::create(ItemId), Position(Camera.x, Camera.y, 6));
    const CreaturePtr walker = Creature::create();
    walker->setId(0x10000001);
    Outfit outfit;
    outfit.category = ThingCategoryCreature;
    outfit.type = CreatureLook;
    walker->setOutfit(outfit, false);
    walker->setHealthPercent(100);
    walker->setDirection(Vtr::North);
    g_map.addThing(Item::create(GroundId), Position(Camera.x + 1, Camera.y, 7));
    g_map.addThing(walker, Position(Camera.x + 1, Camera.y, 7));
    widget->setDrawNames(false);
    widget->setDrawHealthBars(false);
    render();

    EXPECT_EQ(widget->getMapRect(), Rect(1, 1, 480, 352));
    expectSquare(Point(225, 161), GroundColor);
    expectSquare(Point(193, 129), ItemColor);
    expectSquare(Point(257, 161), CreatureColors[0]);
    // A square without a tile shows the sea on the sea floor.
    EXPECT_EQ(pixel(225, 240), Color(39, 76, 165));

    // A step north, as the server reports it: the creature moves on the map, then walks there.
    const Position from = walker->getPosition();
    const Position to(from.x, from.y - 1, from.z);
    g_map.addThing(Item::create(GroundId), to);
    g_map.removeThing(walker);
    g_map.addThing(walker, to);
    walker->setSpeed(220);
    walker->walk(from, to);
    advance(2000);
    g_dispatcher.poll();
    ASSERT_FALSE(walker->isWalking());
    render();
    expectSquare(Point(257, 129), CreatureColors[0]);
    expectSquare(Point(257, 161), GroundColor);
}

TEST_F(UIMapPixelsTest, NightDarkensTheMapAwayFromLightsAndTheMinimumAmbientKeepsItVisible)
{
    g_map.setLight(Light{0, 215});
    for (int dx = -4; dx <= 4; ++dx)
        g_map.addThing(Item::create(GroundId), Position(Camera.x + dx, Camera.y, Camera.z));
    const CreaturePtr torch = Creature::create();
    torch->setId(0x10000002);
    torch->setLight(Light{3, 215});
    g_map.addThing(torch, Camera);
    const auto renderLit = [this] {
        render();
        widget->draw(DrawPoolType::LIGHT);
        g_drawPool.get(DrawPoolType::MAP)->repaint();
        render();
        widget->draw(DrawPoolType::LIGHT);
        g_drawPool.draw();
    };
    const auto centreOf = [](const Point& topLeft) { return pixel(topLeft.x + 16, topLeft.y + 16); };
    const Point beside(257, 161);
    const Point far(353, 161);
    ASSERT_TRUE(widget->getMapView()->isDrawingLights());
    renderLit();
    EXPECT_EQ(centreOf(far), Color(0, 0, 0));
    // Level 0.4 of white over the ground, softened towards the next texel.
    EXPECT_NEAR(centreOf(beside).g(), GroundColor.g() * 102 / 255, 3);
    EXPECT_GT(centreOf(Point(225, 161)).g(), centreOf(beside).g());

    widget->setMinimumAmbientLight(0.5f);
    renderLit();
    for (const Point& square : {far, Point(97, 161)}) {
        const Color seen = centreOf(square);
        EXPECT_EQ(seen.r(), 0);
        EXPECT_NEAR(seen.g(), GroundColor.g() * 127 / 255, 2) << square.x;
    }
}

// Every frame shows the sea under squares without a tile, the first one and those after zooms that give the
// map a framebuffer of another size, and the map follows its widget when only the widget changed.
TEST_F(UIMapPixelsTest, TheMapFollowsZoomsAndItsWidgetWithNoChangeOnTheMap)
{
    g_map.addThing(Item::create(GroundId), Camera);
    const Color sea(39, 76, 165);
    for (const int zoom : {9, 11, 9, 11}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        widget->setZoom(zoom);
        render();
        const Rect& rect = widget->getMapRect();
        EXPECT_EQ(pixel(rect.left() + 2, rect.top() + 2), sea);
        EXPECT_EQ(pixel(rect.center().x, rect.center().y), GroundColor);
    }

    // Moved by (100, 50), then narrowed to 322 pixels: the next frame shows the map in its new rect.
    place(Rect(0, 0, 242, 178));
    render();
    place(Rect(100, 50, 242, 178));
    render();
    EXPECT_EQ(widget->getMapRect(), Rect(101, 51, 240, 176));
    EXPECT_EQ(pixel(20, 20), Color(0, 0, 0)) << "where the map was";
    EXPECT_EQ(pixel(110, 60), sea);
    EXPECT_EQ(pixel(221, 139), GroundColor) << "the camera square's centre";

    place(Rect(0, 0, 322, Surface.height()));
    render();
    const Rect narrowed = widget->getMapRect();
    ASSERT_EQ(narrowed.width(), 320);
    EXPECT_EQ(pixel(400, 170), Color(0, 0, 0)) << "beside the narrowed map";
    EXPECT_EQ(pixel(narrowed.center().x, narrowed.center().y), GroundColor);
}

// A new view's antialiasing mode is 0: a map drawn at another size than its framebuffer is not smoothed,
// every pixel across the edge of a square is the square's colour or the sea's.
TEST_F(UIMapPixelsTest, ANewViewDrawsAStretchedMapUnsmoothed)
{
    g_map.addThing(Item::create(GroundId), Camera);
    place(Rect(0, 0, 322, Surface.height()));
    render();
    const Rect rect = widget->getMapRect();
    const int y = rect.center().y;
    for (int x = rect.center().x - 20; x <= rect.center().x + 20; ++x) {
        const Color seen = pixel(x, y);
        EXPECT_TRUE(seen == GroundColor || seen == Color(39, 76, 165)) << x << ": " << seen.rgba();
    }
}

// The map shader's cross-fade reaches the map's image: a shader set with a fade-in of 2 s shows the map at
// about half its colour after 1 s; switched with a fade-out of 1 s, the old one is at half after 0.5 s.
TEST_F(UIMapPixelsTest, TheMapShaderFadesTheMapInAndOut)
{
    g_map.addThing(Item::create(GroundId), Camera);
    const char* const passThrough = R"(
        varying mediump vec2 v_TexCoord;
        uniform sampler2D u_Tex0;
        void main() { gl_FragColor = texture2D(u_Tex0, v_TexCoord); }
    )";
    g_shaders.createFragmentShaderFromCode("first", passThrough, false);
    g_shaders.createFragmentShaderFromCode("second", passThrough, false);
    g_renderDispatcher.poll();
    ASSERT_NE(g_shaders.getShader("first"), nullptr);
    const auto green = [] { return static_cast<int>(pixel(240, 176).g()); };

    render();
    ASSERT_EQ(green(), GroundColor.g());
    widget->setShader("first", 2.0f, 0.0f);
    render();
    advance(1000);
    render();
    EXPECT_NEAR(green(), GroundColor.g() / 2, 3);
    advance(1500);
    render();
    EXPECT_EQ(green(), GroundColor.g());

    widget->setShader("second", 0.0f, 1.0f);
    render();
    EXPECT_TRUE(widget->isSwitchingShader());
    advance(500);
    render();
    EXPECT_NEAR(green(), GroundColor.g() / 2, 3);
}

// A replay's frames, composed on a window that keeps its frame only where they changed, show what composing
// every layer whole shows: creatures walking with their health bars over a night lit by a torch, under the
// interface's frame around the map. Most of those frames are composed in parts.
TEST_F(UIMapPixelsTest, WalkingCreaturesComposedInPartsShowTheWholeComposition)
{
    g_map.setLight(Light{0, 215});
    for (int dx = -6; dx <= 6; ++dx) {
        for (int dy = -4; dy <= 4; ++dy)
            g_map.addThing(Item::create(GroundId), Position(Camera.x + dx, Camera.y + dy, Camera.z));
    }
    std::vector<CreaturePtr> walkers;
    for (int i = 0; i < 3; ++i) {
        const CreaturePtr walker = Creature::create();
        walker->setId(0x10000010 + static_cast<uint32_t>(i));
        Outfit outfit;
        outfit.category = ThingCategoryCreature;
        outfit.type = CreatureLook;
        walker->setOutfit(outfit, false);
        walker->setHealthPercent(40 + 20 * i);
        walker->setSpeed(static_cast<uint16_t>(150 + 60 * i));
        if (i == 0)
            walker->setLight(Light{3, 215});
        g_map.addThing(walker, Position(Camera.x - 3 + 3 * i, Camera.y - 2 + i, Camera.z));
        walkers.push_back(walker);
    }
    widget->setDrawNames(false);
    widget->setDrawHealthBars(true);
    DrawPool& interface = *g_drawPool.get(DrawPoolType::FOREGROUND);
    interface.resize(Surface);
    const auto renderAll = [this] {
        widget->updateMapRect();
        widget->preLoad();
        g_renderDispatcher.poll();
        widget->draw(DrawPoolType::MAP);
        widget->draw(DrawPoolType::LIGHT);
        widget->draw(DrawPoolType::FOREGROUND_MAP);
        g_drawPool.preDraw(DrawPoolType::FOREGROUND,
                           [this] { widget->draw(Rect(Point(0, 0), Surface), DrawPoolType::FOREGROUND); });
        g_drawPool.draw();
    };
    g_drawPool.setWindowKeepsFrame(true);
    int partialFrames = 0;
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Each creature steps on to the next square east or west once its last step is done.
        for (size_t i = 0; i < walkers.size(); ++i) {
            const CreaturePtr& walker = walkers[i];
            if (walker->isWalking())
                continue;
            const Position from = walker->getPosition();
            const int dx = (frame / 10 + static_cast<int>(i)) % 2 == 0 ? 1 : -1;
            const Position to(from.x + dx, from.y, from.z);
            g_map.removeThing(walker);
            g_map.addThing(walker, to);
            walker->walk(from, to);
        }
        advance(40);
        g_dispatcher.poll();
        renderAll();
        const FrameDamage& damage = g_drawPool.getFrameDamage();
        if (!damage.isFull() && !damage.isEmpty())
            ++partialFrames;
        const std::vector<uint8_t> window = readAllPixels(Surface);

        // Every layer whole, in order, on the same window (a scaled image rasterises alike only on the same
        // target), cleared first. What it leaves is the same frame the next one starts from.
        g_painter->resetState();
        g_painter->clear(Color::black);
        for (size_t type = 0; type < DrawPoolManager::PoolCount; ++type) {
            DrawPool& pool = *g_drawPool.get(static_cast<DrawPoolType>(type));
            g_painter->resetState();
            if (!pool.hasFrameBuffer())
                g_drawPool.drawObjects(pool);
            else if (pool.getFrameBuffer()->getTexture())
                pool.getFrameBuffer()->draw();
        }
        const std::vector<uint8_t> composed = readAllPixels(Surface);
        ASSERT_EQ(window.size(), composed.size());
        size_t differing = 0;
        for (size_t at = 0; at < window.size(); ++at) {
            // The window's alpha is never written by composition.
            if (at % 4 != 3 && window[at] != composed[at])
                ++differing;
        }
        ASSERT_EQ(differing, 0u);
    }
    EXPECT_GT(partialFrames, 20);
    // The map knows only the creatures a server sent: its clean does not end these walkers' steps, and a
    // walker and the square it crosses hold each other.
    for (const CreaturePtr& walker : walkers)
        walker->stopWalk();
}
