// Runs callbacks posted from any thread on the one thread that polls the dispatcher: immediate events,
// scheduled and cycle events (due by g_clock), and deferred events that run at the end of the current
// poll. Posting takes no mutex: each post goes into one of a few per-thread buffers under its spin lock,
// and the poll collects the buffers. Each buffer recycles the memory of the events posted through it.
//
// Threads: post from any thread between init and shutdown (earlier and later posts get dummy events that
// never run). init, poll and shutdown belong to the owning thread, one at a time.
//
// Three dispatchers exist: g_dispatcher (logic loop; all Lua, game and UI work), g_mapTextDispatcher (map
// texts, run by the foreground-map draw step) and g_renderDispatcher (main thread; window and GL work).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <absl/container/btree_map.h>

#include "core/event.h"
#include "core/scheduled_event.h"

using EventPtr = std::shared_ptr<Event>;
using ScheduledEventPtr = std::shared_ptr<ScheduledEvent>;

class EventDispatcher
{
public:
    // A poll runs at most this many rounds of deferred events (events deferring further events); the rest
    // waits for the next poll, so a callback that re-defers itself every round cannot freeze the client.
    // Hitting the cap is logged once per dispatcher.
    static constexpr size_t MaxDeferredRoundsPerPoll = 100000;
    // Past its first MinDeferredRoundsPerPoll rounds, a poll also stops once its deferred phase has taken this
    // long, so a handler that keeps deferring work costs a logic pass a few milliseconds, not the whole round
    // cap. The rest waits for the next poll; logged once per dispatcher. The rounds before the check let the
    // short chains of real work (a layout resizing its owner, which lays out its children...) finish in the
    // poll that started them, however slow the machine.
    static constexpr int64_t DeferredTimeBudgetMicros = 4000;
    static constexpr size_t MinDeferredRoundsPerPoll = 64;
    // Shutdown runs at most this many rounds of events posted by the events it runs; the rest is dropped
    // (with one log line), so an event that re-posts itself every frame cannot keep the client from ending.
    // Real chains of events at shutdown are a few rounds long; this many script calls take well under a
    // second.
    static constexpr size_t MaxShutdownRounds = 10000;

    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Creates the posting buffers, one per worker of the global thread pool: the application passes
    // g_threadPool->size() (the pool lives in the app library, above this one). Only the first call counts.
    void init(size_t bufferCount);
    // Collects the buffers, then runs the collected events, the due scheduled events and the deferred
    // events (including those deferred meanwhile). An exception from a callback leaves poll after that
    // callback; everything already run is gone, everything not yet run stays queued in order and runs
    // first in its phase at the next poll.
    void poll();
    // Runs the pending events (and the events they post, up to MaxShutdownRounds rounds), drops scheduled
    // and deferred events unrun, and stops the dispatcher: from then on posts return dummy events. A post
    // racing with shutdown either lands in time to run or gets a dummy.
    void shutdown();

    // Runs at the next poll. On g_renderDispatcher from the main thread, the callback runs at once instead
    // and a dummy is returned.
    EventPtr addEvent(std::function<void()> callback);
    EventPtr addEventEx(std::string_view name, std::function<void()> callback);
    // Runs once, no sooner than delay milliseconds after the call, also when called late in a long poll (a
    // delay <= 0 makes it due at once).
    ScheduledEventPtr scheduleEvent(std::function<void()> callback, int32_t delay);
    ScheduledEventPtr scheduleEventEx(std::string_view name, std::function<void()> callback, int32_t delay);
    // Runs every period milliseconds until canceled, at most once per poll; after a late poll it catches up
    // one run per poll.
    ScheduledEventPtr cycleEvent(std::function<void()> callback, int32_t period);
    ScheduledEventPtr cycleEventEx(std::string_view name, std::function<void()> callback, int32_t period);
    // Runs at the end of the current poll (or the next one when no poll is running); cannot be canceled.
    void deferEvent(std::function<void()> callback);
    void deferEventEx(std::string_view name, std::function<void()> callback);

    // Idle waits of the polling thread. `wakeUp` is what ends its wait; set it before other threads post.
    void setWakeUp(std::function<void()> wakeUp) { m_wakeUp = std::move(wakeUp); }
    // Polling thread, after a poll: false when something is already pending. Otherwise the thread counts as
    // idle until endIdle, and the first post (or wakeUp) from any thread calls the wake-up.
    bool beginIdle();
    void endIdle() { m_idle.store(false, std::memory_order_seq_cst); }
    bool isIdle() const { return m_idle.load(std::memory_order_seq_cst); }
    // Any thread: ends the current idle wait, or makes the next beginIdle answer false.
    void wakeUp();
    // Any thread: ends the current idle wait; leaves nothing behind when the poller is not idle.
    void wakeUpIfIdle();
    // Polling thread: when to wake for the scheduled events (g_clock milliseconds); -1 when none is queued.
    // The earliest due time, or, to serve several timers with one wake-up, the latest one due within
    // `coalesceMillis` after it: no event runs before it is due, the earliest at most that much late.
    int64_t nextScheduledTime(int64_t coalesceMillis = 0) const;

    // Polling thread: the clock (microseconds) the deferred phase's time budget is measured with; the real
    // clock unless set (tests set their own, to run out of time at a chosen round).
    void setDeferredBudgetClock(std::function<int64_t()> nowMicros) { m_deferredBudgetClock = std::move(nowMicros); }

private:
    struct ThreadBuffer;

    // The caller's buffer, or null (with a warning when the dispatcher is not initialised yet).
    ThreadBuffer* chooseBuffer(std::string_view eventName);
    // Appends under the buffer's lock (`append` returns the pending counter it adds to); false when the
    // event must become a dummy.
    template<typename Append>
    bool pushToBuffer(std::string_view eventName, Append&& append);
    template<typename Append>
    bool appendToBuffer(ThreadBuffer& buffer, Append&& append);
    ScheduledEventPtr postScheduled(std::string_view name, std::function<void()> callback, int32_t delay,
                                    int32_t maxCycles);

    void mergeThreadBuffers();
    void collectEventsAndScheduled(ThreadBuffer& buffer);
    void runEvents();
    void runScheduledEvents();
    void runDeferredEvents();
    void collectDeferred();
    size_t bufferCount() const { return m_bufferCount.load(std::memory_order_acquire); }

    std::atomic<bool> m_shutdown{false};
    std::function<void()> m_wakeUp;
    std::atomic<bool> m_idle{false};
    std::atomic<bool> m_wakeUpRequested{false};
    // Posts appended to the buffers since the poll last collected them: events and scheduled events, and
    // deferred events apart (they are collected at another time). A poll finding none skips the buffers'
    // locks; a poster counts under the buffer's lock, after appending.
    std::atomic<uint32_t> m_pendingPosts{0};
    std::atomic<uint32_t> m_pendingDeferred{0};
    // Set once by init after m_buffers is complete; posters read m_buffers only through it. The buffers
    // live until the dispatcher is destroyed, so a post racing with shutdown never touches freed memory.
    std::atomic<size_t> m_bufferCount{0};
    std::vector<std::unique_ptr<ThreadBuffer>> m_buffers;

    // Polling thread only.
    std::vector<EventPtr> m_events;
    std::vector<Event> m_deferred;
    // Due time (full 64 bits, so it never wraps) -> event; equal times keep the order they came in.
    absl::btree_multimap<int64_t, ScheduledEventPtr> m_scheduled;
    std::vector<std::pair<int64_t, ScheduledEventPtr>> m_due;
    bool m_deferredCapLogged = false;
    bool m_deferredBudgetLogged = false;
    std::function<int64_t()> m_deferredBudgetClock;
};

extern EventDispatcher g_dispatcher;
extern EventDispatcher g_mapTextDispatcher;
extern EventDispatcher g_renderDispatcher;
