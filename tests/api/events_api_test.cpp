/*
 * Tests g_dispatcher's script bindings on a clock the test moves by hand. Each test schedules Lua
 * callbacks that append to the global runs table, then advances g_clock and polls the dispatcher,
 * and reads runs back into C++ to see what ran and when. Before each test the fixture pins the
 * clock, initializes the dispatcher and drains it, so that events queued by earlier tests cannot
 * run. Event objects returned to Lua expose their state: executed, canceled, cycle counts and
 * remaining ticks.
 */
#include "api/api_test_fixture.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Start far beyond 2^32 ms, so nothing works by accident on 32-bit times.
constexpr int64_t StartMillis = 5'000'000'000;

// Drives g_dispatcher on a clock the test moves.
class DispatcherApiTest : public ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        // setMicros takes microseconds, so the millisecond start is multiplied by 1000.
        g_clock.setMicros(StartMillis * 1000);
        g_dispatcher.init(1);
        g_dispatcher.poll(); // drop what earlier tests left
        // runs is the list every callback in these tests appends to.
        runLua("runs = {}");
    }

    // Moves the clock forward from its current millisecond reading; e.g. at 5,000,000,000 ms,
    // advance(10) sets 5,000,000,010,000 µs.
    static void advance(int64_t millis) { g_clock.setMicros((g_clock.millis() + millis) * 1000); }

    // Reads the runs table back from Lua as C++ integers.
    std::vector<int64_t> runs() { return evalLua<std::vector<int64_t>>("runs"); }
};

TEST_F(DispatcherApiTest, ScheduledEventWithDelayZeroRunsAtTheNextPoll)
{
    // Nothing runs at scheduling time, even with a delay of 0.
    runLua(R"(
        event = g_dispatcher.scheduleEvent(function() table.insert(runs, 1) end, 0)
        assert(event:isExecuted() == false))");
    EXPECT_THAT(runs(), IsEmpty());
    g_dispatcher.poll();
    EXPECT_THAT(runs(), ElementsAre(1));
    // A one-shot event reports maxCycles 1 after its single run, and nextCycle returns false for
    // it.
    expectPasses({"AfterRun", R"(
        eq(event:isExecuted(), true)
        eq(event:nextCycle(), false, 'one-shot nextCycle')
        eq(event:maxCycles(), 1)
        eq(event:cyclesExecuted(), 1))"});
}

TEST_F(DispatcherApiTest, CanceledEventsNeverRun)
{
    runLua(R"(
        local a = g_dispatcher.addEvent(function() table.insert(runs, 1) end)
        local s = g_dispatcher.scheduleEventEx('named', function() table.insert(runs, 2) end, 10)
        local c = g_dispatcher.cycleEvent(function() table.insert(runs, 3) end, 10)
        a:cancel() s:cancel() c:cancel()
        eq({a:isCanceled(), a:isExecuted()}, {true, false})
        eq({s:isCanceled(), c:isCanceled()}, {true, true}))");
    // Five polls 10 ms apart carry the clock past every 10 ms delay, so any event not canceled
    // would have run.
    for (int i = 0; i < 5; ++i) {
        advance(10);
        g_dispatcher.poll();
    }
    EXPECT_THAT(runs(), IsEmpty());
}

TEST_F(DispatcherApiTest, CycleEventOf100MsRunsTenTimesASecondUntilCanceled)
{
    runLua("cycle = g_dispatcher.cycleEvent(function() table.insert(runs, g_clock.millis()) end, 100)");
    // 100 polls 10 ms apart cover 1000 ms, which is ten periods of 100 ms. After the cancel, a
    // further 500 ms adds nothing.
    for (int i = 0; i < 100; ++i) {
        advance(10);
        g_dispatcher.poll();
    }
    EXPECT_EQ(runs().size(), 10u);
    runLua("cycle:cancel()");
    for (int i = 0; i < 50; ++i) {
        advance(10);
        g_dispatcher.poll();
    }
    EXPECT_EQ(runs().size(), 10u);
}

TEST_F(DispatcherApiTest, ExecuteFromScriptRunsOnceMoreForCyclesOnly)
{
    // execute runs each callback at once. The cycle stays scheduled with cyclesExecuted 1 and
    // maxCycles 0, so after 100 ms the poll runs it again, giving 1, 2, 2.
    runLua(R"(
        once = g_dispatcher.addEvent(function() table.insert(runs, 1) end)
        once:execute()
        cycle = g_dispatcher.cycleEventEx('cycle', function() table.insert(runs, 2) end, 100)
        cycle:execute()
        eq(cycle:cyclesExecuted(), 1)
        eq(cycle:maxCycles(), 0))");
    advance(100);
    g_dispatcher.poll();
    EXPECT_THAT(runs(), ElementsAre(1, 2, 2));
    // Canceled so the cycle stops repeating after this test.
    runLua("cycle:cancel()");
}

TEST_F(DispatcherApiTest, TicksAndRemainingTicks)
{
    expectPasses({"Ticks", R"(
        local e = g_dispatcher.scheduleEvent(function() end, 250)
        eq(e:delay(), 250)
        eq(e:remainingTicks(), 250)
        e:cancel())"});
    // remainingTicks goes negative once the due time has passed: due at 10 ms with 50 ms elapsed
    // gives 10 - 50 = -40.
    runLua("late = g_dispatcher.scheduleEvent(function() end, 10)");
    advance(50);
    EXPECT_EQ(evalLua<int>("late:remainingTicks()"), -40);
}

TEST_F(DispatcherApiTest, DeferredEventsRunAtThePollsEnd)
{
    // The added event was queued last yet runs first; the deferred ones follow in the order they
    // were queued.
    runLua(R"(
        g_dispatcher.deferEvent(function() table.insert(runs, 2) end)
        g_dispatcher.deferEventEx('named', function() table.insert(runs, 3) end)
        g_dispatcher.addEventEx('first', function() table.insert(runs, 1) end))");
    g_dispatcher.poll();
    EXPECT_THAT(runs(), ElementsAre(1, 2, 3));
}

TEST_F(DispatcherApiTest, FailingCallbackIsLoggedAndTheNextEventRuns)
{
    // Callbacks are held weakly: the script keeps them, as real scripts must.
    runLua(R"(
        failing = function() error('boom') end
        next = function() table.insert(runs, 1) end
        g_dispatcher.addEvent(failing)
        g_dispatcher.addEvent(next))");
    // The error in the first callback is caught and logged, and the second callback still runs in
    // the same poll.
    g_dispatcher.poll();
    EXPECT_THAT(runs(), ElementsAre(1));
    EXPECT_THAT(logged(Fw::LogError), Contains(AllOf(HasSubstr("Lua function callback failed"), HasSubstr("boom"))));
}

TEST_F(ApiTest, EventClassesAndTheirCompanions)
{
    // Neither event class offers create to scripts, and ScheduledEvent reaches cancel through
    // Event.
    expectPasses({"Classes", R"(
        for _, name in ipairs({'Event', 'ScheduledEvent'}) do
          eq(type(_G[name]), 'table', name)
          eq(type(_G[name .. '_fieldmethods']), 'table', name .. '_fieldmethods')
          eq(type(_G[name .. '_mt']), 'table', name .. '_mt')
          eq(_G[name].create, nil, name .. '.create')
        end
        eq(type(ScheduledEvent.cancel), 'function', 'inherited from Event'))"});
}

} // namespace
