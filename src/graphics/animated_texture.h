// AnimatedTexture: a texture made of frame textures with a display time each, from animated PNG and GIF
// files. Its own GL name is the current frame's (copied by update); it owns no GL texture itself. It plays
// `loops` passes (0 for ever) and then rests on its first frame.
//
// Held by shared pointers like every texture. update and restart run on the render thread (texture poll)
// and on the logic thread (particles): a small lock keeps them apart. The per-frame setters post their GL
// work to `g_renderDispatcher`; the posted work holds the frames it changes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "graphics/texture.h"

class AnimatedTexture : public Texture
{
public:
    // One frame texture per image, unless the size is refused (then there are no frames).
    AnimatedTexture(const Size& size, const std::vector<ImagePtr>& frames, std::vector<uint16_t> durations,
                    uint16_t loops, bool buildMipmaps);
    ~AnimatedTexture() override;

    // Creates every frame's GL texture, once (while the current frame has none).
    void create() override;
    void buildHardwareMipmaps() override;
    void setSmooth(bool smooth) override;
    void setRepeat(bool repeat) override;
    bool isAnimatedTexture() const override { return true; }
    // Every frame may go to the atlases; the animated texture itself never does.
    void allowAtlasCache() override;

    // Advances by the clock and shows the current frame; nothing once finished.
    void update();
    // Plays again from frame 0 with a fresh timer and no pass counted.
    void restart();

    // Null when there are no frames.
    TexturePtr getCurrentFrame() const;
    // A caller-driven animation: advances the caller's frame index (wrapping) when its timer has run the
    // frame's duration. Ignores `loops` and this texture's own timer.
    TexturePtr get(uint32_t& frameIndex, Timer& timer) const;

    size_t getFramesCount() const { return m_frames.size(); }
    const std::vector<uint16_t>& getDurations() const { return m_durations; }
    uint32_t getCurrentFrameIndex() const;
    uint32_t getLoops() const { return m_loops; }
    bool isFinished() const;

private:
    mutable std::mutex m_mutex; // guards m_current, m_played, m_timer and the copied GL name
    std::vector<TexturePtr> m_frames;
    std::vector<uint16_t> m_durations;
    uint32_t m_current{0};
    uint32_t m_played{0};
    uint32_t m_loops;
    Timer m_timer; // stopped once the last pass is done
};

using AnimatedTexturePtr = std::shared_ptr<AnimatedTexture>;
