/*
 * Tests the UIMap widget through its public calls and its Lua event. Each test gets a fresh widget
 * published to Lua as the global "map", whose onZoomChange handler appends "new<old" strings to a
 * Lua table that zoomChanges() reads and empties. The tests cover zoom steps and clamps, how the
 * map rect keeps the view's aspect inside the widget's padding, refused dimensions, style keys,
 * render tasks that outlive the widget, and conversion between positions and window pixels.
 * Geometry is read only after a new rect has been set and the dispatcher polled.
 */
#include "client/view/map_view_fixture.h"
#include "client/view/ui_map.h"

using ::testing::ElementsAre;

namespace {

class UIMapTest : public MapViewTest
{
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        // UIWidget is registered before UIMap, which names it as its base.
        g_lua.registerClass<UIWidget>();
        g_lua.registerClass<UIMap, UIWidget>();
        widget = UIMap::create();
        g_lua.pushObject(widget);
        g_lua.setGlobal("map");
        // Each zoom event is recorded as new zoom, "<", old zoom, so a step in from 11 to 9
        // records "9<11".
        runLua(R"(
            zoomChanges = {}
            function map:onZoomChange(zoom, oldZoom) zoomChanges[#zoomChanges + 1] = zoom .. '<' .. oldZoom end
        )");
    }

    void TearDown() override
    {
        // The Lua global is dropped before the widget is destroyed, so the script no longer holds
        // it.
        runLua("map = nil");
        widget->destroy();
        widget.reset();
        MapViewTest::TearDown();
    }

    // Reads the recorded events and clears the table, so each call returns only the events since
    // the previous call.
    std::vector<std::string> zoomChanges()
    {
        auto changes = evalLua<std::vector<std::string>>("zoomChanges");
        runLua("zoomChanges = {}");
        return changes;
    }

    UIMapPtr widget;
};

} // namespace

TEST_F(UIMapTest, ANewWidgetRegistersItsViewAndKeepsItsAspect)
{
    EXPECT_EQ(widget->getZoom(), 11);
    EXPECT_TRUE(widget->isDraggable());
    EXPECT_TRUE(widget->isKeepAspectRatioEnabled());
    EXPECT_EQ(widget->getMaxZoomIn(), 3);
    EXPECT_EQ(widget->getMaxZoomOut(), 513);

    // The map tells the registered view of a new centre.
    widget->getMapView()->setCameraPosition(Center);
    widget->updateMapRect();
    widget->preLoad();
    EXPECT_FALSE(widget->getMapView()->isUpdateVisibleTilesDue());
    g_map.setCentralPosition(Position(101, 100, 7));
    EXPECT_TRUE(widget->getMapView()->isUpdateVisibleTilesDue());
}

TEST_F(UIMapTest, TheMapRectKeepsTheViewsAspectCentredInThePadding)
{
    widget->setRect(Rect(0, 0, 400, 300));
    g_dispatcher.poll();
    g_dispatcher.poll();
    // 398 x 298 inside the frame; 15 x 11 squares at 398 wide are 291 high.
    EXPECT_EQ(widget->getMapRect(), Rect(1, 4, 398, 291));
    EXPECT_EQ(widget->getMapPixelRect(), widget->getMapRect());

    // 23 squares pass the map's aware range of 8 to each side.
    widget->setLimitVisibleDimension(false);
    widget->setKeepAspectRatio(false);
    widget->setRect(Rect(0, 0, 602, 302));
    g_dispatcher.poll();
    g_dispatcher.poll();
    EXPECT_EQ(widget->getMapRect(), Rect(1, 1, 600, 300));
    EXPECT_EQ(widget->getVisibleDimension(), Size(23, 11));
}

TEST_F(UIMapTest, ARefusedDimensionKeepsTheAspect)
{
    widget->setRect(Rect(0, 0, 400, 300));
    g_dispatcher.poll();
    g_dispatcher.poll();
    // A zero side, then a width past the aware range while the dimension is limited.
    for (const Size dimension : {Size(5, 0), Size(17, 11)}) {
        widget->setVisibleDimension(dimension);
        // The refused dimensions report errors; they are taken here so the check below sees only
        // what the zoom reports.
        takeErrors();
        EXPECT_EQ(widget->getVisibleDimension(), Size(15, 11));
        EXPECT_EQ(widget->getMapRect(), Rect(1, 4, 398, 291)) << dimension.width() << "x" << dimension.height();
    }
    // Later zooms keep working in the old aspect.
    widget->setZoom(9);
    // The view keeps its 15 x 11 aspect: zoom 9 gives 9 + 4 = 13 squares wide and 9 high.
    EXPECT_EQ(widget->getVisibleDimension(), Size(13, 9));
    EXPECT_THAT(takeErrors(), ::testing::IsEmpty());
}

TEST_F(UIMapTest, ZoomStepsByTwoAndByOneAtTheLimits)
{
    std::vector<int> zooms;
    // zoomIn answers false once the zoom is at the maximum zoom in of 3, so from 11 the loop
    // records 9, 7, 5, 3.
    while (widget->zoomIn())
        zooms.push_back(widget->getZoom());
    EXPECT_THAT(zooms, ElementsAre(9, 7, 5, 3));
    EXPECT_THAT(zoomChanges(), ElementsAre("9<11", "7<9", "5<7", "3<5"));
    EXPECT_EQ(widget->getVisibleDimension(), Size(5, 3));

    // From 4 a step of two would pass 3, so the step is one.
    widget->setZoom(4);
    EXPECT_TRUE(widget->zoomIn());
    EXPECT_EQ(widget->getZoom(), 3);

    // With the dimension unlimited, zooms reach 513: 511 steps by two, 512 by one, and at 513
    // zoomOut fails.
    widget->setLimitVisibleDimension(false);
    widget->setZoom(511);
    EXPECT_TRUE(widget->zoomOut());
    EXPECT_EQ(widget->getZoom(), 513);
    EXPECT_FALSE(widget->zoomOut());
    widget->setZoom(512);
    EXPECT_TRUE(widget->zoomOut());
    EXPECT_EQ(widget->getZoom(), 513);
    EXPECT_THAT(zoomChanges(), ElementsAre("3<4", "513<511", "513<512"));
}

TEST_F(UIMapTest, SetZoomClampsAndAnswersFalseWithoutAnEvent)
{
    // Out-of-range zooms are clamped to 3..513; none of these calls fires onZoomChange, and each
    // answers false.
    EXPECT_FALSE(widget->setZoom(1000));
    EXPECT_EQ(widget->getZoom(), 513);
    EXPECT_FALSE(widget->setZoom(0));
    EXPECT_EQ(widget->getZoom(), 3);
    EXPECT_FALSE(widget->setZoom(9));
    EXPECT_EQ(widget->getVisibleDimension(), Size(13, 9));
    EXPECT_THAT(zoomChanges(), ::testing::IsEmpty());
}

TEST_F(UIMapTest, TheViewportEdgeReappliesTheDimension)
{
    // Toggling the edge reapplies the dimension, which stays 15 x 11.
    EXPECT_FALSE(widget->isDrawingViewportEdge());
    widget->setDrawViewportEdge(true);
    EXPECT_TRUE(widget->isDrawingViewportEdge());
    EXPECT_EQ(widget->getVisibleDimension(), Size(15, 11));
    widget->setDrawViewportEdge(false);
    EXPECT_FALSE(widget->isDrawingViewportEdge());
}

TEST_F(UIMapTest, TheDrawLightsStyleKeySwitchesTheViewsLights)
{
    widget->setDrawLights(true);
    auto style = VTMLNode::create("style");
    style->addChild(VTMLNode::create("draw-lights", "false"));
    // The style key overrides the earlier setDrawLights(true).
    widget->mergeStyle(style);
    EXPECT_FALSE(widget->getMapView()->isDrawLightsOn());
}

TEST_F(UIMapTest, RenderTasksOutlivingTheWidgetDoNothing)
{
    // These setters give the render dispatcher work that runs only after the widget and its view
    // are gone; running it then must do nothing.
    widget->setShader("x", 1.0f, 1.0f);
    widget->setAntiAliasingMode(Vtr::AntialiasingEnabled);
    const std::weak_ptr<MapView> view = widget->getMapView();
    // Drops the Lua reference and collects it, so only this test holds the widget.
    runLua("map = nil collectgarbage()");
    widget->destroy();
    const std::weak_ptr<UIMap> weakWidget = widget;
    widget.reset();
    g_dispatcher.poll();
    runLua("collectgarbage()");
    EXPECT_TRUE(weakWidget.expired()) << weakWidget.use_count();
    EXPECT_TRUE(view.expired()) << view.use_count();
    g_renderDispatcher.poll();
    // TearDown destroys a widget, so a new one is made.
    widget = UIMap::create();
}

TEST_F(UIMapTest, PositionsBecomeSquaresInWindowCoordinatesAndBack)
{
    // A 1-pixel frame leaves 480 x 352; the camera square sits 7 squares right and 5 down of (1,
    // 1): 1 + 7 * 32 = 225, 1 + 5 * 32 = 161.
    widget->setRect(Rect(0, 0, 482, 354));
    g_dispatcher.poll();
    widget->setCameraPosition(Center);
    widget->updateMapRect();
    ASSERT_EQ(widget->getMapRect(), Rect(1, 1, 480, 352));

    // Stretch 1: one square of 32 x 32 pixels, the camera's at the centre of the map rect.
    EXPECT_EQ(widget->getTilePoint(Center), Point(225, 161));
    EXPECT_EQ(widget->getTileRect(Center), Rect(225, 161, 32, 32));
    EXPECT_EQ(widget->getTileRect(Position(Center.x + 7, Center.y - 5, 7)), Rect(449, 1, 32, 32));
    EXPECT_EQ(widget->getPosition(Point(225, 161)), Center);
    // 256 is the square's last pixel (225 + 31); 257 starts the next square east.
    EXPECT_EQ(widget->getPosition(Point(256, 192)), Center);
    EXPECT_EQ(widget->getPosition(Point(257, 192)), Position(Center.x + 1, Center.y, 7));
    // (0, 0) lies on the frame, outside the map rect.
    EXPECT_FALSE(widget->getPosition(Point(0, 0)).isValid());
    EXPECT_TRUE(widget->isInRange(Position(Center.x + 7, Center.y, 7)));
    EXPECT_FALSE(widget->isInRange(Position(Center.x + 8, Center.y, 7)));

    // Out of the view's range, on another floor or invalid: nothing.
    for (const Position& position : {Position(Center.x + 8, Center.y, 7), Position(Center.x, Center.y, 6), Position()}) {
        EXPECT_EQ(widget->getTilePoint(position), Point(0, 0));
        EXPECT_EQ(widget->getTileRect(position), Rect());
    }

    // A stretch that shrinks a square to one pixel gives a one-pixel rect.
    widget->setRect(Rect(0, 0, 17, 13));
    g_dispatcher.poll();
    widget->updateMapRect();
    const Rect tiny = widget->getTileRect(Center);
    EXPECT_EQ(tiny.width(), 1);
    EXPECT_EQ(tiny.left(), tiny.right());

}
