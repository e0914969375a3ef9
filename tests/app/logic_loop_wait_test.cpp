#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <asio/post.hpp>

#include "app/logic_loop_wait.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/time_utils.h"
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

TEST_F(LogicLoopWait, DataReceivedInTheWaitIsTimedByAnUpToDateClock)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    auto connection = std::make_shared<Connection>();
    bool connected = false;
    connection->connect("127.0.0.1", ntohs(address.sin_port), [&connected] { connected = true; });
    // The connection resolves and connects through the polled context.
    int peer = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!connected || peer < 0) && std::chrono::steady_clock::now() < deadline) {
        Connection::poll();
        if (peer < 0)
            peer = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        std::this_thread::yield();
    }
    ASSERT_TRUE(connected);
    ASSERT_GE(peer, 0);

    int64_t receivedAt = -1;
    connection->read(3, [&receivedAt](uint8_t*, uint16_t) { receivedAt = g_clock.millis(); });
    // Handlers already ready (the connect's cancelled timer) would end the wait before the data comes.
    Connection::poll();
    // The clock as a logic pass long ago left it: at 1 ms, once the real clock, which starts with the
    // process, has passed it.
    while (stdext::millis() < 2)
        std::this_thread::yield();
    g_clock.setMicros(1000);
    std::thread network = whenWaiting([peer] { ASSERT_EQ(write(peer, "abc", 3), 3); });
    waitForLogicWork(dispatcher, Forever);
    network.join();
    EXPECT_GT(receivedAt, 1);

    connection->close();
    close(peer);
    close(listener);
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

TEST_F(LogicLoopWait, TimersDueWithinAMillisecondRunTogetherInOrderAndNoneBeforeItsTime)
{
    struct Run
    {
        int id;
        int64_t dueMicros;
        int64_t atMicros;
    };
    std::vector<Run> runs;
    const auto schedule = [&](int id, int32_t delay) {
        // Due at the pinned clock's millisecond plus the delay, as the dispatcher counts.
        const int64_t due = (g_clock.millis() + delay) * 1000;
        dispatcher.scheduleEvent([&runs, id, due] { runs.push_back({id, due, stdext::micros()}); }, delay);
    };
    // Pinned at the real time while they are set, so that all four count from the same millisecond.
    g_clock.setMicros(stdext::micros());
    schedule(1, 6);
    schedule(2, 5);
    schedule(3, 6);
    schedule(4, 20);
    dispatcher.poll();
    while (runs.size() < 4) {
        waitForLogicWork(dispatcher, Forever);
        g_clock.update();
        dispatcher.poll();
    }
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].id, 2);
    EXPECT_EQ(runs[1].id, 1);
    EXPECT_EQ(runs[2].id, 3);
    EXPECT_EQ(runs[3].id, 4);
    for (const Run& run : runs)
        EXPECT_GE(run.atMicros, run.dueMicros) << "timer " << run.id << " ran early";
}

TEST_F(LogicLoopWait, TheEarliestTimerOfEveryDispatcherGivenEndsTheWait)
{
    // The map texts' dispatcher, polled by the same thread; the loop's own timer is far off.
    EventDispatcher mapTexts;
    mapTexts.init(1);
    dispatcher.scheduleEvent([] {}, 3'600'000);
    bool ran = false;
    mapTexts.scheduleEvent([&ran] { ran = true; }, 5);
    dispatcher.poll();
    mapTexts.poll();
    while (!ran) {
        waitForLogicWork(dispatcher, Forever, {&mapTexts});
        g_clock.update();
        dispatcher.poll();
        mapTexts.poll();
    }
    mapTexts.shutdown();
}

TEST_F(LogicLoopWait, PostsOfEveryKindFromManyThreadsAllEndAWait)
{
    // A post that slipped past the waiter's idle check would leave it asleep for good (the test's timeout).
    constexpr int Posters = 4;
    constexpr int PostsEach = 3000;
    std::atomic<int> ran{0};
    std::vector<std::vector<int>> seen(Posters);
    std::vector<std::thread> posters;
    for (int poster = 0; poster < Posters; ++poster) {
        posters.emplace_back([&, poster] {
            for (int i = 0; i < PostsEach; ++i) {
                const auto record = [&, poster, i] {
                    seen[poster].push_back(i);
                    ++ran;
                };
                switch (i % 3) {
                    case 0: dispatcher.addEvent(record); break;
                    case 1: dispatcher.deferEvent(record); break;
                    default: dispatcher.scheduleEvent(record, 0); break;
                }
            }
        });
    }
    while (ran < Posters * PostsEach) {
        waitForLogicWork(dispatcher, Forever);
        g_clock.update();
        dispatcher.poll();
    }
    for (auto& poster : posters)
        poster.join();
    for (int poster = 0; poster < Posters; ++poster)
        EXPECT_EQ(seen[poster].size(), static_cast<size_t>(PostsEach)) << "poster " << poster;
}

TEST_F(LogicLoopWait, PendingWorkSkipsTheWait)
{
    dispatcher.addEvent([] {});
    waitForLogicWork(dispatcher, Forever);
    EXPECT_FALSE(dispatcher.isIdle());
}

} // namespace
