// TRect: an axis-aligned rectangle, a plain value copied freely. Right and bottom edges are inclusive
// (the last column and row inside), so width = right - left + 1. The default (0, 0, -1, -1) is the
// null rectangle. Text form: "x y width height" (see stream_read.h for whole-text reading).
#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <type_traits>

#include "core/const.h"
#include "core/point.h"
#include "core/size.h"

template<typename T>
class TRect
{
public:
    constexpr TRect() = default;
    constexpr TRect(T x, T y, T width, T height) { setRect(x, y, width, height); }
    constexpr TRect(const TPoint<T>& topLeft, const TSize<T>& size) { setRect(topLeft.x, topLeft.y, size.width(), size.height()); }
    constexpr TRect(const TPoint<T>& topLeft, const TPoint<T>& bottomRight)
        : x1(topLeft.x), y1(topLeft.y), x2(bottomRight.x), y2(bottomRight.y) {}

    constexpr bool isNull() const { return wide(x2) == wide(x1) - 1 && wide(y2) == wide(y1) - 1; }
    constexpr bool isEmpty() const { return x1 > x2 || y1 > y2; }
    constexpr bool isValid() const { return x1 <= x2 && y1 <= y2; }

    constexpr T left() const { return x1; }
    constexpr T top() const { return y1; }
    constexpr T right() const { return x2; }
    constexpr T bottom() const { return y2; }
    constexpr T width() const { return extent(x1, x2); }
    constexpr T height() const { return extent(y1, y2); }
    constexpr TSize<T> size() const { return {width(), height()}; }
    constexpr TPoint<T> topLeft() const { return {x1, y1}; }
    constexpr TPoint<T> bottomRight() const { return {x2, y2}; }
    constexpr TPoint<T> center() const { return {narrowed((wide(x1) + x2) / 2), narrowed((wide(y1) + y2) / 2)}; }

    constexpr void setRect(T x, T y, T width, T height)
    {
        x1 = x;
        y1 = y;
        x2 = farEdge(x, width);
        y2 = farEdge(y, height);
    }

    // Single edges move alone: the opposite edge stays, so the size changes.
    constexpr void setLeft(T pos) { x1 = pos; }
    constexpr void setTop(T pos) { y1 = pos; }
    constexpr void setRight(T pos) { x2 = pos; }
    constexpr void setBottom(T pos) { y2 = pos; }

    // Resizing keeps the top-left corner.
    constexpr void setWidth(T width) { x2 = farEdge(x1, width); }
    constexpr void setHeight(T height) { y2 = farEdge(y1, height); }
    constexpr void setSize(const TSize<T>& size)
    {
        setWidth(size.width());
        setHeight(size.height());
    }

    // Moving keeps the size.
    constexpr void moveTo(T x, T y)
    {
        moveLeft(x);
        moveTop(y);
    }
    constexpr void moveTo(const TPoint<T>& topLeft) { moveTo(topLeft.x, topLeft.y); }
    constexpr void translate(T dx, T dy)
    {
        x1 = narrowed(wide(x1) + dx);
        x2 = narrowed(wide(x2) + dx);
        y1 = narrowed(wide(y1) + dy);
        y2 = narrowed(wide(y2) + dy);
    }
    constexpr void translate(const TPoint<T>& offset) { translate(offset.x, offset.y); }

    constexpr bool contains(const TPoint<T>& p) const { return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2; }

    // Rectangles that share only an edge column or row intersect.
    constexpr bool intersects(const TRect& other) const
    {
        return !(other.x2 < x1 || x2 < other.x1 || other.y2 < y1 || y2 < other.y1);
    }

    // The smallest rectangle holding both; a null operand is ignored.
    constexpr TRect united(const TRect& other) const
    {
        if (isNull())
            return other;
        if (other.isNull())
            return *this;
        return TRect(TPoint<T>(std::min(x1, other.x1), std::min(y1, other.y1)),
                     TPoint<T>(std::max(x2, other.x2), std::max(y2, other.y2)));
    }

    // The common part, or the null rectangle when they do not intersect.
    constexpr TRect intersection(const TRect& other) const
    {
        if (!intersects(other))
            return {};
        return TRect(TPoint<T>(std::max(x1, other.x1), std::max(y1, other.y1)),
                     TPoint<T>(std::min(x2, other.x2), std::min(y2, other.y2)));
    }

    // Shifts this rectangle, without resizing it, inside the container; one larger than the container
    // ends on the container's left and top edges. Nothing happens when either rectangle is null.
    constexpr void bound(const TRect& container)
    {
        if (isNull() || container.isNull())
            return;
        if (container.x2 < x2)
            moveRight(container.x2);
        if (container.y2 < y2)
            moveBottom(container.y2);
        if (x1 < container.x1)
            moveLeft(container.x1);
        if (y1 < container.y1)
            moveTop(container.y1);
    }

    // Shifts this rectangle, without resizing it, to a corner, edge centre or the centre of the
    // container. Only the combined flags (AlignTopLeft ... AlignCenter) move it; anything else is ignored.
    constexpr void alignIn(const TRect& container, Fw::AlignmentFlag align)
    {
        switch (align) {
            case Fw::AlignTopLeft:
                moveLeft(container.x1);
                moveTop(container.y1);
                break;
            case Fw::AlignTopRight:
                moveRight(container.x2);
                moveTop(container.y1);
                break;
            case Fw::AlignBottomLeft:
                moveLeft(container.x1);
                moveBottom(container.y2);
                break;
            case Fw::AlignBottomRight:
                moveRight(container.x2);
                moveBottom(container.y2);
                break;
            case Fw::AlignTopCenter:
                moveHorizontalCenter(container);
                moveTop(container.y1);
                break;
            case Fw::AlignBottomCenter:
                moveHorizontalCenter(container);
                moveBottom(container.y2);
                break;
            case Fw::AlignLeftCenter:
                moveLeft(container.x1);
                moveVerticalCenter(container);
                break;
            case Fw::AlignRightCenter:
                moveRight(container.x2);
                moveVerticalCenter(container);
                break;
            case Fw::AlignCenter:
                moveHorizontalCenter(container);
                moveVerticalCenter(container);
                break;
            default:
                break;
        }
    }

    constexpr bool operator==(const TRect&) const = default;

private:
    constexpr void moveLeft(T pos)
    {
        x2 = narrowed(wide(x2) + pos - x1);
        x1 = pos;
    }
    constexpr void moveTop(T pos)
    {
        y2 = narrowed(wide(y2) + pos - y1);
        y1 = pos;
    }
    constexpr void moveRight(T pos)
    {
        x1 = narrowed(wide(x1) + pos - x2);
        x2 = pos;
    }
    constexpr void moveBottom(T pos)
    {
        y1 = narrowed(wide(y1) + pos - y2);
        y2 = pos;
    }
    constexpr void moveHorizontalCenter(const TRect& container)
    {
        const auto span = wide(x2) - x1;
        x1 = narrowed((wide(container.x1) + container.x2) / 2 - span / 2);
        x2 = narrowed(wide(x1) + span);
    }
    constexpr void moveVerticalCenter(const TRect& container)
    {
        const auto span = wide(y2) - y1;
        y1 = narrowed((wide(container.y1) + container.y2) / 2 - span / 2);
        y2 = narrowed(wide(y1) + span);
    }

    T x1{0};
    T y1{0};
    T x2{-1};
    T y2{-1};

    // Integer edges are summed wide and stop at the ends of the type, so a rectangle anywhere in the type's
    // range, with any size read from a file or a script, gives edges and extents instead of an overflow.
    static constexpr bool NarrowInteger = std::is_integral_v<T> && sizeof(T) < sizeof(int64_t);
    using Wide = std::conditional_t<NarrowInteger, int64_t, T>;
    static constexpr Wide wide(T value) { return value; }
    static constexpr T narrowed(Wide value)
    {
        if constexpr (NarrowInteger)
            return static_cast<T>(std::clamp<int64_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
        else
            return value;
    }

    // far - near + 1 without overflow: an integer extent past T stops at T's end, so a rectangle wider than T
    // holds (from corners or united) reads as wide as T goes, never as a wrapped small extent. Checked steps
    // rather than a 64-bit clamp: the layouts read extents in their loops, and the checks' branches are never
    // taken there.
    static constexpr T extent(T near, T far)
    {
        if constexpr (NarrowInteger) {
            T span;
            if (__builtin_sub_overflow(far, near, &span)) [[unlikely]]
                return far < near ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
            T result;
            if (__builtin_add_overflow(span, T{1}, &result)) [[unlikely]]
                return std::numeric_limits<T>::max();
            return result;
        } else {
            return far - near + 1;
        }
    }

    // The last column or row of an extent from `near`.
    static constexpr T farEdge(T near, T extent) { return narrowed(wide(near) + extent - 1); }
};

using Rect = TRect<int>;
using RectF = TRect<float>;

template<typename T>
std::ostream& operator<<(std::ostream& out, const TRect<T>& rect)
{
    return out << rect.left() << ' ' << rect.top() << ' ' << rect.width() << ' ' << rect.height();
}

// Leaves the rectangle untouched when the stream fails.
template<typename T>
std::istream& operator>>(std::istream& in, TRect<T>& rect)
{
    T x, y, width, height;
    if (in >> x >> y >> width >> height)
        rect.setRect(x, y, width, height);
    return in;
}
