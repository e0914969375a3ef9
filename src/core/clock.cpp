#include "core/clock.h"

#include "core/time_utils.h"

Clock g_clock;

void Clock::update() { setMicros(stdext::micros()); }

void Clock::setMicros(int64_t micros)
{
    m_micros.exchange(micros);
    m_millis.exchange(m_micros.load() / 1000);
    m_seconds.exchange(static_cast<float>(m_micros.load()) / 1000000.0f);
}

int64_t Clock::realMicros() { return stdext::micros(); }

int64_t Clock::realMillis() { return stdext::millis(); }
