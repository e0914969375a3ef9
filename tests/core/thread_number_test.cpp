#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/thread_number.h"

using ::testing::Each;
using ::testing::Gt;

TEST(ThreadNumber, MainThreadIsZero)
{
    EXPECT_EQ(g_mainThreadNumber, 0);
    EXPECT_EQ(stdext::threadNumber(), 0);
}

TEST(ThreadNumber, OtherThreadsGetDistinctStableNumbers)
{
    constexpr int Threads = 8;
    std::vector<int16_t> first(Threads), second(Threads);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&, i] {
            first[i] = stdext::threadNumber();
            second[i] = stdext::threadNumber();
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(first, second);
    EXPECT_THAT(first, Each(Gt(0)));
    std::vector<int16_t> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "numbers are reused";
}
