// Where positions lie on a minimap drawn into a screen rectangle, and back.
#include <cmath>

#include "client/map/minimap.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"

namespace {

// The whole columns and rows the rect shows at scale, and half a tile in pixels.
struct MinimapGrid
{
    int cols;
    int rows;
    int halfTile;
};

// Columns are truncated and rows rounded up: a 100 by 100 rect at scale 8 gives 12 columns, 13
// rows and a half tile of 4.
MinimapGrid gridOf(const Rect& rect, float scale)
{
    const auto width = static_cast<float>(rect.width());
    const auto height = static_cast<float>(rect.height());
    return {stdext::clampedCast<int>(width / scale), stdext::clampedCast<int>(std::ceil(height / scale)),
            stdext::clampedCast<int>(static_cast<float>(stdext::clampedCast<int>(scale)) * 0.5f)};
}

// The pixels the whole tiles overhang the rect, halved.
int overhang(int tiles, float scale, int extent, float half)
{
    // With half 0.5, 12 columns at scale 8 over a width of 100 give (96 - 100) * 0.5 = -2, and 13
    // rows over a height of 100 give 2.
    const int covered = stdext::clampedCast<int>(static_cast<float>(tiles) * scale);
    return stdext::clampedCast<int>(static_cast<float>(covered - extent) * half);
}

} // namespace

Point Minimap::getTilePoint(const Position& position, const Rect& rect, const Position& camera, float scale)
{
    // A position on another floor has no point on this minimap.
    if (!rect.isValid() || position.z != camera.z)
        return {-1, -1};
    const MinimapGrid grid = gridOf(rect, scale);
    // The camera sits in column (cols - 1) / 2. In the example above, the camera's own square
    // lands at left + 5 * 8 + 2 + 4 = left + 46 and at top + 6 * 8 - 2 + 4 = top + 50.
    const int x = stdext::clampedCast<int>(static_cast<float>((grid.cols - 1) / 2 - camera.x + position.x) * scale) -
        overhang(grid.cols, scale, rect.width(), 0.5f) + rect.left() + grid.halfTile;
    const int y = stdext::clampedCast<int>(static_cast<float>((grid.rows - 1) / 2 - camera.y + position.y) * scale) -
        overhang(grid.rows, scale, rect.height(), 0.5f) + rect.top() + grid.halfTile;
    return {x, y};
}

Position Minimap::getTilePosition(const Point& point, const Rect& rect, const Position& camera, float scale)
{
    if (!rect.isValid())
        return {};
    const MinimapGrid grid = gridOf(rect, scale);
    // This inverts getTilePoint without the half tile, which truncation absorbs. left + 46 gives
    // (46 - 2) / 8 = 5.5, truncated to 5, minus 5, plus camera.x: the camera's square.
    const int x = stdext::clampedCast<int>(
                      static_cast<float>(point.x - overhang(grid.cols, scale, rect.width(), -0.5f) - rect.left()) / scale) -
        (grid.cols - 1) / 2 + camera.x;
    const int y = stdext::clampedCast<int>(
                      static_cast<float>(point.y - overhang(grid.rows, scale, rect.height(), -0.5f) - rect.top()) / scale) -
        (grid.rows - 1) / 2 + camera.y;
    return {x, y, camera.z};
}

Rect Minimap::getTileRect(const Position& position, const Rect& rect, const Position& camera, float scale)
{
    if (!rect.isValid() || position.z != camera.z)
        return {0, 0, 0, 0};
    // d is one less than the tile's pixel side, so a side of 8 gives d = 7 and corners from center
    // - 3 to center + 4.
    const int d = stdext::clampedCast<int>(static_cast<float>(g_gameConfig.getSpriteSize()) * scale) - 1;
    const Point center = getTilePoint(position, rect, camera, scale);
    const Point topLeft(center.x - d / 2, center.y - d / 2);
    return {topLeft, Point(topLeft.x + d, topLeft.y + d)};
}
