// The shared clock: values are refreshed a few times per loop pass so everything within one pass sees the
// same "now". Each field is atomic on its own; readers may briefly see a new micros with an old millis.
#pragma once

#include <atomic>
#include <cstdint>

class Clock
{
public:
    void update();

    int64_t micros() const { return m_micros.load(std::memory_order_relaxed); }
    int64_t millis() const { return m_millis.load(std::memory_order_relaxed); }
    float seconds() const { return m_seconds.load(std::memory_order_relaxed); }

    // Fresh readings, not the cached ones.
    static int64_t realMicros();
    static int64_t realMillis();

    // Sets the cached values as update() would for the given reading; lets tests pin the clock.
    void setMicros(int64_t micros);

private:
    std::atomic<int64_t> m_micros{0};
    std::atomic<int64_t> m_millis{0};
    std::atomic<float> m_seconds{0.0f};
};

extern Clock g_clock;
