// Arithmetic of the layouts on positions and sizes that may lie near the ends of the 32-bit range: sums are
// taken in 64 bits and brought back by saturating, so an oversized layout ends at the edge of the range
// instead of wrapping around to the other end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/rect.h"

namespace ui {

constexpr int saturateToInt(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// a + b, or the end of int's range the sum passes. For hot loops: one add and a branch not taken.
constexpr int saturatingAdd(int a, int b)
{
    int sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) [[unlikely]]
        return b > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    return sum;
}

// The far edge saturated, and kept close enough to the near one that far - near + 1 (the width or height
// Rect reports, worked out in that order) is in range too, its first step included.
constexpr int saturateFarEdge(int nearEdge, int64_t farEdge)
{
    constexpr int64_t minInt = std::numeric_limits<int>::min();
    constexpr int64_t maxInt = std::numeric_limits<int>::max();
    return saturateToInt(std::clamp<int64_t>(farEdge, nearEdge + minInt, nearEdge + maxInt - 1));
}

// The rectangle with these corners (right and bottom inclusive), saturated as above.
constexpr Rect saturatedRectFromCorners(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    const int x1 = saturateToInt(left);
    const int y1 = saturateToInt(top);
    return Rect(Point(x1, y1), Point(saturateFarEdge(x1, right), saturateFarEdge(y1, bottom)));
}

// The rectangle at (x, y) of this size, saturated as above.
constexpr Rect saturatedRect(int64_t x, int64_t y, int64_t width, int64_t height)
{
    return saturatedRectFromCorners(x, y, x + width - 1, y + height - 1);
}

} // namespace ui
