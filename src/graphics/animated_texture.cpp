/*
 * Plays a list of frame textures by time. The constructor builds one texture per image and starts
 * the clock. update moves to the next frame once the current frame's duration has run, then copies
 * that frame's GL name into this texture. The setters record a flag here and post the per-frame GL
 * work to the render dispatcher.
 */
#include "graphics/animated_texture.h"

#include "core/event_dispatcher.h"
#include "graphics/draw_pool_manager.h"

AnimatedTexture::AnimatedTexture(const Size& size, const std::vector<ImagePtr>& frames,
                                 std::vector<uint16_t> durations, uint16_t loops, bool buildMipmaps)
    : m_loops(loops)
{
    if (!setupSize(size))
        return;
    m_frames.reserve(frames.size());
    for (const ImagePtr& frame : frames)
        m_frames.push_back(std::make_shared<Texture>(frame, buildMipmaps));
    setFlag(Mipmaps, buildMipmaps);
    m_durations = std::move(durations);
    // A frame without a duration of its own shows for no time at all.
    m_durations.resize(m_frames.size(), 0);
    m_timer.restart();
}

AnimatedTexture::~AnimatedTexture()
{
    // The GL name is the current frame's: the frame deletes it.
    m_glId = 0;
}

void AnimatedTexture::create()
{
    const TexturePtr current = getCurrentFrame();
    // A current frame that already has a GL name shows that creation has happened, so later calls
    // do nothing.
    if (!current || current->getId() != 0)
        return;
    for (const TexturePtr& frame : m_frames)
        frame->create();
}

void AnimatedTexture::buildHardwareMipmaps()
{
    if (hasMipmaps())
        return;
    setFlag(Mipmaps, true);
    // The lambda holds its own copy of the frame pointers, so the frames stay alive until the
    // render thread runs it.
    g_renderDispatcher.addEvent([frames = m_frames] {
        for (const TexturePtr& frame : frames)
            frame->buildHardwareMipmaps();
    });
}

void AnimatedTexture::setSmooth(bool smooth)
{
    setFlag(Smooth, smooth);
    g_renderDispatcher.addEvent([frames = m_frames, smooth] {
        for (const TexturePtr& frame : frames)
            frame->setSmooth(smooth);
    });
}

void AnimatedTexture::setRepeat(bool repeat)
{
    setFlag(Repeat, repeat);
    g_renderDispatcher.addEvent([frames = m_frames, repeat] {
        for (const TexturePtr& frame : frames)
            frame->setRepeat(repeat);
    });
}

void AnimatedTexture::allowAtlasCache()
{
    for (const TexturePtr& frame : m_frames)
        frame->allowAtlasCache();
}

void AnimatedTexture::update()
{
    std::lock_guard lock(m_mutex);
    if (m_frames.empty() || !m_timer.running())
        return;

    // m_glId stays 0 until the current frame's texture has a GL name, so the animation does not
    // advance or use up time before the frames are created.
    if (m_glId != 0) {
        if (m_timer.ticksElapsed() < m_durations[m_current])
            return;
        m_timer.restart();
        // Example: with 3 frames and m_loops 2, the first wrap after frame 2 sets m_played to 1.
        // The second wrap sets it to 2 and stops the timer, leaving m_current at 0.
        if (++m_current >= m_frames.size()) {
            m_current = 0;
            if (m_loops != 0 && ++m_played == m_loops)
                m_timer.stop();
        }
    }
    m_glId = m_frames[m_current]->getId();
    // The interface shows the new frame only when it is drawn again.
    if (DrawPool* pool = g_drawPool.get(DrawPoolType::FOREGROUND))
        pool->repaint();
}

void AnimatedTexture::restart()
{
    std::lock_guard lock(m_mutex);
    m_timer.restart();
    m_current = 0;
    m_played = 0;
    if (!m_frames.empty())
        m_glId = m_frames[0]->getId();
}

TexturePtr AnimatedTexture::getCurrentFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_frames.empty() ? nullptr : m_frames[m_current];
}

TexturePtr AnimatedTexture::get(uint32_t& frameIndex, Timer& timer) const
{
    if (m_frames.empty())
        return nullptr;
    // An index from a longer animation is reset to 0 before it is used.
    if (frameIndex >= m_frames.size())
        frameIndex = 0;
    // At most one frame is advanced per call, however long the caller's timer has run.
    if (timer.ticksElapsed() >= m_durations[frameIndex]) {
        timer.restart();
        frameIndex = (frameIndex + 1) % static_cast<uint32_t>(m_frames.size());
    }
    return m_frames[frameIndex];
}

uint32_t AnimatedTexture::getCurrentFrameIndex() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
}

bool AnimatedTexture::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return !m_timer.running();
}
