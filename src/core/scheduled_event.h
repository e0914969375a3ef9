// An event due at a time of g_clock and, for cycle events, again every `delay` milliseconds.
// Owned through a shared pointer. Same threading as Event: its state belongs to the polling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/event.h"

class EventDispatcher;

class ScheduledEvent : public Event
{
public:
    // Due delay milliseconds after the call, never sooner (g_clock.delayStartMillis); a delay <= 0 makes it
    // due at g_clock's cached millis plus delay. maxCycles 0 repeats until canceled.
    ScheduledEvent(std::string_view name, std::function<void()> callback, int32_t delay, int32_t maxCycles);
    ~ScheduledEvent() override;

    // Runs the callback while cycles remain and the event is not canceled; counts every attempt. The
    // callback is kept for the next cycle (also when it throws) unless the event was canceled meanwhile.
    void execute() override;
    // Advances the due time by one period and returns true while cycles remain; otherwise releases the
    // callback and returns false.
    bool nextCycle();

    // The due time's low 32 bits.
    int32_t ticks() const { return static_cast<int32_t>(m_ticks); }
    // Milliseconds until due, on the low 32 bits of both times (wrapping like them).
    int32_t remainingTicks() const;
    int32_t delay() const { return m_delay; }
    int32_t maxCycles() const { return m_maxCycles; }
    int32_t cyclesExecuted() const { return m_cyclesExecuted; }

private:
    friend class EventDispatcher; // orders its queue by the full 64-bit due time

    int64_t m_ticks;
    int32_t m_delay;
    int32_t m_maxCycles;
    int32_t m_cyclesExecuted = 0;
};
