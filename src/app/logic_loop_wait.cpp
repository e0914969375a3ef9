#include "app/logic_loop_wait.h"

#include <algorithm>
#include <chrono>

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/time_utils.h"
#include "net/connection.h"

void installLogicWakeUp(EventDispatcher& dispatcher)
{
    // An empty handler ends a wait in the I/O context; one left over runs at the next network poll.
    dispatcher.setWakeUp([] { asio::post(Connection::getService(), [] {}); });
}

namespace {

// Timers due this close after the first one wake the loop once, with it.
constexpr int64_t TimerCoalesceMillis = 1;

// The earliest of the dispatchers' wake times; -1 when none has a timer. Each is one of its own timers' due
// times, so waking at the earliest runs none early and the first of all at most the coalescing late.
int64_t earliestWakeTime(const EventDispatcher& dispatcher, std::initializer_list<const EventDispatcher*> others)
{
    int64_t earliest = dispatcher.nextScheduledTime(TimerCoalesceMillis);
    for (const EventDispatcher* other : others) {
        const int64_t due = other->nextScheduledTime(TimerCoalesceMillis);
        if (due >= 0 && (earliest < 0 || due < earliest))
            earliest = due;
    }
    return earliest;
}

} // namespace

void waitForLogicWork(EventDispatcher& dispatcher, int64_t longestMicros,
                      std::initializer_list<const EventDispatcher*> otherTimers)
{
    int64_t waitMicros = longestMicros;
    // Scheduled times are g_clock milliseconds, which follow stdext::micros.
    if (const int64_t due = earliestWakeTime(dispatcher, otherTimers); due >= 0)
        waitMicros = std::min(waitMicros, due * 1000 - stdext::micros());
    if (waitMicros <= 0 || !dispatcher.beginIdle())
        return;

    // Without outstanding work the context would stop at once instead of waiting.
    const auto work = asio::make_work_guard(Connection::getService());
    try {
        Connection::runOneFor(std::chrono::microseconds(waitMicros));
    } catch (const std::exception& e) {
        g_logger.error("network handler failed: {}", e.what());
    }
    dispatcher.endIdle();
}
