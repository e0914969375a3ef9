/*
 * Tests EventDispatcher's idle handshake and timer queries with g_clock set by hand. beginIdle
 * succeeds only when nothing is pending, and a post made during an idle period calls the wake-up
 * callback once. nextScheduledTime reports the earliest due time, or with a window the last due
 * time close to it. The fixture counts each wake-up call in an atomic, since posts come from other
 * threads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/event_dispatcher.h"

namespace {

class EventDispatcherIdle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed start of 10^9 microseconds (10^6 ms), so due times can be computed exactly.
        g_clock.setMicros(1'000'000'000);
        dispatcher.init(4);
        dispatcher.setWakeUp([this] { ++wakeUps; });
    }

    void TearDown() override { dispatcher.shutdown(); }

    EventDispatcher dispatcher;
    std::atomic<int> wakeUps{0};
};

TEST_F(EventDispatcherIdle, PendingWorkOfEveryKindKeepsThePollerAwake)
{
    const std::function<void(EventDispatcher&)> posts[] = {
        [](EventDispatcher& d) { d.addEvent([] {}); },
        [](EventDispatcher& d) { d.scheduleEvent([] {}, 50); },
        [](EventDispatcher& d) { d.cycleEvent([] {}, 50); },
        [](EventDispatcher& d) { d.deferEvent([] {}); },
        [](EventDispatcher& d) { d.wakeUp(); },
    };
    // Each kind of post gets a fresh idle period; after the post beginIdle refuses, and poll
    // clears the work so the next round can go idle.
    for (const auto& post : posts) {
        EXPECT_TRUE(dispatcher.beginIdle());
        dispatcher.endIdle();
        post(dispatcher);
        EXPECT_FALSE(dispatcher.beginIdle());
        EXPECT_FALSE(dispatcher.isIdle());
        dispatcher.poll();
    }
    // Posted while the poller was awake: nothing to wake.
    EXPECT_EQ(wakeUps, 0);
}

TEST_F(EventDispatcherIdle, APostFromAnotherThreadWakesTheIdlePollerOnce)
{
    ASSERT_TRUE(dispatcher.beginIdle());
    bool ran = false;
    std::thread poster([&] {
        dispatcher.addEvent([&ran] { ran = true; });
        dispatcher.scheduleEvent([] {}, 10);
        dispatcher.wakeUp();
    });
    poster.join();
    // Three posts during one idle period give a single wake-up.
    EXPECT_EQ(wakeUps, 1);
    EXPECT_FALSE(dispatcher.isIdle());
    dispatcher.endIdle();
    dispatcher.poll();
    EXPECT_TRUE(ran);

    // After the idle period, posts wake nothing until the next one begins.
    dispatcher.addEvent([] {});
    EXPECT_EQ(wakeUps, 1);
}

TEST_F(EventDispatcherIdle, NextScheduledTimeIsTheEarliestDueTime)
{
    // -1 means nothing is scheduled, with or without a window.
    EXPECT_EQ(dispatcher.nextScheduledTime(), -1);
    EXPECT_EQ(dispatcher.nextScheduledTime(1), -1);
    dispatcher.scheduleEvent([] {}, 30);
    dispatcher.scheduleEvent([] {}, 10);
    dispatcher.cycleEvent([] {}, 20);
    // The poll collects the posts; the earliest due time is then 10 ms ahead, and the 20 ms cycle
    // event does not change it.
    dispatcher.poll();
    EXPECT_EQ(dispatcher.nextScheduledTime(), g_clock.millis() + 10);
}

TEST_F(EventDispatcherIdle, CoalescedWakeTimeIsTheLastDueTimeWithinTheWindowOfTheFirst)
{
    struct Case
    {
        std::vector<int32_t> delays;
        int64_t window;
        int64_t expected; // after now
    };
    // For example, with delays {10, 11, 13} and window 1, the first due time is 10, the last one
    // within 10 + 1 is 11, and the result is 11. With {10, 12} and window 1, 12 falls outside, so
    // the result is 10.
    const Case cases[] = {
        {{10}, 1, 10},
        {{10, 11, 13}, 0, 10},
        {{10, 11, 13}, 1, 11},
        {{13, 11, 10, 11}, 1, 11},
        {{10, 12}, 1, 10},
        {{10, 12}, 2, 12},
        {{10, 10, 10}, 1, 10},
    };
    for (const Case& c : cases) {
        // A separate dispatcher for each case keeps the timer queues apart.
        EventDispatcher timers;
        timers.init(2);
        for (const int32_t delay : c.delays)
            timers.scheduleEvent([] {}, delay);
        timers.poll();
        EXPECT_EQ(timers.nextScheduledTime(c.window), g_clock.millis() + c.expected)
            << "window " << c.window << ", first delay " << c.delays.front();
        timers.shutdown();
    }
}

TEST_F(EventDispatcherIdle, WakeUpIfIdleWakesOnlyAnIdlePollerAndLeavesNothingBehind)
{
    dispatcher.wakeUpIfIdle();
    EXPECT_EQ(wakeUps, 0);
    // Unlike wakeUp, nothing is left for the next idle period to find.
    EXPECT_TRUE(dispatcher.beginIdle());
    dispatcher.wakeUpIfIdle();
    EXPECT_EQ(wakeUps, 1);
    EXPECT_FALSE(dispatcher.isIdle());
    dispatcher.wakeUpIfIdle();
    EXPECT_EQ(wakeUps, 1);
    // The wake-up left no pending work behind, so the next idle period can begin.
    EXPECT_TRUE(dispatcher.beginIdle());
}

TEST_F(EventDispatcherIdle, APollWithNothingPostedLeavesQueuedWorkAsItWas)
{
    // Posts counted since the last poll: a poll with none must still run the scheduled events that became
    // due, and posts after it are all collected by the next.
    std::vector<int> ran;
    dispatcher.scheduleEvent([&ran] { ran.push_back(1); }, 10);
    dispatcher.poll();
    dispatcher.poll();
    EXPECT_TRUE(ran.empty());
    // Moves the clock 10,000 microseconds (10 ms) ahead, so the event scheduled with a delay of 10
    // becomes due.
    g_clock.setMicros(g_clock.micros() + 10'000);
    dispatcher.poll();
    EXPECT_EQ(ran, std::vector<int>{1});

    std::thread poster([&] {
        dispatcher.addEvent([&ran] { ran.push_back(2); });
        dispatcher.deferEvent([&ran] { ran.push_back(3); });
        dispatcher.scheduleEvent([&ran] { ran.push_back(4); }, 0);
    });
    poster.join();
    EXPECT_FALSE(dispatcher.beginIdle());
    dispatcher.poll();
    // The added event and the zero-delay scheduled event run before the deferred one.
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 4, 3}));
    EXPECT_TRUE(dispatcher.beginIdle());
}

} // namespace
