/*
 * Tests the cached clock and the timer built on it. A Clock holds one microsecond reading, set
 * either by update() from the real clock or by setMicros(). millis() and seconds() derive from
 * that reading and stay put until the next update, while realMicros() and realMillis() read the
 * system each time. delayStartMillis() uses the cached value on a pinned clock but takes a fresh
 * reading, rounded up, after update(). TimerTest pins the shared g_clock through setMicros so that
 * elapsed ticks can be computed exactly.
 */
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/timer.h"

namespace {

TEST(Clock, MillisAndSecondsDeriveFromOneMicrosReading)
{
    Clock clock;
    clock.setMicros(1999999);
    EXPECT_EQ(clock.micros(), 1999999);
    // 1999999 us truncates to 1999 ms, while seconds() comes out in float as about 2.0.
    EXPECT_EQ(clock.millis(), 1999);
    EXPECT_NEAR(clock.seconds(), 2.0f, 1e-5f);
}

TEST(Clock, MillisTruncatesAndSecondsStayInSinglePrecision)
{
    struct Case
    {
        int64_t micros;
        int64_t millis;
        float seconds;
    };
    // The last row, 10^15 us, checks that the divisions run in 64 bits; its 10^9 seconds is exact
    // in float.
    const Case cases[] = {
        {0, 0, 0.0f},
        {999, 0, 0.000999f},
        {1000, 1, 0.001f},
        {1001999, 1001, 1.001999f},
        {3600000000LL, 3600000, 3600.0f},          // an hour
        {1000000000000000LL, 1000000000000LL, 1e9f}, // far beyond any run; no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.micros);
        Clock clock;
        clock.setMicros(c.micros);
        EXPECT_EQ(clock.micros(), c.micros);
        EXPECT_EQ(clock.millis(), c.millis);
        EXPECT_FLOAT_EQ(clock.seconds(), c.seconds);
    }
}

TEST(Clock, StartsAtZero)
{
    const Clock clock;
    EXPECT_EQ(clock.micros(), 0);
    EXPECT_EQ(clock.millis(), 0);
    EXPECT_EQ(clock.seconds(), 0.0f);
}

TEST(Clock, UpdateTakesOneFreshReading)
{
    Clock clock;
    const int64_t before = Clock::realMicros();
    clock.update();
    const int64_t after = Clock::realMicros();
    // The cached reading must fall between two real readings taken around update().
    EXPECT_GE(clock.micros(), before);
    EXPECT_LE(clock.micros(), after);
    EXPECT_EQ(clock.millis(), clock.micros() / 1000);
}

TEST(Clock, CachedValuesHoldUntilTheNextUpdate)
{
    g_clock.update();
    const int64_t cached = g_clock.millis();
    const int64_t cachedMicros = g_clock.micros();

    // Wait for the real clock to move on by at least one millisecond.
    const int64_t realStart = Clock::realMillis();
    // Spin until real time has moved on, so that a cached value left unchanged can only come from
    // caching.
    while (Clock::realMillis() == realStart)
        std::this_thread::yield();

    EXPECT_EQ(g_clock.millis(), cached);
    EXPECT_EQ(g_clock.micros(), cachedMicros);
    EXPECT_GT(Clock::realMillis(), cached);

    g_clock.update();
    EXPECT_GT(g_clock.millis(), cached);
}

TEST(Clock, DelaysStartFromAFreshReadingRoundedUpUnlessPinned)
{
    Clock clock;
    EXPECT_EQ(clock.delayStartMillis(), 0) << "a clock never updated stands still";
    clock.setMicros(1'500'999);
    // A pinned clock returns its cached millis truncated: 1500999 us gives 1500.
    EXPECT_EQ(clock.delayStartMillis(), 1500);

    clock.update();
    const int64_t cached = clock.millis();
    // Let real time run at least 2 ms past the cached reading, so that a start taken from the
    // stale cache would fail the checks below.
    while (Clock::realMillis() < cached + 2)
        std::this_thread::yield();
    const int64_t before = Clock::realMicros();
    const int64_t start = clock.delayStartMillis();
    const int64_t after = Clock::realMicros();
    EXPECT_EQ(clock.millis(), cached) << "the cached values stay";
    // Rounding up puts start * 1000 within [before, after + 999].
    EXPECT_GE(start * 1000, before) << "a delay may not start before the call";
    EXPECT_LE(start * 1000, after + 999);

    clock.setMicros(7000);
    // setMicros pins the clock again, so its 7000 us are used as they stand.
    EXPECT_EQ(clock.delayStartMillis(), 7);
}

// Pins the shared clock so timer arithmetic is exact; puts it back on real time afterwards.
class TimerTest : public ::testing::Test
{
protected:
    static constexpr int64_t PinnedMillis = 5000;

    void SetUp() override { g_clock.setMicros(PinnedMillis * 1000); }
    void TearDown() override { g_clock.update(); }
};

TEST_F(TimerTest, StartsAtConstructionAndCountsByTheCachedClock)
{
    Timer timer;
    EXPECT_EQ(timer.startTicks(), PinnedMillis);
    EXPECT_EQ(timer.ticksElapsed(), 0);
    EXPECT_TRUE(timer.running());

    g_clock.setMicros((PinnedMillis + 250) * 1000 + 999);
    // 5250999 us is 5250 ms once the extra 999 us are dropped, which leaves 250 elapsed.
    EXPECT_EQ(timer.ticksElapsed(), 250);
}

TEST_F(TimerTest, RestartZeroReadsZeroUntilTheNextUpdate)
{
    Timer timer;
    g_clock.setMicros((PinnedMillis + 40) * 1000);
    // restart(0) takes the current cached time as start, so the elapsed count stays 0 however
    // often it is read, until the clock moves.
    timer.restart(0);
    EXPECT_EQ(timer.ticksElapsed(), 0);
    EXPECT_EQ(timer.ticksElapsed(), 0);
    g_clock.setMicros((PinnedMillis + 41) * 1000);
    EXPECT_EQ(timer.ticksElapsed(), 1);
}

TEST_F(TimerTest, ShiftIsWidenedWithItsSign)
{
    // INT32_MIN and INT32_MAX check that the shift is subtracted in 64 bits: 5000 - INT32_MIN =
    // 2147488648 would not fit in int32.
    for (const int32_t shift : {1000, 1, -500, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(shift);
        Timer timer;
        timer.restart(shift);
        EXPECT_EQ(timer.startTicks(), PinnedMillis - int64_t{shift});
        EXPECT_EQ(timer.ticksElapsed(), int64_t{shift});
    }
}

TEST_F(TimerTest, RestartClearsStopped)
{
    Timer timer;
    timer.stop();
    EXPECT_FALSE(timer.running());
    timer.restart();
    EXPECT_TRUE(timer.running());
}

} // namespace
