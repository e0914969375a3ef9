#include "core/scheduled_event.h"

#include <utility>

#include "core/clock.h"

namespace {

// A delay counts from the call, not from the start of the pass making it, which may have run long already.
// One that asks for no wait is due at once: it needs no fresh reading.
int64_t dueTime(int32_t delay)
{
    return (delay > 0 ? g_clock.delayStartMillis() : g_clock.millis()) + delay;
}

} // namespace

ScheduledEvent::ScheduledEvent(std::string_view name, std::function<void()> callback, int32_t delay,
                               int32_t maxCycles)
    : Event(name, std::move(callback)), m_ticks(dueTime(delay)), m_delay(delay), m_maxCycles(maxCycles)
{
}

ScheduledEvent::~ScheduledEvent() = default;

void ScheduledEvent::execute()
{
    if (m_canceled || !m_callback || (m_maxCycles != 0 && m_cyclesExecuted >= m_maxCycles)) {
        m_callback = nullptr;
        ++m_cyclesExecuted;
        return;
    }

    // Out of the event while it runs (see Event::execute). Afterwards, also when the callback throws, the
    // attempt is counted and the callback put back unless the callback canceled its own event.
    struct AfterRun
    {
        ScheduledEvent& event;
        std::function<void()> callback;
        ~AfterRun()
        {
            ++event.m_cyclesExecuted;
            if (!event.m_canceled)
                event.m_callback = std::move(callback);
        }
    } afterRun{*this, std::move(m_callback)};
    m_callback = nullptr;
    afterRun.callback();
    m_executed = true;
}

bool ScheduledEvent::nextCycle()
{
    if (m_callback && !m_canceled && (m_maxCycles == 0 || m_cyclesExecuted < m_maxCycles)) {
        m_ticks += m_delay;
        return true;
    }
    m_callback = nullptr;
    return false;
}

int32_t ScheduledEvent::remainingTicks() const
{
    const auto now = static_cast<uint32_t>(g_clock.millis());
    return static_cast<int32_t>(static_cast<uint32_t>(m_ticks) - now);
}
