// The map pass as the map pool records it, on the headless GL context. Tiles are told apart by their fill
// colours: a filled tile draws one square of its colour and nothing else.
#include <optional>

#include "client/view/map_view_fixture.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/support/headless_gl.h"

using ::testing::ElementsAre;

namespace {

class MapViewDrawTest : public MapViewTest
{
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startDrawing(Size(320, 240)));
        // The view takes the map pool when it is made.
        mapView = std::make_shared<TextureLimitedMapView>();
    }

    void TearDown() override
    {
        mapView.reset();
        stopDrawing();
        MapViewTest::TearDown();
    }

    // One drawn square: its colour and opacity.
    struct Drawn
    {
        Color color;
        float opacity;
        bool operator==(const Drawn&) const = default;
    };

    // A ground with a fill colour at the position.
    static void filled(const Position& position, const Color& color)
    {
        g_map.addThing(item(Ground100), position);
        g_map.getTile(position)->setFill(color);
    }

    // The map pass of one frame, as the pool recorded it.
    std::vector<Drawn> drawMap()
    {
        frame();
        g_drawPool.select(DrawPoolType::MAP);
        DrawPool& pool = *g_drawPool.get(DrawPoolType::MAP);
        pool.resetState();
        mapView->draw();
        std::vector<Drawn> drawn;
        for (const DrawPool::DrawObject& object : pool.getFlushedObjects()) {
            if (object.coords)
                drawn.push_back({object.state.color, object.state.opacity});
        }
        pool.release();
        g_drawPool.select(DrawPoolType::LAST);
        return drawn;
    }

    static Drawn opaque(const Color& color) { return {color, 1.0f}; }

};

const Color Red(255, 0, 0);
const Color Green(0, 255, 0);
const Color Blue(0, 0, 255);
const Color Yellow(255, 255, 0);

} // namespace

TEST_F(MapViewDrawTest, FloorsAreDrawnFromTheLowestAndEachAlongItsDiagonals)
{
    mapView->setCameraPosition(Center);
    filled(Position(100, 100, 7), Red);
    filled(Position(101, 100, 7), Green);
    filled(Position(100, 101, 7), Blue);
    filled(Position(98, 98, 6), Yellow);
    EXPECT_THAT(drawMap(), ElementsAre(opaque(Red), opaque(Blue), opaque(Green), opaque(Yellow)));
}

TEST_F(MapViewDrawTest, ACreatureWalkingUpTheDiagonalIsDrawnBeforeTheSquareItLeaves)
{
    mapView->setCameraPosition(Center);
    filled(Position(100, 100, 7), Red);
    filled(Position(101, 99, 7), Green);
    EXPECT_THAT(drawMap(), ElementsAre(opaque(Red), opaque(Green)));

    g_map.getTile(Position(101, 99, 7))->addWalkingCreature(creature(5));
    mapView->requestRefresh();
    EXPECT_THAT(drawMap(), ElementsAre(opaque(Green), opaque(Red)));
}

TEST_F(MapViewDrawTest, FadedFloorsEndThePassAndNearlyShownOnesAreOpaque)
{
    mapView->setFloorViewMode(Vtr::FloorViewFade);
    mapView->setFloorFading(1000);
    mapView->setCameraPosition(Center);
    // A roof over the camera: floor 6 is above the first visible floor and, after the jump, fully hidden.
    filled(Position(101, 101, 6), Green);
    filled(Position(98, 98, 5), Yellow);
    filled(Position(100, 100, 7), Red);
    EXPECT_THAT(drawMap(), ElementsAre(opaque(Red)));
    EXPECT_EQ(mapView->getCachedFirstVisibleFloor(), 7);

    struct Case
    {
        int elapsed;
        float opacity;
    };
    for (const Case c : {Case{995, 1.0f}, Case{500, 0.5f}}) {
        mapView->floorTiles(7).fadeTimer.restart(c.elapsed);
        mapView->floorTiles(6).fadeTimer.restart(1000);
        EXPECT_THAT(drawMap(), ElementsAre(Drawn{Red, c.opacity})) << c.elapsed;
    }
}

TEST_F(MapViewDrawTest, UpperFloorsStayTransparentInTheTransparencyMode)
{
    mapView->setFloorViewMode(Vtr::FloorViewAlwaysWithTransparency);
    mapView->setCameraPosition(Center);
    filled(Position(100, 100, 7), Red);
    // The roof square over the camera, and one four squares away from it.
    filled(Position(101, 101, 6), Green);
    filled(Position(105, 101, 6), Blue);
    EXPECT_THAT(drawMap(), ElementsAre(opaque(Red), Drawn{Green, MapView::NearCameraOpacity},
                                       Drawn{Blue, MapView::UpperFloorOpacity}));
}

TEST_F(MapViewDrawTest, TheFloorBelowTheCameraIsShadowed)
{
    const Position camera(100, 100, 8);
    mapView->setCameraPosition(camera);
    mapView->setShadowFloorIntensity(0.5f);
    filled(Position(99, 99, 10), Yellow);
    filled(Position(99, 99, 9), Blue);
    filled(camera, Red);
    EXPECT_THAT(drawMap(),
                ElementsAre(opaque(Yellow), opaque(Blue), Drawn{Color::black, 0.5f}, opaque(Red)));
}
