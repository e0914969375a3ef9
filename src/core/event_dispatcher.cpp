#include "core/event_dispatcher.h"

#include <iterator>
#include <mutex>
#include <utility>

#include "core/clock.h"
#include "core/event_node_pool.h"
#include "core/logger.h"
#include "core/spin_lock.h"
#include "core/stats.h"
#include "core/thread_number.h"

EventDispatcher g_dispatcher;
EventDispatcher g_mapTextDispatcher;
EventDispatcher g_renderDispatcher;

namespace {

// Room for a busy frame's posts without reallocating while a poster holds the lock.
constexpr size_t ReservedBufferEntries = 2000;

// Set while this thread logs a dispatcher warning: the logger may post to a dispatcher itself, and that
// post must not warn again.
thread_local bool t_warning = false;

void warnUnlessNested(std::string_view text)
{
    if (t_warning)
        return;
    t_warning = true;
    struct Reset
    {
        ~Reset() { t_warning = false; }
    } reset;
    g_logger.warning(text);
}

template<typename List>
void appendMoved(List& to, List& from)
{
    // Taking over the other storage is cheap, but only keeps the order while this side is empty.
    if (to.empty()) {
        to.swap(from);
        return;
    }
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
}

Event& asEvent(Event& event) { return event; }
Event& asEvent(const EventPtr& event) { return *event; }

// Runs the list's events in order and empties it. When one throws, it and those before it leave the list;
// the rest stay for the next run.
template<typename List>
void runInOrder(List& list)
{
    size_t started = 0;
    try {
        while (started < list.size()) {
            Event& event = asEvent(list[started++]);
            StatsTimer timer(StatsEvents, event.name());
            event.execute();
        }
    } catch (...) {
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(started));
        throw;
    }
    list.clear();
}

} // namespace

struct alignas(64) EventDispatcher::ThreadBuffer
{
    ThreadBuffer()
    {
        events.reserve(ReservedBufferEntries);
        scheduled.reserve(ReservedBufferEntries);
    }

    // The memory of the events posted here; orphaned, not freed, with the buffer: events may outlive it.
    struct OrphanPool
    {
        void operator()(EventNodePool* pool) const { pool->orphan(); }
    };
    const std::unique_ptr<EventNodePool, OrphanPool> pool{EventNodePool::create()};

    // All guarded by lock.
    std::vector<EventPtr> events;
    std::vector<Event> deferred;
    std::vector<ScheduledEventPtr> scheduled;
    bool closed = false; // set by shutdown; posts then become dummies
    SpinLock lock;
};

EventDispatcher::EventDispatcher() = default;
EventDispatcher::~EventDispatcher() = default;

void EventDispatcher::init(size_t bufferCount)
{
    if (m_shutdown.load(std::memory_order_acquire) || this->bufferCount() != 0) {
        g_logger.warning("EventDispatcher: init after init or shutdown is ignored");
        return;
    }
    if (bufferCount == 0) {
        g_logger.warning("EventDispatcher: init with 0 buffers is ignored");
        return;
    }
    m_buffers.reserve(bufferCount);
    for (size_t i = 0; i < bufferCount; ++i)
        m_buffers.push_back(std::make_unique<ThreadBuffer>());
    m_bufferCount.store(bufferCount, std::memory_order_release);
}

EventDispatcher::ThreadBuffer* EventDispatcher::chooseBuffer(std::string_view eventName)
{
    const size_t count = bufferCount();
    if (count == 0) {
        if (!m_shutdown.load(std::memory_order_acquire))
            warnUnlessNested(fmt::format("EventDispatcher: \"{}\" posted before init is dropped", eventName));
        return nullptr;
    }
    // Sign-extended, so even a wrapped-around negative number picks a valid buffer.
    const auto number = static_cast<uint64_t>(static_cast<int64_t>(stdext::threadNumber()));
    return m_buffers[number % count].get();
}

template<typename Append>
bool EventDispatcher::pushToBuffer(std::string_view eventName, Append&& append)
{
    if (m_shutdown.load(std::memory_order_acquire))
        return false;
    ThreadBuffer* buffer = chooseBuffer(eventName);
    return buffer && appendToBuffer(*buffer, std::forward<Append>(append));
}

template<typename Append>
bool EventDispatcher::appendToBuffer(ThreadBuffer& buffer, Append&& append)
{
    bool idle = false;
    {
        std::lock_guard lock(buffer.lock);
        if (buffer.closed)
            return false;
        append(buffer)->fetch_add(1, std::memory_order_seq_cst);
        // After counting: a poller that went idle without seeing the count is seen here (both sequentially
        // consistent, so one of the two sees the other).
        idle = m_idle.load(std::memory_order_seq_cst);
    }
    if (idle && m_idle.exchange(false) && m_wakeUp)
        m_wakeUp();
    return true;
}

bool EventDispatcher::beginIdle()
{
    m_idle.store(true, std::memory_order_seq_cst);
    const bool pending = m_wakeUpRequested.exchange(false) || !m_events.empty() || !m_deferred.empty() ||
        m_pendingPosts.load(std::memory_order_seq_cst) != 0 || m_pendingDeferred.load(std::memory_order_seq_cst) != 0;
    if (pending)
        endIdle();
    return !pending;
}

void EventDispatcher::wakeUpIfIdle()
{
    if (m_idle.load(std::memory_order_seq_cst) && m_idle.exchange(false) && m_wakeUp)
        m_wakeUp();
}

int64_t EventDispatcher::nextScheduledTime(int64_t coalesceMillis) const
{
    if (m_scheduled.empty())
        return -1;
    const int64_t earliest = m_scheduled.begin()->first;
    if (coalesceMillis <= 0)
        return earliest;
    // The last entry due within the window; the first one is, so the bound is never the beginning.
    return std::prev(m_scheduled.upper_bound(earliest + coalesceMillis))->first;
}

void EventDispatcher::wakeUp()
{
    m_wakeUpRequested.store(true, std::memory_order_seq_cst);
    if (m_idle.load(std::memory_order_seq_cst) && m_idle.exchange(false)) {
        m_wakeUpRequested.store(false);
        if (m_wakeUp)
            m_wakeUp();
    }
}

EventPtr EventDispatcher::addEvent(std::function<void()> callback) { return addEventEx("Event", std::move(callback)); }

EventPtr EventDispatcher::addEventEx(std::string_view name, std::function<void()> callback)
{
    const auto dummy = [] { return std::make_shared<Event>("Event", nullptr); };
    if (m_shutdown.load(std::memory_order_acquire))
        return dummy();

    if (this == &g_renderDispatcher && stdext::threadNumber() == g_mainThreadNumber) {
        callback();
        return dummy();
    }

    ThreadBuffer* buffer = chooseBuffer(name);
    if (!buffer)
        return dummy();
    // Made before the lock is taken, so the lock covers only the append.
    auto event = makePooledShared<Event>(*buffer->pool, name, std::move(callback));
    if (!appendToBuffer(*buffer, [&](ThreadBuffer& to) {
            to.events.push_back(event);
            return &m_pendingPosts;
        }))
        return dummy();
    return event;
}

ScheduledEventPtr EventDispatcher::postScheduled(std::string_view name, std::function<void()> callback,
                                                 int32_t delay, int32_t maxCycles)
{
    auto event = std::make_shared<ScheduledEvent>(name, std::move(callback), delay, maxCycles);
    if (!pushToBuffer(name, [&](ThreadBuffer& buffer) {
            buffer.scheduled.push_back(event);
            return &m_pendingPosts;
        }))
        return std::make_shared<ScheduledEvent>(name, nullptr, delay, maxCycles);
    return event;
}

ScheduledEventPtr EventDispatcher::scheduleEvent(std::function<void()> callback, int32_t delay)
{
    return postScheduled("ScheduledEvent", std::move(callback), delay, 1);
}

ScheduledEventPtr EventDispatcher::scheduleEventEx(std::string_view name, std::function<void()> callback,
                                                   int32_t delay)
{
    return postScheduled(name, std::move(callback), delay, 1);
}

ScheduledEventPtr EventDispatcher::cycleEvent(std::function<void()> callback, int32_t period)
{
    return postScheduled("CycleEvent", std::move(callback), period, 0);
}

ScheduledEventPtr EventDispatcher::cycleEventEx(std::string_view name, std::function<void()> callback,
                                                int32_t period)
{
    return postScheduled(name, std::move(callback), period, 0);
}

void EventDispatcher::deferEvent(std::function<void()> callback) { deferEventEx("DeferEvent", std::move(callback)); }

void EventDispatcher::deferEventEx(std::string_view name, std::function<void()> callback)
{
    // A dropped callback is destroyed only after the lock is released: its captures may post again.
    pushToBuffer(name, [&](ThreadBuffer& buffer) {
        buffer.deferred.emplace_back(name, std::move(callback));
        return &m_pendingDeferred;
    });
}

void EventDispatcher::poll()
{
    StatsTimer timer(this == &g_dispatcher ? StatsMainLoop : StatsRender, "PollDispatcher");
    mergeThreadBuffers();
    runEvents();
    runScheduledEvents();
    runDeferredEvents();
}

void EventDispatcher::collectEventsAndScheduled(ThreadBuffer& buffer)
{
    std::lock_guard lock(buffer.lock);
    if (!buffer.events.empty())
        appendMoved(m_events, buffer.events);
    for (ScheduledEventPtr& event : buffer.scheduled) {
        const int64_t ticks = event->m_ticks;
        // Usually not earlier than the last entry: then the end hint makes this constant time.
        m_scheduled.insert(m_scheduled.end(), {ticks, std::move(event)});
    }
    buffer.scheduled.clear();
}

void EventDispatcher::mergeThreadBuffers()
{
    // Taken before the buffers are read: a post counted after this is merged now or at the next poll.
    if (m_pendingPosts.exchange(0, std::memory_order_seq_cst) == 0)
        return;
    const size_t count = bufferCount();
    for (size_t i = 0; i < count; ++i)
        collectEventsAndScheduled(*m_buffers[i]);
}

void EventDispatcher::runEvents()
{
    // Events posted meanwhile go to the buffers and run at the next poll.
    runInOrder(m_events);
}

void EventDispatcher::runScheduledEvents()
{
    const int64_t now = g_clock.millis();
    auto dueEnd = m_scheduled.begin();
    while (dueEnd != m_scheduled.end() && dueEnd->first <= now)
        ++dueEnd;
    if (dueEnd == m_scheduled.begin())
        return;

    // Taken out before anything runs; cycle events come back through a buffer at the next merge, so each
    // runs at most once per poll.
    m_due.assign(std::make_move_iterator(m_scheduled.begin()), std::make_move_iterator(dueEnd));
    m_scheduled.erase(m_scheduled.begin(), dueEnd);

    const auto requeue = [this](const ScheduledEventPtr& event) {
        if (!event->nextCycle())
            return;
        if (ThreadBuffer* buffer = chooseBuffer(event->name())) {
            std::lock_guard lock(buffer->lock);
            if (!buffer->closed) {
                buffer->scheduled.push_back(event);
                m_pendingPosts.fetch_add(1, std::memory_order_seq_cst);
            }
        }
    };

    size_t index = 0;
    try {
        for (; index < m_due.size(); ++index) {
            const ScheduledEventPtr& event = m_due[index].second;
            {
                StatsTimer timer(StatsEvents, event->name());
                event->execute();
            }
            requeue(event);
        }
    } catch (...) {
        // The failed event counts as run; the ones after it stay due and run first at the next poll.
        requeue(m_due[index].second);
        for (size_t rest = index + 1; rest < m_due.size(); ++rest)
            m_scheduled.insert(std::move(m_due[rest]));
        m_due.clear();
        throw;
    }
    m_due.clear();
}

void EventDispatcher::collectDeferred()
{
    if (m_pendingDeferred.exchange(0, std::memory_order_seq_cst) == 0)
        return;
    const size_t count = bufferCount();
    for (size_t i = 0; i < count; ++i) {
        ThreadBuffer& buffer = *m_buffers[i];
        std::lock_guard lock(buffer.lock);
        if (!buffer.deferred.empty())
            appendMoved(m_deferred, buffer.deferred);
    }
}

void EventDispatcher::runDeferredEvents()
{
    // Events deferred while deferred events run (from any thread) run in this poll too, up to the bounds.
    collectDeferred();
    if (m_deferred.empty())
        return;
    const auto now = [this] { return m_deferredBudgetClock ? m_deferredBudgetClock() : Clock::realMicros(); };
    const int64_t start = now();
    for (size_t rounds = 0; !m_deferred.empty(); ++rounds) {
        if (rounds == MaxDeferredRoundsPerPoll) {
            if (!m_deferredCapLogged) {
                m_deferredCapLogged = true;
                g_logger.warning(fmt::format("EventDispatcher: deferred events kept deferring more for {} rounds "
                                             "in one poll; {} left for the next poll",
                                             MaxDeferredRoundsPerPoll, m_deferred.size()));
            }
            return;
        }
        if (rounds >= MinDeferredRoundsPerPoll) {
            if (const int64_t spent = now() - start; spent >= DeferredTimeBudgetMicros) {
                if (!m_deferredBudgetLogged) {
                    m_deferredBudgetLogged = true;
                    g_logger.warning(fmt::format("EventDispatcher: deferred events ran out of their {} us in one "
                                                 "poll after {} rounds ({} us); {} left for the next poll",
                                                 DeferredTimeBudgetMicros, rounds, spent, m_deferred.size()));
                }
                return;
            }
        }
        runInOrder(m_deferred);
        collectDeferred();
    }
}

void EventDispatcher::shutdown()
{
    if (m_shutdown.load(std::memory_order_acquire))
        return;
    const size_t count = bufferCount();

    // Events posted by the events run here still run, for a bounded number of rounds.
    mergeThreadBuffers();
    for (size_t rounds = 0; !m_events.empty(); ++rounds) {
        if (rounds == MaxShutdownRounds) {
            g_logger.warning(fmt::format("EventDispatcher: events kept posting more for {} rounds during "
                                         "shutdown; {} dropped unrun",
                                         MaxShutdownRounds, m_events.size()));
            m_events.clear();
            break;
        }
        runEvents();
        mergeThreadBuffers();
    }

    // Close the buffers. Whatever other threads managed to post before a buffer closed still runs below;
    // later posts get dummies. The dropped lists are destroyed outside the locks.
    std::vector<ScheduledEventPtr> droppedScheduled;
    std::vector<Event> droppedDeferred;
    for (size_t i = 0; i < count; ++i) {
        ThreadBuffer& buffer = *m_buffers[i];
        std::lock_guard lock(buffer.lock);
        buffer.closed = true;
        appendMoved(m_events, buffer.events);
        appendMoved(droppedScheduled, buffer.scheduled);
        appendMoved(droppedDeferred, buffer.deferred);
    }
    m_shutdown.store(true, std::memory_order_release);

    runEvents();
    m_scheduled.clear();
    m_deferred.clear();
}
