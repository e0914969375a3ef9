#include "app/thread_pool.h"
#include "client/view/map_view_fixture.h"

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

class MapViewTilesTest : public MapViewTest
{
};

} // namespace

TEST_F(MapViewTilesTest, TheCameraFloorIsCollectedDiagonalByDiagonal)
{
    mapView->setCameraPosition(Center);
    // The draw dimension 18 x 14 spans x 92..109, y 94..107; one row more below, one column more right.
    fillGrounds(92, 94, 110, 108, 7);
    frame();

    // 31 diagonals; those from 14 on start one row below the draw dimension, and column 18 is never reached.
    const std::vector<Position> expected = diagonalOrder(31);
    EXPECT_EQ(expected.size(), 18u * 14u + 17u);
    EXPECT_THAT(positionsOf(mapView->getFloors()[7].visible), ElementsAreArray(expected));
    EXPECT_EQ(mapView->getLowestFloorWithTiles(), 7);
    EXPECT_EQ(mapView->getHighestFloorWithTiles(), 7);
}

TEST_F(MapViewTilesTest, UpperFloorsAreShiftedUpLeftAndDrawnFromTheLowestFloor)
{
    mapView->setCameraPosition(Center);
    g_map.addThing(item(Ground100), Position(99, 99, 6));
    g_map.addThing(item(Ground100), Position(100, 100, 7));
    // Floor 6 is drawn one square up-left: its squares x 93..110 fill the view.
    g_map.addThing(item(Ground100), Position(92, 92, 6));
    // Empty tiles are skipped.
    g_map.getOrCreateTile(Position(101, 100, 7));
    frame();

    const auto& floors = mapView->getFloors();
    EXPECT_THAT(positionsOf(floors[6].visible), ElementsAreArray({Position(99, 99, 6)}));
    EXPECT_THAT(positionsOf(floors[7].visible), ElementsAreArray({Position(100, 100, 7)}));
    EXPECT_EQ(mapView->getLowestFloorWithTiles(), 6);
    EXPECT_EQ(mapView->getHighestFloorWithTiles(), 7);

    // The next collection empties what the last one filled.
    g_map.cleanTile(Position(99, 99, 6));
    mapView->requestRefresh();
    frame();
    EXPECT_THAT(floors[6].visible, IsEmpty());
}

TEST_F(MapViewTilesTest, ARecollectionWritesOverTheListsAndCutsWhatIsLeftOver)
{
    mapView->setCameraPosition(Center);
    fillGrounds(92, 94, 110, 108, 7);
    frame();
    std::vector<Position> expected = diagonalOrder(31);
    ASSERT_EQ(mapView->getFloors()[7].visible.size(), expected.size());

    // A square from the middle of the list and the last one go: what follows moves up, the tail is cut.
    for (const Position& gone : {expected[100], expected.back()}) {
        g_map.cleanTile(gone);
        std::erase(expected, gone);
    }
    mapView->requestRefresh();
    frame();
    EXPECT_THAT(positionsOf(mapView->getFloors()[7].visible), ElementsAreArray(expected));

    // And a square that comes back takes its place again.
    g_map.addThing(item(Ground100), Position(100, 100, 7));
    mapView->requestRefresh();
    frame();
    EXPECT_EQ(mapView->getFloors()[7].visible.size(), expected.size());
}

TEST_F(MapViewTilesTest, TheThreadPoolCollectsTheSameListsAsTheInlinePath)
{
    ASSERT_GE(g_threadPool->size(), 2u);
    mapView->setLimitVisibleDimension(false);
    mapView->setVisibleDimension(Size(121, 121));
    ASSERT_TRUE(mapView->isLargeView());
    mapView->setCameraPosition(Position(1000, 1000, 7));
    // The draw dimension 124 x 124 around the camera, with the row below and the column right of it.
    const Point centre = mapView->getVirtualCenterOffset();
    fillGrounds(1000 - centre.x, 1000 - centre.y, 1000 - centre.x + 124, 1000 - centre.y + 124, 7);
    // Clear of the squares that cover the camera.
    fillGrounds(1010, 1010, 1030, 1030, 6);
    frame();

    std::vector<Position> expected = diagonalOrder(124 + 124 - 1);
    const std::vector<Position> collected = positionsOf(mapView->getFloors()[7].visible);
    // The last worker's chunk may reach one diagonal further, whose only cell is (draw width - 1, draw height).
    if (collected.size() == expected.size() + 1)
        expected.emplace_back(1000 + 123 - centre.x, 1000 + 124 - centre.y, 7);
    EXPECT_THAT(collected, ElementsAreArray(expected));
    EXPECT_EQ(mapView->getFloors()[6].visible.size(), 21u * 21u);
    EXPECT_EQ(mapView->getLowestFloorWithTiles(), 6);
    EXPECT_EQ(mapView->getHighestFloorWithTiles(), 7);

    // The merged lists are cut like the inline ones when fewer tiles are collected.
    g_map.cleanTile(collected.front());
    mapView->requestRefresh();
    frame();
    EXPECT_THAT(positionsOf(mapView->getFloors()[7].visible),
                ElementsAreArray(std::vector<Position>(collected.begin() + 1, collected.end())));
}

TEST_F(MapViewTilesTest, FloorFadeTimersKeepRunningForShortStepsAndCompleteOnJumps)
{
    mapView->setFloorViewMode(Vtr::FloorViewFade);
    mapView->setCameraPosition(Center);
    frame();
    // A fresh camera: every collected floor's fade is complete.
    EXPECT_EQ(mapView->getFadeDirection(), 0);
    EXPECT_EQ(mapView->floorFadeLevel(7), 1.0f);

    // A roof over the camera's next square: the floors above fade out from where they were.
    g_map.addThing(item(Ground100), Position(103, 103, 6));
    const Position underRoof(102, 102, 7);
    mapView->setCameraPosition(underRoof);
    frame();
    EXPECT_EQ(mapView->getCachedFirstVisibleFloor(), 7);
    EXPECT_EQ(mapView->getFadeDirection(), 2);
    EXPECT_EQ(mapView->floorFadeLevel(6), 1.0f);
    advance(250);
    EXPECT_FLOAT_EQ(mapView->floorFadeLevel(6), 0.5f);

    // Leaving it by (2, 2) turns the fade back from its current level.
    mapView->setCameraPosition(Position(104, 104, 7));
    frame();
    EXPECT_EQ(mapView->getFadeDirection(), 1);
    EXPECT_FALSE(mapView->isFadeFinished());
    EXPECT_FLOAT_EQ(mapView->floorFadeLevel(6), 0.5f);

    // A jump of (3, 0) completes every fade at once.
    mapView->setCameraPosition(Position(107, 104, 7));
    frame();
    EXPECT_EQ(mapView->getFadeDirection(), 0);
    EXPECT_EQ(mapView->floorFadeLevel(6), 1.0f);
    EXPECT_EQ(mapView->floorFadeLevel(7), 1.0f);
}

TEST_F(MapViewTilesTest, AnInvalidCameraCollectsNothingAndKeepsTheRequest)
{
    g_map.addThing(item(Ground100), Center);
    frame();
    EXPECT_TRUE(mapView->isUpdateVisibleTilesDue());
    for (const FloorTiles& floor : mapView->getFloors())
        EXPECT_THAT(floor.visible, IsEmpty());
}
