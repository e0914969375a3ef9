/*
 * Tests of ThreadPool. They check the worker count derived from the hardware thread count and the
 * size of the global pool. They check that futures from submit carry results or rethrown
 * exceptions, and that waitForIdle waits for detached tasks. A throwing detached task is logged
 * without stopping its worker, and the destructor runs tasks queued while it is already shutting
 * down.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/thread_pool.h"
#include "support/log_history.h"

using ::testing::HasSubstr;

TEST(ThreadPool, WorkerCountFollowsTheHardware)
{
    const std::vector<std::pair<unsigned, unsigned>> cases = {
        {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 3}, {8, 7}, {13, 12}, {14, 12}, {200, 12}};
    for (const auto& [hardware, workers] : cases)
        EXPECT_EQ(ThreadPool::workerCountFor(hardware), workers) << "hardware threads " << hardware;
}

TEST(ThreadPool, GlobalPoolIsSizedForThisMachine)
{
    ASSERT_NE(g_threadPool, nullptr);
    EXPECT_EQ(g_threadPool->size(), ThreadPool::workerCountFor(std::thread::hardware_concurrency()));
}

TEST(ThreadPool, SubmitReturnsTheResultOrTheException)
{
    ThreadPool pool(2);
    EXPECT_EQ(pool.size(), 2u);
    std::future<int> answer = pool.submit([] { return 6 * 7; });
    std::future<void> failure = pool.submit([] { throw std::runtime_error("task failed"); });
    std::future<std::string> moved = pool.submit([text = std::string("moved in")] { return text; });

    EXPECT_EQ(answer.get(), 42);
    EXPECT_EQ(moved.get(), "moved in");
    try {
        // The exception thrown inside the task is rethrown here with its message.
        failure.get();
        FAIL() << "the task's exception was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task failed");
    }
}

TEST(ThreadPool, WaitForIdleWaitsForEveryDetachedTask)
{
    ThreadPool pool(3);
    std::atomic<int> done{0};
    // Three workers increment concurrently, so done is atomic.
    for (int i = 0; i < 1000; ++i)
        pool.detach([&] { ++done; });
    pool.waitForIdle();
    EXPECT_EQ(done.load(), 1000);
}

TEST(ThreadPool, FailingDetachedTaskIsLoggedAndTheWorkerGoesOn)
{
    const LogMark mark;
    ThreadPool pool(2);
    pool.detach([] { throw std::runtime_error("detached boom"); });
    // The first wait makes sure the throwing task has finished before the 10 further tasks check
    // that the workers still run.
    pool.waitForIdle();
    std::atomic<int> done{0};
    for (int i = 0; i < 10; ++i)
        pool.detach([&] { ++done; });
    pool.waitForIdle();
    EXPECT_EQ(done.load(), 10);

    const auto logged = mark.texts();
    ASSERT_FALSE(logged.empty());
    EXPECT_THAT(logged.back(), HasSubstr("detached boom"));
}

TEST(ThreadPool, DestructionRunsWorkQueuedLate)
{
    // Each task queues the next, so most of the chain is queued while the destructor already waits.
    constexpr int ChainLength = 1000;
    std::atomic<int> chained{0};
    std::atomic<int> others{0};
    auto pool = std::make_unique<ThreadPool>(2);
    ThreadPool* const raw = pool.get(); // reset() clears the owner before the destructor runs
    // The lambda captures step itself by reference, so each run detaches a copy of the same
    // function until 1000 steps have run.
    std::function<void()> step = [&] {
        if (++chained < ChainLength)
            raw->detach(step);
    };
    raw->detach(step);
    for (int i = 0; i < 100; ++i)
        raw->detach([&] { ++others; });

    // Runs the destructor, which must drain the chain's tasks queued after it began as well as the
    // 100 others.
    pool.reset();
    EXPECT_EQ(chained.load(), ChainLength);
    EXPECT_EQ(others.load(), 100);
}
