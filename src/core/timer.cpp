/*
 * Measures milliseconds from a start stored against g_clock; restart subtracts shift, so
 * restart(500) makes ticksElapsed read about 500 at once.
 */
#include "core/timer.h"

#include "core/clock.h"

void Timer::restart(int32_t shift)
{
    m_startTicks.store(g_clock.millis() - static_cast<int64_t>(shift), std::memory_order_relaxed);
    m_stopped.store(false, std::memory_order_relaxed);
}

int64_t Timer::ticksElapsed() const { return g_clock.millis() - m_startTicks.load(std::memory_order_relaxed); }
