// Counts the passes of one loop, reports the rate once a second and holds the loop to a chosen rate by
// sleeping. Owned by the loop it paces; not thread-safe.
#pragma once

#include <cstdint>

class FrameCounter
{
public:
    FrameCounter();

    // Call once at the end of a pass; may sleep to hold the rate. True when the rate was refreshed.
    bool update();

    uint16_t getFps() const { return m_fps; }
    uint16_t getMaxFps() const { return m_maxFps; }
    uint16_t getTargetFps() const { return m_targetFps; }
    void setMaxFps(uint16_t maxFps) { m_maxFps = maxFps; }
    void setTargetFps(uint16_t targetFps) { m_targetFps = targetFps; }
    void resetTargetFps() { m_targetFps = 0; }

    // Starts the next period from now, so time spent elsewhere is not counted as one long pass.
    void resetLastFrame();

private:
    uint16_t m_maxFps{0};
    uint16_t m_targetFps{60};
    uint16_t m_fps{0};
    uint16_t m_frames{0};
    uint32_t m_lastSecond;
    int64_t m_lastFrame;
};
