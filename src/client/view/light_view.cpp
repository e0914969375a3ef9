/*
 * Builds the map's light overlay: the logic thread collects light sources and shade marks per
 * frame, rasterises them into one RGBA pixel per tile over an ambient colour, and the render
 * thread uploads those pixels to a texture that it multiplies over the map. Two pixel buffers are
 * kept: updatePixels writes the back one, draw swaps it to the front under the draw pool's lock,
 * and drawOnRenderThread uploads the front one under that same lock. A frame hash made of each
 * source and the view's corner and ambient colour lets draw skip the rebuild when nothing changed.
 */
#include "client/view/light_view.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <absl/hash/hash.h>

#include "client/world/game_config.h"
#include "core/event_dispatcher.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/painter.h"

namespace {

// Folds value into seed; the result depends on the order of the calls, so a source's x, y and
// light are mixed in a fixed order.
uint64_t mixLight(uint64_t seed, uint64_t value)
{
    return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

// The source rect's corner as the frame hash takes it: the products wrap in 32 bits and widen with sign.
uint64_t cornerHash(const Rect& source)
{
    // The multiply is done on unsigned 32 bits so that it wraps without overflow, then cast back
    // to int32_t so that the later widening keeps the sign.
    const auto wrap = [](int v) {
        const auto product = static_cast<int32_t>(static_cast<uint32_t>(v) * 76963u);
        return static_cast<uint64_t>(static_cast<int64_t>(product));
    };
    return ((wrap(source.left()) ^ 0x1E8537ull) * 54059ull) ^ wrap(source.top());
}

// The cube colour a source lights with, channel by channel in 0..1; black outside 1..215.
std::array<float, 3> cubeColor(uint8_t index)
{
    // Index 0 and anything above 215 (up to 255) give black, and addLightSource's callers then get
    // no light from updatePixels.
    if (index == 0 || index > 215)
        return {0.0f, 0.0f, 0.0f};
    const auto step = [](int s) { return static_cast<float>(s * 51) / 255.0f; };
    // Base-6 digits of the index give red, green and blue in steps of 0.2: 215 is 5,5,5 and gives
    // white, and 36 is 1,0,0 and gives 0.2 red.
    return {step(index / 36 % 6), step(index / 6 % 6), step(index % 6)};
}

// Floor division: a point left of the map lies in a negative cell.
int floorDiv(int value, int divisor) { return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor); }

} // namespace

LightView::LightView(const Size& mapSize) : m_mapSize(mapSize) {}

std::shared_ptr<LightView> LightView::create(const Size& mapSize)
{
    auto view = std::make_shared<LightView>(mapSize);
    if (mapSize.width() > 0 && mapSize.height() > 0) {
        // Only a weak pointer is captured, so a view dropped before the render thread runs this
        // creates no texture.
        g_renderDispatcher.addEvent([weak = std::weak_ptr<LightView>(view)] {
            const auto self = weak.lock();
            if (!self)
                return;
            DrawPool* pool = self->pool();
            if (pool)
                pool->lock();
            // drawOnRenderThread may already have made the texture, so it is only created when
            // missing.
            if (!self->m_texture) {
                self->m_texture = std::make_shared<Texture>(self->m_mapSize);
                self->m_texture->setSmooth(true);
            }
            if (pool)
                pool->unlock();
        });
    }
    return view;
}

DrawPool* LightView::pool() const { return g_drawPool.get(DrawPoolType::LIGHT); }

bool LightView::isEnabled() const
{
    const DrawPool* lightPool = pool();
    return lightPool && lightPool->isEnabled();
}

void LightView::setEnabled(bool enabled)
{
    if (DrawPool* lightPool = pool())
        lightPool->setEnabled(enabled);
}

void LightView::resize(const Size& mapSize, uint16_t tileSize)
{
    if (mapSize == m_mapSize && tileSize == m_tileSize)
        return;
    // A map with a zero or negative side gets no cells, and updatePixels then returns at once.
    const size_t cells = mapSize.width() > 0 && mapSize.height() > 0 ?
        static_cast<size_t>(mapSize.width()) * static_cast<size_t>(mapSize.height()) : 0;
    DrawPool* lightPool = pool();
    // The render thread may be uploading the front buffer.
    if (lightPool)
        lightPool->lock();
    m_mapSize = mapSize;
    m_tileSize = tileSize;
    // Both buffers and the per-cell starts are resized together, because updatePixels and
    // drawOnRenderThread check that the pixel count matches the map size.
    m_cellStart.assign(cells, 0);
    m_sources.clear();
    for (auto& pixels : m_pixels)
        pixels.assign(cells * 4, 0);
    m_pixelsUpdated = false;
    // Forces the next draw to rebuild even when the frame hash is unchanged.
    m_pixelsStale = true;
    if (lightPool)
        lightPool->unlock();
    if (lightPool)
        lightPool->setScaleFactor(static_cast<float>(tileSize) / static_cast<float>(g_gameConfig.getSpriteSize()));
}

void LightView::clear()
{
    m_sources.clear();
    // A start of 0 lets every source light every cell until resetShade sets a later start.
    std::fill(m_cellStart.begin(), m_cellStart.end(), 0);
}

void LightView::addLightSource(const Point& pos, const Light& light, float brightness)
{
    if (!m_dark || light.intensity == 0)
        return;
    // Only consecutive entries are merged: a repeat at the same position and colour keeps the
    // larger intensity and adds nothing to the hash.
    if (!m_sources.empty()) {
        LightSource& last = m_sources.back();
        if (last.pos == pos && last.color == light.color) {
            last.intensity = std::max(last.intensity, light.intensity);
            return;
        }
    }

    float opacity = 1.0f;
    DrawPool* lightPool = pool();
    if (lightPool)
        opacity = lightPool->getCurrentState().opacity;
    uint64_t hash = mixLight(mixLight(mixLight(0, static_cast<uint32_t>(pos.x)), static_cast<uint32_t>(pos.y)),
                             uint64_t{light.intensity} << 8 | light.color);
    // Full opacity adds nothing, so an opaque light hashes the same whatever the pool state.
    if (opacity < 1.0f)
        hash = mixLight(hash, std::bit_cast<uint32_t>(opacity));
    // When the pool's updateHash returns false, the source is not recorded.
    if (lightPool && !lightPool->updateHash(hash))
        return;
    m_sources.push_back({light.intensity, light.color, pos, std::min(opacity, brightness)});
}

void LightView::resetShade(const Point& pos)
{
    // Positions left of or above the map, and any position before a tile size is set, are ignored.
    if (m_tileSize == 0 || pos.x < 0 || pos.y < 0)
        return;
    const int x = pos.x / m_tileSize;
    const int y = pos.y / m_tileSize;
    if (x >= m_mapSize.width() || y >= m_mapSize.height())
        return;
    // Sources recorded before this point are skipped for this cell by updatePixels; at tile 32,
    // position (70, 40) marks cell (2, 1).
    m_cellStart[static_cast<size_t>(y) * static_cast<size_t>(m_mapSize.width()) + static_cast<size_t>(x)] =
        m_sources.size();
}

void LightView::updatePixels()
{
    const int width = m_mapSize.width();
    const int height = m_mapSize.height();
    // Writes the back buffer only; the render thread reads the front buffer under the pool's lock.
    std::vector<uint8_t>& pixels = m_pixels[1 - m_front];
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return;
    // Feeds the hash in draw, so each rebuild makes the pool treat the drawn light as new.
    ++m_pixelUpdates;

    const std::array<uint8_t, 4> ambient = {static_cast<uint8_t>(m_globalColor.rF() * 255),
                                            static_cast<uint8_t>(m_globalColor.gF() * 255),
                                            static_cast<uint8_t>(m_globalColor.bF() * 255), 255};
    for (size_t i = 0; i < pixels.size(); i += 4)
        std::copy(ambient.begin(), ambient.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i));

    // Source by source over the cells its radius reaches: the maximum per channel does not depend on the
    // order, and most cells lie beyond most sources.
    const int tile = m_tileSize;
    const int half = tile / 2;
    for (size_t index = 0; index < m_sources.size(); ++index) {
        const LightSource& source = m_sources[index];
        const std::array<float, 3> color = cubeColor(source.color);
        if (color[0] == 0.0f && color[1] == 0.0f && color[2] == 0.0f)
            continue;
        // Radius is in pixels, intensity tiles wide, and cell centres lie at half + x * tile.
        const int radius = source.intensity * tile;
        const int64_t reach = int64_t{radius} * radius;
        const int firstX = std::max(0, floorDiv(source.pos.x - radius - half, tile));
        // The extra cell past floorDiv widens the scan by a cell, and the distance test below
        // drops cells that lie outside the radius.
        const int lastX = std::min(width - 1, floorDiv(source.pos.x + radius - half, tile) + 1);
        const int firstY = std::max(0, floorDiv(source.pos.y - radius - half, tile));
        const int lastY = std::min(height - 1, floorDiv(source.pos.y + radius - half, tile) + 1);
        for (int y = firstY; y <= lastY; ++y) {
            const int dy = half + y * tile - source.pos.y;
            const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int x = firstX; x <= lastX; ++x) {
                if (m_cellStart[row + static_cast<size_t>(x)] > index)
                    continue;
                const int dx = half + x * tile - source.pos.x;
                const int64_t q = int64_t{dx} * dx + int64_t{dy} * dy;
                if (q > reach)
                    continue;
                // Falls off linearly by 0.2 per tile of distance: intensity 5 at 64 pixels with
                // tile 32 gives (5 - 2) * 0.2 = 0.6, so a full red channel becomes 153.
                auto level = static_cast<float>((source.intensity - std::sqrt(static_cast<double>(q)) / tile) * 0.2);
                if (level < 0.01f)
                    continue;
                level = std::min(level, 1.0f);
                uint8_t* pixel = &pixels[(row + static_cast<size_t>(x)) * 4];
                for (int c = 0; c < 3; ++c)
                    pixel[c] = std::max(pixel[c], static_cast<uint8_t>(color[c] * level * 255.0f));
            }
        }
    }
}

void LightView::draw(const Rect& dest, const Rect& source)
{
    DrawPool* lightPool = pool();
    if (!lightPool)
        return;
    // The corner and the ambient colour join the sources in the frame hash, so scrolling or a new
    // ambient colour forces a rebuild.
    lightPool->updateHash(cornerHash(source));
    lightPool->updateHash(m_globalColor.rgba());
    const uint64_t frameHash = lightPool->getFrameHash();
    if (frameHash != m_previousFrameHash || m_pixelsStale) {
        updatePixels();
        lightPool->lock();
        // The swap and the update flag change together under the lock, so the render thread never
        // uploads a half-swapped buffer.
        m_front = 1 - m_front;
        m_pixelsUpdated = true;
        lightPool->unlock();
        m_pixelsStale = false;
    }
    // A frame hash of 1 is not kept as the previous one, so the next frame compares against the
    // last hash that was not 1.
    if (frameHash != 1)
        m_previousFrameHash = frameHash;

    // Known to the pool: its pixels are those of this light texture on dest, so an unchanged light leaves
    // the window's map alone.
    const uint64_t drawn = absl::HashOf(m_pixelUpdates, dest.left(), dest.top(), dest.right(), dest.bottom(),
                                        source.left(), source.top(), source.right(), source.bottom(),
                                        m_mapSize.width(), m_mapSize.height(), m_tileSize) | 1;
    const auto self = std::static_pointer_cast<LightView>(shared_from_this());
    lightPool->addKnownAction(
        [weak = std::weak_ptr<LightView>(self), dest, source] {
            if (const auto view = weak.lock())
                view->drawOnRenderThread(dest, source);
        },
        drawn, dest);
}

void LightView::drawOnRenderThread(const Rect& dest, const Rect& source)
{
    DrawPool* lightPool = pool();
    if (lightPool)
        lightPool->lock();
    const bool sized = m_mapSize.width() > 0 && m_mapSize.height() > 0;
    if (sized) {
        if (!m_texture) {
            m_texture = std::make_shared<Texture>(m_mapSize);
            m_texture->setSmooth(true);
            // A new or resized texture needs the whole front buffer, even if it was uploaded
            // before.
            m_pixelsUpdated = true;
        } else if (m_texture->getSize() != m_mapSize) {
            m_texture->setupSize(m_mapSize);
            m_pixelsUpdated = true;
        }
        const std::vector<uint8_t>& front = m_pixels[m_front];
        // Without a texture id or with a buffer of the wrong size, the flag stays set and the
        // upload waits for a later frame.
        if (m_pixelsUpdated && m_texture->getId() != 0 &&
            front.size() == static_cast<size_t>(m_mapSize.width()) * static_cast<size_t>(m_mapSize.height()) * 4) {
            m_texture->uploadPixels(front.data(), 0, 4);
            m_pixelsUpdated = false;
        }
    }
    if (lightPool)
        lightPool->unlock();
    if (!sized || !m_texture || m_texture->getId() == 0 || !g_painter)
        return;

    updateCoords(dest, source);
    // Multiply darkens the map by the light texture: white leaves it unchanged and the ambient
    // colour dims it.
    g_painter->setCompositionMode(CompositionMode::Multiply);
    // The transform is reset only when its hash differs from the identity's hash.
    if (g_painter->getTransformMatrix().hash() != Matrix3::identity.hash())
        g_painter->setTransformMatrix(Matrix3::identity);
    g_painter->setColor(Color::white);
    g_painter->setOpacity(1.0f);
    g_painter->setShaderProgram(nullptr);
    g_painter->setTexture(m_texture);
    g_painter->drawCoords(m_coords, GL_TRIANGLES);
    // Restores normal blending for whatever is drawn next.
    g_painter->setCompositionMode(CompositionMode::Normal);
}

void LightView::updateCoords(const Rect& dest, const Rect& source)
{
    // The vertex and texture coordinates are rebuilt only when either rect changes.
    if (dest == m_lastDestRect && source == m_lastSourceRect)
        return;
    m_lastDestRect = dest;
    m_lastSourceRect = source;
    m_coords.clear();
    m_coords.vertices().addRect(dest);
    // One texel per tile: the source rect in tiles, fractions kept so the light moves with a walk.
    const float tile = m_tileSize == 0 ? 1.0f : static_cast<float>(m_tileSize);
    // Texture coordinates are in tiles: a source left edge of 48 pixels with tile 32 gives 1.5.
    const float left = static_cast<float>(source.left()) / tile;
    const float top = static_cast<float>(source.top()) / tile;
    const float right = static_cast<float>(source.right() + 1) / tile;
    const float bottom = static_cast<float>(source.bottom() + 1) / tile;
    VertexArray& coords = m_coords.textureCoords();
    // Two triangles that share the top-right and bottom-left corners, in the same order as the six
    // vertices of dest.
    for (const auto& [x, y] : {std::pair{left, top}, std::pair{right, top}, std::pair{left, bottom},
                               std::pair{left, bottom}, std::pair{right, top}, std::pair{right, bottom}})
        coords.addVertex(x, y);
}
