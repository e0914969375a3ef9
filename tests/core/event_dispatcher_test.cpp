/*
 * Exercises EventDispatcher's three posting phases (plain events, timed scheduled and cycle
 * events, and deferred events) by driving poll() against the global g_clock, which moves only when
 * a test sets it. The fixture resets that clock, initializes a dispatcher with four buffers, and
 * offers helpers that record callback names into trace or count runs per poll. Tests check which
 * poll a post made inside a phase lands in, and ordering by due time. They also cover cycle
 * catch-up and cancellation, recovery from a throwing callback in each phase, the deferred round
 * and time budgets, shutdown, posts before init, the render dispatcher's main-thread shortcut, and
 * posts racing a shutdown from other threads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <latch>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/thread_number.h"
#include "support/log_history.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Start far beyond 2^32 ms, so nothing works by accident on 32-bit times.
constexpr int64_t StartMillis = 5'000'000'000;

// Each test gets a fresh dispatcher, but g_clock is shared by the whole process, so SetUp must put
// it back before init.
class EventDispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without this reset, a test would start wherever the previous test left the clock, and
        // due times such as "10 ms ahead" would be measured from an unknown point.
        g_clock.setMicros(StartMillis * 1000);
        // Four buffers; EqualTicksRunInBufferOrderThenPostingOrder models a thread's buffer as its
        // thread number modulo this count.
        dispatcher.init(4);
    }

    static void setMillis(int64_t millis) { g_clock.setMicros(millis * 1000); }
    // advance starts from the clock's current millis, so calls add up: advance(9) then advance(1)
    // leaves the clock 10 ms past StartMillis.
    static void advance(int64_t millis) { setMillis(g_clock.millis() + millis); }

    std::function<void()> record(std::string text)
    {
        // text is captured by value, so the closure stays valid after the caller's string is gone;
        // this is captured too, so the closure must not outlive the fixture.
        return [this, text] { trace.push_back(text); };
    }

    // Per-poll run counts of a counter, one entry per poll.
    std::vector<int> pollCounting(int& counter, int polls)
    {
        std::vector<int> perPoll;
        for (int i = 0; i < polls; ++i) {
            const int before = counter;
            // The difference between the counter before and after a single poll is that poll's run
            // count; for example, {1,1,1,1,1,0} describes a cycle owed five runs.
            dispatcher.poll();
            perPoll.push_back(counter - before);
        }
        return perPoll;
    }

    EventDispatcher dispatcher;
    std::vector<std::string> trace;
};

// How many messages since the mark contain the needle.
size_t countLogged(const LogMark& mark, std::string_view needle)
{
    const auto contains = [&](const std::string& text) { return text.find(needle) != std::string::npos; };
    // mark.texts() gives the messages logged since the LogMark was built; each message counts
    // once, however often the needle occurs in it.
    return static_cast<size_t>(std::ranges::count_if(mark.texts(), contains));
}

} // namespace

TEST_F(EventDispatcherTest, PostsInsideAPhaseLandInTheRightPoll)
{
    dispatcher.addEvent([this] {
        trace.push_back("event");
        dispatcher.addEvent(record("event->event"));
        dispatcher.scheduleEvent(record("event->scheduled"), 0);
        dispatcher.deferEvent(record("event->deferred"));
    });
    dispatcher.scheduleEvent([this] {
        trace.push_back("scheduled");
        dispatcher.addEvent(record("scheduled->event"));
        dispatcher.scheduleEvent(record("scheduled->scheduled"), 0);
        dispatcher.deferEvent(record("scheduled->deferred"));
    }, 0);
    dispatcher.deferEvent([this] {
        trace.push_back("deferred");
        dispatcher.addEvent(record("deferred->event"));
        dispatcher.deferEvent(record("deferred->deferred"));
    });

    // First poll: the three phases run in order (events, scheduled, deferred), then every deferral
    // made during this poll, including deferred->deferred, runs in later deferred rounds of the
    // same poll.
    dispatcher.poll();
    EXPECT_THAT(trace, ElementsAre("event", "scheduled", "deferred", "event->deferred", "scheduled->deferred",
                                   "deferred->deferred"));

    trace.clear();
    // Events and 0-delay scheduled events posted during a poll are not picked up by that poll; the
    // next poll runs them, events phase first.
    dispatcher.poll();
    EXPECT_THAT(trace, ElementsAre("event->event", "scheduled->event", "deferred->event", "event->scheduled",
                                   "scheduled->scheduled"));

    trace.clear();
    // The second poll posted nothing, so the third has nothing to run.
    dispatcher.poll();
    EXPECT_THAT(trace, IsEmpty());
}

TEST_F(EventDispatcherTest, ScheduledEventRunsOnceWhenDue)
{
    const ScheduledEventPtr later = dispatcher.scheduleEvent(record("later"), 10);
    // A negative delay is already past due, so this event runs on the first poll.
    dispatcher.scheduleEvent(record("overdue"), -5);
    // remainingTicks counts from the clock at posting, so the event is due 10 ms ahead.
    EXPECT_EQ(later->remainingTicks(), 10);
    // A one-shot event allows one cycle; cycleEvent reports 0 here instead.
    EXPECT_EQ(later->maxCycles(), 1);

    dispatcher.poll();
    // At +9 ms later is one tick short of due, so the second poll runs nothing new.
    advance(9);
    dispatcher.poll();
    EXPECT_THAT(trace, ElementsAre("overdue"));

    advance(1);
    dispatcher.poll();
    // A poll far past the due time shows the one-shot event does not run again.
    advance(100);
    dispatcher.poll();
    EXPECT_THAT(trace, ElementsAre("overdue", "later"));
    EXPECT_TRUE(later->isExecuted());
    EXPECT_EQ(later->cyclesExecuted(), 1);
    // A use count of 1 means only the test's handle remains, so the dispatcher let go of the event
    // once it ran.
    EXPECT_EQ(later.use_count(), 1) << "the dispatcher still holds a finished event";
}

TEST_F(EventDispatcherTest, DueTimesAreOrderedOnAllTheirBits)
{
    // Just below 2^31 ms the low 32 bits of a 10 ms delay turn negative: it must still run after 1 ms.
    setMillis((int64_t{1} << 31) - 5);
    const ScheduledEventPtr far = dispatcher.scheduleEvent(record("far"), 10);
    const ScheduledEventPtr near = dispatcher.scheduleEvent(record("near"), 1);
    // ticks() is the due time cut to int32: (2^31 - 5) + 10 = 2^31 + 5, which is negative in 32
    // bits, while near's 2^31 - 4 stays positive, so ordering by the cut value alone would run far
    // first.
    EXPECT_EQ(far->ticks(), static_cast<int32_t>((int64_t{1} << 31) + 5));
    EXPECT_EQ(far->remainingTicks(), 10);

    // A poll at posting time, when neither event is due.
    dispatcher.poll();
    advance(1);
    // At +1 ms only near runs; far must wait even though its low 32 bits compare below near's.
    dispatcher.poll();
    EXPECT_THAT(trace, ElementsAre("near"));
    advance(9);
    dispatcher.poll();
    EXPECT_THAT(trace, ElementsAre("near", "far"));
}

TEST_F(EventDispatcherTest, ATimerSetAtTheEndOfALongCallbackWaitsItsWholeDelay)
{
    constexpr int32_t Delay = 10;
    // The same 10 ms delay is checked for a one-shot scheduled event and for a cycle event.
    const std::function<ScheduledEventPtr(std::function<void()>)> posts[] = {
        [this](std::function<void()> callback) { return dispatcher.scheduleEvent(std::move(callback), Delay); },
        [this](std::function<void()> callback) { return dispatcher.cycleEvent(std::move(callback), Delay); },
    };
    for (const auto& post : posts) {
        g_clock.update();
        int64_t calledAt = -1;
        int64_t ranAt = -1;
        ScheduledEventPtr timer;
        dispatcher.addEvent([&] {
            // The callback runs well past the delay, so the clock cached at the poll's start is long stale.
            const int64_t start = Clock::realMicros();
            while (Clock::realMicros() < start + 3 * Delay * 1000)
                std::this_thread::yield();
            calledAt = Clock::realMicros();
            // The timer is posted after the busy wait, so its delay must count from this moment;
            // counted from the poll's cached start, it would already look 20 ms overdue and fire
            // at once.
            timer = post([&ranAt] {
                // Only the first run is recorded, because the cycle variant may run again before
                // it is canceled.
                if (ranAt < 0)
                    ranAt = Clock::realMicros();
            });
        });
        // Each round refreshes the clock before polling, so the due check sees time moving while
        // the test waits for the timer.
        while (ranAt < 0) {
            g_clock.update();
            dispatcher.poll();
        }
        // Stops the cycle variant from running again; the one-shot has already run.
        timer->cancel();
        // Both values are in microseconds, so the gap must be at least 10,000.
        EXPECT_GE(ranAt - calledAt, Delay * 1000) << "ran early, at " << ranAt - calledAt << " us";
    }
}

TEST_F(EventDispatcherTest, LateCycleEventCatchesUpOneRunPerPoll)
{
    int runs = 0;
    const ScheduledEventPtr cycle = dispatcher.cycleEvent([&] { ++runs; }, 10);
    // A cycle event reports 0 maximum cycles, against 1 for scheduleEvent.
    EXPECT_EQ(cycle->maxCycles(), 0);

    advance(55); // due at +10, +20, +30, +40, +50: five runs owed
    // Five overdue periods come out as one run per poll rather than five runs in one poll; the
    // sixth poll finds nothing due.
    EXPECT_THAT(pollCounting(runs, 6), ElementsAre(1, 1, 1, 1, 1, 0));
    // Each next due time is the previous due time plus the period, not the run time plus the
    // period: after the run due at +50 the next is due at +60, 5 ms after the clock's +55.
    EXPECT_EQ(cycle->remainingTicks(), 5);

    // +60 reaches the sixth due time, so one more run follows.
    advance(5);
    EXPECT_THAT(pollCounting(runs, 2), ElementsAre(1, 0));
    EXPECT_EQ(cycle->cyclesExecuted(), 6);
}

TEST_F(EventDispatcherTest, CanceledCycleEventNeverRunsAgain)
{
    int runs = 0;
    const ScheduledEventPtr cycle = dispatcher.cycleEvent([&] { ++runs; }, 10);
    advance(10);
    dispatcher.poll();
    ASSERT_EQ(runs, 1);

    cycle->cancel();
    EXPECT_TRUE(cycle->isCanceled());
    advance(10);
    dispatcher.poll();
    // At +20 the canceled cycle is visited once more: its callback does not run, but the visit is
    // counted.
    EXPECT_EQ(cycle->cyclesExecuted(), 2) << "the canceled run is still counted at its due time";
    // The dispatcher dropped the canceled event at that visit.
    EXPECT_EQ(cycle.use_count(), 1) << "the canceled event left the dispatcher";

    // Three more periods pass and runs stays at 1.
    for (int i = 0; i < 3; ++i) {
        advance(10);
        dispatcher.poll();
    }
    EXPECT_EQ(runs, 1);
}

TEST_F(EventDispatcherTest, CycleEventCancelingItselfFromItsCallback)
{
    int runs = 0;
    ScheduledEventPtr cycle;
    // The callback captures guard, so guard's use count is 2 while the callback exists (the test's
    // copy plus the closure's) and 1 once it is destroyed.
    const auto guard = std::make_shared<int>();
    cycle = dispatcher.cycleEvent([&runs, &cycle, guard] {
        // Cancels on the second run; the check below it shows the callback is kept alive until it
        // returns.
        if (++runs == 2)
            cycle->cancel();
        EXPECT_EQ(guard.use_count(), 2) << "the callback was destroyed while it ran";
    }, 0);

    // Period 0 runs once per poll: in polls one and two, then never after the cancel.
    EXPECT_THAT(pollCounting(runs, 4), ElementsAre(1, 1, 0, 0));
    EXPECT_EQ(cycle.use_count(), 1);
    EXPECT_EQ(guard.use_count(), 1) << "the canceled callback was kept";
}

TEST_F(EventDispatcherTest, ZeroPeriodCycleRunsOncePerPoll)
{
    int runs = 0;
    const ScheduledEventPtr cycle = dispatcher.cycleEvent([&] { ++runs; }, 0);
    // A zero period does not repeat the cycle within the same poll; each poll runs it exactly
    // once.
    EXPECT_THAT(pollCounting(runs, 3), ElementsAre(1, 1, 1));
    cycle->cancel();
    EXPECT_THAT(pollCounting(runs, 2), ElementsAre(0, 0));
}

TEST_F(EventDispatcherTest, DirectlyExecutedScheduledEventDoesNotRunAgain)
{
    int runs = 0;
    const ScheduledEventPtr event = dispatcher.scheduleEvent([&] { ++runs; }, 5);
    // execute() runs the callback outside any poll and marks the event executed.
    event->execute();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(event->isExecuted());

    advance(5);
    dispatcher.poll();
    EXPECT_EQ(runs, 1);
    // At the due time the dispatcher still counts a cycle, making two, but does not call the
    // callback again.
    EXPECT_EQ(event->cyclesExecuted(), 2);
    EXPECT_EQ(event.use_count(), 1);
}

TEST_F(EventDispatcherTest, EqualTicksRunInBufferOrderThenPostingOrder)
{
    constexpr int Threads = 8;
    constexpr int PostsPerThread = 200;
    struct Run
    {
        int thread;
        int sequence;
    };
    std::vector<Run> runs;
    // The buffer each thread posts into, modeled as its thread number modulo the fixture's four
    // buffers.
    std::vector<size_t> bufferOf(Threads);
    // Every thread records its buffer and then waits, so the posting loops start together and
    // interleave.
    std::latch start(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            bufferOf[t] = static_cast<size_t>(stdext::threadNumber()) % 4;
            start.arrive_and_wait();
            // The clock stands still while the threads post, so all 1600 events share one due tick
            // and only the tie-break decides their order.
            for (int i = 0; i < PostsPerThread; ++i)
                dispatcher.scheduleEvent([&runs, t, i] { runs.push_back({t, i}); }, 7); // the clock stands still
        });
    for (std::thread& thread : threads)
        thread.join();

    advance(7);
    dispatcher.poll();
    ASSERT_EQ(runs.size(), size_t{Threads * PostsPerThread});

    std::vector<size_t> buffers;
    std::map<int, std::vector<int>> sequences;
    for (const Run& run : runs) {
        buffers.push_back(bufferOf[run.thread]);
        sequences[run.thread].push_back(run.sequence);
    }
    // Runs must come out grouped by ascending buffer; threads that share a buffer may interleave,
    // so within a buffer only each thread's own posting order is checked.
    EXPECT_TRUE(std::is_sorted(buffers.begin(), buffers.end())) << "not in buffer order";
    for (const auto& [thread, sequence] : sequences)
        EXPECT_TRUE(std::is_sorted(sequence.begin(), sequence.end())) << "thread " << thread << " out of order";
}

TEST(EventDispatcher, EqualTicksKeepTheOrderTheyEnteredIn)
{
    g_clock.setMicros(StartMillis * 1000);
    EventDispatcher dispatcher;
    // Two buffers: threads with an even number use buffer 0, like the main thread, and threads
    // with an odd number use buffer 1.
    dispatcher.init(2);
    std::vector<std::string> trace;
    const auto record = [&](std::string text) { return [&trace, text] { trace.push_back(text); }; };
    // Posts from a thread whose buffer comes after the main thread's (buffer 0).
    const auto postFromBufferOne = [&](std::function<void()> post) {
        bool posted = false;
        // Thread numbers are whatever the runtime gives, so new threads are started until one with
        // an odd number makes the post; the join makes posted visible here.
        while (!posted)
            std::thread([&] {
                if (stdext::threadNumber() % 2 == 1) {
                    post();
                    posted = true;
                }
            }).join();
    };

    // Merged in the same poll: buffer order wins over posting order.
    postFromBufferOne([&] { dispatcher.scheduleEvent(record("same poll: buffer 1"), 0); });
    // Posted later, but from buffer 0, so it runs first.
    dispatcher.scheduleEvent(record("same poll: buffer 0"), 0);
    dispatcher.poll();
    EXPECT_THAT(trace, ElementsAre("same poll: buffer 0", "same poll: buffer 1"));

    // Merged in different polls: the one already queued comes first.
    trace.clear();
    postFromBufferOne([&] { dispatcher.scheduleEvent(record("queued first"), 10); });
    // This poll takes "queued first" into the queue; it is not yet due.
    dispatcher.poll();
    dispatcher.scheduleEvent(record("queued second"), 10);
    // Both events are due at this tick; "queued first" entered the queue a poll earlier and keeps
    // its place, even though buffer 0 would win within a single poll.
    g_clock.setMicros((StartMillis + 10) * 1000);
    dispatcher.poll();
    EXPECT_THAT(trace, ElementsAre("queued first", "queued second"));
}

// An exception from a callback leaves the poll; what ran is gone, what did not run runs first next poll.
struct PhaseCase
{
    // Names the phase in failure output and in the generated test name.
    const char* name;
    std::function<void(EventDispatcher&, std::function<void()>)> post;
};

// gtest prints a parameter through this overload, so a failure shows the phase name rather than
// raw bytes.
void PrintTo(const PhaseCase& phase, std::ostream* os) { *os << phase.name; }

class EventDispatcherExceptionTest : public ::testing::TestWithParam<PhaseCase>
{
};

TEST_P(EventDispatcherExceptionTest, ThrowingCallbackLeavesThePhaseConsistent)
{
    g_clock.setMicros(StartMillis * 1000);
    EventDispatcher dispatcher;
    dispatcher.init(4);
    std::vector<std::string> trace;
    const auto record = [&](std::string text) { return [&trace, text] { trace.push_back(text); }; };
    int throws = 0;
    // Posts through the phase under test, so one test body covers all three phases.
    const auto post = [&](std::function<void()> callback) { GetParam().post(dispatcher, std::move(callback)); };

    post(record("a"));
    post([&] {
        ++throws;
        throw std::runtime_error("boom");
    });
    post(record("c"));
    // The exception leaves poll after "a" has run; "c" is still queued.
    EXPECT_THROW(dispatcher.poll(), std::runtime_error);
    EXPECT_THAT(trace, ElementsAre("a"));

    post(record("d"));
    post(record("e"));
    // Two polls give the phase time to run what it holds: the leftover "c" runs before "d" and
    // "e".
    dispatcher.poll();
    dispatcher.poll();
    EXPECT_THAT(trace, ElementsAre("a", "c", "d", "e"));
    // The throwing callback ran once: it was removed even though it threw.
    EXPECT_EQ(throws, 1);
}

// One instance per phase; the name lambda names them Events, Scheduled and Deferred.
INSTANTIATE_TEST_SUITE_P(
    Phases, EventDispatcherExceptionTest,
    ::testing::Values(
        PhaseCase{"Events", [](EventDispatcher& d, std::function<void()> cb) { d.addEvent(std::move(cb)); }},
        PhaseCase{"Scheduled", [](EventDispatcher& d, std::function<void()> cb) { d.scheduleEvent(std::move(cb), 0); }},
        PhaseCase{"Deferred", [](EventDispatcher& d, std::function<void()> cb) { d.deferEvent(std::move(cb)); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventDispatcherTest, ThrowingCycleEventKeepsCycling)
{
    int runs = 0;
    const ScheduledEventPtr cycle = dispatcher.cycleEvent([&] {
        if (++runs == 1)
            throw std::runtime_error("first run fails");
    }, 0);
    // The first run throws out of poll.
    EXPECT_THROW(dispatcher.poll(), std::runtime_error);
    // A run that threw does not mark the event executed.
    EXPECT_FALSE(cycle->isExecuted());
    dispatcher.poll();
    // The cycle stayed queued and ran again on the next poll.
    EXPECT_EQ(runs, 2);
    // Both runs are counted, the one that threw included.
    EXPECT_EQ(cycle->cyclesExecuted(), 2);
}

TEST_F(EventDispatcherTest, DeferredRoundsAreCappedPerPoll)
{
    constexpr size_t Cap = EventDispatcher::MaxDeferredRoundsPerPoll;
    // A clock that stands still: only the round cap ends the phase.
    dispatcher.setDeferredBudgetClock([] { return int64_t{0}; });
    const LogMark mark;
    size_t runs = 0;
    const size_t total = Cap + 10;
    // step defers itself again until total runs, so every deferred round queues exactly one more
    // round.
    std::function<void()> step = [&] {
        if (++runs < total)
            dispatcher.deferEvent(step);
    };
    dispatcher.deferEvent(step);

    // With time frozen, the poll stops after exactly Cap rounds, though one more is queued.
    dispatcher.poll();
    EXPECT_EQ(runs, Cap);
    // The remaining ten rounds fit below the cap and finish in the next poll.
    dispatcher.poll();
    EXPECT_EQ(runs, total);
    // Hitting the cap is logged once.
    EXPECT_EQ(countLogged(mark, "kept deferring"), 1u);
}

// The budget clock is the test's: each callback "takes" the time the test says, so no real time is measured.
TEST_F(EventDispatcherTest, DeferredPhaseEndsOnceItsTimeIsSpent)
{
    constexpr size_t MinRounds = EventDispatcher::MinDeferredRoundsPerPoll;
    constexpr int64_t Budget = EventDispatcher::DeferredTimeBudgetMicros;
    int64_t micros = 0;
    // The budget clock reads micros, which only the callbacks advance.
    dispatcher.setDeferredBudgetClock([&] { return micros; });
    const LogMark mark;

    // A callback that re-defers itself, each run taking the whole budget: every poll runs the rounds it always
    // runs, then leaves the rest for the next poll.
    size_t runs = 0;
    bool stop = false;
    std::function<void()> again = [&] {
        ++runs;
        micros += Budget;
        if (!stop)
            dispatcher.deferEvent(again);
    };
    dispatcher.deferEvent(again);
    // Each run adds a whole budget, so after the rounds a poll always runs, the poll finds its
    // time spent and stops.
    dispatcher.poll();
    EXPECT_EQ(runs, MinRounds);
    dispatcher.poll();
    EXPECT_EQ(runs, 2 * MinRounds);
    // The time-out message appears once across both polls, and the round cap is never reached.
    EXPECT_EQ(countLogged(mark, "deferred events ran out of their"), 1u);
    EXPECT_EQ(countLogged(mark, "kept deferring"), 0u);
    stop = true;
    // With stop set, this poll runs the last queued run, which does not defer again, so nothing is
    // left over for the next case.
    dispatcher.poll();

    // Within the budget any number of rounds finishes in its poll; so do the rounds a poll always runs, however
    // slow they are.
    for (const auto& [length, each] : {std::pair{5 * MinRounds, int64_t{0}}, std::pair{MinRounds, 10 * Budget}}) {
        SCOPED_TRACE(length);
        size_t left = length;
        std::function<void()> step = [&, each = each] {
            micros += each;
            if (--left > 0)
                dispatcher.deferEvent(step);
        };
        dispatcher.deferEvent(step);
        dispatcher.poll();
        EXPECT_EQ(left, 0u);
    }
    // Neither case counts as running out of time, so the message count stays at 1.
    EXPECT_EQ(countLogged(mark, "deferred events ran out of their"), 1u);
}

TEST_F(EventDispatcherTest, ShutdownRunsPendingEventsAndDropsTheRest)
{
    dispatcher.addEvent([this] {
        trace.push_back("pending");
        dispatcher.addEvent(record("posted during shutdown"));
    });
    dispatcher.scheduleEvent(record("scheduled"), 0);
    dispatcher.deferEvent(record("deferred"));
    // Shutdown runs pending plain events, including the one posted while shutting down; the
    // scheduled and deferred events never run.
    dispatcher.shutdown();
    EXPECT_THAT(trace, ElementsAre("pending", "posted during shutdown"));

    // Posts after shutdown return handles that never run; the event's name comes back as "Event",
    // not the "Named" given, while the scheduled handle keeps its name, delay and cycle count.
    const EventPtr event = dispatcher.addEventEx("Named", record("after"));
    const ScheduledEventPtr scheduled = dispatcher.cycleEventEx("Cycle", record("after"), 25);
    dispatcher.deferEvent(record("after"));
    dispatcher.poll();
    // 100 ms covers several 25 ms periods, and still nothing runs.
    advance(100);
    dispatcher.poll();

    EXPECT_THAT(trace, ElementsAre("pending", "posted during shutdown"));
    EXPECT_FALSE(event->isExecuted());
    EXPECT_FALSE(event->isCanceled());
    EXPECT_EQ(event->name(), "Event");
    EXPECT_EQ(scheduled->name(), "Cycle");
    EXPECT_EQ(scheduled->delay(), 25);
    EXPECT_EQ(scheduled->maxCycles(), 0);
    EXPECT_FALSE(scheduled->isExecuted());
}


TEST_F(EventDispatcherTest, ShutdownEndsAnEventThatPostsItselfAgainEveryRound)
{
    const LogMark mark;
    size_t runs = 0;
    std::function<void()> again = [&] {
        ++runs;
        // Posts itself again every round, so the queue is never empty.
        dispatcher.addEvent(again);
    };
    dispatcher.addEvent(again);

    // Shutdown keeps running posts made during it, but stops after MaxShutdownRounds rounds, logs
    // "kept posting more" once and drops the rest.
    dispatcher.shutdown();
    EXPECT_EQ(runs, EventDispatcher::MaxShutdownRounds);
    EXPECT_EQ(countLogged(mark, "kept posting more"), 1u);

    // The dropped re-post does not run on a later poll.
    dispatcher.poll();
    EXPECT_EQ(runs, EventDispatcher::MaxShutdownRounds) << "a dropped event ran after shutdown";
}
TEST(EventDispatcher, PostBeforeInitIsADummyAndWarns)
{
    EventDispatcher dispatcher;
    const LogMark mark;
    bool ran = false;
    // Posts before init return handles that never run and log a warning naming the event.
    const EventPtr early = dispatcher.addEventEx("Early", [&] { ran = true; });
    dispatcher.scheduleEvent([&] { ran = true; }, 0);
    dispatcher.deferEvent([&] { ran = true; });
    EXPECT_EQ(countLogged(mark, "\"Early\" posted before init"), 1u);

    dispatcher.init(2);
    // After init the early posts still do not run.
    dispatcher.poll();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(early->isExecuted());

    // Posts made after init run normally.
    const EventPtr later = dispatcher.addEvent([&] { ran = true; });
    dispatcher.poll();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(later->isExecuted());
}

TEST(EventDispatcher, RenderDispatcherRunsMainThreadPostsAtOnce)
{
    // The global is left running: a shut-down dispatcher stays shut down for the rest of the process.
    ASSERT_EQ(stdext::threadNumber(), g_mainThreadNumber);
    g_renderDispatcher.init(2);
    std::vector<std::string> trace;

    // On the main thread addEvent runs the callback at once, yet the returned handle is not marked
    // executed.
    const EventPtr immediate = g_renderDispatcher.addEvent([&] { trace.push_back("main"); });
    EXPECT_THAT(trace, ElementsAre("main"));
    EXPECT_FALSE(immediate->isExecuted());
    // The empty callback is called at once, so the std::function's bad_function_call passes out of
    // addEvent.
    EXPECT_THROW(g_renderDispatcher.addEvent(nullptr), std::bad_function_call);

    // From another thread the post is only queued; the next poll runs it.
    std::thread([&] { g_renderDispatcher.addEvent([&] { trace.push_back("worker"); }); }).join();
    EXPECT_THAT(trace, ElementsAre("main"));
    g_renderDispatcher.poll();
    EXPECT_THAT(trace, ElementsAre("main", "worker"));
}

TEST(EventDispatcher, PostsRacingWithShutdownRunOrBecomeDummies)
{
    constexpr int Threads = 8;
    constexpr int PostsPerThread = 5000;
    EventDispatcher dispatcher;
    dispatcher.init(4);
    // Every callback captures token, so its use count shows how many callbacks still exist.
    const auto token = std::make_shared<int>(0);
    std::atomic<int> posts{0};
    std::atomic<int> ran{0};
    std::vector<std::vector<EventPtr>> handles(Threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < PostsPerThread; ++i) {
                handles[t].push_back(dispatcher.addEvent([token, &ran] { ++ran; }));
                dispatcher.scheduleEvent([token] {}, 0);
                dispatcher.deferEvent([token] {});
                ++posts;
            }
        });

    // Polls interleave with the posts; the shutdown comes while most threads are still posting.
    for (int target = 1000; target <= 4000; target += 1000) {
        while (posts.load() < target)
            std::this_thread::yield();
        dispatcher.poll();
    }
    // Shutdown comes while threads are still posting; their later posts must not run.
    dispatcher.shutdown();
    for (std::thread& thread : threads)
        thread.join();

    int executed = 0;
    for (const auto& list : handles)
        executed += static_cast<int>(std::count_if(list.begin(), list.end(), [](const EventPtr& e) { return e->isExecuted(); }));
    EXPECT_GT(executed, 0);
    // An event counts as executed exactly when its callback ran.
    EXPECT_EQ(executed, ran.load());
    // All 120,000 callbacks, whether run, dropped or posted after shutdown, must be released once
    // shutdown is done and the threads have ended.
    EXPECT_EQ(token.use_count(), 1) << "an event that will never run still holds its callback";
}
