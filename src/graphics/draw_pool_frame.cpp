// The frame cycle of a draw pool: start, flush, publish or drop, refresh timing, and the render thread's
// side of the hand-over.
#include <thread>
#include <utility>

#include "core/clock.h"
#include "graphics/draw_pool.h"
#include "graphics/painter.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MORLIXA_CPU_PAUSE() _mm_pause()
#else
#define MORLIXA_CPU_PAUSE() std::this_thread::yield()
#endif

void DrawPool::lock()
{
    while (m_lock.exchange(1, std::memory_order_acquire) == 1) {
        while (m_lock.load(std::memory_order_relaxed) == 1)
            MORLIXA_CPU_PAUSE();
    }
}

void DrawPool::resetState()
{
    // A forced frame keeps the hash of the frame before as the one to compare with.
    m_forcedFrame = m_forcePublish.exchange(false, std::memory_order_acq_rel);
    if (!m_forcedFrame)
        m_previousFrameHash = m_currentFrameHash;
    clearRecording();
}

void DrawPool::clearRecording()
{
    m_appendTarget = nullptr;
    m_groupMap.clear();
    m_timedFrame = false;
    m_currentFrameHash = 0;
    m_lastFoldedHash = 0;
    m_states[m_currentStateIndex] = PoolState{};
    m_temporaryFramebufferCount = 0;
    m_stateHashDirty = true;
    m_shaderRefreshDelay = 0;
    m_transformScale = 1.0f;
    m_paintedArea = Rect();
    m_preparedParts.inParts = false;
    m_preparedParts.areas.clear();
}

void DrawPool::discardRecording()
{
    for (auto& objects : m_objects)
        objects.clear();
    m_flushedObjects.clear();
    clearRecording();
}

void DrawPool::appendObjects(std::vector<DrawObject>& target, std::vector<DrawObject>& objects)
{
    if (objects.empty())
        return;
    auto first = objects.begin();
    if (target.empty()) {
        target.swap(objects);
        objects.clear();
        return;
    }
    DrawObject& last = target.back();
    if (last.coords && first->coords && last.state.hash == first->state.hash) {
        last.coords->append(*first->coords);
        ++first;
    }
    target.insert(target.end(), std::make_move_iterator(first), std::make_move_iterator(objects.end()));
    objects.clear();
}

void DrawPool::flush()
{
    m_appendTarget = nullptr;
    m_groupMap.clear();
    for (auto& objects : m_objects)
        appendObjects(m_flushedObjects, objects);
}

bool DrawPool::refreshDue() const
{
    uint16_t delay = m_refreshDelay;
    if (m_shaderRefreshDelay != 0 && (m_refreshDelay == 0 || m_shaderRefreshDelay < m_refreshDelay))
        delay = m_shaderRefreshDelay;
    if (delay == 0)
        return false;
    return g_clock.millis() - m_lastPublishMillis.load(std::memory_order_relaxed) >= delay;
}

bool DrawPool::canRepaint() const { return m_enabled && !isReady() && refreshDue(); }

bool DrawPool::wantsPreparing() const
{
    return canRepaint() &&
        (m_forcePublish.load(std::memory_order_acquire) || m_lastFrameTimed.load(std::memory_order_acquire));
}

void DrawPool::repaint()
{
    m_wholeRepaint.store(true, std::memory_order_release);
    repaintParts();
}

void DrawPool::repaintParts()
{
    // Back by a second: due at once whatever the refresh delay, so the change is prepared on the next pass.
    m_lastPublishMillis.fetch_sub(RepaintTimerSetBackMillis, std::memory_order_relaxed);
    m_forcePublish.store(true, std::memory_order_release);
}

void DrawPool::release()
{
    m_appendTarget = nullptr;
    m_groupMap.clear();
    m_lastFrameTimed.store(m_timedFrame || m_shaderRefreshDelay != 0, std::memory_order_release);
    if (m_framebuffer && !m_forcedFrame && m_currentFrameHash == m_previousFrameHash && !refreshDue()) {
        for (auto& objects : m_objects)
            objects.clear();
        m_flushedObjects.clear();
        return;
    }
    m_forcedFrame = false;
    m_lastPublishMillis.store(g_clock.millis(), std::memory_order_relaxed);
    ++m_publishCount;

    // The frame before last came back through the swap; destroy it outside the lock.
    std::vector<DrawObject> stale;
    std::vector<DrawObject> discarded;
    lock();
    stale.swap(m_buildingObjects);
    discarded.swap(m_discardedObjects);
    m_buildingObjects.swap(m_flushedObjects);
    for (auto& objects : m_objects)
        appendObjects(m_buildingObjects, objects);
    m_publishedOpacity = m_frameOpacity;
    // Parts drawn over a frame the render thread never took would miss that frame's changes.
    m_preparedParts.replacedWaiting = m_preparedParts.inParts && m_ready.load(std::memory_order_relaxed);
    std::swap(m_publishedParts, m_preparedParts);
    m_ready.store(true, std::memory_order_release);
    unlock();
    m_preparedParts.inParts = false;
    m_preparedParts.areas.clear();
    stale.clear();
    discarded.clear();
    m_flushedObjects.clear();
    // The next frame is recorded into the storage of the frame before last: a list grown again from nothing
    // every frame costs a large interface more than its draws do.
    std::vector<DrawObject>& first = m_objects[FirstDrawOrder];
    if (first.empty() && first.capacity() < stale.capacity())
        first.swap(stale);
}

void DrawPool::resize(const Size& size)
{
    if (!m_framebuffer) {
        m_framebuffer = std::make_shared<FrameBuffer>();
        m_framebuffer->setResetPainterStateOnBind(true);
    }
    if (size.width() < 0 || size.height() < 0 || !m_framebuffer->resize(size))
        return;
    const Rect whole(0, 0, size.width(), size.height());
    m_framebuffer->prepare(whole, whole, Color::alpha);
    repaint();
}

void DrawPool::discardFrames()
{
    // The framebuffer's image goes: the next frame cannot be drawn over it.
    m_wholeRepaint.store(true, std::memory_order_release);
    lock();
    keepForDestruction(m_buildingObjects);
    m_ready.store(false, std::memory_order_release);
    m_discardPending.store(true, std::memory_order_release);
    unlock();
}

void DrawPool::takeDiscard()
{
    if (!m_discardPending.load(std::memory_order_acquire))
        return;
    lock();
    m_discardPending.store(false, std::memory_order_relaxed);
    // A frame published since replaces the one replayed as any new frame does.
    const bool superseded = m_ready.load(std::memory_order_relaxed);
    if (!superseded)
        keepForDestruction(m_drawingObjects);
    unlock();
    if (superseded)
        return;
    m_drawRanges.clear();
    m_streamed = false;
    m_drawnRecordsExact = false;
    m_hasImage = false;
    m_beforeDraw = nullptr;
    m_afterDraw = nullptr;
}

void DrawPool::keepForDestruction(std::vector<DrawObject>& objects)
{
    // Moved, not merged: releasing a coords buffer here would touch the preparing thread's free list.
    m_discardedObjects.insert(m_discardedObjects.end(), std::make_move_iterator(objects.begin()),
                              std::make_move_iterator(objects.end()));
    objects.clear();
}

bool DrawPool::takeFrame()
{
    if (!isReady())
        return false;
    lock();
    m_buildingObjects.swap(m_drawingObjects);
    std::swap(m_drawingParts, m_publishedParts);
    m_drawingOpacity = m_publishedOpacity;
    m_ready.store(false, std::memory_order_release);
    unlock();
    return true;
}

void DrawPool::PoolState::execute(DrawPool* pool) const
{
    if (g_painter->getColor().rgba() != color.rgba())
        g_painter->setColor(color);
    g_painter->setOpacity(pool && pool->ghostOpacityPerDraw() ? opacity * pool->m_drawingOpacity : opacity);
    g_painter->setCompositionMode(compositionMode);
    g_painter->setBlendEquation(blendEquation);
    g_painter->setClipRect(clipRect);
    g_painter->setShaderProgram(shaderProgram);
    if (g_painter->getTransformMatrix().hash() != transformMatrix.hash())
        g_painter->setTransformMatrix(transformMatrix);
    if (action)
        action();
    if (texture) {
        texture->create();
        g_painter->setTexture(texture.get());
        const TextureAtlasPtr& atlas = pool ? pool->m_atlas : nullptr;
        if (atlas && texture->isAtlasCacheable()) {
            AtlasRegion* region = texture->getAtlasRegionSlot(atlas->getIndex());
            if (!region || region->textureId.load(std::memory_order_relaxed) != texture->getId())
                atlas->addTexture(*texture);
        }
    } else {
        g_painter->setTexture(textureId, textureMatrixId);
    }
}
