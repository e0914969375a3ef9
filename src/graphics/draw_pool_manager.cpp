#include "graphics/draw_pool_manager.h"

#include <algorithm>
#include <bit>

#include <absl/hash/hash.h>

#include "core/config_manager.h"
#include "graphics/draw_records.h"
#include "graphics/graphics.h"
#include "graphics/hidden_draw.h"
#include "graphics/painter.h"
#include "graphics/stream_run.h"

DrawPoolManager g_drawPool;

namespace {

// The configured side, or the largest texture size for 0; a negative value leaves the atlas out.
int atlasSide(int configured)
{
    return configured == 0 ? g_graphics.getMaxTextureSize() : configured;
}

// Whether a partial replay over `area` runs the object: a draw or known action that may touch it, and every
// known action that only sets state. An action preparing the framebuffer ran before the replay.
bool reachesArea(const DrawPool::DrawObject& object, const DrawRecord& record, const Rect& area)
{
    if (object.action && (object.preparesFrameBuffer || object.actionHash == 0))
        return false;
    if (object.action && !object.actionBounds.isValid())
        return true;
    return record.bounds.isValid() && record.bounds.intersects(area);
}

} // namespace

void DrawPoolManager::init()
{
    TextureAtlasPtr mapAtlas;
    if (const int side = atlasSide(g_configs.getMapAtlasSize()); side > 0)
        mapAtlas = std::make_shared<TextureAtlas>(0, side, false);
    TextureAtlasPtr foregroundAtlas;
    if (const int side = atlasSide(g_configs.getForegroundAtlasSize()); side > 0)
        foregroundAtlas = std::make_shared<TextureAtlas>(1, side, true);

    for (size_t type = 0; type < PoolCount; ++type) {
        const auto poolType = static_cast<DrawPoolType>(type);
        TextureAtlasPtr atlas;
        if (poolType == DrawPoolType::MAP)
            atlas = mapAtlas;
        else if (poolType != DrawPoolType::LIGHT)
            atlas = foregroundAtlas;
        m_pools[type] = DrawPool::create(poolType, std::move(atlas));
    }
}

void DrawPoolManager::terminate()
{
    m_screenShader = nullptr;
    m_screenFrameBuffer = nullptr;
    for (auto& pool : m_pools)
        pool.reset();
    m_size = Size(-1, -1);
    m_projection = Matrix3();
}

void DrawPoolManager::exchangePool(std::unique_ptr<DrawPool>& pool)
{
    if (!pool || pool->getType() >= DrawPoolType::LAST)
        return;
    m_pools[static_cast<size_t>(pool->getType())].swap(pool);
}

bool DrawPoolManager::shaderNeedFramebuffer() const
{
    const DrawPool* pool = getCurrentPool();
    if (!pool)
        return false;
    const auto& program = pool->getCurrentState().shaderProgram;
    return program && program->useFramebuffer();
}

void DrawPoolManager::preDraw(DrawPoolType type, const std::function<void()>& draw,
                              const std::function<void()>& beforeRelease, const Rect& dest, const Rect& src,
                              const Color& color)
{
    DrawPool* pool = get(type);
    if (!pool)
        return;
    select(type);
    pool->resetState();
    pool->m_frameOpacity = getGhostOpacity();
    if (draw)
        draw();
    if (beforeRelease)
        beforeRelease();
    if (pool->hasFrameBuffer()) {
        // Where and on what the image goes is part of the frame: a moved or resized map with the same
        // content must still be published.
        pool->updateHash(absl::HashOf(dest.left(), dest.top(), dest.right(), dest.bottom(), src.left(), src.top(),
                                      src.right(), src.bottom(), color.rgba()));
        pool->actionList().push_back(DrawPool::DrawObject{
            [frameBuffer = pool->getFrameBuffer(), dest, src, color] { frameBuffer->prepare(dest, src, color); },
            nullptr, DrawPool::PoolState{}, true});
    }
    pool->release();
    select(DrawPoolType::LAST);
}

void DrawPoolManager::addTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src, const Color& color)
{
    DrawPool* pool = getCurrentPool();
    if (!pool)
        return;
    if (!dest.isValid() || !src.isValid()) {
        pool->resetOnlyOnce();
        return;
    }
    DrawPool::DrawMethod method;
    method.dest = dest;
    method.src = src;
    pool->add(color, texture, method);
}

void DrawPoolManager::addFilledRect(const Rect& dest, const Color& color)
{
    DrawPool* pool = getCurrentPool();
    if (!pool)
        return;
    if (!dest.isValid()) {
        pool->resetOnlyOnce();
        return;
    }
    DrawPool::DrawMethod method;
    method.dest = dest;
    pool->add(color, nullptr, method);
}

void DrawPoolManager::addBoundingRect(const Rect& dest, const Color& color, uint16_t innerWidth)
{
    DrawPool* pool = getCurrentPool();
    if (!pool)
        return;
    if (!dest.isValid() || innerWidth == 0) {
        pool->resetOnlyOnce();
        return;
    }
    DrawPool::DrawMethod method;
    method.type = DrawPool::DrawMethod::BoundingRect;
    method.dest = dest;
    method.innerWidth = innerWidth;
    pool->add(color, nullptr, method);
}

void DrawPoolManager::addFilledTriangle(const Point& a, const Point& b, const Point& c, const Color& color)
{
    DrawPool* pool = getCurrentPool();
    if (!pool)
        return;
    if (a == b || a == c || b == c) {
        pool->resetOnlyOnce();
        return;
    }
    DrawPool::DrawMethod method;
    method.type = DrawPool::DrawMethod::Triangle;
    method.a = a;
    method.b = b;
    method.c = c;
    pool->add(color, nullptr, method);
}

void DrawPoolManager::addTexturedCoordsBuffer(const TexturePtr& texture, const CoordsBufferPtr& coords, const Color& color)
{
    DrawPool* pool = getCurrentPool();
    if (!pool)
        return;
    pool->add(color, texture, DrawPool::DrawMethod{}, coords);
}

void DrawPoolManager::uploadFrame(DrawPool& pool, const FrameDamage* damage)
{
    const auto& objects = pool.m_drawingObjects;
    const auto& records = pool.m_drawnRecords;
    // A partial redraw replays only the draws that reach the damage, so only those are uploaded.
    const auto replayed = [&](size_t i) {
        const DrawPool::DrawObject& object = objects[i];
        if (object.action || !object.coords)
            return false;
        if (!damage)
            return true;
        const Rect& bounds = records[i].bounds;
        return bounds.isValid() &&
            std::ranges::any_of(damage->rects(), [&](const Rect& rect) { return bounds.intersects(rect); });
    };
    size_t floats = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (replayed(i))
            floats += VertexStream::floatsFor(*objects[i].coords);
    }
    pool.m_drawRanges.clear();
    pool.m_streamed = pool.m_vertexStream.begin(floats);
    if (!pool.m_streamed)
        return;
    pool.m_drawRanges.reserve(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        pool.m_drawRanges.push_back(replayed(i) ? pool.m_vertexStream.write(*objects[i].coords, objects[i].state.color)
                                                : VertexStream::Range{});
    }
    pool.m_vertexStream.finish();
}

void DrawPoolManager::drawObjects(DrawPool& pool) { replayFrame(pool, takeFrame(pool)); }

bool DrawPoolManager::takeFrame(DrawPool& pool)
{
    pool.takeDiscard();
    return pool.takeFrame();
}

void DrawPoolManager::replayFrame(DrawPool& pool, bool newFrame)
{
    if (pool.hasFrameBuffer())
        pool.m_damage.reset(pool.getFrameBuffer()->getSize());
    if (!newFrame && pool.hasFrameBuffer())
        return;

    if (!pool.hasFrameBuffer()) {
        // It replays its last frame until a new one comes: its geometry stays uploaded.
        if (newFrame || pool.m_drawRanges.size() != pool.m_drawingObjects.size())
            uploadFrame(pool, nullptr);
        replayObjects(pool, nullptr);
    } else {
        const FrameBufferPtr& frameBuffer = pool.getFrameBuffer();
        // First: the frame's fill colour is what the redraw clears to.
        for (const DrawPool::DrawObject& object : pool.m_drawingObjects) {
            if (object.preparesFrameBuffer)
                object.action();
        }
        if (pool.m_drawingParts.inParts) {
            if (!takeDamageFromParts(pool))
                return;
        } else {
            findDamage(pool);
        }
        uploadFrame(pool, pool.m_damage.isFull() ? nullptr : &pool.m_damage);
        if (pool.m_damage.isFull()) {
            frameBuffer->bind();
            replayObjects(pool, nullptr);
        } else {
            // The framebuffer keeps the last frame; only what changed is cleared and drawn again.
            frameBuffer->bindKeepingPixels();
            for (const Rect& rect : pool.m_damage.rects()) {
                // The last draw's clip rectangle would narrow the clear.
                g_painter->setClipRect(Rect());
                g_painter->setScissorLimit(rect);
                frameBuffer->clear();
                replayObjects(pool, &rect);
            }
            g_painter->setScissorLimit(Rect());
        }
        frameBuffer->release();
        pool.m_hasImage = true;
    }
    if (pool.m_atlas)
        pool.m_atlas->flush();
}

void DrawPoolManager::findDamage(DrawPool& pool)
{
    const FrameBufferPtr& frameBuffer = pool.getFrameBuffer();
    const float opacityFactor = pool.ghostOpacityPerDraw() ? pool.m_drawingOpacity : 1.0f;
    const bool exact = recordDraws(pool.m_drawingObjects, frameBuffer->getSize(), opacityFactor, pool.m_atlas.get(),
                                   pool.m_nextRecords);
    // The pixels kept must be those a whole redraw would give: drawn into this texture, on the same fill.
    const TexturePtr& target = frameBuffer->getTexture();
    const uint32_t fillColor = frameBuffer->getFillColor().rgba();
    if (!exact || !pool.m_drawnRecordsExact || !target || pool.m_drawnTarget.lock() != target ||
        fillColor != pool.m_drawnFillColor)
        pool.m_damage.setFull();
    else
        pool.m_damage.compare(pool.m_drawnRecords, pool.m_nextRecords);
    pool.m_drawnRecords.swap(pool.m_nextRecords);
    pool.m_drawnRecordsExact = exact;
    pool.m_drawnTarget = target;
    pool.m_drawnFillColor = fillColor;
}

bool DrawPoolManager::takeDamageFromParts(DrawPool& pool)
{
    const FrameBufferPtr& frameBuffer = pool.getFrameBuffer();
    const TexturePtr& target = frameBuffer->getTexture();
    const float opacityFactor = pool.ghostOpacityPerDraw() ? pool.m_drawingOpacity : 1.0f;
    // The parts go over the image the frame before left: without that image, or with draws whose pixels
    // their records do not tell, the frame is asked for again whole and the image kept meanwhile.
    // Without a texture there is nothing to draw into; its making repaints the pool.
    if (!target)
        return false;
    const bool overLastImage = !pool.m_drawingParts.replacedWaiting && pool.m_hasImage &&
        pool.m_drawnTarget.lock() == target && frameBuffer->getFillColor().rgba() == pool.m_drawnFillColor;
    if (!overLastImage || !recordDraws(pool.m_drawingObjects, frameBuffer->getSize(), opacityFactor,
                                       pool.m_atlas.get(), pool.m_drawnRecords)) {
        pool.m_drawnRecords.clear();
        pool.m_drawnRecordsExact = false;
        pool.repaint();
        return false;
    }
    // The records are of the parts alone: the next whole frame cannot be compared with them.
    pool.m_drawnRecordsExact = false;
    for (const Rect& area : pool.m_drawingParts.areas)
        pool.m_damage.add(area);
    return true;
}

void DrawPoolManager::replayObjects(DrawPool& pool, const Rect* area)
{
    const auto& objects = pool.m_drawingObjects;
    const auto& ranges = pool.m_drawRanges;
    // A partial replay has the records of this list.
    const auto& records = pool.m_drawnRecords;
    const bool streamed = pool.m_streamed && ranges.size() == objects.size();
    const float opacityFactor = pool.ghostOpacityPerDraw() ? pool.m_drawingOpacity : 1.0f;
    StreamRun run(pool.m_vertexStream.id(), opacityFactor);
    for (size_t i = 0; i < objects.size(); ++i) {
        const DrawPool::DrawObject& object = objects[i];
        if (area && !reachesArea(object, records[i], *area))
            continue;
        if (object.action) {
            run.flush();
            object.action();
            continue;
        }
        if (!object.coords)
            continue;
        if (!streamed) {
            object.state.execute(&pool);
            g_painter->drawCoords(*object.coords, GL_TRIANGLES);
            continue;
        }
        const VertexStream::Range& range = ranges[i];
        if (i + 1 < objects.size() && isHiddenByNext(object, range, objects[i + 1], ranges[i + 1], opacityFactor))
            continue;
        const bool joins = run.accepts(object.state, range);
        if (!joins)
            run.flush();
        object.state.execute(&pool);
        if (joins)
            run.add(range);
        else if (!run.open(object.state, range))
            g_painter->drawStreamRange(pool.m_vertexStream.id(), range.firstVertex, range.vertexCount,
                                       range.textured, GL_TRIANGLES);
    }
    run.flush();
}

bool DrawPoolManager::composesInParts() const
{
    for (const auto& pool : m_pools) {
        if (!pool || !pool->isEnabled())
            continue;
        if (pool->hasFrameBuffer() ? pool->m_beforeDraw || pool->m_afterDraw
                                   : !pool->m_drawingObjects.empty() && !pool->m_drawnRecordsExact)
            return false;
    }
    return true;
}

void DrawPoolManager::findWindowDamage(DrawPool& pool) const
{
    pool.m_damage.reset(m_size);
    const float opacityFactor = pool.m_drawingOpacity;
    const bool exact =
        recordDraws(pool.m_drawingObjects, m_size, opacityFactor, pool.m_atlas.get(), pool.m_nextRecords);
    if (!exact || !pool.m_drawnRecordsExact)
        pool.m_damage.setFull();
    else
        pool.m_damage.compare(pool.m_drawnRecords, pool.m_nextRecords);
    pool.m_drawnRecords.swap(pool.m_nextRecords);
    pool.m_drawnRecordsExact = exact;
}

uint64_t DrawPoolManager::composeKey() const
{
    uint64_t key = 0xc0ffeeu;
    const auto fold = [&key](uint64_t value) { key = (key ^ value) * 0x100000001b3ull; };
    for (size_t type = 0; type < PoolCount; ++type) {
        const auto& pool = m_pools[type];
        if (!pool || !pool->isEnabled())
            continue;
        fold((type + 1) * 0x9e3779b97f4a7c15ull);
        fold(std::bit_cast<uint32_t>(pool->m_drawingOpacity));
        const FrameBufferPtr& frameBuffer = pool->getFrameBuffer();
        if (!frameBuffer || !pool->hasImage() || !frameBuffer->getTexture())
            continue;
        // Where and how the image is put: a change moves or recolours all of it.
        const Rect& dest = frameBuffer->getPreparedDest();
        const Rect& src = frameBuffer->getPreparedSrc();
        fold(absl::HashOf(dest.left(), dest.top(), dest.right(), dest.bottom(), src.left(), src.top(), src.right(),
                          src.bottom(), frameBuffer->getPreparedFlip(), frameBuffer->isSmooth(),
                          frameBuffer->isBlendDisabled(), frameBuffer->isPremultiplied(),
                          static_cast<int>(frameBuffer->getCompositionMode()), frameBuffer->getTexture()->getId(),
                          frameBuffer->getSize().width(), frameBuffer->getSize().height()));
    }
    return key | 1;
}

bool DrawPoolManager::isWindowCovered() const
{
    for (const auto& pool : m_pools) {
        if (!pool || !pool->isEnabled())
            continue;
        if (!pool->hasFrameBuffer())
            return false;
        if (!pool->hasImage())
            continue;
        const FrameBufferPtr& frameBuffer = pool->getFrameBuffer();
        // Hooks may fade the image over what is beneath.
        if (frameBuffer->getTexture())
            return frameBuffer->isBlendDisabled() && frameBuffer->isPreparedWholeOn(m_size) && !pool->m_beforeDraw;
    }
    return false;
}

void DrawPoolManager::composeLayers(const Rect* area, bool clearFirst)
{
    if (area) {
        // A draw's own clip rectangle would otherwise widen or narrow the limit.
        g_painter->setClipRect(Rect());
        g_painter->setScissorLimit(*area);
    }
    if (clearFirst) {
        g_painter->resetState();
        g_painter->clear(Color::black);
    }
    for (auto& pool : m_pools) {
        if (!pool || !pool->isEnabled())
            continue;
        if (!pool->hasFrameBuffer()) {
            // Replayed on the window: the records are those of this list, in window coordinates.
            const bool recorded =
                pool->m_drawnRecordsExact && pool->m_drawnRecords.size() == pool->m_drawingObjects.size();
            replayObjects(*pool, recorded ? area : nullptr);
            continue;
        }
        if (!pool->hasImage())
            continue;
        g_painter->resetState();
        if (!pool->ghostOpacityPerDraw())
            g_painter->setOpacity(pool->m_drawingOpacity);
        pool->getFrameBuffer()->draw();
    }
    if (area)
        g_painter->setScissorLimit(Rect());
}

void DrawPoolManager::composeInParts(const std::array<bool, PoolCount>& newFrames, uint64_t& composedKey,
                                     FrameDamage& damage)
{
    for (size_t type = 0; type < PoolCount; ++type) {
        DrawPool* pool = m_pools[type].get();
        if (!pool || !pool->isEnabled())
            continue;
        if (pool->hasFrameBuffer()) {
            replayFrame(*pool, newFrames[type]);
            continue;
        }
        if (newFrames[type] || pool->m_drawRanges.size() != pool->m_drawingObjects.size())
            uploadFrame(*pool, nullptr);
    }

    const uint64_t key = composeKey();
    if (key != composedKey)
        damage.setFull();
    composedKey = key;
    for (const auto& pool : m_pools) {
        if (!pool || !pool->isEnabled() || damage.isFull())
            continue;
        if (!pool->hasFrameBuffer()) {
            damage.add(pool->getDamage());
            continue;
        }
        const FrameDamage& poolDamage = pool->getDamage();
        const FrameBufferPtr& frameBuffer = pool->getFrameBuffer();
        if (poolDamage.isFull()) {
            damage.add(frameBuffer->reachOnTarget(Rect(Point(0, 0), frameBuffer->getSize())));
            continue;
        }
        for (const Rect& rect : poolDamage.rects())
            damage.add(frameBuffer->reachOnTarget(rect));
    }

    // Translucent layers over nothing that covers the target would pile up on what it held.
    const bool clearFirst = !isWindowCovered();
    if (damage.isFull()) {
        composeLayers(nullptr, clearFirst);
    } else {
        for (const Rect& rect : damage.rects())
            composeLayers(&rect, clearFirst);
    }
    for (const auto& pool : m_pools) {
        if (pool && pool->isEnabled() && !pool->hasFrameBuffer() && pool->m_atlas)
            pool->m_atlas->flush();
    }
}

void DrawPoolManager::draw(const std::function<void()>& framesTaken)
{
    const Size viewport = g_graphics.getViewportSize();
    const bool resized = viewport != m_size;
    if (resized) {
        m_size = viewport;
        m_projection = Painter::getProjectionMatrix(m_size);
        g_painter->setResolution(m_size, m_projection);
    }
    m_frameDamage.reset(m_size);

    // Every pool's frame is taken before the way of drawing is chosen, so the choice sees what is drawn: a
    // frame published meanwhile waits for the next draw.
    std::array<bool, PoolCount> newFrames{};
    for (size_t type = 0; type < PoolCount; ++type) {
        if (m_pools[type] && m_pools[type]->isEnabled())
            newFrames[type] = takeFrame(*m_pools[type]);
    }
    if (framesTaken)
        framesTaken();

    const bool screenPath = m_screenShader && m_size.width() >= 1 && m_size.height() >= 1;
    const bool ghostMode = getGhostOpacity() < 1.0f ||
        std::ranges::any_of(m_pools, [](const auto& pool) { return pool && pool->m_drawingOpacity < 1.0f; });

    // A pool without a framebuffer is replayed on the window: its damage there comes from its draws.
    for (size_t type = 0; type < PoolCount; ++type) {
        DrawPool* pool = m_pools[type].get();
        if (!pool || !pool->isEnabled() || pool->hasFrameBuffer())
            continue;
        // Discarded frames leave records that no longer tell what the window shows.
        if (newFrames[type] || resized || !pool->m_drawnRecordsExact)
            findWindowDamage(*pool);
        else
            pool->m_damage.reset(m_size);
    }

    const bool inParts = !ghostMode && composesInParts();
    if (screenPath) {
        drawThroughScreenShader(newFrames, inParts);
        return;
    }
    m_screenComposedKey = 0;

    // The window keeps the last frame: compose it again only where it changed.
    if (m_windowKeepsFrame && !resized && inParts) {
        composeInParts(newFrames, m_composedKey, m_frameDamage);
        return;
    }

    m_frameDamage.setFull();
    m_composedKey = 0;
    if (ghostMode || !isWindowCovered()) {
        // Nothing else clears the window: translucent layers (ghost mode's, or an interface over no map)
        // would pile up on the frame before and come out opaque.
        g_painter->resetState();
        g_painter->clear(Color::black);
    }
    drawPoolsWhole(newFrames);
}

void DrawPoolManager::drawPoolsWhole(const std::array<bool, PoolCount>& newFrames)
{
    for (size_t type = 0; type < PoolCount; ++type) {
        const auto& pool = m_pools[type];
        if (!pool || !pool->isEnabled())
            continue;
        replayFrame(*pool, newFrames[type]);
        if (pool->hasFrameBuffer() && pool->hasImage()) {
            g_painter->resetState();
            if (!pool->ghostOpacityPerDraw())
                g_painter->setOpacity(pool->m_drawingOpacity);
            if (pool->m_beforeDraw)
                pool->m_beforeDraw();
            pool->getFrameBuffer()->draw();
            if (pool->m_afterDraw)
                pool->m_afterDraw();
        }
    }
}

void DrawPoolManager::drawThroughScreenShader(const std::array<bool, PoolCount>& newFrames, bool inParts)
{
    // The shader may change every pixel (with the time, say): the window is drawn whole.
    m_frameDamage.setFull();
    m_composedKey = 0;
    if (!m_screenFrameBuffer) {
        m_screenFrameBuffer = std::make_shared<FrameBuffer>();
        m_screenFrameBuffer->setSmooth(false);
        m_screenFrameBuffer->setClearOnBind(false);
        m_screenFrameBuffer->disableBlend();
        m_screenFrameBuffer->setResetPainterStateOnBind(true);
    }
    if (!m_screenFrameBuffer->getTexture() || m_screenFrameBuffer->getSize() != m_size) {
        m_screenFrameBuffer->resize(m_size);
        m_screenComposedKey = 0;
    }
    m_screenFrameBuffer->bind();
    // The screen framebuffer keeps the last composition, as a window that keeps its frame does: the pools
    // go on it again only where they changed, and the shader pass reads it whole.
    m_screenDamage.reset(m_size);
    if (inParts && m_screenComposedKey != 0) {
        composeInParts(newFrames, m_screenComposedKey, m_screenDamage);
    } else {
        m_screenDamage.setFull();
        // Its alpha is written here only: composing leaves alpha writing off.
        g_painter->clear(Color::black);
        drawPoolsWhole(newFrames);
        m_screenComposedKey = inParts ? composeKey() : 0;
    }
    m_screenFrameBuffer->release();

    g_painter->resetState();
    g_painter->setAlphaWriting(true);
    g_painter->setShaderProgram(m_screenShader);
    m_screenShader->bind();
    if (ShaderProgram::getCurrentProgramId() == m_screenShader->getProgramId())
        glUniform2f(m_screenShader->getUniformLocation(ShaderUniform::MapWalkOffset), 0.0f, 0.0f);
    m_screenFrameBuffer->prepare(Rect(0, 0, m_size.width(), m_size.height()), Rect(), Color::alpha);
    m_screenFrameBuffer->draw();
    g_painter->setShaderProgram(nullptr);
}

void DrawPoolManager::setGhostOpacity(float opacity)
{
    // NaN reads as off.
    const float clamped = opacity >= 0.0f ? std::min(opacity, 1.0f) : (opacity < 0.0f ? 0.0f : 1.0f);
    if (m_ghostOpacity.exchange(clamped, std::memory_order_relaxed) == clamped)
        return;
    for (auto& pool : m_pools)
        if (pool)
            pool->repaint();
}

bool DrawPoolManager::isLastFrameCurrent() const
{
    if (m_size.width() < 0 || m_screenShader || g_graphics.getViewportSize() != m_size)
        return false;
    for (const auto& pool : m_pools) {
        if (!pool || !pool->isEnabled())
            continue;
        if (pool->isReady() || pool->m_discardPending.load(std::memory_order_acquire))
            return false;
        if (pool->hasFrameBuffer() ? pool->m_beforeDraw || pool->m_afterDraw
                                   : !pool->m_drawingObjects.empty() && !pool->m_drawnRecordsExact)
            return false;
    }
    return true;
}

std::string DrawPoolManager::getStats() const
{
    const auto atlasStats = [](const DrawPool* pool) {
        return pool && pool->getAtlas() ? pool->getAtlas()->getStats() : std::string("disabled");
    };
    return "map=" + atlasStats(get(DrawPoolType::MAP)) + " | fg=" + atlasStats(get(DrawPoolType::FOREGROUND));
}

void DrawPoolManager::removeTextureFromAtlases(GLuint glId, uint8_t layer)
{
    for (auto& pool : m_pools) {
        if (pool && pool->getAtlas())
            pool->getAtlas()->removeTexture(glId, layer);
    }
}
