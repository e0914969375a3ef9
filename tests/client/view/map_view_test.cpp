/*
 * Tests of the map view's own state, with no drawing: the default and refused visible dimensions,
 * the scale and tile size that large dimensions, antialiasing and the texture limit give, the
 * source rect that keeps the screen's aspect, camera moves, following and floor limits, the
 * foreground list and the update flags. Each test gets a fresh view from the fixture; frame() runs
 * the logic-thread step (updateRect, then preLoad) that the cached floors, the source rect and the
 * cleared flags depend on, and takeErrors() polls the dispatcher before it hands back the logged
 * errors.
 */
#include "client/view/map_view_fixture.h"
#include "ui/css_length.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The draw dimension is the visible one plus 3 on each side, 15 + 3 = 18 and 11 + 3 = 14, and the
// rect is that at 32 pixels a tile: 18 * 32 = 576 and 14 * 32 = 448.
TEST_F(MapViewTest, ANewViewShowsFifteenByElevenTiles)
{
    EXPECT_EQ(mapView->getVisibleDimension(), Size(15, 11));
    EXPECT_EQ(mapView->getDrawDimension(), Size(18, 14));
    EXPECT_EQ(mapView->getVirtualCenterOffset(), Point(8, 6));
    EXPECT_EQ(mapView->getTileSize(), 32);
    EXPECT_EQ(mapView->getScaleFactor(), 1.0f);
    EXPECT_EQ(mapView->getRectDimension(), Rect(0, 0, 576, 448));
    EXPECT_TRUE(mapView->isSmallView());
    EXPECT_FALSE(mapView->isLargeView());
    const auto& aware = mapView->getDrawInfo().awareRange;
    EXPECT_EQ(aware.left, 8);
    EXPECT_EQ(aware.top, 6);
    EXPECT_EQ(aware.right, 9);
    EXPECT_EQ(aware.bottom, 7);
    EXPECT_EQ(mapView->getViewport().left, 9);
    EXPECT_EQ(mapView->getViewport().bottom, 8);
}

// The message tells the refusals apart: -3 is odd and 0 is even, yet both get the "must be odd"
// error, so non-positive sides fail the same check, while any 1-wide dimension gets the zoom-in
// error instead.
TEST_F(MapViewTest, RefusedDimensionsLogAndChangeNothing)
{
    struct Case
    {
        Size dimension;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {Size(14, 11), {"visible dimension must be odd"}},
        {Size(-3, 11), {"visible dimension must be odd"}},
        {Size(15, 0), {"visible dimension must be odd"}},
        {Size(1, 1), {"reach max zoom in"}},
        {Size(1, 11), {"reach max zoom in"}},
        // Past the map's aware range of 8 x 6 squares while the dimension is limited: refused silently.
        {Size(17, 11), {}},
    };
    // Each refusal is checked against the defaults, so a case passes only if it leaves the view
    // exactly as it was made, whatever the case before it did.
    for (const Case& c : cases) {
        mapView->setVisibleDimension(c.dimension);
        const auto logged = takeErrors();
        ASSERT_EQ(logged.size(), c.logged.size()) << c.dimension.width() << "x" << c.dimension.height();
        for (size_t i = 0; i < logged.size(); ++i)
            EXPECT_THAT(logged[i], ::testing::HasSubstr(c.logged[i]));
        EXPECT_EQ(mapView->getVisibleDimension(), Size(15, 11));
        EXPECT_EQ(mapView->getDrawDimension(), Size(18, 14));
    }
}

// The tile size follows the scale, 32 * 0.5 = 16 and 32 * 0.25 = 8, but a halved scale alone does
// not make a large view: 99 x 101 is halved yet still small, and only the 117 x 101 and 231 x 201
// cases are large.
TEST_F(MapViewTest, LargeDimensionsHalveTheScale)
{
    mapView->setLimitVisibleDimension(false);
    struct Case
    {
        Size dimension;
        float scale;
        int tileSize;
        bool large;
    };
    const Case cases[] = {
        {Size(99, 101), 0.5f, 16, false},
        {Size(117, 101), 0.5f, 16, true},
        {Size(231, 201), 0.25f, 8, true},
        {Size(15, 11), 1.0f, 32, false},
    };
    for (const Case& c : cases) {
        mapView->setVisibleDimension(c.dimension);
        EXPECT_EQ(mapView->getVisibleDimension(), c.dimension);
        EXPECT_EQ(mapView->getScaleFactor(), c.scale) << c.dimension.width();
        EXPECT_EQ(mapView->getTileSize(), c.tileSize) << c.dimension.width();
        EXPECT_EQ(mapView->isLargeView(), c.large) << c.dimension.width();
        EXPECT_EQ(mapView->isSmallView(), !c.large) << c.dimension.width();
        // Beyond the aware range the edge tiles are drawn without the viewport test.
        EXPECT_EQ(mapView->isSkippingRenderTest(), c.dimension.width() > 16);
    }
    EXPECT_THAT(takeErrors(), IsEmpty());
}

// Smooth retro antialiasing doubles the scale, so tiles are 64 pixels and the rect becomes 18 * 64
// = 1152 by 14 * 64 = 896, while plain antialiasing keeps the scale at 1.
TEST_F(MapViewTest, AntialiasingDoublesTheScaleAndATooLargeBufferIsRefusedWhole)
{
    mapView->setLimitVisibleDimension(false);
    mapView->textureLimit = 2048;
    mapView->setAntiAliasingMode(Vtr::AntialiasingSmoothRetro);
    EXPECT_EQ(mapView->getScaleFactor(), 2.0f);
    EXPECT_EQ(mapView->getTileSize(), 64);
    EXPECT_EQ(mapView->getRectDimension(), Rect(0, 0, 1152, 896));

    // 32 x 120 pixels would pass 2048.
    mapView->setVisibleDimension(Size(117, 101));
    EXPECT_THAT(takeErrors(), ElementsAre(::testing::HasSubstr("reached max zoom out")));
    // After the zoom-out refusal the doubled scale stays, as does the default dimension: the
    // refusal leaves every derived value as it was.
    EXPECT_EQ(mapView->getVisibleDimension(), Size(15, 11));
    EXPECT_EQ(mapView->getScaleFactor(), 2.0f);
    EXPECT_EQ(mapView->getTileSize(), 64);
    EXPECT_TRUE(mapView->isSmallView());
    EXPECT_FALSE(mapView->isLargeView());

    mapView->setAntiAliasingMode(Vtr::AntialiasingEnabled);
    EXPECT_EQ(mapView->getScaleFactor(), 1.0f);
    EXPECT_EQ(mapView->getTileSize(), 32);
}

// The refused dimensions include 6401 x 11, so a width that is too large is refused even when the
// height is small.
TEST_F(MapViewTest, ADimensionWhoseTilesWouldVanishIsRefused)
{
    mapView->setLimitVisibleDimension(false);
    // 3201 still halves to tiles of one pixel; 4001 and 6401 to half a pixel.
    mapView->setVisibleDimension(Size(3201, 3201));
    EXPECT_EQ(mapView->getTileSize(), 1);
    mapView->setVisibleDimension(Size(15, 11));
    for (const Size dimension : {Size(4001, 4001), Size(6401, 6401), Size(6401, 11)}) {
        mapView->setVisibleDimension(dimension);
        EXPECT_THAT(takeErrors(), ElementsAre(::testing::HasSubstr("reached max zoom out"))) << dimension.width();
        EXPECT_EQ(mapView->getVisibleDimension(), Size(15, 11));
        EXPECT_EQ(mapView->getTileSize(), 32);
        // The rect is still 18 x 14 tiles of 32 pixels, so nothing derived from the refused size
        // was kept.
        EXPECT_EQ(mapView->getRectDimension(), Rect(0, 0, 576, 448));
    }
}

TEST_F(MapViewTest, TheSourceRectKeepsTheScreenAspect)
{
    mapView->setCameraPosition(Center);
    struct Case
    {
        Rect screen;
        Rect source;
    };
    // In the first case the source is the screen size moved by one 32-pixel tile; 960 x 704 has
    // the same aspect and so the same source. Cutting the height of 352 to 176 centres it: 32 +
    // (352 - 176) / 2 = 120. Cutting the width of 480 to 240 gives 32 + (480 - 240) / 2 = 152.
    const Case cases[] = {
        {Rect(0, 0, 480, 352), Rect(32, 32, 480, 352)},
        {Rect(10, 20, 960, 704), Rect(32, 32, 480, 352)},
        // Wider than the view: the height is cut.
        {Rect(0, 0, 480, 176), Rect(32, 120, 480, 176)},
        // Narrower: the width is cut.
        {Rect(0, 0, 240, 352), Rect(152, 32, 240, 352)},
    };
    for (const Case& c : cases) {
        frame(c.screen);
        EXPECT_EQ(mapView->getSourceRect(), c.source);
        const MapViewDrawInfo& info = mapView->getDrawInfo();
        EXPECT_EQ(info.rect, c.screen);
        EXPECT_EQ(info.drawOffset, c.source.topLeft());
        // The stretch is screen over source on each axis: 960 / 480 = 2 in the second case and 1
        // in the others.
        EXPECT_FLOAT_EQ(info.horizontalStretchFactor, static_cast<float>(c.screen.width()) / c.source.width());
        EXPECT_FLOAT_EQ(info.verticalStretchFactor, static_cast<float>(c.screen.height()) / c.source.height());
    }
}

// Rects as wide and as high as a widget may be, over the widest view at full tile size (99 x 99 squares of 32
// pixels): the aspect is kept as for any screen, a side of under one pixel of the view giving 0.
TEST_F(MapViewTest, TheSourceRectKeepsTheAspectOfTheLargestScreens)
{
    mapView->setCameraPosition(Center);
    mapView->setLimitVisibleDimension(false);
    // 99 squares of 32 pixels give the 3168-pixel source side used by every case below.
    mapView->setVisibleDimension(Size(99, 99));
    ASSERT_EQ(mapView->getTileSize(), 32);
    struct Case
    {
        Rect screen;
        Rect source;
    };
    // A cut side is centred by half of what is removed, (3168 - 9) / 2 for a 9-pixel height, and a
    // screen side of 1 against a huge other side leaves 0 pixels, still centred at 3168 / 2.
    const Case cases[] = {
        {Rect(0, 0, 3168, 3168), Rect(32, 32, 3168, 3168)},
        {Rect(0, 0, MaxCssPixels, MaxCssPixels), Rect(32, 32, 3168, 3168)},
        {Rect(-MaxCssPixels, 0, MaxCssPixels, 3072), Rect(32, 32 + (3168 - 9) / 2, 3168, 9)},
        {Rect(0, 0, MaxCssPixels, 1), Rect(32, 32 + 3168 / 2, 3168, 0)},
        {Rect(0, -MaxCssPixels, 1, MaxCssPixels), Rect(32 + 3168 / 2, 32, 0, 3168)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.width());
        frame(c.screen);
        EXPECT_EQ(mapView->getSourceRect(), c.source);
    }
}

TEST_F(MapViewTest, MovePixelsMovesTheCameraByWholeSquares)
{
    mapView->setCameraPosition(Center);
    // 70 pixels is two squares of 32 plus 6, so the camera moves two squares east and 6 pixels
    // stay in the offset; the -10 on y is under one square and stays whole.
    mapView->movePixels(70, -10);
    EXPECT_EQ(mapView->getCameraPosition(), Position(102, 100, 7));
    EXPECT_EQ(mapView->getMoveOffset(), Point(6, -10));
    // The offset becomes 6 - 46 = -40, one square west plus -8, so the camera goes back to 101
    // with -8 left over.
    mapView->movePixels(-46, 0);
    EXPECT_EQ(mapView->getCameraPosition(), Position(101, 100, 7));
    EXPECT_EQ(mapView->getMoveOffset(), Point(-8, -10));

    // The move offset shifts the source rect.
    frame();
    // The offset is added to the one-tile origin: 32 - 8 = 24 and 32 - 10 = 22.
    EXPECT_EQ(mapView->getSourceRect(), Rect(24, 22, 480, 352));
}

TEST_F(MapViewTest, TheCameraFollowsACreatureAndFreezesWhereItWas)
{
    const CreaturePtr walker = creature(7);
    g_map.addThing(walker, Position(103, 104, 7));
    mapView->followCreature(walker);
    EXPECT_TRUE(walker->isCameraFollowing());
    EXPECT_EQ(mapView->getCameraPosition(), Position(103, 104, 7));

    // Clearing the follow keeps the camera where the creature was, so moving the creature
    // afterwards does not move it.
    mapView->followCreature(nullptr);
    EXPECT_FALSE(walker->isCameraFollowing());
    EXPECT_EQ(mapView->getFollowingCreature(), nullptr);
    g_map.removeThing(walker);
    g_map.addThing(walker, Position(110, 110, 7));
    EXPECT_EQ(mapView->getCameraPosition(), Position(103, 104, 7));

    mapView->followCreature(walker);
    // Setting the camera by hand while following ends the follow.
    mapView->setCameraPosition(Position(50, 50, 6));
    EXPECT_FALSE(walker->isCameraFollowing());
    EXPECT_EQ(mapView->getCameraPosition(), Position(50, 50, 6));
}

TEST_F(MapViewTest, FirstAndLastVisibleFloors)
{
    // No camera yet: the sea floor.
    EXPECT_EQ(mapView->calcFirstVisibleFloor(true), 7);

    // Below the sea floor: no higher than the aware underground range above the camera, nor than the
    // configured underground floor.
    mapView->setCameraPosition(Position(100, 100, 9));
    frame();
    // Underground the first floor is at most two above the camera, 9 - 2 = 7, unless the
    // configured underground floor is deeper, and the last is two below, 11.
    EXPECT_EQ(mapView->getCachedFirstVisibleFloor(), std::max<int>(9 - 2, g_gameConfig.getMapUndergroundFloor()));
    EXPECT_EQ(mapView->getCachedLastVisibleFloor(), 11);

    // A ground two floors up, on the square that covers the camera, hides what is above it.
    mapView->setCameraPosition(Center);
    frame();
    EXPECT_EQ(mapView->getCachedFirstVisibleFloor(), 0);
    EXPECT_EQ(mapView->getCachedLastVisibleFloor(), 7);
    // The ground at (102, 102, 5) lies two floors up and two squares along the diagonal from the
    // camera, so it covers it and the first visible floor becomes 6, just below it.
    g_map.addThing(item(Ground100), Position(102, 102, 5));
    mapView->requestRefresh();
    mapView->setCameraPosition(Position(100, 101, 7));
    frame();
    mapView->setCameraPosition(Center);
    frame();
    EXPECT_EQ(mapView->getCachedFirstVisibleFloor(), 6);

    // Locked to the camera floor, nothing above it is drawn; without limits everything is.
    mapView->setFloorViewMode(Vtr::FloorViewLocked);
    frame();
    EXPECT_EQ(mapView->getLockedFirstVisibleFloor(), 7);
    EXPECT_EQ(mapView->getCachedFirstVisibleFloor(), 7);
    // With no limits the covering ground no longer counts and floor 0 is the first again.
    mapView->setFloorViewMode(Vtr::FloorViewAlways);
    frame();
    EXPECT_EQ(mapView->getLockedFirstVisibleFloor(), MapView::NoLockedFloor);
    EXPECT_EQ(mapView->getCachedFirstVisibleFloor(), 0);
}

TEST_F(MapViewTest, ForegroundTilesAreListedOnceInOrder)
{
    const TilePtr a = g_map.getOrCreateTile(Position(100, 100, 7));
    const TilePtr b = g_map.getOrCreateTile(Position(101, 100, 7));
    const TilePtr c = g_map.getOrCreateTile(Position(102, 100, 7));
    // Adding a again keeps one entry in its first place, and removing b drops it from between a
    // and c.
    mapView->addForegroundTile(a);
    mapView->addForegroundTile(b);
    mapView->addForegroundTile(a);
    mapView->addForegroundTile(c);
    mapView->removeForegroundTile(b);
    EXPECT_THAT(mapView->getForegroundTiles(), ElementsAre(a, c));
}

TEST_F(MapViewTest, NotificationsRaiseTheUpdateFlags)
{
    mapView->setCameraPosition(Center);
    frame();
    EXPECT_FALSE(mapView->isUpdateVisibleTilesDue());

    // An added opaque thing only resets the covered caches; a removal asks for a collection.
    mapView->onTileUpdate(Center, item(Ground100), TileUpdate::Added);
    EXPECT_FALSE(mapView->isUpdateVisibleTilesDue());
    // The frame after each operation clears the flag, so Cleaned is checked from a false start as
    // Removed was.
    for (const TileUpdate operation : {TileUpdate::Removed, TileUpdate::Cleaned}) {
        mapView->onTileUpdate(Center, nullptr, operation);
        EXPECT_TRUE(mapView->isUpdateVisibleTilesDue());
        frame();
    }
    mapView->requestRefresh();
    EXPECT_TRUE(mapView->isUpdateVisibleTilesDue());
    // The geometry flag is separate from the collection flag, and one frame clears it.
    mapView->markRefresh();
    EXPECT_TRUE(mapView->isRefreshGeometryDue());
    frame();
    EXPECT_FALSE(mapView->isRefreshGeometryDue());
}
