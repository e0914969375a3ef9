/*
 * Holds the cached readings of the shared clock and switches it between following the real clock
 * (update) and being pinned (setMicros).
 */
#include "core/clock.h"

#include "core/time_utils.h"

Clock g_clock;

void Clock::update()
{
    store(stdext::micros());
    m_pinned.store(false, std::memory_order_relaxed);
}

void Clock::setMicros(int64_t micros)
{
    store(micros);
    m_pinned.store(true, std::memory_order_relaxed);
}

void Clock::store(int64_t micros)
{
    m_micros.exchange(micros);
    m_millis.exchange(m_micros.load() / 1000);
    m_seconds.exchange(static_cast<float>(m_micros.load()) / 1000000.0f);
}

int64_t Clock::delayStartMillis() const
{
    // A pinned clock gives its cached millis; otherwise adding 999 rounds up, so 1500 µs starts at
    // 2 ms.
    if (m_pinned.load(std::memory_order_relaxed))
        return millis();
    // The real clock counts from the program's start: never negative.
    return (stdext::micros() + 999) / 1000;
}

int64_t Clock::realMicros() { return stdext::micros(); }

int64_t Clock::realMillis() { return stdext::millis(); }
