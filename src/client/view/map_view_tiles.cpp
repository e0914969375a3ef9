// The map view's visible-tile collection: which floors are drawn, their fade timers, and the per-floor
// lists in drawing order (floor by floor; within a floor along anti-diagonals from the top-left corner,
// each from bottom-left to top-right). Large views split the diagonals over the thread pool's workers.
#include <algorithm>
#include <cmath>

#include "app/thread_pool.h"
#include "client/map/map.h"
#include "client/view/map_view.h"
#include "client/world/game_config.h"

namespace {

bool hasAnythingToDraw(const Tile& tile)
{
    return !tile.isEmpty() || !tile.getWalkingCreatures().empty() || tile.hasEffects() ||
        tile.hasAttachedEffects() || !tile.getAttachedParticleEffects().empty();
}

// The coordinate range a shifted cell must stay in.
constexpr int64_t MaxCoordinate = 65535;

// Whether every cell of a view (draw size, centre offset), shifted by that many floors, stays in the range,
// so that none of them falls back to the camera floor.
bool cellsKeepTheirFloor(const Position& camera, const Point& centre, const Size& draw, int shift)
{
    const int64_t left = int64_t{camera.x} - centre.x + shift;
    const int64_t top = int64_t{camera.y} - centre.y + shift;
    return left >= 0 && top >= 0 && left + draw.width() - 1 <= MaxCoordinate &&
        top + draw.height() - 1 <= MaxCoordinate;
}

// The map's tile slot of a square, looked up by block: the squares of a view lie in a few blocks, and a
// diagonal walk stays in one for many squares, so the last block is kept.
class MapBlockCursor
{
public:
    // Null for a square outside the map's range or in a block without tiles.
    const TilePtr* find(const Position& position)
    {
        if (position.x < 0 || position.y < 0 || position.x >= MaxCoordinate || position.y >= MaxCoordinate)
            return nullptr;
        const int blockX = position.x / Map::BlockSize;
        const int blockY = position.y / Map::BlockSize;
        if (blockX != m_blockX || blockY != m_blockY || position.z != m_z) {
            m_block = g_map.peekTileBlock(position);
            m_blockX = blockX;
            m_blockY = blockY;
            m_z = position.z;
        }
        if (!m_block)
            return nullptr;
        return m_block + (position.x % Map::BlockSize) + (position.y % Map::BlockSize) * Map::BlockSize;
    }

private:
    const TilePtr* m_block{nullptr};
    int m_blockX{-1};
    int m_blockY{-1};
    int m_z{-1};
};

} // namespace

uint8_t MapView::firstFloorWithoutLimits() const
{
    const Position& camera = m_drawInfo.cameraPosition;
    int first = 0;
    if (m_lockedFirstVisibleFloor != NoLockedFloor) {
        first = m_lockedFirstVisibleFloor;
    } else if (camera.isValid() && camera.z > g_gameConfig.getMapSeaFloor()) {
        first = std::max<int>(camera.z - g_gameConfig.getMapAwareUndergroundFloorRange(),
                              g_gameConfig.getMapUndergroundFloor());
    }
    return static_cast<uint8_t>(std::min<int>(first, g_gameConfig.getMapMaxZ()));
}

void MapView::restartFadeTimers(uint8_t previousFirst, uint8_t firstCollected)
{
    const Position& camera = m_drawInfo.cameraPosition;
    const Position& last = m_lastCameraPosition;
    const auto fadeBack = [this](int from, int to) {
        for (int z = from; z < to; ++z) {
            Timer& timer = m_floors[z].fadeTimer;
            const auto remaining = std::max<int64_t>(m_floorFading - timer.ticksElapsed(), 0);
            timer.restart(static_cast<int32_t>(remaining));
        }
    };
    const bool nearStep = last.isValid() && last.z == camera.z &&
        std::hypot(static_cast<double>(last.x) - camera.x, static_cast<double>(last.y) - camera.y) < 3.0;
    if (nearStep) {
        if (previousFirst < m_cachedFirstVisibleFloor) {
            m_fadeDirection = 2;
            fadeBack(previousFirst, m_cachedFirstVisibleFloor);
        } else if (m_cachedFirstVisibleFloor < previousFirst) {
            m_fadeDirection = 1;
            m_fadeFinished = false;
            fadeBack(m_cachedFirstVisibleFloor, previousFirst);
        }
        return;
    }
    // A jump: every collected floor is where its fade ends at once.
    m_fadeDirection = 0;
    for (int z = m_cachedLastVisibleFloor; z >= firstCollected; --z)
        m_floors[z].fadeTimer.restart(m_floorFading);
}

void MapView::updateVisibleTiles()
{
    const Position camera = m_drawInfo.cameraPosition;
    if (!camera.isValid())
        return;

    // Floors outside the range hold empty lists: every floor starts over and is cut after the collection.
    for (FloorTiles& floor : m_floors)
        floor.beginCollection();
    m_lowestFloorWithTiles = static_cast<uint8_t>(m_highestFloorWithTiles + 1);

    m_lockedFirstVisibleFloor = m_floorViewMode == Vtr::FloorViewLocked ? camera.z : NoLockedFloor;
    const uint8_t previousFirst = m_cachedFirstVisibleFloor;
    if (camera != m_lastCameraPosition) {
        if (m_lastCameraPosition.z != camera.z)
            updateLight();
        m_cachedFirstVisibleFloor = calcFirstVisibleFloor(m_floorViewMode != Vtr::FloorViewAlways);
        m_cachedLastVisibleFloor = calcLastVisibleFloor(m_cachedFirstVisibleFloor);
        m_lowestFloorWithTiles = m_highestFloorWithTiles = camera.z;
    }
    uint8_t firstCollected = m_cachedFirstVisibleFloor;
    if (m_floorViewMode == Vtr::FloorViewAlwaysWithTransparency ||
        (m_floorViewMode == Vtr::FloorViewFade && m_floorFading != 0))
        firstCollected = firstFloorWithoutLimits();

    restartFadeTimers(previousFirst, firstCollected);
    m_lastCameraPosition = camera;

    if (m_highlightedTile) {
        m_highlightedTile->unselect();
        m_highlightedTile.reset();
    }

    const bool coveredTest = !m_smallView && floorFadeLevel(m_cachedFirstVisibleFloor) == 1.0f;
    if (m_largeView && g_threadPool && !m_threadFloors.empty()) {
        collectOnThreadPool(firstCollected, coveredTest);
    } else {
        CollectionTask task{&m_floors, 0, m_drawDimension.width() + m_drawDimension.height() - 1, firstCollected,
                            coveredTest, m_lowestFloorWithTiles, m_highestFloorWithTiles};
        collectVisibleTiles(task);
        noteFloorWithTiles(task.lowestFloor, task.highestFloor);
    }
    for (FloorTiles& floor : m_floors)
        floor.endCollection();

    m_updateVisibleTiles = false;
    m_resetCoveredCache = false;
    updateHighlightTile(m_mousePosition);
}

void MapView::noteFloorWithTiles(int lowest, int highest)
{
    m_lowestFloorWithTiles = static_cast<uint8_t>(std::min<int>(m_lowestFloorWithTiles, lowest));
    m_highestFloorWithTiles = static_cast<uint8_t>(std::max<int>(m_highestFloorWithTiles, highest));
}

void MapView::collectOnThreadPool(uint8_t firstFloor, bool coveredTest)
{
    const int workers = static_cast<int>(m_threadFloors.size());
    const int diagonals = m_drawDimension.width() + m_drawDimension.height() - 1;
    const int chunk = (workers + diagonals - 1) / workers;

    std::vector<CollectionTask> tasks;
    tasks.reserve(workers);
    std::vector<std::future<void>> futures;
    futures.reserve(workers);
    for (int i = 0; i < workers; ++i) {
        for (FloorTiles& floor : m_threadFloors[i])
            floor.beginCollection();
        // Each worker starts from the view's range and widens only its own copy.
        tasks.push_back(CollectionTask{&m_threadFloors[i], i * chunk, (i + 1) * chunk, firstFloor, coveredTest,
                                       m_lowestFloorWithTiles, m_highestFloorWithTiles});
    }
    for (int i = 0; i < workers; ++i)
        futures.push_back(g_threadPool->submit([this, task = &tasks[i]] { collectVisibleTiles(*task); }));
    for (auto& future : futures) {
        // A failed worker keeps what it collected; its lists are merged like the others.
        try {
            future.get();
        } catch (...) {
        }
    }

    for (size_t z = 0; z < m_floors.size(); ++z) {
        FloorTiles& floor = m_floors[z];
        for (int i = 0; i < workers; ++i) {
            FloorTiles& part = m_threadFloors[i][z];
            part.endCollection();
            for (const TilePtr& tile : part.visible)
                floor.addVisible(tile);
            for (const TilePtr& tile : part.lightBlocking)
                floor.addLightBlocking(tile);
        }
        floor.endCollection();
    }
    for (const CollectionTask& task : tasks)
        noteFloorWithTiles(task.lowestFloor, task.highestFloor);
    // A corpse marks the neighbours it draws over, which may lie in another worker's diagonals: the marks
    // are made here, on one thread and in the inline order, so the same tile wins as there.
    for (size_t z = 0; z < m_floors.size(); ++z) {
        for (const TilePtr& tile : m_floors[z].visible)
            tile->updateDrawAfterTiles();
    }
}

void MapView::collectVisibleTiles(CollectionTask& task)
{
    const Position camera = m_drawInfo.cameraPosition;
    const int drawWidth = m_drawDimension.width();
    const int drawHeight = m_drawDimension.height();
    const int maxZ = g_gameConfig.getMapMaxZ();
    const bool inline_ = task.floors == &m_floors;
    const bool collectLightBlocking = m_drawLights && m_lightView->isDark();
    MapBlockCursor blocks;

    for (int z = m_cachedLastVisibleFloor; z >= task.firstFloor; --z) {
        // Cells that leave a floor's coordinates fall back to the camera floor, so an empty floor is skipped
        // when the camera floor is empty too or when no cell of the view leaves it.
        const auto d = static_cast<int8_t>(camera.z - z);
        if (g_map.isFloorEmpty(static_cast<uint8_t>(z)) &&
            (g_map.isFloorEmpty(camera.z) ||
             (z <= maxZ && cellsKeepTheirFloor(camera, m_virtualCenterOffset, m_drawDimension, d))))
            continue;
        FloorTiles& floor = (*task.floors)[z];
        for (int g = task.firstDiagonal; g < task.endDiagonal; ++g) {
            int ix = g >= drawHeight ? g - drawHeight : 0;
            int iy = g - ix;
            for (; ix < drawWidth && iy >= 0; ++ix, --iy) {
                Position pos(camera.x + ix - m_virtualCenterOffset.x, camera.y + iy - m_virtualCenterOffset.y, camera.z);
                const int64_t shiftedX = int64_t{pos.x} + d;
                const int64_t shiftedY = int64_t{pos.y} + d;
                if (shiftedX >= 0 && shiftedX <= MaxCoordinate && shiftedY >= 0 && shiftedY <= MaxCoordinate &&
                    z <= maxZ)
                    pos = Position(static_cast<int32_t>(shiftedX), static_cast<int32_t>(shiftedY), static_cast<uint8_t>(z));

                const TilePtr* const tileSlot = blocks.find(pos);
                if (!tileSlot)
                    continue;
                const TilePtr& tile = *tileSlot;
                if (!tile || !hasAnythingToDraw(*tile))
                    continue;

                bool take = true;
                if (task.coveredTest && tile->isCompletelyCovered(m_cachedFirstVisibleFloor, m_resetCoveredCache)) {
                    if (m_floorViewMode == Vtr::FloorViewAlwaysWithTransparency)
                        take = pos.z >= camera.z || !tile->isCovered(static_cast<int8_t>(m_cachedFirstVisibleFloor));
                    else
                        take = false;
                }
                if (take) {
                    floor.addVisible(tile);
                    if (inline_)
                        tile->updateDrawAfterTiles();
                }
                if (collectLightBlocking && tile->isFullyOpaque())
                    floor.addLightBlocking(tile);
                if (take || floor.lightBlockingCount > 0) {
                    if (z < task.lowestFloor)
                        task.lowestFloor = z;
                    else if (z > task.highestFloor)
                        task.highestFloor = z;
                }
            }
        }
    }
}
