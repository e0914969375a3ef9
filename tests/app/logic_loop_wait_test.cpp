#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <asio/post.hpp>

#include "app/logic_loop_wait.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "net/connection.h"

namespace {

// Longer than any test may run: a wait that nothing ends fails by the test's timeout.
constexpr int64_t Forever = 3'600'000'000;

class LogicLoopWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_clock.update();
        dispatcher.init(4);
        installLogicWakeUp(dispatcher);
    }

    void TearDown() override
    {
        dispatcher.shutdown();
        // Leftover wake-ups of the network context run here.
        Connection::poll();
    }

    // Runs `action` on another thread once the logic side is waiting.
    std::thread whenWaiting(std::function<void()> action)
    {
        return std::thread([this, action = std::move(action)] {
            while (!dispatcher.isIdle())
                std::this_thread::yield();
            action();
        });
    }

    EventDispatcher dispatcher;
};

TEST_F(LogicLoopWait, APostFromAnotherThreadEndsTheWait)
{
    bool ran = false;
    std::thread poster = whenWaiting([&] { dispatcher.addEvent([&ran] { ran = true; }); });
    waitForLogicWork(dispatcher, Forever);
    poster.join();
    dispatcher.poll();
    EXPECT_TRUE(ran);
}

TEST_F(LogicLoopWait, AWakeUpEndsTheWait)
{
    std::thread frame = whenWaiting([&] { dispatcher.wakeUp(); });
    waitForLogicWork(dispatcher, Forever);
    frame.join();
    EXPECT_FALSE(dispatcher.isIdle());
}

TEST_F(LogicLoopWait, NetworkHandlersEndTheWaitAndRunInIt)
{
    std::atomic<bool> handled{false};
    std::thread network = whenWaiting([&] { asio::post(Connection::getService(), [&handled] { handled = true; }); });
    waitForLogicWork(dispatcher, Forever);
    network.join();
    EXPECT_TRUE(handled);
}

TEST_F(LogicLoopWait, TheNextScheduledEventEndsTheWaitWhenDue)
{
    bool ran = false;
    dispatcher.scheduleEvent([&ran] { ran = true; }, 5);
    dispatcher.poll();
    while (!ran) {
        waitForLogicWork(dispatcher, Forever);
        g_clock.update();
        dispatcher.poll();
    }
    EXPECT_TRUE(ran);
}

TEST_F(LogicLoopWait, PendingWorkSkipsTheWait)
{
    dispatcher.addEvent([] {});
    waitForLogicWork(dispatcher, Forever);
    EXPECT_FALSE(dispatcher.isIdle());
}

} // namespace
