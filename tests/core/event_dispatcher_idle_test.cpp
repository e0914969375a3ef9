#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "core/clock.h"
#include "core/event_dispatcher.h"

namespace {

class EventDispatcherIdle : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
    EXPECT_EQ(dispatcher.nextScheduledTime(), -1);
    dispatcher.scheduleEvent([] {}, 30);
    dispatcher.scheduleEvent([] {}, 10);
    dispatcher.cycleEvent([] {}, 20);
    dispatcher.poll();
    EXPECT_EQ(dispatcher.nextScheduledTime(), g_clock.millis() + 10);
}

} // namespace
