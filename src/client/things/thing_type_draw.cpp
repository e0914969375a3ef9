// A thing type's textures and drawing: one atlas per animation phase holding every frame of that phase, built
// on demand (on a thread-pool task or the calling thread) and drawn frame by frame through the draw pools.
#include <algorithm>
#include <bit>
#include <cstring>

#include "app/graphical_application.h"
#include "app/thread_pool.h"
#include "client/things/sprite_manager.h"
#include "client/things/thing_type.h"
#include "client/view/light_view.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/image.h"
#include "graphics/texture.h"

namespace {

// Creatures with more than one layer keep their outfit and the four colour masks as frame layers.
constexpr int MaskFrameLayers = 5;
// The widest atlas a phase may take when its frames do not fit s x s tiles: every GLES 3 device allows it.
constexpr int MaxAtlasPixels = 2048;

const char* categoryName(ThingCategory category)
{
    switch (category) {
        case ThingCategoryItem:
            return "item";
        case ThingCategoryCreature:
            return "creature";
        case ThingCategoryEffect:
            return "effect";
        case ThingCategoryMissile:
            return "missile";
        default:
            return "unknown";
    }
}

const Color& maskColor(int frameLayer)
{
    static const Color* const colors[] = {&Color::white, &Color::red, &Color::green, &Color::blue, &Color::yellow};
    return *colors[frameLayer];
}

// What the mask colour's pixels of the sprite become in the atlas: white where the sprite holds exactly that
// colour, nothing elsewhere. Clipped to the atlas like Image::blit; the sprite itself is left as it is, so one
// fetched sprite serves all four masks.
void blitMask(Image& atlas, const Point& dest, const Image& sprite, const Color& mask)
{
    if (atlas.getBpp() != 4 || sprite.getBpp() != 4)
        return;
    const uint8_t maskBytes[4] = {static_cast<uint8_t>(mask.r()), static_cast<uint8_t>(mask.g()),
                                  static_cast<uint8_t>(mask.b()), static_cast<uint8_t>(mask.a())};
    const int width = sprite.getWidth();
    const int firstX = std::max(0, -dest.x);
    const int endX = std::min(width, atlas.getWidth() - dest.x);
    const int firstY = std::max(0, -dest.y);
    const int endY = std::min(sprite.getHeight(), atlas.getHeight() - dest.y);
    for (int y = firstY; y < endY; ++y) {
        const uint8_t* source = sprite.getPixelData() + static_cast<size_t>(y) * width * 4;
        uint8_t* target = atlas.getPixelData() + static_cast<size_t>(dest.y + y) * atlas.getWidth() * 4;
        for (int x = firstX; x < endX; ++x) {
            if (std::memcmp(source + static_cast<size_t>(x) * 4, maskBytes, 4) == 0)
                std::memset(target + static_cast<size_t>(dest.x + x) * 4, 255, 4);
        }
    }
}

// Passed for a plain textured rectangle, so that no empty pointer is made and dropped per draw.
const CoordsBufferPtr NoCoordsBuffer;

// Lets the pool drop the one-shot state a skipped draw would have used.
void settlePendingState()
{
    if (DrawPool* pool = g_drawPool.getCurrentPool())
        pool->resetOnlyOnce();
}

// Whether a pixel of x = first..last of the row has an alpha that is not 0. Without early exit, so that the
// compiler can vectorise it: mask cells are mostly clear rows.
bool rowHasVisiblePixel(const uint8_t* row, int first, int last)
{
    constexpr uint32_t AlphaBits = std::endian::native == std::endian::little ? 0xFF000000u : 0x000000FFu;
    uint32_t any = 0;
    for (int x = first; x <= last; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, 4);
        any |= pixel;
    }
    return (any & AlphaBits) != 0;
}

// The smallest rectangle of the cell holding a pixel whose alpha is not 0; inverted when there is none. Each
// row is scanned from the left up to its first such pixel and from the right only beyond the box so far.
Rect opaqueBoxOf(const Image& atlas, const Rect& cell)
{
    const int firstX = std::max(cell.left(), 0);
    const int lastX = std::min(cell.right(), atlas.getWidth() - 1);
    const int width = atlas.getWidth();
    int left = lastX + 1;
    int right = firstX - 1;
    int top = -1;
    int bottom = -1;
    for (int y = std::max(cell.top(), 0); y <= std::min(cell.bottom(), atlas.getHeight() - 1); ++y) {
        const uint8_t* row = atlas.getPixelData() + static_cast<size_t>(y) * width * 4;
        if (!rowHasVisiblePixel(row, firstX, lastX))
            continue;
        int x = firstX;
        while (x <= lastX && row[x * 4 + 3] == 0)
            ++x;
        if (x > lastX)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, x);
        int r = lastX;
        const int known = std::max(right, x);
        while (r > known && row[r * 4 + 3] == 0)
            --r;
        right = std::max(right, r);
    }
    if (top < 0)
        return Rect(Point(cell.right() + 1, cell.bottom() + 1), Point(cell.left(), cell.top()));
    return Rect(Point(left, top), Point(right, bottom));
}

} // namespace

const TexturePtr& ThingType::getTexture(int animationPhase)
{
    static const TexturePtr none;
    if (m_null || animationPhase < 0 || animationPhase >= static_cast<int>(m_textures.size()))
        return none;
    m_lastUseMillis.store(g_clock.millis(), std::memory_order_relaxed);
    TextureSlot& slot = m_textures[static_cast<size_t>(animationPhase)];
    if (slot.published.load(std::memory_order_acquire))
        return slot.texture;

    bool idle = false;
    if (!m_loadingTexture.compare_exchange_strong(idle, true))
        return none;

    // A type nobody holds by shared pointer (a test's own) cannot be kept alive by a task.
    std::shared_ptr<ThingType> self = std::static_pointer_cast<ThingType>(weak_from_this().lock());
    const bool sheetsOnForegroundPool =
        g_game.isUsingProtobuf() && g_drawPool.getCurrentType() == DrawPoolType::FOREGROUND;
    if (!g_app.isLoadingAsyncTexture() || sheetsOnForegroundPool || !g_threadPool || !self) {
        loadTexture(animationPhase);
        m_loadingTexture.store(false);
        return slot.published.load(std::memory_order_acquire) ? slot.texture : none;
    }

    g_threadPool->detach([self = std::move(self)]() mutable {
        for (int phase = 0; phase < self->m_animationPhases; ++phase)
            self->loadTexture(phase);
        self->m_loadingTexture.store(false);
        // Scripts may hold fields on the type: the last reference goes on the logic thread.
        g_dispatcher.addEvent([held = std::move(self)] {});
    });
    return none;
}

bool ThingType::findAtlasGrid(int frames, Size& grid) const
{
    const int s = g_gameConfig.getSpriteSize();
    const int width = m_size.width();
    const int height = m_size.height();
    const auto fits = [&](int columns, int rows) {
        const int perRow = columns / width;
        return perRow > 0 && static_cast<int64_t>((frames + perRow - 1) / perRow) * height <= rows;
    };

    const int m = static_cast<int>(std::bit_ceil(static_cast<unsigned>(width)));
    const int o = static_cast<int>(std::bit_ceil(static_cast<unsigned>(height)));
    int gridWidth = s;
    int gridHeight = s;
    for (int e = m; e <= s; e *= 2) {
        for (int f = o; o <= s && f <= s; f *= 2) {
            const int64_t area = int64_t{e} * f;
            const int64_t best = int64_t{gridWidth} * gridHeight;
            if (area >= int64_t{m} * o * frames && (area < best || (area == best && e + f < gridWidth + gridHeight))) {
                gridWidth = e;
                gridHeight = f;
            }
        }
    }

    // Too many frames for s x s tiles: widen the grid, one side at a time, up to the atlas limit.
    while (!fits(gridWidth, gridHeight)) {
        int& side = gridWidth <= gridHeight ? gridWidth : gridHeight;
        if (side * 2 * s > MaxAtlasPixels) {
            g_logger.error("Thing {} ({}, {}) needs more than a {}-pixel atlas for its {} frames", getName(), m_id,
                           categoryName(m_category), MaxAtlasPixels, frames);
            return false;
        }
        side *= 2;
    }
    grid = Size(gridWidth, gridHeight);
    return true;
}

bool ThingType::blitFrame(Image& atlas, int phase, int px, int py, int pz, int layer, const Point& cell,
                          bool& transparent, std::vector<std::shared_ptr<Image>>& maskSprites)
{
    const int s = g_gameConfig.getSpriteSize();
    const int width = m_size.width();
    const int height = m_size.height();
    const bool masks = m_category == ThingCategoryCreature && m_layers > 1;
    const int frameLayer = masks ? layer % MaskFrameLayers : 0;
    const int spriteLayer = masks && layer >= 1 ? 1 : layer;
    const int phaseIndex = phase % m_animationPhases;

    // The four masks read the same sprites: the first fetches them, the other three reuse them.
    const auto fetch = [&](size_t index, size_t tile, bool& loading) -> ImagePtr {
        if (frameLayer > 1 && tile < maskSprites.size())
            return maskSprites[tile];
        // A sprite list shorter than the shape (a group without sprites): an empty tile.
        ImagePtr image = index < m_spritesIndex.size() ? g_sprites.getSpriteImage(m_spritesIndex[index], loading)
                                                      : nullptr;
        if (frameLayer == 1) {
            maskSprites.resize(std::max(maskSprites.size(), tile + 1));
            maskSprites[tile] = image;
        }
        return image;
    };
    const auto place = [&](const Point& dest, const ImagePtr& image) {
        if (frameLayer > 0)
            blitMask(atlas, dest, *image, maskColor(frameLayer));
        else
            atlas.blit(dest, image);
    };

    if (g_game.isUsingProtobuf()) {
        const size_t index =
            ((((size_t(phaseIndex) * m_numPatternZ + pz) * m_numPatternY + py) * m_numPatternX + px) * m_layers) +
            size_t(spriteLayer);
        // A sprite list shorter than the shape (a group without sprites): an empty frame.
        if (index >= m_spritesIndex.size())
            return true;
        bool loading = false;
        const ImagePtr image = fetch(index, 0, loading);
        if (loading)
            return false;
        if (!image) {
            g_logger.error("Failed to fetch sprite id {} for thing {} ({}, {}), layer {}, pattern {}x{}x{}, frame {}",
                           m_spritesIndex[index], getName(), m_id,
                           categoryName(m_category), layer, px, py, pz, phase);
            return false;
        }
        if (image->isTransparent())
            transparent = true;
        place(Point(cell.x + (width - image->getWidth() / s) * s, cell.y + (height - image->getHeight() / s) * s),
              image);
        return true;
    }

    for (int ty = 0; ty < height; ++ty) {
        for (int tx = 0; tx < width; ++tx) {
            const size_t index =
                size_t(tx) +
                size_t(width) *
                    (size_t(ty) +
                     size_t(height) *
                         (size_t(spriteLayer) +
                          size_t(m_layers) *
                              (size_t(px) + size_t(m_numPatternX) *
                                                (size_t(py) + size_t(m_numPatternY) *
                                                                  (size_t(pz) + size_t(m_numPatternZ) * phaseIndex)))));
            bool loading = false;
            const ImagePtr image = fetch(index, size_t(ty) * size_t(width) + size_t(tx), loading);
            if (loading)
                return false;
            if (!image)
                continue;
            if (tx == 0 && ty == 0 && image->isTransparent())
                transparent = true;
            place(Point(cell.x + (width - tx - 1) * s, cell.y + (height - ty - 1) * s), image);
        }
    }
    return true;
}

void ThingType::loadTexture(int animationPhase)
{
    if (animationPhase < 0 || animationPhase >= static_cast<int>(m_textures.size()))
        return;
    TextureSlot& slot = m_textures[static_cast<size_t>(animationPhase)];
    if (slot.published.load(std::memory_order_acquire))
        return;

    const int s = g_gameConfig.getSpriteSize();
    const int width = m_size.width();
    const int height = m_size.height();
    if (width <= 0 || height <= 0 || s <= 0 || m_numPatternX == 0 || m_numPatternY == 0 || m_numPatternZ == 0)
        return;

    const bool masks = m_category == ThingCategoryCreature && m_layers > 1;
    const int frameLayers = masks ? MaskFrameLayers : 1;
    const int layerLoop = masks ? MaskFrameLayers : m_layers;
    const int frames = m_numPatternX * m_numPatternY * m_numPatternZ * frameLayers;
    Size grid;
    if (!findAtlasGrid(frames, grid))
        return;
    const int perRow = grid.width() / width;

    ImagePtr atlas;
    bool useImage = animationPhase == 0 && !getImage().empty();
    if (useImage) {
        atlas = Image::load(getImage());
        if (!atlas || atlas->getWidth() < grid.width() * s || atlas->getHeight() < grid.height() * s ||
            atlas->getBpp() != 4) {
            g_logger.error("Image '{}' of thing {} ({}) does not cover its {}x{} frame grid; drawing its sprites",
                           getImage(), m_id, categoryName(m_category), grid.width() * s, grid.height() * s);
            useImage = false;
        }
    }
    if (!useImage)
        atlas = std::make_shared<Image>(Size(grid.width() * s, grid.height() * s), 4);

    std::vector<FrameRecord> records(static_cast<size_t>(frames));
    std::vector<ImagePtr> maskSprites;
    bool transparent = false;
    for (int pz = 0; pz < m_numPatternZ; ++pz) {
        for (int py = 0; py < m_numPatternY; ++py) {
            for (int px = 0; px < m_numPatternX; ++px) {
                for (int layer = 0; layer < layerLoop; ++layer) {
                    const int k = layer % frameLayers;
                    const int f = px + m_numPatternX * (py + m_numPatternY * (pz + m_numPatternZ * k));
                    const Point cell(width * (f % perRow) * s, height * (f / perRow) * s);
                    if (!useImage && !blitFrame(*atlas, animationPhase, px, py, pz, layer, cell, transparent,
                                            maskSprites))
                        return;
                    // Layers of one frame share its cell: scan it once they are all in.
                    if (!masks && layer + 1 < layerLoop)
                        continue;
                    FrameRecord& record = records[static_cast<size_t>(f)];
                    record.cell = Rect(cell, Point(cell.x + width * s - 1, cell.y + height * s - 1));
                    record.opaqueBox = opaqueBoxOf(*atlas, record.cell);
                    record.offset = Point(record.opaqueBox.left() - cell.x, record.opaqueBox.top() - cell.y);
                    record.drawOffset = record.offset - Point(width - 1, height - 1) * s - m_displacement;
                }
            }
        }
    }

    if (m_opacity < 1.0f)
        transparent = true;
    if (m_opaque == -1)
        m_opaque = transparent ? 0 : 1;

    slot.frames = std::move(records);
    slot.spriteSize = s;
    slot.texture = std::make_shared<Texture>(atlas, false);
    slot.texture->allowAtlasCache();
    slot.published.store(slot.texture.get(), std::memory_order_release);
}

void ThingType::draw(const Point& dest, int layer, int xPattern, int yPattern, int zPattern, int animationPhase,
                     const Color& color, bool drawThings, LightView* lightView)
{
    if (m_null || m_animationPhases == 0)
        return;
    // The two divisions only for a phase out of range: every draw passes here.
    const int phase = animationPhase >= 0 && animationPhase < m_animationPhases
        ? animationPhase
        : (animationPhase % m_animationPhases + m_animationPhases) % m_animationPhases;
    // A built texture is taken here, its slot read once; getTexture, out of line, starts a build.
    const TextureSlot* slot = readySlot(phase);
    if (slot) {
        m_lastUseMillis.store(g_clock.millis(), std::memory_order_relaxed);
    } else {
        if (!getTexture(phase)) {
            settlePendingState();
            return;
        }
        slot = &m_textures[static_cast<size_t>(phase)];
    }
    const TexturePtr& texture = slot->texture;
    const std::vector<FrameRecord>& frames = slot->frames;
    const int64_t f = xPattern + int64_t{m_numPatternX} * (yPattern + int64_t{m_numPatternY} *
                                                                        (zPattern + int64_t{m_numPatternZ} * layer));
    if (f < 0 || f >= static_cast<int64_t>(frames.size())) {
        settlePendingState();
        return;
    }

    const FrameRecord& record = frames[static_cast<size_t>(f)];
    DrawPool* pool = g_drawPool.getCurrentPool();
    // Nearly every draw of a map frame: at scale 1, opaque, without shader, a frame with visible pixels.
    if (drawThings && pool && pool->getScaleFactor() == 1.0f && m_opacity >= 1.0f && !lightView &&
        !pool->getCurrentState().shaderProgram && record.opaqueBox.isValid() &&
        slot->spriteSize == g_gameConfig.getSpriteSize()) {
        DrawPool::DrawMethod method;
        method.dest = Rect(dest + record.drawOffset, record.opaqueBox.size());
        method.src = record.opaqueBox;
        pool->add(color, texture, method, NoCoordsBuffer);
        return;
    }
    drawFrame(dest, texture, record, color, drawThings, lightView);
}

bool ThingType::resolvePlainly(const DrawPool& pool, int xPattern, int yPattern, int zPattern, PlainDraw& draw)
{
    if (m_null || m_animationPhases != 1 || m_opacity < 1.0f || pool.getScaleFactor() != 1.0f ||
        pool.getCurrentState().shaderProgram)
        return false;
    const TextureSlot* slot = readySlot(0);
    if (!slot || slot->spriteSize != g_gameConfig.getSpriteSize())
        return false;
    const size_t f = static_cast<size_t>(xPattern + m_numPatternX * (yPattern + m_numPatternY * zPattern));
    if (f >= slot->frames.size() || !slot->frames[f].opaqueBox.isValid())
        return false;
    m_lastUseMillis.store(g_clock.millis(), std::memory_order_relaxed);
    const FrameRecord& record = slot->frames[f];
    draw.texture = &slot->texture;
    draw.published = slot->published.load(std::memory_order_relaxed);
    draw.src = record.opaqueBox;
    draw.offset = record.drawOffset;
    return true;
}

bool ThingType::drawPlainly(DrawPool& pool, const Point& dest, int xPattern, int yPattern, int zPattern,
                            const Color& color)
{
    PlainDraw draw;
    if (!resolvePlainly(pool, xPattern, yPattern, zPattern, draw))
        return false;
    DrawPool::DrawMethod method;
    method.dest = Rect(dest + draw.offset, draw.src.size());
    method.src = draw.src;
    pool.add(color, *draw.texture, method, NoCoordsBuffer);
    return true;
}

void ThingType::drawFrame(const Point& dest, const TexturePtr& texture, const FrameRecord& record, const Color& color,
                          bool drawThings, LightView* lightView)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    const float c = pool ? pool->getScaleFactor() : 1.0f;
    // At scale 1 the float round trip gives the value back (sprite offsets are far below 2^24): skipped.
    const auto scaled = [c](int value) { return c == 1.0f ? value : stdext::clampedCast<int>(value * c); };
    const int s = g_gameConfig.getSpriteSize();
    const int x = dest.x + scaled(record.offset.x - (m_size.width() - 1) * s - m_displacement.x);
    const int y = dest.y + scaled(record.offset.y - (m_size.height() - 1) * s - m_displacement.y);
    const Rect& box = record.opaqueBox;
    const Rect target(Point(x, y), Point(x + scaled(box.width()) - 1, y + scaled(box.height()) - 1));

    if (drawThings && pool) {
        Color drawColor = color;
        if (m_opacity < 1.0f)
            drawColor.setAlphaF(m_opacity);
        const PainterShaderProgramPtr& program = pool->getCurrentState().shaderProgram;
        if (program && program->useFramebuffer()) {
            const int side = stdext::clampedCast<int>(std::max(m_size.width() * m_size.height(), 2) * s * c);
            const int ox = static_cast<int>((side + target.left() - target.right() - 1) * 0.5);
            const int oy = static_cast<int>((side + target.top() - target.bottom() - 1) * 0.5);
            pool->bindFrameBuffer(Size(side, side), Color::white);
            g_drawPool.addTexturedRect(Rect(Point(ox, oy), Point(ox + box.right() - box.left(), oy + box.bottom() - box.top())), texture,
                                       box, drawColor);
            pool->releaseFrameBuffer(Rect(Point(target.left() - ox, target.top() - oy),
                                          Point(target.left() - ox + side - 1, target.top() - oy + side - 1)));
            pool->setShaderProgram(nullptr);
        } else if (target.isValid() && box.isValid()) {
            // Straight to the pool fetched above: the manager's call would look the thread's pool up again.
            DrawPool::DrawMethod method;
            method.dest = target;
            method.src = box;
            pool->add(drawColor, texture, method);
        } else {
            pool->resetOnlyOnce();
        }
    } else {
        settlePendingState();
    }

    if (lightView && hasLight())
        lightView->addLightSource(Point((target.left() + target.right()) / 2, (target.top() + target.bottom()) / 2), m_light, 1.0f);
}

int ThingType::getExactSize(int layer, int xPattern, int yPattern, int zPattern, int animationPhase)
{
    if (m_null || m_animationPhases == 0)
        return 0;
    const int phase = (animationPhase % m_animationPhases + m_animationPhases) % m_animationPhases;
    if (!getTexture(phase))
        return 0;
    const std::vector<FrameRecord>& frames = m_textures[static_cast<size_t>(phase)].frames;
    if (frames.empty())
        return 0;
    const int64_t f = xPattern + int64_t{m_numPatternX} * (yPattern + int64_t{m_numPatternY} *
                                                                        (zPattern + int64_t{m_numPatternZ} * layer));
    const FrameRecord& record = frames[static_cast<size_t>(std::clamp<int64_t>(f, 0, int64_t(frames.size()) - 1))];
    return std::max(record.cell.width() - record.offset.x, record.cell.height() - record.offset.y);
}

int ThingType::getExactHeight()
{
    if (m_null)
        return 0;
    if (m_exactHeight != 0)
        return m_exactHeight;
    if (!getTexture(0))
        return 0;
    const std::vector<FrameRecord>& frames = m_textures.front().frames;
    if (frames.empty())
        return 0;
    m_exactHeight = static_cast<uint8_t>(frames.front().cell.height() - frames.front().offset.y);
    return m_exactHeight;
}

void ThingType::releaseTextures()
{
    // A build under way writes the slots: its textures are left for a later sweep.
    if (m_loadingTexture.load())
        return;
    for (TextureSlot& slot : m_textures) {
        slot.published.store(nullptr, std::memory_order_release);
        slot.texture.reset();
    }
}

std::vector<ThingType::FrameRecord> ThingType::getFrameRecords(int animationPhase) const
{
    if (animationPhase < 0 || animationPhase >= static_cast<int>(m_textures.size()))
        return {};
    const TextureSlot* slot = readySlot(animationPhase);
    return slot ? slot->frames : std::vector<FrameRecord>{};
}
