// The map view's drawing: the map pass into the map pool (floors back to front, missiles, the shadow below
// the camera, the crosshair), the texts over the map into the foreground-map pool, and the map shader
// with its cross-fade, which the map pool applies on the render thread when it draws its frame buffer.
#include <cstdint>
#include <cstdlib>

#include "app/graphical_application.h"
#include "app/platform/platform_window.h"
#include "client/map/map.h"
#include "client/map/missile.h"
#include "client/view/map_view.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"
#include "core/event_dispatcher.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/painter.h"
#include "graphics/shader_manager.h"

namespace {

// The shadow over the floor below the camera goes over everything else drawn on that floor.
constexpr uint8_t ShadowDrawOrder = FifthDrawOrder;

// The map pass walks tiles and things that lie all over the heap, and stalls on each first touch. Each stage
// reads what the one before fetched: the tiles a few squares ahead, the stack lists and kept draw lists of
// nearer ones, and the things of the nearest, are asked for while the current one is drawn.
constexpr size_t TilePrefetchDistance = 6;
// Each stage runs this many squares ahead of the one being drawn, so a tile fetched at distance 6
// has its stack list and draw list asked for two squares later and its things four squares later.
constexpr size_t StackPrefetchDistance = 4;
constexpr size_t ThingPrefetchDistance = 2;
// Six cache lines of 64 bytes are asked for per object: 384 / 64 = 6.
constexpr size_t PrefetchBytes = 384;

// A prefetch never faults: the lines past a smaller object cost a little bandwidth, nothing else. Counted as
// addresses, not as pointers into the object.
void prefetch(const void* object)
{
    // The loop touches start, start + 64, and so on up to start + 320, so each call issues six
    // prefetches whatever the object's real size.
    const auto start = reinterpret_cast<uintptr_t>(object);
    for (uintptr_t offset = 0; offset < PrefetchBytes; offset += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(start + offset));
}

// The four sides go into one word, left in the lowest byte and bottom in the highest: left 8, top
// 6, right 9, bottom 7 gives 0x07090608. draw packs m_viewport once per frame and hands it to
// every clipDrawFlags call.
uint32_t packRange(const MapViewDrawInfo::AwareRange& range)
{
    return uint32_t{range.left} | uint32_t{range.top} << 8 | uint32_t{range.right} << 16 |
        uint32_t{range.bottom} << 24;
}

} // namespace

// Each floor below the camera is shifted one square right and down per floor of difference (dz).
// With camera (100,100,7), centre offset (8,6) and tile size 32, position (101,99,8) has dz 1 and
// lands at ((1+8+1)*32, (-1+6+1)*32) = (320,192).
Point MapView::tilePoint(const Position& position) const
{
    const Position& camera = m_drawInfo.cameraPosition;
    const int dz = position.z - camera.z;
    return Point((position.x - camera.x + m_virtualCenterOffset.x + dz) * m_tileSize,
                 (position.y - camera.y + m_virtualCenterOffset.y + dz) * m_tileSize);
}

// Opacity is changed only for a transparent floor and only while a pool is current. It is put back
// to 1 after the tile, so no other square inherits it.
void MapView::drawTile(Tile& tile, uint32_t flags, bool transparent, const Position& projectedCamera)
{
    const Position& position = tile.getPosition();
    DrawPool* pool = transparent ? g_drawPool.getCurrentPool() : nullptr;
    if (pool) {
        const int range = g_gameConfig.getTileTransparentFloorViewRange();
        const bool nearCamera = position.z == projectedCamera.z &&
            std::abs(position.x - projectedCamera.x) <= range && std::abs(position.y - projectedCamera.y) <= range;
        // Squares on the projected camera's floor within the configured range of it get
        // NearCameraOpacity, and every other square gets UpperFloorOpacity.
        pool->setOpacity(nearCamera ? NearCameraOpacity : UpperFloorOpacity);
    }
    tile.draw(tilePoint(position), m_drawInfo, flags);
    if (pool)
        pool->setOpacity(1.0f);
}

// The batch is drawn from the last entry pushed back to the first, then emptied. If A waits on B
// and B does not wait, the batch holds [A, B] and B is drawn before A.
void MapView::flushBatch(std::vector<BatchEntry>& batch, bool transparent, const Position& projectedCamera)
{
    for (auto it = batch.rbegin(); it != batch.rend(); ++it)
        drawTile(*it->tile, it->flags, transparent, projectedCamera);
    batch.clear();
}

void MapView::draw()
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    const Position camera = m_drawInfo.cameraPosition;
    // Without a pool, a valid camera or a tile size, nothing is drawn, and the crosshair and
    // highlight handling below are skipped as well.
    if (!pool || !camera.isValid() || m_tileSize == 0)
        return;

    const uint32_t baseFlags = baseDrawFlags();
    const uint32_t viewport = packRange(m_viewport);
    // Fading applies only in fade mode, and only while m_floorFading is nonzero.
    const bool fading = m_floorViewMode == Vtr::FloorViewFade && m_floorFading != 0;
    // The clamp keeps m_floors[z] inside the vector even when the highest floor with tiles is past
    // its end.
    const int highest = std::min<int>(m_highestFloorWithTiles, static_cast<int>(m_floors.size()) - 1);
    // Floors go from the highest z down to the lowest floor with tiles. Each floor is flushed
    // before the next, so a lower z is drawn over a higher one.
    for (int z = highest; z >= m_lowestFloorWithTiles; --z) {
        if (fading) {
            const float level = floorFadeLevel(static_cast<uint8_t>(z));
            // Nothing above a hidden floor shows either.
            if (level == 0.0f)
                break;
            // A level at or above OpaqueFadeLevel leaves the pool's opacity as it is.
            if (level < OpaqueFadeLevel)
                pool->setOpacity(level);
        }

        Position projectedCamera = camera;
        // The copy, as left by coveredUp with the floor difference, is what drawTile measures the
        // near-camera range from. Transparency needs the always-transparent mode, a floor above
        // the cached first visible floor, and coveredUp returning true.
        const bool transparent = m_floorViewMode == Vtr::FloorViewAlwaysWithTransparency &&
            z < m_cachedFirstVisibleFloor && projectedCamera.coveredUp(static_cast<int8_t>(camera.z - z));

        const std::vector<TilePtr>& visible = m_floors[z].visible;
        for (size_t i = 0; i < visible.size(); ++i) {
            // The bounds checks stop each look-ahead at the list's end: with 10 tiles, the last
            // tile prefetch is for index 9, issued at i = 3.
            if (i + TilePrefetchDistance < visible.size())
                prefetch(visible[i + TilePrefetchDistance].get());
            if (i + StackPrefetchDistance < visible.size()) {
                const Tile& ahead = *visible[i + StackPrefetchDistance];
                // Only the start of the things array is asked for, not the things it points to.
                __builtin_prefetch(ahead.getThings().data());
                if (const TileDrawList* list = ahead.getDrawList())
                    prefetch(list);
            }
            // A tile drawn from its kept list reads its things only for its creatures.
            if (i + ThingPrefetchDistance < visible.size()) {
                const Tile& ahead = *visible[i + ThingPrefetchDistance];
                if (!ahead.getDrawList() || ahead.hasCreatures()) {
                    for (const ThingPtr& thing : ahead.getThings())
                        prefetch(thing.get());
                }
            }
            const TilePtr& tile = visible[i];
            uint32_t flags = baseFlags;
            // When clipDrawFlags returns false, the tile is skipped before it can join the batch;
            // any batch already pending stays open for later squares.
            if (!m_skipRenderTest && !tile->clipDrawFlags(flags, camera, viewport))
                continue;
            // A creature walking into the next square of the diagonal is drawn by it, after the squares
            // before it: they wait for it. That square is mostly the next in the list, which spares the map
            // look-up.
            const Position& at = tile->getPosition();
            const Position nextAt(at.x + 1, at.y - 1, at.z);
            const bool listed = i + 1 < visible.size() && visible[i + 1]->getPosition() == nextAt;
            // When the square is not next in the list, peekTile may return null, and then nothing
            // waits.
            const TilePtr& next = listed ? visible[i + 1] : g_map.peekTile(nextAt);
            const bool waits = next && !next->getWalkingCreatures().empty();
            // Mostly nothing waits: the square is drawn at once.
            if (!waits && m_batch.empty()) {
                drawTile(*tile, flags, transparent, projectedCamera);
                continue;
            }
            // The batch keeps raw pointers. The tiles stay held by the floor's visible list until
            // the batch is flushed at the latest after the loop.
            m_batch.push_back({tile.get(), flags});
            // The first square that does not wait closes the chain, and the whole chain is drawn
            // right away.
            if (!waits)
                flushBatch(m_batch, transparent, projectedCamera);
        }
        // This draws whatever is still pending at the floor's end, such as a chain whose last
        // square waits on a square that is clipped or absent.
        flushBatch(m_batch, transparent, projectedCamera);

        // Missiles are drawn after all squares of their floor, so they appear over them.
        for (const MissilePtr& missile : g_map.getFloorMissiles(static_cast<uint8_t>(z)))
            missile->draw(tilePoint(missile->getPosition()), true, nullptr);

        // The shadow goes only on the floor with z one greater than the camera's, across the whole
        // m_rectDimension.
        if (m_shadowFloorIntensity > 0 && z == camera.z + 1) {
            pool->setOpacity(m_shadowFloorIntensity, true);
            pool->setDrawOrder(ShadowDrawOrder);
            g_drawPool.addFilledRect(m_rectDimension, Color::black);
            // The draw order is put back so that later items on this pool use the normal order
            // again.
            pool->setDrawOrder(FirstDrawOrder);
        }
        if (fading)
            pool->setOpacity(1.0f);
        // Flushing per floor is what puts the next, lower z floor over this one.
        pool->flush();
    }

    const float density = g_window.getDisplayDensity();
    const Point windowMouse = g_window.getMousePosition();
    // The window mouse point is multiplied by the display density so it is in the same pixel units
    // as m_drawInfo.rect.
    const Point mouse(stdext::clampedCast<int>(windowMouse.x * density),
                      stdext::clampedCast<int>(windowMouse.y * density));
    if (m_drawInfo.rect.contains(mouse)) {
        if (m_crosshairTexture && m_mousePosition.isValid()) {
            g_drawPool.addTexturedRect(Rect(tilePoint(m_mousePosition), Size(m_tileSize, m_tileSize)), m_crosshairTexture,
                                       Rect(Point(0, 0), m_crosshairTexture->getSize()), Color::white);
        }
    } else if (m_highlightedTile) {
        m_mousePosition = Position();
        m_highlightedTile->unselect();
        m_highlightedTile.reset();
    }
}

void MapView::drawForeground(const Rect& rect)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    const Position camera = m_drawInfo.cameraPosition;
    if (!pool || !camera.isValid())
        return;
    const Point& offset = m_drawInfo.drawOffset;
    const float hStretch = m_drawInfo.horizontalStretchFactor;
    const float vStretch = m_drawInfo.verticalStretchFactor;
    // This is tilePoint's placement minus drawOffset, scaled by the stretch factors and moved to
    // rect. With centre offset x 8, tile size 32, a text two squares right of the camera on its
    // floor, offset 0 and stretch 1.5, x = (8+2)*32*1.5 = 480 plus rect.left.
    const auto screenPoint = [&](const Position& at) {
        const int x = (m_virtualCenterOffset.x + at.x + at.z - camera.x - camera.z) * m_tileSize - offset.x;
        const int y = (m_virtualCenterOffset.y + at.y + at.z - camera.y - camera.z) * m_tileSize - offset.y;
        return Point(stdext::clampedCast<int>(x * hStretch) + rect.left(),
                     stdext::clampedCast<int>(y * vStretch) + rect.top());
    };

    const float staticScale = g_app.getStaticTextScale();
    pool->scale(staticScale);
    const std::vector<StaticTextPtr> staticTexts = g_map.getStaticTexts();
    for (const StaticTextPtr& text : staticTexts) {
        // Static texts whose message mode is 0 are not drawn.
        if (text->getMessageMode() == 0)
            continue;
        Point p = screenPoint(text->getPosition());
        if (staticScale != 1.0f) {
            const float keep = 1.0f - 1.0f / staticScale;
            // p - p*(1 - 1/s) is p / s: with scale 2 and p (400,300), keep is 0.5 and the point
            // becomes (200,150).
            p = Point(stdext::clampedCast<int>(p.x - p.x * keep), stdext::clampedCast<int>(p.y - p.y * keep));
        }
        text->drawText(p, rect);
    }

    // Animated texts get their own scale and no division of their point, and only those on the
    // camera's floor are drawn.
    pool->scale(g_app.getAnimatedTextScale());
    const std::vector<AnimatedTextPtr> animatedTexts = g_map.getAnimatedTexts();
    for (const AnimatedTextPtr& text : animatedTexts) {
        if (text->getPosition().z == camera.z)
            text->drawText(screenPoint(text->getPosition()), rect);
    }

    pool->scale(1.0f);
    for (const TilePtr& tile : m_foregroundTiles) {
        const Position& at = tile->getPosition();
        const int dz = at.z - camera.z;
        const int x = m_tileSize * (at.x + dz + m_virtualCenterOffset.x - camera.x) - offset.x;
        // This is the same placement as screenPoint, with no text scale. Five pixels are added to
        // y after the stretch.
        const int y = (at.y + m_virtualCenterOffset.y + dz - camera.y) * m_tileSize - offset.y;
        const Point p(stdext::clampedCast<int>(x * hStretch) + rect.left(),
                      stdext::clampedCast<int>(y * vStretch) + rect.top() + 5);
        tile->drawTexts(p);
    }
}

void MapView::registerEvents()
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    // Known to draw nothing: the map's frames can still be redrawn where they changed.
    constexpr uint64_t HooksActionHash = 0x6d61707669657721ull;
    // The action is registered under a fixed hash with an empty rect. It holds the view only
    // weakly: once the view is gone, it does nothing.
    pool->addKnownAction(
        [weak = weakSelf()] {
            if (const auto view = weak.lock())
                view->updateDrawHooks();
        },
        HooksActionHash, Rect());
}

void MapView::updateDrawHooks()
{
    if (!m_pool)
        return;
    // With no shader, none pending and no switch in progress, both hooks are removed and the pool
    // draws without shader work.
    if (!m_shader && !m_nextShader && m_shaderSwitchDone) {
        m_pool->setBeforeDraw(nullptr);
        m_pool->setAfterDraw(nullptr);
        return;
    }
    m_pool->setBeforeDraw([weak = weakSelf()] {
        if (const auto view = weak.lock())
            view->shaderStep();
    });
    // After the pool's draw, the painter's shader and opacity are reset, so whatever is painted
    // next does not inherit the map's shader.
    m_pool->setAfterDraw([] {
        if (!g_painter)
            return;
        g_painter->setShaderProgram(nullptr);
        g_painter->setOpacity(1.0f);
    });
}

void MapView::shaderStep()
{
    if (!g_painter)
        return;
    float opacity = 1.0f;
    if (!m_shaderSwitchDone && m_fadeOutTime > 0) {
        // Fade-out: opacity = 1 - seconds elapsed / m_fadeOutTime. With a fade-out of 0.5 s, 250
        // ms gives 0.5. Past 0.5 s the value goes negative, the pending shader takes over and the
        // timer restarts for the fade-in.
        opacity = 1.0f - (static_cast<float>(m_shaderTimer.ticksElapsed()) / 1000.0f) / m_fadeOutTime;
        if (opacity < 0.0f) {
            m_shader = m_nextShader;
            m_nextShader = nullptr;
            m_shaderSwitchDone = true;
            m_shaderTimer.restart();
        }
    }
    if (m_shaderSwitchDone && m_shader && m_fadeInTime > 0)
        opacity = std::min(1.0f, (static_cast<float>(m_shaderTimer.ticksElapsed()) / 1000.0f) / m_fadeInTime);

    // If bind fails, no uniforms are set and the painter's shader is left as it was, but the
    // opacity below is still applied.
    if (m_shader && m_shader->bind()) {
        const Rect& source = m_sourceRect;
        const Position& camera = m_drawInfo.cameraPosition;
        const float width = static_cast<float>(m_rectDimension.width());
        const float height = static_cast<float>(m_rectDimension.height());
        const int dz = camera.z - m_shaderStartPosition.z;
        const auto uniform = [this](ShaderUniform slot) { return m_shader->getUniformLocation(slot); };
        // The centre of the source rect as a fraction of the map's frame, with y flipped. The sums
        // are halved in integers first: left 32, right 672 and width 704 give 352 / 704 = 0.5.
        glUniform2f(uniform(ShaderUniform::MapCenterCoord), ((source.left() + source.right()) / 2) / width,
                    1.0f - ((source.top() + source.bottom()) / 2) / height);
        glUniform2f(uniform(ShaderUniform::MapGlobalCoord),
                    static_cast<float>(static_cast<int>((camera.x - m_drawDimension.width() / 2) * m_tileSize)) / height,
                    static_cast<float>(static_cast<int>((m_drawDimension.height() / 2 - camera.y) * m_tileSize)) / height);
        glUniform1f(uniform(ShaderUniform::MapZoom), m_drawInfo.scaleFactor);
        // The walk offset is measured from where the camera stood when the shader was set, in
        // fractions of the frame, with y negated.
        glUniform2f(uniform(ShaderUniform::MapWalkOffset),
                    m_tileSize * (m_virtualCenterOffset.x + camera.x + dz - m_shaderStartPosition.x) / width,
                    -(m_tileSize * (camera.y + m_virtualCenterOffset.y + dz - m_shaderStartPosition.y)) / height);
        g_painter->setShaderProgram(m_shader);
    }
    g_painter->setOpacity(opacity);
}

void MapView::setShader(const std::string& name, float fadeIn, float fadeOut)
{
    const PainterShaderProgramPtr shader = g_shaders.getShader(name);
    // The comparison runs on the calling thread, against the shader currently in use, not the
    // pending one.
    if (shader == m_shader)
        return;
    // The change is posted to the render dispatcher, so the shader state is written on the same
    // thread that shaderStep reads it on.
    g_renderDispatcher.addEvent([weak = weakSelf(), shader, fadeIn, fadeOut] {
        const auto view = weak.lock();
        if (!view)
            return;
        // A fade-out happens only when a fade-out time is given and a shader is already in use.
        // Otherwise the new shader, or none, takes effect at once.
        if (fadeOut > 0 && view->m_shader) {
            view->m_nextShader = shader;
            view->m_shaderSwitchDone = false;
        } else {
            view->m_shader = shader;
            view->m_nextShader = nullptr;
            view->m_shaderSwitchDone = true;
        }
        view->m_shaderTimer.restart();
        view->m_fadeInTime = fadeIn;
        view->m_fadeOutTime = fadeOut;
        if (shader)
            view->m_shaderStartPosition = view->getCameraPosition();
        view->updateDrawHooks();
    });
}
