// The light view and the map view's light on the headless GL context (the light pool's hash, lock and
// switch are real): the ambient light, the light map's levels, merged and dropped sources, shades, and
// frames whose lights did not change.
#include <optional>
#include <random>

#include "client/view/map_view_fixture.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/support/headless_gl.h"

using ::testing::ElementsAre;
using ::testing::SizeIs;

namespace {

constexpr uint8_t White = 215;
const Size LightMap(18, 14);
const Rect Screen(0, 0, 480, 352);
const Rect Source(32, 32, 480, 352);

// The centre of a cell in frame-buffer pixels.
Point cellCentre(int x, int y) { return Point(x * 32 + 16, y * 32 + 16); }

class LightViewTest : public MapViewTest
{
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startDrawing(Size(320, 240)));
        // The view takes the pools when it is made.
        mapView = std::make_shared<TextureLimitedMapView>();
        light = LightView::create();
        light->resize(LightMap, 32);
        light->setDark(true);
        light->setGlobalColor(Color::black);
    }

    void TearDown() override
    {
        light.reset();
        mapView.reset();
        stopDrawing();
        MapViewTest::TearDown();
    }

    // One light pass through the light pool, as the map widget prepares it.
    template<typename AddSources>
    void lightFrame(const AddSources& addSources)
    {
        g_drawPool.preDraw(DrawPoolType::LIGHT, [&] {
            light->clear();
            addSources(*light);
            light->draw(Screen, Source);
        });
    }

    // The red channel of a cell of the pixels the next upload takes.
    int red(int x, int y) const { return light->getFrontPixels()[static_cast<size_t>(y * LightMap.width() + x) * 4]; }

    LightViewPtr light;
};

} // namespace

TEST_F(LightViewTest, TheAmbientLightFollowsTheFloorTheWorldLightAndTheMinimum)
{
    struct Case
    {
        uint8_t cameraZ;
        Light world;
        float minimum;
        bool dark;
        Color ambient;
    };
    const Case cases[] = {
        // Below the sea floor: darkness whatever the world light.
        {8, Light{250, White}, 0.0f, true, Color(0, 0, 0)},
        {7, Light{250, White}, 0.0f, false, Color(250, 250, 250)},
        {7, Light{40, White}, 0.5f, true, Color(127, 127, 127)},
        {7, Light{200, White}, 0.5f, true, Color(200, 200, 200)},
        // Red light of intensity 255 scaled by the cube.
        {7, Light{255, 180}, 0.0f, false, Color(255, 0, 0)},
    };
    // As the map widget does: the view hears the world light.
    g_map.addMapView(mapView);
    for (const Case& c : cases) {
        mapView->setCameraPosition(Position(100, 100, c.cameraZ));
        mapView->setMinimumAmbientLight(c.minimum);
        g_map.setLight(c.world);
        LightView& viewLight = mapView->getLightView();
        EXPECT_EQ(viewLight.isDark(), c.dark) << int{c.world.intensity};
        EXPECT_EQ(viewLight.getGlobalColor(), c.ambient) << int{c.world.intensity};
        EXPECT_EQ(viewLight.isEnabled(), c.dark);
        EXPECT_EQ(mapView->isDrawingLights(), c.dark);
    }

    // Not dark: sources are ignored.
    mapView->getLightView().addLightSource(cellCentre(1, 1), Light{3, White});
    EXPECT_THAT(mapView->getLightView().getSources(), SizeIs(0));

    // Lights off: the pool stays off even in the dark.
    g_map.setLight(Light{0, White});
    mapView->setDrawLights(false);
    EXPECT_FALSE(mapView->getLightView().isEnabled());
    EXPECT_FALSE(mapView->isDrawingLights());
    mapView->setDrawLights(true);
    EXPECT_TRUE(mapView->getLightView().isEnabled());
    EXPECT_EQ(mapView->getLightView().getMapSize(), Size(18, 14));
    g_map.removeMapView(mapView);
}

TEST_F(LightViewTest, ASourceLightsTheCellsWithinItsIntensity)
{
    lightFrame([](LightView& view) { view.addLightSource(cellCentre(5, 5), Light{3, White}); });
    EXPECT_EQ(red(5, 5), 153);
    EXPECT_EQ(red(6, 5), 102);
    EXPECT_EQ(red(5, 4), 102);
    // Two tiles away: level 0.2; three: below 0.01, the ambient.
    EXPECT_EQ(red(7, 5), 51);
    EXPECT_EQ(red(8, 5), 0);
    EXPECT_EQ(red(0, 0), 0);
    const auto& pixels = light->getFrontPixels();
    const size_t centre = (5 * LightMap.width() + 5) * 4;
    EXPECT_THAT(std::vector<uint8_t>(pixels.begin() + centre, pixels.begin() + centre + 4), ElementsAre(153, 153, 153, 255));

    // The cube's black and the indices past it add nothing.
    for (const uint8_t color : {uint8_t{0}, uint8_t{216}, uint8_t{255}}) {
        lightFrame([color](LightView& view) { view.addLightSource(cellCentre(5, 5), Light{3, color}); });
        EXPECT_EQ(red(5, 5), 0) << int{color};
    }
    // The ambient is the floor every cell starts from.
    light->setGlobalColor(Color(127, 127, 127));
    lightFrame([](LightView& view) { view.addLightSource(cellCentre(5, 5), Light{3, White}); });
    EXPECT_EQ(red(5, 5), 153);
    EXPECT_EQ(red(7, 5), 127);
}

TEST_F(LightViewTest, SourcesInARowAtOnePointMergeAndAShadeStopsTheEarlierOnes)
{
    lightFrame([](LightView& view) {
        view.addLightSource(cellCentre(5, 5), Light{2, White});
        view.addLightSource(cellCentre(5, 5), Light{5, White});
        // A floor above: its opaque cell over the source is not lit by what lies beneath.
        view.resetShade(Point(5 * 32, 5 * 32));
        // Out of the map: ignored.
        view.resetShade(Point(-1, 3));
        view.resetShade(Point(18 * 32, 0));
    });
    ASSERT_THAT(light->getSources(), SizeIs(1));
    EXPECT_EQ(light->getSources()[0].intensity, 5);
    EXPECT_EQ(red(5, 5), 0);
    EXPECT_EQ(red(6, 5), 204);

    // A source added after the shade lights the cell again.
    lightFrame([](LightView& view) {
        view.addLightSource(cellCentre(5, 5), Light{5, White});
        view.resetShade(Point(5 * 32, 5 * 32));
        view.addLightSource(cellCentre(6, 5), Light{2, White});
    });
    EXPECT_EQ(red(5, 5), 51);
}

TEST_F(LightViewTest, AnUnchangedFrameSkipsThePixelPassAndTheUpload)
{
    const auto sources = [](LightView& view) { view.addLightSource(cellCentre(3, 3), Light{4, White}); };
    lightFrame(sources);
    EXPECT_EQ(light->getPixelUpdates(), 1u);
    EXPECT_TRUE(light->hasPixelsToUpload());
    g_drawPool.draw();
    EXPECT_FALSE(light->hasPixelsToUpload());
    ASSERT_TRUE(light->getTexture());
    EXPECT_EQ(light->getTexture()->getSize(), LightMap);

    lightFrame(sources);
    EXPECT_EQ(light->getPixelUpdates(), 1u);
    EXPECT_FALSE(light->hasPixelsToUpload());

    // A moved source, another ambient, another source corner: each recomputes.
    lightFrame([](LightView& view) { view.addLightSource(cellCentre(3, 4), Light{4, White}); });
    EXPECT_EQ(light->getPixelUpdates(), 2u);
    light->setGlobalColor(Color(10, 10, 10));
    lightFrame([](LightView& view) { view.addLightSource(cellCentre(3, 4), Light{4, White}); });
    EXPECT_EQ(light->getPixelUpdates(), 3u);
    g_drawPool.preDraw(DrawPoolType::LIGHT, [&] {
        light->clear();
        light->addLightSource(cellCentre(3, 4), Light{4, White});
        light->draw(Screen, Rect(40, 32, 480, 352));
    });
    EXPECT_EQ(light->getPixelUpdates(), 4u);

    // A resize zeroes the pixels: the same lights are computed again.
    light->resize(Size(20, 16), 32);
    g_drawPool.preDraw(DrawPoolType::LIGHT, [&] {
        light->clear();
        light->addLightSource(cellCentre(3, 4), Light{4, White});
        light->draw(Screen, Rect(40, 32, 480, 352));
    });
    EXPECT_EQ(light->getPixelUpdates(), 5u);
    g_drawPool.draw();
    EXPECT_EQ(light->getTexture()->getSize(), Size(20, 16));
}

TEST_F(LightViewTest, TheLightPoolScaleIsTheTileSizeOverTheSpriteSize)
{
    light->resize(LightMap, 16);
    EXPECT_EQ(g_drawPool.get(DrawPoolType::LIGHT)->getScaleFactor(), 0.5f);
    light->resize(LightMap, 32);
    EXPECT_EQ(g_drawPool.get(DrawPoolType::LIGHT)->getScaleFactor(), 1.0f);
}

TEST_F(LightViewTest, PixelsMatchAPlainLoopOverCellsAndSources)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(-40, LightMap.width() * 32 + 40);
    std::uniform_int_distribution<int> y(-40, LightMap.height() * 32 + 40);
    std::uniform_int_distribution<int> intensity(1, 8);
    std::uniform_int_distribution<int> color(0, 255);
    std::uniform_int_distribution<int> shade(0, 5);
    light->setGlobalColor(Color(20, 10, 0));
    lightFrame([&](LightView& view) {
        for (int i = 0; i < 60; ++i) {
            view.addLightSource(Point(x(random), y(random)),
                                Light{static_cast<uint8_t>(intensity(random)), static_cast<uint8_t>(color(random))});
            if (shade(random) == 0)
                view.resetShade(Point(x(random), y(random)));
        }
    });
    // The shades as the sources saw them are not kept; recompute them from the same seed.
    std::mt19937 again(7);
    std::vector<size_t> start(static_cast<size_t>(LightMap.width() * LightMap.height()), 0);
    size_t added = 0;
    for (int i = 0; i < 60; ++i) {
        x(again), y(again), intensity(again), color(again);
        ++added;
        if (shade(again) == 0) {
            const Point p(x(again), y(again));
            if (p.x >= 0 && p.y >= 0 && p.x / 32 < LightMap.width() && p.y / 32 < LightMap.height())
                start[static_cast<size_t>(p.y / 32 * LightMap.width() + p.x / 32)] = added;
        }
    }
    const auto& sources = light->getSources();
    ASSERT_THAT(sources, SizeIs(60));
    for (int cy = 0; cy < LightMap.height(); ++cy) {
        for (int cx = 0; cx < LightMap.width(); ++cx) {
            int channels[3] = {20, 10, 0};
            for (size_t s = start[static_cast<size_t>(cy * LightMap.width() + cx)]; s < sources.size(); ++s) {
                const LightSource& source = sources[s];
                const int dx = 16 + cx * 32 - source.pos.x;
                const int dy = 16 + cy * 32 - source.pos.y;
                const int q = dx * dx + dy * dy;
                if (q > source.intensity * source.intensity * 32 * 32)
                    continue;
                auto level = static_cast<float>((source.intensity - std::sqrt(static_cast<double>(q)) / 32) * 0.2);
                if (level < 0.01f || source.color == 0 || source.color > 215)
                    continue;
                level = std::min(level, 1.0f);
                const int cube[3] = {source.color / 36 % 6, source.color / 6 % 6, source.color % 6};
                for (int c = 0; c < 3; ++c)
                    channels[c] = std::max(channels[c], static_cast<int>(static_cast<float>(cube[c] * 51) / 255.0f * level * 255.0f));
            }
            const size_t at = static_cast<size_t>(cy * LightMap.width() + cx) * 4;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(light->getFrontPixels()[at + c], channels[c]) << cx << "," << cy << " channel " << c;
        }
    }
}

TEST_F(LightViewTest, TheLightPassStopsLowerFloorsLightAtOpaqueTilesAbove)
{
    // Night on the surface: the floor above the camera's is drawn after it.
    g_map.setLight(Light{0, White});
    const Position camera(100, 100, 7);
    mapView->setCameraPosition(camera);
    fillGrounds(92, 94, 108, 107, 7);
    const CreaturePtr torch = creature(0x10000001);
    torch->setLight(Light{3, White});
    g_map.addThing(torch, Position(102, 102, 7));
    // Drawn one square up-left of where it lies: over the torch.
    g_map.addThing(item(FullGround), Position(103, 103, 6));
    frame();
    ASSERT_THAT(mapView->floorTiles(6).lightBlocking, SizeIs(1));

    LightView& viewLight = mapView->getLightView();
    g_drawPool.preDraw(DrawPoolType::LIGHT, [&] {
        viewLight.clear();
        mapView->drawLights();
        viewLight.draw(mapView->getDrawInfo().rect, mapView->getSourceRect());
    });
    ASSERT_THAT(viewLight.getSources(), SizeIs(1));
    const Point centre = mapView->getVirtualCenterOffset();
    const int tx = 102 - camera.x + centre.x;
    const int ty = 102 - camera.y + centre.y;
    const auto redAt = [&](int cx, int cy) {
        return viewLight.getFrontPixels()[static_cast<size_t>(cy * viewLight.getMapSize().width() + cx) * 4];
    };
    EXPECT_EQ(redAt(tx, ty), 0);
    EXPECT_EQ(redAt(tx + 1, ty), 102);
    EXPECT_EQ(redAt(tx, ty + 1), 102);
}
