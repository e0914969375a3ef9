// TSize: a width and a height, a plain value copied freely. The default (-1, -1) means "no size".
// Text form: "width height" (see stream_read.h for whole-text reading).
#pragma once

#include <istream>
#include <ostream>

// Declared ahead so toPoint can be declared here; point.h is included only after TSize is
// complete, and toPoint is defined at the end.
template<typename T>
class TPoint;

template<typename T>
class TSize
{
public:
    // Keeps the member defaults of -1, so a default size is not null, is empty and is not valid.
    constexpr TSize() = default;
    constexpr TSize(T width, T height) : m_width(width), m_height(height) {}
    // Explicit, so a lone number never turns into a size by accident; TSize(3) is 3 by 3.
    constexpr explicit TSize(T both) : m_width(both), m_height(both) {}

    constexpr T width() const { return m_width; }
    constexpr T height() const { return m_height; }
    constexpr void setWidth(T width) { m_width = width; }
    constexpr void setHeight(T height) { m_height = height; }
    constexpr T area() const { return m_width * m_height; }

    // Null only when both sides are exactly 0; 0 by 5 is empty but not null, and 0 by 0 is both
    // empty and valid.
    constexpr bool isNull() const { return m_width == 0 && m_height == 0; }
    constexpr bool isEmpty() const { return m_width < 1 || m_height < 1; }
    constexpr bool isValid() const { return m_width >= 0 && m_height >= 0; }

    constexpr TPoint<T> toPoint() const;

    constexpr TSize operator-() const { return {-m_width, -m_height}; }
    constexpr TSize operator+(const TSize& other) const { return {m_width + other.m_width, m_height + other.m_height}; }
    constexpr TSize operator-(const TSize& other) const { return {m_width - other.m_width, m_height - other.m_height}; }
    constexpr TSize operator*(const TSize& other) const { return {m_width * other.m_width, m_height * other.m_height}; }
    // Divides side by side; for Size the quotient truncates, so {7, 5} / {2, 2} is {3, 2}.
    constexpr TSize operator/(const TSize& other) const { return {m_width / other.m_width, m_height / other.m_height}; }
    constexpr TSize operator*(T factor) const { return {m_width * factor, m_height * factor}; }
    constexpr TSize operator/(T divisor) const { return {m_width / divisor, m_height / divisor}; }

    // The compound forms go through the binary operators, so both share one definition of the
    // arithmetic.
    constexpr TSize& operator+=(const TSize& other) { return *this = *this + other; }
    constexpr TSize& operator-=(const TSize& other) { return *this = *this - other; }
    constexpr TSize& operator*=(T factor) { return *this = *this * factor; }
    constexpr TSize& operator/=(T divisor) { return *this = *this / divisor; }

    constexpr bool operator==(const TSize&) const = default;

private:
    T m_width{-1};
    T m_height{-1};
};

using Size = TSize<int>;
using SizeF = TSize<float>;

template<typename T>
std::ostream& operator<<(std::ostream& out, const TSize<T>& size)
{
    return out << size.width() << ' ' << size.height();
}

// Leaves the size untouched when the stream fails.
template<typename T>
std::istream& operator>>(std::istream& in, TSize<T>& size)
{
    // Reads into temporaries so a stream that fails on the height leaves the width unchanged too.
    T width, height;
    if (in >> width >> height)
        size = {width, height};
    return in;
}

#include "core/point.h"

template<typename T>
constexpr TPoint<T> TSize<T>::toPoint() const
{
    return {m_width, m_height};
}
