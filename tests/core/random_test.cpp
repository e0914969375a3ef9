/*
 * Tests for stdext::random_range, stdext::random_rangef and the per-thread std::mt19937 returned
 * by stdext::random_generator. Several tests copy that generator before drawing and replay the
 * copy beside the library. This pins the exact mapping from raw 32-bit outputs to results: the raw
 * output is multiplied by the span width, and the high half of the product is the offset, with low
 * products below a threshold drawn again. Replay only works if nothing else on the thread draws
 * between the copy and the calls being checked.
 */
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/random.h"

using ::testing::ElementsAre;

namespace {

TEST(Random, RangeTakesBoundsInEitherOrderAndReachesBoth)
{
    // Distinct values seen so far. The loop stops as soon as all five have appeared.
    std::set<int32_t> seen;
    // Every value has probability 1/5 per draw; 10,000 draws miss one with probability below 1e-900.
    for (int draw = 0; draw < 10000 && seen.size() < 5; ++draw) {
        // The larger bound comes first, so the function must order the bounds itself.
        const int32_t value = stdext::random_range(5, 1);
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 5);
        seen.insert(value);
    }
    EXPECT_THAT(seen, ElementsAre(1, 2, 3, 4, 5));
}

TEST(Random, RangeWithEqualBoundsReturnsThatBound)
{
    for (const int32_t bound : {INT32_MIN, -7, 0, 42, INT32_MAX})
        EXPECT_EQ(stdext::random_range(bound, bound), bound);
}

TEST(Random, RangeStaysInsideExtremeBounds)
{
    for (int draw = 0; draw < 1000; ++draw) {
        // Two-value spans at each end of int32, plus a span of negative values, keep the range
        // arithmetic at the edges of the type.
        EXPECT_LE(stdext::random_range(INT32_MAX, INT32_MAX - 1), INT32_MAX);
        EXPECT_GE(stdext::random_range(INT32_MIN + 1, INT32_MIN), INT32_MIN);
        const int32_t negative = stdext::random_range(-3, -1);
        EXPECT_TRUE(negative >= -3 && negative <= -1) << negative;
    }
}

TEST(Random, FullRangeIsLowerBoundPlusOneOutput)
{
    // Copied before any draw, so expected() yields the same raw outputs the library consumes next.
    const std::mt19937 before = stdext::random_generator();
    std::mt19937 expected = before;
    for (int draw = 0; draw < 100; ++draw) {
        const uint32_t u = static_cast<uint32_t>(expected());
        // The full span has 2^32 values. The result is INT32_MIN plus the raw output, added in
        // unsigned arithmetic: raw 0 gives INT32_MIN and raw 0xFFFFFFFF gives INT32_MAX.
        EXPECT_EQ(stdext::random_range(INT32_MAX, INT32_MIN), static_cast<int32_t>(0x80000000u + u));
    }
}

TEST(Random, RangeRejectsBiasedProductsWithFreshDraws)
{
    // n = 2^31 + 1 leaves almost half of the products below the rejection threshold, so this
    // sequence goes through the redraw loop many times.
    constexpr uint32_t n = 0x80000001u;
    // Equals 2^32 mod n, computed in uint32. -n wraps to 2^32 - n = 0x7FFFFFFF, which is below n,
    // so the threshold is 0x7FFFFFFF, just under half of all products.
    constexpr uint32_t threshold = static_cast<uint32_t>(-n) % n;
    std::mt19937 reference = stdext::random_generator();
    int redraws = 0;
    for (int draw = 0; draw < 1000; ++draw) {
        // The 64-bit product of a raw output and the span width. Its low 32 bits decide rejection,
        // and its high 32 bits are the offset into the span.
        uint64_t m = uint64_t{static_cast<uint32_t>(reference())} * n;
        while (static_cast<uint32_t>(m) < threshold) {
            m = uint64_t{static_cast<uint32_t>(reference())} * n;
            ++redraws;
        }
        // The lower bound -1 is 0xFFFFFFFF as unsigned, so offset 0 gives -1 and offset 2^31 wraps
        // round to INT32_MAX.
        const auto expected = static_cast<int32_t>(0xFFFFFFFFu + static_cast<uint32_t>(m >> 32));
        ASSERT_EQ(stdext::random_range(-1, INT32_MAX), expected) << "draw " << draw;
    }
    EXPECT_GT(redraws, 0);
}

TEST(Random, EachThreadHasItsOwnSeededGenerator)
{
    const std::mt19937* mainGenerator = &stdext::random_generator();
    const std::mt19937 mainState = *mainGenerator;
    const std::mt19937* otherGenerator = nullptr;
    std::mt19937 otherState;
    std::thread([&] {
        otherGenerator = &stdext::random_generator();
        otherState = *otherGenerator;
    }).join();
    EXPECT_NE(otherGenerator, mainGenerator);
    EXPECT_NE(otherState, mainState);
    // A default-constructed engine holds the default seed, so a match here would mean the thread's
    // engine was never seeded.
    EXPECT_NE(otherState, std::mt19937()) << "a thread's generator must not keep the default seed";
    EXPECT_EQ(&stdext::random_generator(), mainGenerator);
}

TEST(Random, RangefWithEqualBoundsReturnsThatBound)
{
    // Equal bounds must come back exactly, even at 1e30f.
    for (const float bound : {-2.5f, 0.0f, 1e30f})
        EXPECT_EQ(stdext::random_rangef(bound, bound), bound);
}

TEST(Random, RangefIsHalfOpenInEitherOrder)
{
    for (int draw = 0; draw < 1000; ++draw) {
        const float value = stdext::random_rangef(2.0f, -1.0f);
        EXPECT_GE(value, -1.0f);
        EXPECT_LT(value, 2.0f);
    }
}

// hi is the float right after 1.0, so the only value in [lo, hi) is lo itself.
TEST(Random, RangefNeverRoundsUpToTheLargerBound)
{
    // Between two neighbouring floats about half the outputs round to the larger one unless held back.
    const float lo = 1.0f;
    const float hi = std::nextafter(lo, 2.0f);
    for (int draw = 0; draw < 200; ++draw)
        EXPECT_EQ(stdext::random_rangef(hi, lo), lo);
}

TEST(Random, RangefCoversTheWholeFloatRange)
{
    // The span from lowest to max is larger than any float, so this checks that results stay
    // finite and below the upper bound anyway.
    const float lowest = std::numeric_limits<float>::lowest();
    const float highest = std::numeric_limits<float>::max();
    for (int draw = 0; draw < 1000; ++draw) {
        const float value = stdext::random_rangef(lowest, highest);
        ASSERT_TRUE(std::isfinite(value)) << value;
        EXPECT_LT(value, highest);
    }
}

} // namespace
