// Counts the passes of one loop, reports the rate once a second and holds the loop to a chosen rate by
// sleeping. Owned by the loop it paces; only the chosen rates may be set and read from other threads.
#pragma once

#include <atomic>
#include <cstdint>

class FrameCounter
{
public:
    FrameCounter();

    // Call once at the end of a pass; may sleep to hold the rate. True when the rate was refreshed.
    bool update();

    uint16_t getFps() const { return m_fps.load(std::memory_order_relaxed); }
    uint16_t getMaxFps() const { return m_maxFps.load(std::memory_order_relaxed); }
    uint16_t getTargetFps() const { return m_targetFps.load(std::memory_order_relaxed); }
    void setMaxFps(uint16_t maxFps) { m_maxFps.store(maxFps, std::memory_order_relaxed); }
    void setTargetFps(uint16_t targetFps) { m_targetFps.store(targetFps, std::memory_order_relaxed); }
    void resetTargetFps() { m_targetFps.store(0, std::memory_order_relaxed); }

    // Starts the next period from now, so time spent elsewhere is not counted as one long pass.
    void resetLastFrame();

private:
    // Scripts read and change them from the logic thread while the loop runs.
    std::atomic<uint16_t> m_maxFps{0};
    std::atomic<uint16_t> m_targetFps{60};
    std::atomic<uint16_t> m_fps{0};
    uint16_t m_frames{0};
    uint32_t m_lastSecond;
    int64_t m_lastFrame;
};
