// A small stopwatch on the cached clock, embedded in many objects. Its fields are relaxed atomics: the map
// and light passes read and restart the same thing's animation timer on two threads at once, and a torn or
// stale reading only shifts a phase by a frame.
#pragma once

#include <atomic>
#include <cstdint>

class Timer
{
public:
    Timer() { restart(); }
    Timer(const Timer& other)
        : m_startTicks(other.m_startTicks.load(std::memory_order_relaxed)),
          m_stopped(other.m_stopped.load(std::memory_order_relaxed))
    {
    }
    Timer& operator=(const Timer& other)
    {
        m_startTicks.store(other.m_startTicks.load(std::memory_order_relaxed), std::memory_order_relaxed);
        m_stopped.store(other.m_stopped.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    // A positive shift makes the timer look as if it had been restarted that many milliseconds ago.
    void restart(int32_t shift = 0);
    void stop() { m_stopped.store(true, std::memory_order_relaxed); }

    int64_t startTicks() const { return m_startTicks.load(std::memory_order_relaxed); }
    int64_t ticksElapsed() const;
    bool running() const { return !m_stopped.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> m_startTicks{0};
    std::atomic<bool> m_stopped{false};
};
