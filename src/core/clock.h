// The shared clock: values are refreshed a few times per loop pass so everything within one pass sees the
// same "now". Each field is atomic on its own; readers may briefly see a new micros with an old millis.
#pragma once

#include <atomic>
#include <cstdint>

class Clock
{
public:
    // Takes a fresh reading; the clock follows the real one from then on (see delayStartMillis).
    void update();

    int64_t micros() const { return m_micros.load(std::memory_order_relaxed); }
    int64_t millis() const { return m_millis.load(std::memory_order_relaxed); }
    // A float, so its steps grow with the uptime (2 ms after 8 hours, 2 s after a year): time durations on
    // micros() or millis().
    float seconds() const { return m_seconds.load(std::memory_order_relaxed); }

    // Where a delay set now starts, in millis: the real clock read afresh and rounded up, as a pass may have
    // run long since the cached values were taken, so that the delay never ends early. A pinned clock
    // (setMicros, and a clock never updated) gives its millis, so that tests count exactly.
    int64_t delayStartMillis() const;

    // Fresh readings, not the cached ones.
    static int64_t realMicros();
    static int64_t realMillis();

    // Sets the cached values as update() would for the given reading and pins the clock there until the next
    // update; lets tests pin the clock.
    void setMicros(int64_t micros);

private:
    void store(int64_t micros);

    std::atomic<int64_t> m_micros{0};
    std::atomic<int64_t> m_millis{0};
    std::atomic<float> m_seconds{0.0f};
    std::atomic<bool> m_pinned{true};
};

extern Clock g_clock;
