// The map view's pointer queries: window points to map positions and the tile a click means, the range
// and the spectators of the view, the highlighted tile under the pointer and the cursor for what lies there.
#include <algorithm>
#include <limits>

#include "app/mouse.h"
#include "app/platform/platform_window.h"
#include "client/map/creature.h"
#include "client/map/map.h"
#include "client/view/map_view.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"

namespace {

// With it, a corpse under the pointer offers quick looting.
constexpr Vtr::GameFeature QuickLootFeature = 83;

} // namespace

Position MapView::getPosition(const Point& windowPoint) const
{
    // The window point is scaled by the display density into the view's pixel units. A point
    // outside the view's rect gives the default Position.
    const float density = g_window.getDisplayDensity();
    const Point p(stdext::clampedCast<int>(windowPoint.x * density), stdext::clampedCast<int>(windowPoint.y * density));
    const Rect& rect = m_drawInfo.rect;
    if (!rect.contains(p))
        return Position();
    const Point rel = p - rect.topLeft();
    const Position camera = getCameraPosition();
    if (!camera.isValid() || m_tileSize == 0)
        return Position();

    const Rect source = calcSourceRect(rect.size());
    // sx and sy are the ratios of the source rect's size to the rect's size on screen, taking a
    // screen offset to a source pixel.
    const float sx = static_cast<float>(source.width()) / rect.width();
    const float sy = static_cast<float>(source.height()) / rect.height();
    const int column = (stdext::clampedCast<int>(sx * rel.x) + source.left()) / m_tileSize;
    const int row = (source.top() + stdext::clampedCast<int>(sy * rel.y)) / m_tileSize;
    // With tile size 32, source.left 32, rel.x 0 and sx 1, column is 1. With centre offset x 8 and
    // a draw width of 18, x = camera.x + 1 + 8 + 2 - 18 = camera.x - 7.
    const int x = camera.x + column + m_virtualCenterOffset.x + 2 - m_drawDimension.width();
    const int y = camera.y + row + m_virtualCenterOffset.y + 2 - m_drawDimension.height();
    // A coordinate outside 0..65535 (beyond the world's edges) would wrap on the wire.
    constexpr int lastCoordinate = std::numeric_limits<uint16_t>::max();
    if (x < 0 || y < 0 || x > lastCoordinate || y > lastCoordinate)
        return Position();
    const Position position(x, y, camera.z);
    // A result equal to the default Position is reported as no position.
    if (position == Position())
        return Position();
    return position;
}

TilePtr MapView::getTile(Position position) const
{
    if (!position.isValid())
        return nullptr;
    const Position& last = m_lastCameraPosition;
    // In the always-transparent mode, a square on the last camera floor within the configured
    // range is taken as it is, without searching through floors.
    if (m_floorViewMode == Vtr::FloorViewAlwaysWithTransparency && position.z == last.z) {
        const int range = g_gameConfig.getTileTransparentFloorViewRange();
        if (std::abs(position.x - last.x) <= range && std::abs(position.y - last.y) <= range)
            return g_map.getTile(position);
    }

    // From the first visible floor down the diagonal: roofs over the pointer come first.
    const int first = m_cachedFirstVisibleFloor;
    // The position moves along the diagonal to the first visible floor: (100,100,7) with first
    // floor 5 has shift 2 and becomes (102,102,5). If that position is not valid, the original one
    // is kept.
    const int shift = position.z - first;
    if (shift != 0) {
        const Position moved(position.x + shift, position.y + shift, static_cast<uint8_t>(first));
        if (moved.isValid())
            position = moved;
    }
    const int maxZ = g_gameConfig.getMapMaxZ();
    // Each step goes one floor down and one square up-left, up to the highest floor with tiles. A
    // tile is returned when it exists and is either on the last camera floor or clickable.
    for (int z = position.z; z <= m_highestFloorWithTiles; ++z) {
        if (const TilePtr tile = g_map.getTile(position); tile && (position.z == last.z || tile->isClickable()))
            return tile;
        // The walk stops before x or y would drop below 0, or before z would pass the map's last
        // floor.
        if (position.x < 1 || position.y < 1 || position.z + 1 > maxZ)
            break;
        position = Position(position.x - 1, position.y - 1, static_cast<uint8_t>(position.z + 1));
    }
    return nullptr;
}

bool MapView::isInRange(Position position, bool ignoreZ) const
{
    const Position camera = getCameraPosition();
    if (!camera.isValid() || !position.isValid())
        return false;
    // A position on another floor counts only with ignoreZ, and is first passed to coveredUp with
    // the floor difference.
    if (position.z != camera.z) {
        if (!ignoreZ)
            return false;
        position.coveredUp(static_cast<int8_t>(position.z - camera.z));
    }
    const auto& aware = m_drawInfo.awareRange;
    const auto below = [](int side, int less) { return static_cast<uint16_t>(side - less); };
    // The range is one square narrower than the aware range on the left and top and two on the
    // right and bottom: with aware left 8 and right 9, x runs from camera.x - 7 to camera.x + 7.
    return position.x >= camera.x - below(aware.left, 1) && position.x <= camera.x + below(aware.right, 2) &&
        position.y >= camera.y - below(aware.top, 1) && position.y <= camera.y + below(aware.bottom, 2);
}

std::vector<CreaturePtr> MapView::getSpectators(bool multiFloor) const
{
    const auto& aware = m_drawInfo.awareRange;
    return g_map.getSpectatorsInRangeEx(getCameraPosition(), multiFloor, aware.left, aware.right, aware.top,
                                        aware.bottom);
}

std::vector<CreaturePtr> MapView::getSightSpectators(bool multiFloor) const
{
    const auto& aware = m_drawInfo.awareRange;
    // The sight spectators use the same trimmed sides as isInRange, while getSpectators uses the
    // full aware range.
    return g_map.getSpectatorsInRangeEx(getCameraPosition(), multiFloor, aware.left - 1, aware.right - 2,
                                        aware.top - 1, aware.bottom - 2);
}

void MapView::updateHighlightTile(const Position& position)
{
    if (!m_drawHighlightTarget)
        return;
    // With shift held, the pick goes through floors via getTile and selects with no filter.
    // Otherwise it is the map's tile at that exact position, selected with a filter. The previous
    // highlight is not unselected here; updateCursor clears it first.
    m_highlightedTile = m_shiftHeld ? getTile(position) : g_map.getTile(position);
    if (m_highlightedTile)
        m_highlightedTile->select(m_shiftHeld ? TileSelectNoFilter : TileSelectFiltered);
}

void MapView::clearHighlightTile()
{
    if (!m_highlightedTile)
        return;
    m_highlightedTile->unselect();
    m_highlightedTile.reset();
}

int MapView::cursorId(const std::string& name) const { return g_mouse.getCursorId(name); }

void MapView::showCursor(int id) const { g_window.setMouseCursor(id); }

void MapView::showSystemCursor() const { g_window.restoreMouseCursor(); }

bool MapView::isCursorPushed() const { return g_mouse.isCursorChanged(); }

int MapView::cursorFor(const TilePtr& tile) const
{
    // The order is attack or talk for the top creature, then container or corpse, then usable,
    // then walk. A cursor name that is not found (-1) falls through to the next check: for
    // example, a monster with no "attack" cursor goes on to the container check.
    if (const CreaturePtr creature = tile->getTopCreature()) {
        int id = -1;
        if (creature->isMonster())
            id = cursorId("attack");
        else if (creature->isNpc())
            id = cursorId("talk");
        if (id != -1)
            return id;
    }
    const ThingPtr useThing = tile->getTopUseThing();
    if (useThing && (useThing->isContainer() || useThing->isLyingCorpse())) {
        // The quick-loot cursor is used only for lying corpses, and only when the game has the
        // feature.
        const bool quickLoot = useThing->isLyingCorpse() && g_game.getFeature(QuickLootFeature);
        if (const int id = cursorId(quickLoot ? "quicklootcursor" : "containercursor"); id != -1)
            return id;
    }
    if (useThing && useThing->isUsable()) {
        if (const int id = cursorId("pointinghand"); id != -1)
            return id;
    }
    if (tile->isWalkable(false))
        return cursorId("walk");
    return -1;
}

void MapView::setDefaultCursor() const
{
    // If there is no "default" cursor, the system cursor is restored instead.
    const int id = cursorId("default");
    if (id == -1)
        showSystemCursor();
    else
        showCursor(id);
}

void MapView::resetCursor() const
{
    // This does nothing when cursor animations are off or when a cursor has been pushed elsewhere.
    if (!m_cursorAnimations || isCursorPushed())
        return;
    setDefaultCursor();
}

void MapView::updateCursor(const Position& position)
{
    // The highlight is rebuilt on every call, even when a pushed cursor stops the cursor change
    // below.
    clearHighlightTile();
    updateHighlightTile(position);
    if (isCursorPushed())
        return;
    if (m_cursorAnimations) {
        // The cursor follows the same floor-searching pick as getTile, and falls back to the
        // default when no tile or no cursor matches.
        if (const TilePtr tile = getTile(position)) {
            if (const int id = cursorFor(tile); id != -1) {
                showCursor(id);
                return;
            }
        }
    }
    setDefaultCursor();
}
