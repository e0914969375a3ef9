/*
 * Tests stdext::clampedCast from double to each integer width. NaN becomes 0, values beyond the
 * target range pin to its minimum or maximum, and values inside the range are truncated toward
 * zero. One template helper runs a shared edge list against all eight widths. Per-width tables
 * then probe the last representable value and the first one past it, including doubles near 2^63
 * and 2^64, where the double grid is coarser than one. Float arguments and use in a constant
 * expression are checked last.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/clamped_cast.h"

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

template<typename T>
struct CastCase
{
    // The double fed in; expected is the integer it should come out as.
    double value;
    T expected;
};

template<typename T>
void expectCasts(const std::vector<CastCase<T>>& cases)
{
    // Streams the input value so that a failure can be traced to its case among all those sharing
    // one call.
    for (const CastCase<T>& c : cases)
        EXPECT_EQ(stdext::clampedCast<T>(c.value), c.expected) << "value " << c.value;
}

// The edges every width shares: NaN, the infinities, zero of both signs, numbers far out, fractions.
template<typename T>
void expectCommonEdges()
{
    using Limits = std::numeric_limits<T>;
    // -NaN and -0.0 must map to 0 like their positive forms. The denormals and ±0.999 show
    // truncation toward zero rather than flooring, which would send -0.999 to -1.
    expectCasts<T>({{NaN, 0},
                    {-NaN, 0},
                    {Infinity, Limits::max()},
                    {-Infinity, Limits::min()},
                    {1e300, Limits::max()},
                    {-1e300, Limits::min()},
                    {std::numeric_limits<double>::max(), Limits::max()},
                    {std::numeric_limits<double>::lowest(), Limits::min()},
                    {0.0, 0},
                    {-0.0, 0},
                    {std::numeric_limits<double>::denorm_min(), 0},
                    {-std::numeric_limits<double>::denorm_min(), 0},
                    {0.999, 0},
                    {-0.999, 0},
                    {12.9, 12}});
}

} // namespace

TEST(ClampedCast, EdgesOfEveryWidth)
{
    expectCommonEdges<int8_t>();
    expectCommonEdges<uint8_t>();
    expectCommonEdges<int16_t>();
    expectCommonEdges<uint16_t>();
    expectCommonEdges<int32_t>();
    expectCommonEdges<uint32_t>();
    expectCommonEdges<int64_t>();
    expectCommonEdges<uint64_t>();
}

TEST(ClampedCast, TruncatesInsideTheRangeAndClampsJustOutside)
{
    // 255.99 truncates to 255 and 256.0 clamps to it, so both paths meet at the top. -0.5
    // truncates to 0, while -1.0 clamps there.
    expectCasts<uint8_t>({{255.0, 255}, {255.99, 255}, {256.0, 255}, {-1.0, 0}, {-0.5, 0}});
    // -128.9 truncates to -128 while -129.0 clamps to it, and -12.7 gives -12, not -13.
    expectCasts<int8_t>({{127.9, 127}, {128.0, 127}, {-128.9, -128}, {-129.0, -128}, {-12.7, -12}});
    expectCasts<uint16_t>({{65535.0, 65535}, {65535.999, 65535}, {65536.0, 65535}, {-1.0, 0}, {1234.0, 1234}});
    // 2147483647.5 lies above INT32_MAX but truncates back onto it, while 2147483648.0 has to be
    // clamped.
    expectCasts<int32_t>({{2147483647.0, 2147483647},
                          {2147483647.5, 2147483647},
                          {2147483648.0, 2147483647},
                          {-2147483648.0, -2147483648},
                          {-2147483648.5, -2147483648},
                          {-2147483649.0, -2147483648},
                          {-7.9, -7}});
    expectCasts<uint32_t>({{4294967295.0, 4294967295u}, {4294967296.0, 4294967295u}, {-1.0, 0}});
    // Near 2^63 and 2^64 doubles are 2048 and 4096 apart: the largest double below each end converts exactly.
    expectCasts<int64_t>({{std::nextafter(9223372036854775808.0, 0.0), 9223372036854774784},
                          {9223372036854775808.0, std::numeric_limits<int64_t>::max()},
                          {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
                          {std::nextafter(-9223372036854775808.0, -Infinity), std::numeric_limits<int64_t>::min()},
                          {9007199254740993.0, 9007199254740992}});
    // 2^64 is 18446744073709551616, and the double just below it is 2^64 - 2048 =
    // 18446744073709549568, which fits and converts exactly.
    expectCasts<uint64_t>({{std::nextafter(18446744073709551616.0, 0.0), 18446744073709549568u},
                           {18446744073709551616.0, std::numeric_limits<uint64_t>::max()},
                           {-1.0, 0}});
}

TEST(ClampedCast, FloatsReadAsTheirDoubles)
{
    // A float argument is widened to double first, so float infinity and NaN follow the double
    // rules.
    EXPECT_EQ(stdext::clampedCast<int>(std::numeric_limits<float>::infinity()), std::numeric_limits<int>::max());
    EXPECT_EQ(stdext::clampedCast<int>(std::numeric_limits<float>::quiet_NaN()), 0);
    // 3e9 exceeds the int maximum and is clamped, and -2.5f truncates toward zero to -2.
    EXPECT_EQ(stdext::clampedCast<int>(3e9f), std::numeric_limits<int>::max());
    EXPECT_EQ(stdext::clampedCast<int>(-2.5f), -2);
    // Compile-time check that the cast is constexpr; 300 clamps to uint8_t's 255.
    static_assert(stdext::clampedCast<uint8_t>(300.0) == 255, "usable in constant expressions");
}
