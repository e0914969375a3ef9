// Floating point to integer without undefined behaviour, for numbers that come from outside (a server, a file,
// a script). A plain cast of a value the integer cannot hold, or of NaN, is undefined. Stateless: any thread.
#pragma once

#include <concepts>
#include <limits>
#include <type_traits>

namespace stdext {

// `value` truncated toward zero, as a cast would, when the result fits T; beyond T's range the nearest end of
// it (infinities too), and 0 for NaN. A float argument converts to double exactly, so it reads the same.
template<std::integral T>
    requires(!std::same_as<T, bool>)
constexpr T clampedCast(double value) noexcept
{
    using Limits = std::numeric_limits<T>;
    // 2^digits is one past the largest value and exact as a double, unlike the largest value itself for
    // 64-bit types. The smallest value (0 or -2^digits) is exact as well; a value between it and one below
    // truncates to it, as the clamp gives.
    constexpr double pastLargest = static_cast<double>(std::make_unsigned_t<T>{1} << (Limits::digits - 1)) * 2.0;
    if (value != value)
        return 0;
    if (value >= pastLargest)
        return Limits::max();
    if (value < static_cast<double>(Limits::min()))
        return Limits::min();
    return static_cast<T>(value);
}

} // namespace stdext
