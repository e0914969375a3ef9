// The map widget's side of the pointer: map positions to window points and squares, and the cursor when
// the pointer leaves what the map shows.
#include <cmath>

#include "app/platform/platform_window.h"
#include "client/view/ui_map.h"
#include "core/clamped_cast.h"

// Per axis: squares from the camera plus the centre offset plus the floor difference, times the
// tile size, minus the draw offset, stretched, shifted by the pixel rect's origin and divided by
// density. Camera x 100, centre 7, position x 102, same floor, tile size 32, no offset, stretch 1,
// origin 200, density 1: (102-100+7)*32+200 = 488.
Point UIMap::getTilePoint(const Position& position) const
{
    if (!position.isValid() || !m_mapView->isInRange(position, false))
        return Point(0, 0);
    const MapViewDrawInfo& info = m_mapView->getDrawInfo();
    const Position& camera = info.cameraPosition;
    const Point& centre = m_mapView->getVirtualCenterOffset();
    const int tileSize = m_mapView->getTileSize();
    // A deeper floor is drawn one square further right and down per floor.
    const int dz = position.z - camera.z;
    const float density = g_window.getDisplayDensity();
    const auto axis = [&](int at, int cameraAt, int centreAt, int offset, float stretch, int origin) {
        const auto scaled =
            stdext::clampedCast<int>(static_cast<float>((at - cameraAt + centreAt + dz) * tileSize - offset) * stretch);
        return stdext::clampedCast<int>(static_cast<float>(int64_t{scaled} + origin) / density);
    };
    return Point(axis(position.x, camera.x, centre.x, info.drawOffset.x, info.horizontalStretchFactor, m_mapPixelRect.left()),
                 axis(position.y, camera.y, centre.y, info.drawOffset.y, info.verticalStretchFactor, m_mapPixelRect.top()));
}

Rect UIMap::getTileRect(const Position& position) const
{
    if (!position.isValid() || !m_mapView->isInRange(position, false))
        return Rect();
    const Point topLeft = getTilePoint(position);
    const MapViewDrawInfo& info = m_mapView->getDrawInfo();
    const float density = g_window.getDisplayDensity();
    const float tileSize = m_mapView->getTileSize();
    // The square's size follows the same stretch and density as its corner, rounded.
    const auto w = stdext::clampedCast<int>(std::round(tileSize * info.horizontalStretchFactor / density));
    const auto h = stdext::clampedCast<int>(std::round(tileSize * info.verticalStretchFactor / density));
    // The rect is inclusive; below 2 pixels it collapses to its corner.
    const int right = w >= 2 ? topLeft.x + w - 1 : topLeft.x;
    const int bottom = h >= 2 ? topLeft.y + h - 1 : topLeft.y;
    return Rect(topLeft, Point(right, bottom));
}

void UIMap::resetCursor() { m_mapView->resetCursor(); }
