/*
 * Checks the per-thread numbers. The main thread is 0, and each other thread gets a positive
 * number that stays the same across calls and differs from every other live thread's.
 * threadNumberForDraw shows the mapping from a draw count onto 1 to 32767 and the wrap back to 1
 * after the top.
 */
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
    // Each thread writes only its own index, so the vectors need no lock, and joining makes the
    // writes visible before the checks.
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
    // Sorting puts equal numbers next to each other, so adjacent_find finding none means all eight
    // numbers differ.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "numbers are reused";
}

TEST(ThreadNumber, NumbersGoRoundWithoutEverGivingZeroOrANegativeNumber)
{
    // Far more threads than a 16-bit number has values (starting that many real threads takes minutes).
    std::vector<int16_t> numbers;
    for (uint64_t draw = 0; draw < 200'000; ++draw)
        numbers.push_back(stdext::threadNumberForDraw(draw));
    EXPECT_THAT(numbers, Each(Gt(0)));

    // Draw 0 gives 1 and draw 32766 gives 32767, so draw d maps to d + 1 until the wrap at 32767.
    EXPECT_EQ(stdext::threadNumberForDraw(0), 1);
    EXPECT_EQ(stdext::threadNumberForDraw(32'766), 32'767);
    EXPECT_EQ(stdext::threadNumberForDraw(32'767), 1) << "after the largest number, the first again";
    EXPECT_GT(stdext::threadNumberForDraw(UINT64_MAX), 0);
}
