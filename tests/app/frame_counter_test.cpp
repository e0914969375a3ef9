/*
 * Tests FrameCounter, where update counts passes and returns true on a refresh, at which point
 * getFps reports the count. The target and maximum fps are separate settings, and resetting the
 * target to 0 leaves the maximum unchanged.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "app/frame_counter.h"

TEST(FrameCounter, RefreshesOnceASecondWithThePassesCounted)
{
    FrameCounter counter;
    counter.setTargetFps(0);
    EXPECT_EQ(counter.getFps(), 0);

    // Unlimited passes until the first refresh (bounded in case the counter never refreshes).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int passes = 0;
    bool refreshed = false;
    while (!refreshed && std::chrono::steady_clock::now() < deadline) {
        ++passes;
        refreshed = counter.update();
    }
    ASSERT_TRUE(refreshed);
    // Every update call, including the one that refreshed, is counted in getFps.
    EXPECT_EQ(counter.getFps(), static_cast<uint16_t>(passes));
}

TEST(FrameCounter, HoldsSixtyByDefaultAndResetLeavesTheMaximum)
{
    FrameCounter counter;
    EXPECT_EQ(counter.getTargetFps(), 60);
    EXPECT_EQ(counter.getMaxFps(), 0);
    counter.setMaxFps(30);
    counter.resetTargetFps();
    EXPECT_EQ(counter.getTargetFps(), 0);
    EXPECT_EQ(counter.getMaxFps(), 30);
}
