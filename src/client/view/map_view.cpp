// The map view's state: construction, visible dimension and geometry, camera, floors and the map's
// notifications.
#include "client/view/map_view.h"

#include <algorithm>
#include <cstdlib>

#include "app/platform/input_event.h"
#include "app/platform/platform_window.h"
#include "app/thread_pool.h"
#include "client/map/creature.h"
#include "client/map/map.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/texture_manager.h"
#include "ui/layout_arithmetic.h"

namespace {

// Odd on both sides, as setVisibleDimension demands; the constructor applies it directly through
// updateGeometry.
const Size DefaultVisibleDimension(15, 11);
// The viewport sides are stored in 8 bits and grown by one.
constexpr int MaxViewportSide = 254;

// The modulo test alone rejects negative odd sides (-3 % 2 is -1 in C++), and the first test
// rejects zero.
bool isOddAndPositive(int side) { return side > 0 && side % 2 == 1; }

// Both aware sides are doubled against the dimension: with an aware left of 8 and top of 6, 15 x
// 11 fits (16 >= 15, 12 >= 11) but 17 x 11 does not.
bool fitsAwareRange(const Size& dimension)
{
    const AwareRange& aware = g_map.getAwareRange();
    return aware.left * 2 >= dimension.width() && aware.top * 2 >= dimension.height();
}

} // namespace

MapView::MapView()
{
    m_lightView = LightView::create();
    m_pool = g_drawPool.get(DrawPoolType::MAP);
    // Floors run from 0 to maxZ inclusive; floorTiles and floorFadeLevel index these lists by z
    // unchecked, so z must stay within that range.
    const size_t floorCount = size_t{g_gameConfig.getMapMaxZ()} + 1;
    m_floors.resize(floorCount);
    // Each pool worker gets its own full set of floor lists to fill; with no thread pool the set
    // is empty.
    const size_t workers = g_threadPool ? g_threadPool->size() : 0;
    m_threadFloors.resize(workers);
    for (auto& floors : m_threadFloors)
        floors.resize(floorCount);

    // When the default does not fit a limited dimension, nothing is applied: the dimension stays
    // (-1, -1) and the tile size 0, so any later valid setVisibleDimension passes its equality
    // check.
    if (fitsAwareRange(DefaultVisibleDimension) || !m_limitVisibleDimension)
        updateGeometry(DefaultVisibleDimension);
}

MapView::~MapView()
{
    if (m_followingCreature)
        m_followingCreature->setCameraFollowing(false);
}

std::weak_ptr<MapView> MapView::weakSelf()
{
    // Empty while the constructor runs.
    const auto self = weak_from_this().lock();
    // weak_from_this yields the base's pointer type; the cast restores MapView, and the pointer is
    // dropped at once so only the weak one is handed out.
    return std::static_pointer_cast<MapView>(self);
}

void MapView::postBufferResize()
{
    const auto weak = weakSelf();
    // Made by the constructor: the first frame posts it, once a shared owner exists.
    m_bufferResizePending = weak.expired();
    if (m_bufferResizePending)
        return;
    // The view's smoothing goes with every resize: the pool's framebuffer may come from another view.
    g_renderDispatcher.addEvent([weak, bufferSize = m_rectDimension.size(),
                                 smooth = m_antiAliasingMode != Vtr::AntialiasingDisabled] {
        const auto view = weak.lock();
        if (!view || !view->m_pool)
            return;
        const FrameBufferPtr& frameBuffer = view->m_pool->getFrameBuffer();
        if (frameBuffer && frameBuffer->isSmooth() != smooth)
            frameBuffer->setSmooth(smooth);
        // Smoothing is set before the resize so the resized buffer is made with this view's
        // setting.
        view->m_pool->resize(bufferSize);
    });
}

int MapView::maxTextureSize() const { return g_graphics.getMaxTextureSize(); }

FrameBufferPtr MapView::getFrameBuffer() const { return m_pool ? m_pool->getFrameBuffer() : nullptr; }

void MapView::setVisibleDimension(const Size& dimension)
{
    if (dimension == m_visibleDimension)
        return;
    if (!isOddAndPositive(dimension.width()) || !isOddAndPositive(dimension.height())) {
        g_logger.traceError("visible dimension must be odd");
        return;
    }
    if (dimension.width() < 3 || dimension.height() < 3) {
        g_logger.traceError("reach max zoom in");
        return;
    }
    // The render-test skip starts from the viewport-edge switch and is forced on only for an
    // accepted dimension past the aware range.
    m_skipRenderTest = m_drawViewportEdge;
    if (!fitsAwareRange(dimension)) {
        if (m_limitVisibleDimension)
            return;
        m_skipRenderTest = true;
    }
    updateGeometry(dimension);
}

void MapView::updateGeometry(const Size& dimension)
{
    const int width = dimension.width();
    const int height = dimension.height();
    if (width <= 0 || height <= 0)
        return;

    // Worked example with antialiasing off and sprite size 32: 15 x 11 gives larger 15, scale 1,
    // tile 32, draw dimension 18 x 14 and a buffer of 576 x 448; 250 x 250 halves twice (125, then
    // 62) to scale 0.25, tile 8, and is a large view.
    unsigned larger = static_cast<unsigned>(std::max(width, height));
    const bool largeView = larger > LargeViewTiles;
    // Smooth retro starts at double scale, so 15 x 11 draws 64-pixel tiles into a 1152 x 896
    // buffer.
    float scale = m_antiAliasingMode == Vtr::AntialiasingSmoothRetro ? 2.0f : 1.0f;
    while (larger > FullScaleTiles) {
        larger /= 2;
        scale *= 0.5f;
    }
    // The tile size saturates at the uint16 range; a tiny scale can make it 0, which the check
    // below refuses.
    const auto tileSize = stdext::clampedCast<uint16_t>(g_gameConfig.getSpriteSize() * scale);
    const Size drawDimension(width + 3, height + 3);
    const Size bufferSize(tileSize * drawDimension.width(), tileSize * drawDimension.height());
    const int limit = maxTextureSize();
    // Below one pixel a tile draws nothing, and the light view would still be sized to the dimension.
    const bool tooLarge = limit > 0 && (bufferSize.width() > limit || bufferSize.height() > limit);
    // Refusal comes before any member is written, so the previous geometry stays whole.
    if (tileSize < 1 || tooLarge) {
        g_logger.traceError("reached max zoom out");
        return;
    }

    m_largeView = largeView;
    m_smallView = !largeView;
    // The map pool may not exist yet; the scale is still kept in the draw info.
    if (m_pool) {
        m_pool->setAlwaysGroupDrawings(largeView);
        m_pool->setScaleFactor(scale);
    }
    m_drawInfo.scaleFactor = scale;
    m_visibleDimension = dimension;
    m_drawDimension = drawDimension;
    m_tileSize = tileSize;
    // For an 18 x 14 draw dimension the virtual centre is (8, 6).
    m_virtualCenterOffset = Point(drawDimension.width() / 2 - 1, drawDimension.height() / 2 - 1);
    m_rectDimension = Rect(0, 0, bufferSize.width(), bufferSize.height());

    // Must follow the write of m_rectDimension, whose size the posted task captures.
    postBufferResize();

    const AwareRange& mapAware = g_map.getAwareRange();
    auto& aware = m_drawInfo.awareRange;
    // Half the draw dimension minus one, capped by the map's own range; right and bottom are one
    // more than left and top. With 18 x 14 and a wide map range: left 8, top 6, right 9, bottom 7.
    aware.left = static_cast<uint8_t>(std::min<int>(drawDimension.width() / 2 - 1, mapAware.left));
    aware.top = static_cast<uint8_t>(std::min<int>(drawDimension.height() / 2 - 1, mapAware.top));
    aware.right = static_cast<uint8_t>(aware.left + 1);
    aware.bottom = static_cast<uint8_t>(aware.top + 1);

    MapViewDrawInfo::AwareRange viewport;
    // One tile wider than the aware range (9 and 7 for 18 x 14), capped so right and bottom still
    // fit in 8 bits.
    viewport.left = static_cast<uint8_t>(std::min(drawDimension.width() / 2, MaxViewportSide));
    viewport.top = static_cast<uint8_t>(std::min(drawDimension.height() / 2, MaxViewportSide));
    viewport.right = static_cast<uint8_t>(viewport.left + 1);
    viewport.bottom = static_cast<uint8_t>(viewport.top + 1);
    // Every direction's slot gets the same viewport; m_viewport starts from the slot for no
    // direction until a followed creature walks.
    m_viewports.fill(viewport);
    m_viewport = m_viewports[Vtr::InvalidDirection];

    // A disabled light view is not resized here; setDrawLights resizes it when lights are switched
    // on.
    if (m_lightView->isEnabled())
        resizeLightView();

    // Both flags make the next updateRect recompute the source rect and the next preLoad recollect
    // tiles.
    m_updateVisibleTiles = true;
    m_refreshGeometry = true;
}

void MapView::setAntiAliasingMode(Vtr::AntialiasingMode mode)
{
    // Stored first because updateGeometry reads the mode for its starting scale; when the geometry
    // is accepted the resize is posted twice with the same size.
    m_antiAliasingMode = mode;
    updateGeometry(m_visibleDimension);
    // Refused geometry posts nothing; the smoothing still changes.
    postBufferResize();
}

void MapView::setCrosshairTexture(const std::string& path)
{
    m_crosshairTexture = path.empty() ? nullptr : g_textures.getTexture(path);
}

void MapView::updateRect(const Rect& rect)
{
    // Takes the resize the constructor could not post, now that a shared owner exists.
    if (m_bufferResizePending)
        postBufferResize();
    const Position camera = getCameraPosition();
    if (camera != m_drawInfo.cameraPosition) {
        m_drawInfo.cameraPosition = camera;
        m_updateVisibleTiles = true;
        m_refreshGeometry = true;
    }
    // Without a camera move, geometry refresh or new screen rect, the rects and stretch factors
    // stay.
    if (rect == m_drawInfo.rect && !m_refreshGeometry)
        return;

    m_refreshGeometry = false;
    m_drawInfo.rect = rect;
    m_sourceRect = calcSourceRect(rect.size());
    m_drawInfo.drawOffset = m_sourceRect.topLeft();
    // Screen pixels per buffer pixel: a 960 x 704 rect over a 480 x 352 source stretches by 2.0 on
    // both axes.
    m_drawInfo.horizontalStretchFactor = static_cast<float>(rect.width()) / static_cast<float>(m_sourceRect.width());
    m_drawInfo.verticalStretchFactor = static_cast<float>(rect.height()) / static_cast<float>(m_sourceRect.height());

    Point mouse = g_window.getMousePosition();
    const float density = g_window.getDisplayDensity();
    if (density != 1.0f) {
        mouse = Point(stdext::clampedCast<int>(mouse.x / density), stdext::clampedCast<int>(mouse.y / density));
        mouse = Point(stdext::clampedCast<int>(mouse.x * density), stdext::clampedCast<int>(mouse.y * density));
    }
    const Position tile = getPosition(mouse);
    // The cursor is recomputed only when the pointer enters another tile.
    if (tile != m_mousePosition) {
        m_mousePosition = tile;
        updateCursor(tile);
    }
}

Rect MapView::calcSourceRect(const Size& size) const
{
    // In 64 bits: a side of the view (under 2^16 pixels, as a larger view has smaller tiles) times a screen
    // side of any int stays far inside; the rect is brought back saturated.
    const float scale = m_drawInfo.scaleFactor;
    // The border left after the visible tiles and one more tile is split evenly: 18 drawn and 15
    // visible give (18 - 15 - 1) * 0.5 = 1 tile.
    int64_t x =
        int64_t{stdext::clampedCast<int>((m_drawDimension.width() - m_visibleDimension.width() - 1) * 0.5f)} *
        m_tileSize;
    int64_t y =
        int64_t{stdext::clampedCast<int>((m_drawDimension.height() - m_visibleDimension.height() - 1) * 0.5f)} *
        m_tileSize;
    // Walk and move offsets are in sprite pixels, so they are scaled to the buffer's tile size.
    if (isFollowingCreature()) {
        const Point walk = m_followingCreature->getWalkOffset();
        x += stdext::clampedCast<int>(walk.x * scale);
        y += stdext::clampedCast<int>(walk.y * scale);
    } else if (m_moveOffset != Point(0, 0)) {
        x += stdext::clampedCast<int>(m_moveOffset.x * scale);
        y += stdext::clampedCast<int>(m_moveOffset.y * scale);
    }

    const int64_t fullWidth = int64_t{m_visibleDimension.width()} * m_tileSize;
    const int64_t fullHeight = int64_t{m_visibleDimension.height()} * m_tileSize;
    int64_t w = fullWidth;
    int64_t h = fullHeight;
    // The width follows the screen's aspect at full height, and if that is too wide the height
    // shrinks instead. Full 480 x 352 on a 1000 x 500 screen: w = 704 > 480, so w = 480, h = 240
    // and y gains 56; on 400 x 500, w = 281 and x gains 99. A zero screen side keeps the full
    // rect.
    if (size.width() != 0 && size.height() != 0) {
        w = h * size.width() / size.height();
        if (w > fullWidth) {
            w = fullWidth;
            h = int64_t{size.height()} * w / size.width();
        }
    }
    x += (fullWidth - w) / 2;
    y += (fullHeight - h) / 2;
    return ui::saturatedRect(x, y, w, h);
}

void MapView::preLoad()
{
    if (m_updateVisibleTiles)
        updateVisibleTiles();
    // Once the first visible floor has faded fully in, the tiles are collected once more and the
    // fade is marked finished so this happens once.
    if (m_floorViewMode == Vtr::FloorViewFade && m_floorFading != 0 && !m_fadeFinished &&
        floorFadeLevel(m_cachedFirstVisibleFloor) == 1.0f) {
        m_updateVisibleTiles = true;
        m_fadeFinished = true;
    }
    // Widgets attached to the map are placed after the tile lists are current.
    g_map.updateAttachedWidgets(*this);
}

Position MapView::getCameraPosition() const
{
    if (isFollowingCreature())
        return m_followingCreature->getPosition();
    return m_customCameraPosition;
}

void MapView::selectFollowedViewport()
{
    const bool walking = m_followingCreature && m_followingCreature->isWalking();
    const Vtr::Direction direction = walking ? m_followingCreature->getLastStepDirection() : Vtr::InvalidDirection;
    // Any direction past InvalidDirection takes that slot, keeping the index within the nine.
    m_viewport = m_viewports[std::min<size_t>(direction, Vtr::InvalidDirection)];
}

void MapView::followCreature(const std::shared_ptr<Creature>& creature)
{
    // Following the same creature again changes nothing, keeping its following mark and the view's
    // state.
    if (creature == m_followingCreature)
        return;
    if (creature) {
        if (m_followingCreature)
            m_followingCreature->setCameraFollowing(false);
        m_followingCreature = creature;
        m_followingCreature->setCameraFollowing(true);
        m_lastCameraPosition = Position();
        m_follow = true;
    } else {
        // The fixed camera is taken before the creature is released, so the view stays where it
        // was.
        m_customCameraPosition = m_followingCreature ? m_followingCreature->getPosition() : g_map.getCentralPosition();
        if (m_followingCreature)
            m_followingCreature->setCameraFollowing(false);
        m_follow = false;
        m_followingCreature.reset();
    }
    m_updateVisibleTiles = true;
}

void MapView::setCameraPosition(const Position& position)
{
    if (m_followingCreature)
        m_followingCreature->setCameraFollowing(false);
    m_follow = false;
    m_customCameraPosition = position;
    m_followingCreature.reset();
    m_updateVisibleTiles = true;
}

void MapView::movePixels(int x, int y)
{
    const int spriteSize = g_gameConfig.getSpriteSize();
    m_moveOffset += Point(x, y);
    // Whole sprite sizes move the camera and the remainder stays; sprite 32, offset 20, move 50:
    // 70 gives 2 tiles and 6 left. Division truncates toward zero, so -40 gives -1 tile and -8
    // left.
    const int tilesX = m_moveOffset.x / spriteSize;
    const int tilesY = m_moveOffset.y / spriteSize;
    m_moveOffset = Point(m_moveOffset.x % spriteSize, m_moveOffset.y % spriteSize);
    m_refreshGeometry = true;
    if (tilesX != 0 || tilesY != 0) {
        m_customCameraPosition.x += tilesX;
        m_customCameraPosition.y += tilesY;
        m_updateVisibleTiles = true;
    }
    if (isFollowingCreature())
        selectFollowedViewport();
}

void MapView::lockVisibleFloor(uint8_t floor)
{
    m_lockedFirstVisibleFloor = floor;
    m_updateVisibleTiles = true;
}

void MapView::unlockVisibleFloor()
{
    m_lockedFirstVisibleFloor = NoLockedFloor;
    m_updateVisibleTiles = true;
}

void MapView::setFloorViewMode(Vtr::FloorViewMode mode)
{
    m_floorViewMode = mode;
    m_lastCameraPosition = Position();
    m_updateVisibleTiles = true;
}

void MapView::setDrawLights(bool on)
{
    m_drawLights = on;
    if (on) {
        resizeLightView();
        m_updateVisibleTiles = true;
    }
    updateLight();
}

void MapView::onTileUpdate(const Position& position, const std::shared_ptr<Thing>& thing, TileUpdate operation)
{
    // An opaque thing landing on a tile only invalidates the covered cache; the visible lists are
    // not recollected for it.
    if (thing && operation == TileUpdate::Added && thing->isOpaque()) {
        m_resetCoveredCache = true;
        return;
    }
    if (operation == TileUpdate::Removed || operation == TileUpdate::Cleaned) {
        // Released without unselecting: the tile may already be gone from the map.
        if (m_highlightedTile && m_highlightedTile->getPosition() == position)
            m_highlightedTile.reset();
        m_updateVisibleTiles = true;
    }
}

void MapView::addForegroundTile(const std::shared_ptr<Tile>& tile)
{
    // Linear search keeps each tile at most once.
    if (std::find(m_foregroundTiles.begin(), m_foregroundTiles.end(), tile) == m_foregroundTiles.end())
        m_foregroundTiles.push_back(tile);
}

void MapView::removeForegroundTile(const std::shared_ptr<Tile>& tile)
{
    const auto it = std::find(m_foregroundTiles.begin(), m_foregroundTiles.end(), tile);
    if (it != m_foregroundTiles.end())
        m_foregroundTiles.erase(it);
}

void MapView::onGlobalLightChange(const Light&) { updateLight(); }

void MapView::requestRefresh() { m_updateVisibleTiles = true; }

void MapView::markRefresh()
{
    m_refreshGeometry = true;
    if (isFollowingCreature())
        selectFollowedViewport();
}

void MapView::onKeyboardModifiers(int modifiers)
{
    const bool shift = (modifiers & Fw::KeyboardShiftModifier) != 0;
    // The cursor is redrawn only when Shift changes, not for other modifiers.
    if (shift == m_shiftHeld)
        return;
    m_shiftHeld = shift;
    updateCursor(m_mousePosition);
}

uint8_t MapView::calcFirstVisibleFloor(bool checkLimits) const
{
    const uint8_t maxZ = g_gameConfig.getMapMaxZ();
    // A locked floor wins over every covering test, capped at maxZ.
    if (m_lockedFirstVisibleFloor != NoLockedFloor)
        return std::min(m_lockedFirstVisibleFloor, maxZ);
    const Position& camera = m_drawInfo.cameraPosition;
    const uint8_t seaFloor = g_gameConfig.getMapSeaFloor();
    if (!camera.isValid())
        return std::min(seaFloor, maxZ);

    int first = 0;
    // Above ground the search starts at floor 0; underground it starts the aware range above the
    // camera, never above the underground floor: with sea floor 7, range 2 and underground floor
    // 8, camera z 10 gives 8 and z 12 gives 10.
    if (camera.z > seaFloor)
        first = std::max<int>(camera.z - g_gameConfig.getMapAwareUndergroundFloorRange(),
                              g_gameConfig.getMapUndergroundFloor());

    if (checkLimits) {
        // Checks the camera tile and its four orthogonal neighbours (diagonals are skipped by the
        // abs sum); a neighbour counts only when look is possible there. The loops stop once first
        // reaches the camera's floor.
        for (int ix = -1; ix <= 1 && first < camera.z; ++ix) {
            for (int iy = -1; iy <= 1 && first < camera.z; ++iy) {
                const bool centre = ix == 0 && iy == 0;
                if (!centre && std::abs(ix) + std::abs(iy) != 1)
                    continue;
                const Position pos(camera.x + ix, camera.y + iy, camera.z);
                const bool look = g_map.isLookPossible(pos);
                if (!centre && !look)
                    continue;
                Position upper = pos;
                Position covered = pos;
                // Climbs straight up and along the covered line together; the first tile that
                // blocks the floor view puts the first visible floor one below it.
                while (covered.coveredUp() && upper.up() && upper.z >= first) {
                    if (const TilePtr tile = g_map.getTile(upper); tile && tile->blocksFloorView(!look)) {
                        first = upper.z + 1;
                        break;
                    }
                    if (const TilePtr tile = g_map.getTile(covered); tile && tile->blocksFloorView(look)) {
                        first = covered.z + 1;
                        break;
                    }
                }
            }
        }
    }
    return static_cast<uint8_t>(std::min<int>(first, maxZ));
}

uint8_t MapView::calcLastVisibleFloor(uint8_t firstFloor) const
{
    const Position& camera = m_drawInfo.cameraPosition;
    int z = g_gameConfig.getMapSeaFloor();
    // Underground the last floor is the aware range below the camera: z 10 with range 2 gives 12,
    // then the locked floor may lower the view further, maxZ caps it and it never goes above
    // firstFloor.
    if (camera.isValid() && camera.z > g_gameConfig.getMapSeaFloor())
        z = static_cast<uint8_t>(camera.z + g_gameConfig.getMapAwareUndergroundFloorRange());
    if (m_lockedFirstVisibleFloor != NoLockedFloor)
        z = std::max<int>(m_lockedFirstVisibleFloor, z);
    z = std::min<int>(z, g_gameConfig.getMapMaxZ());
    return static_cast<uint8_t>(std::max<int>(firstFloor, z));
}

float MapView::floorFadeLevel(uint8_t z) const
{
    if (m_floorViewMode != Vtr::FloorViewFade || m_floorFading == 0)
        return 1.0f;
    // Elapsed milliseconds over the fade time, held to 0..1: 250 of 500 gives 0.5; floors above
    // the first visible one fade out as the others fade in. The zero check above keeps this from
    // dividing by zero.
    const float t = std::clamp(static_cast<float>(m_floors[z].fadeTimer.ticksElapsed()) / m_floorFading, 0.0f, 1.0f);
    return z < m_cachedFirstVisibleFloor ? 1.0f - t : t;
}

uint32_t MapView::baseDrawFlags() const
{
    // Every tile gets MapDrawAlways; with names and health bars on and mana and harmony off the
    // flags are 1 | 4 | 8 = 13.
    uint32_t flags = MapDrawAlways;
    if (m_drawHealthBars)
        flags |= MapDrawHealthBars;
    if (m_drawNames)
        flags |= MapDrawNames;
    if (m_drawManaBar)
        flags |= MapDrawManaBar;
    if (m_drawHarmony)
        flags |= MapDrawHarmony;
    return flags;
}
