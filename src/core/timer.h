// A small stopwatch on the cached clock, embedded in many objects; it belongs to its owner's thread.
#pragma once

#include <cstdint>

class Timer
{
public:
    Timer() { restart(); }

    // A positive shift makes the timer look as if it had been restarted that many milliseconds ago.
    void restart(int32_t shift = 0);
    void stop() { m_stopped = true; }

    int64_t startTicks() const { return m_startTicks; }
    int64_t ticksElapsed() const;
    bool running() const { return !m_stopped; }

private:
    int64_t m_startTicks{0};
    bool m_stopped{false};
};
