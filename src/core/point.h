// TPoint: a point or offset, a plain value copied freely; any thread may use its own copies.
// Text form: "x y" (see stream_read.h for whole-text reading).
#pragma once

#include <istream>
#include <ostream>

// Declared ahead because toSize returns one; size.h is included at the end, once TPoint is
// complete.
template<typename T>
class TSize;

template<typename T>
class TPoint
{
public:
    constexpr TPoint() = default;
    constexpr TPoint(T x, T y) : x(x), y(y) {}

    // For PointF, -0.0 also counts as null, since it compares equal to 0.
    constexpr bool isNull() const { return x == 0 && y == 0; }
    constexpr TSize<T> toSize() const { return {x, y}; }

    constexpr TPoint operator-() const { return {-x, -y}; }
    constexpr TPoint operator+(const TPoint& other) const { return {x + other.x, y + other.y}; }
    constexpr TPoint operator-(const TPoint& other) const { return {x - other.x, y - other.y}; }
    // Component-wise: (2, 3) * (4, 5) is (8, 15), and for Point, (7, -7) / (2, 2) truncates to (3,
    // -3).
    constexpr TPoint operator*(const TPoint& other) const { return {x * other.x, y * other.y}; }
    constexpr TPoint operator/(const TPoint& other) const { return {x / other.x, y / other.y}; }
    constexpr TPoint operator*(T factor) const { return {x * factor, y * factor}; }
    constexpr TPoint operator/(T divisor) const { return {x / divisor, y / divisor}; }

    // The compound forms reuse the binary operators, so both always give the same result.
    constexpr TPoint& operator+=(const TPoint& other) { return *this = *this + other; }
    constexpr TPoint& operator-=(const TPoint& other) { return *this = *this - other; }
    constexpr TPoint& operator*=(T factor) { return *this = *this * factor; }
    constexpr TPoint& operator/=(T divisor) { return *this = *this / divisor; }

    // Compares x and y exactly; PointF gets no tolerance.
    constexpr bool operator==(const TPoint&) const = default;

    T x{};
    T y{};
};

using Point = TPoint<int>;
using PointF = TPoint<float>;

template<typename T>
std::ostream& operator<<(std::ostream& out, const TPoint<T>& point)
{
    return out << point.x << ' ' << point.y;
}

// Leaves the point untouched when the stream fails.
template<typename T>
std::istream& operator>>(std::istream& in, TPoint<T>& point)
{
    // Reading into temporaries keeps a half-read pair, such as "5 abc", from changing x alone.
    T x, y;
    if (in >> x >> y)
        point = {x, y};
    return in;
}

#include "core/size.h"
