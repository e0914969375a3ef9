#include "app/frame_counter.h"

#include <algorithm>

#include "core/time_utils.h"

namespace {

// The sleep ends this early so the pass is not late because of the scheduler.
constexpr int32_t WakeUpSlackMicros = 1000;
constexpr int32_t LongestSleepMicros = 1000000;

} // namespace

FrameCounter::FrameCounter()
    : m_lastSecond(static_cast<uint32_t>(stdext::millis())), m_lastFrame(stdext::micros())
{
}

void FrameCounter::resetLastFrame() { m_lastFrame = stdext::micros(); }

bool FrameCounter::update()
{
    const uint16_t target = getTargetFps();
    const uint16_t rate = target != 0 ? target : getMaxFps();
    const int64_t due = rate != 0 ? m_lastFrame + 1000000 / rate : 0;
    if (rate != 0) {
        const auto wait = static_cast<int32_t>(static_cast<uint32_t>(due) - static_cast<uint32_t>(stdext::micros())) -
            WakeUpSlackMicros;
        if (wait > 0)
            stdext::microsleep(std::min(wait, LongestSleepMicros));
    }
    // Waking up early by the slack must not shorten the period: the next one starts when this one was due.
    // A late pass still starts the next period from now, so lost time is not made up.
    const int64_t passEnd = stdext::micros();
    m_lastFrame = rate != 0 && passEnd < due ? due : passEnd;
    ++m_frames;

    const auto now = static_cast<uint32_t>(stdext::millis());
    if (now - m_lastSecond > 1000) {
        m_fps.store(m_frames, std::memory_order_relaxed);
        m_lastSecond = now;
        m_frames = 0;
        return true;
    }
    return false;
}
