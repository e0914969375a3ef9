/*
 * Tests for Rect, which keeps inclusive edges: right = left + width - 1, so the default rectangle
 * has edges 0, 0, -1, -1 and a width of 0. The tests cover the edge setters and moves, contains,
 * intersects, united and intersection, and placing a rectangle inside a container with bound and
 * alignIn. They also cover the text form, which is x, y, width and height. The last two tests
 * check the ends of int: an edge that would pass them stops there, and a width or height too large
 * for int saturates instead of wrapping. The Edges helper captures all four edges so that a
 * failure prints the whole rectangle.
 */
#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/rect.h"
#include "core/stream_read.h"

namespace {

// Compares all four edges at once so failures print the whole rectangle.
struct Edges
{
    int left, top, right, bottom;
    // The defaulted == lets EXPECT_EQ compare all four edges in one step.
    bool operator==(const Edges&) const = default;
};

Edges edges(const Rect& r)
{
    return {r.left(), r.top(), r.right(), r.bottom()};
}

// Lets gtest print Edges in failure messages instead of a byte dump.
std::ostream& operator<<(std::ostream& out, const Edges& e)
{
    return out << "(" << e.left << ", " << e.top << ", " << e.right << ", " << e.bottom << ")";
}

} // namespace

TEST(Rect, RightAndBottomEdgesAreInclusive)
{
    // A width of 1 gives right == left: 10 + 1 - 1 = 10.
    const Rect pixel(10, 20, 1, 1);
    EXPECT_EQ(edges(pixel), (Edges{10, 20, 10, 20}));
    EXPECT_EQ(pixel.width(), 1);
    EXPECT_EQ(pixel.height(), 1);
    EXPECT_FALSE(pixel.isNull());

    const Rect r(0, 0, 800, 600);
    EXPECT_EQ(edges(r), (Edges{0, 0, 799, 599}));
    EXPECT_EQ(r.size(), Size(800, 600));
    EXPECT_EQ(r.topLeft(), Point(0, 0));
    EXPECT_EQ(r.bottomRight(), Point(799, 599));
    EXPECT_TRUE(r.contains({799, 599}));
    EXPECT_FALSE(r.contains({800, 599}));
    EXPECT_FALSE(r.contains({799, 600}));
    EXPECT_FALSE(r.contains({-1, 0}));
}

TEST(Rect, DefaultIsNull)
{
    const Rect r;
    // The width is right - left + 1 = -1 - 0 + 1 = 0, so the default contains no pixel at all.
    EXPECT_EQ(edges(r), (Edges{0, 0, -1, -1}));
    EXPECT_EQ(r.width(), 0);
    EXPECT_EQ(r.height(), 0);
    EXPECT_TRUE(r.isNull());
    EXPECT_TRUE(r.isEmpty());
    EXPECT_FALSE(r.isValid());
    EXPECT_FALSE(r.contains({0, 0}));
    // A rectangle is null only when both sides are zero. A single nonzero side is enough to make
    // it non-null.
    EXPECT_TRUE(Rect(5, 5, 0, 0).isNull());
    EXPECT_FALSE(Rect(5, 5, 0, 1).isNull());
}

TEST(Rect, CenterTruncatesTowardZero)
{
    // The corners span -3..0. The centre is (-3 + 0) / 2 = -1, because C++ division truncates
    // toward zero, whereas flooring would give -2. For 0..9 it is 9 / 2 = 4.
    Rect r(Point(-3, -3), Point(0, 0));
    EXPECT_EQ(r.center(), Point(-1, -1));
    EXPECT_EQ(Rect(0, 0, 10, 10).center(), Point(4, 4));
}

TEST(Rect, SettersKeepTheOppositeEdgeOrTheCorner)
{
    Rect r(10, 10, 20, 20);  // 10..29
    // setLeft moves only the left edge. Right stays at 29, so the width grows from 20 to 25.
    r.setLeft(5);
    EXPECT_EQ(edges(r), (Edges{5, 10, 29, 29}));
    r.setTop(0);
    r.setRight(40);
    r.setBottom(50);
    EXPECT_EQ(edges(r), (Edges{5, 0, 40, 50}));

    // setWidth and setHeight keep the top-left corner: right = 5 + 3 - 1 = 7 and bottom = 0 + 4 -
    // 1 = 3.
    r.setWidth(3);
    r.setHeight(4);
    EXPECT_EQ(edges(r), (Edges{5, 0, 7, 3}));
    r.setSize({10, 1});
    EXPECT_EQ(edges(r), (Edges{5, 0, 14, 0}));

    // moveTo keeps the 10 by 1 size: right = 100 + 10 - 1 = 109.
    r.moveTo(100, 200);
    EXPECT_EQ(edges(r), (Edges{100, 200, 109, 200}));
    r.translate(-1, 2);
    EXPECT_EQ(edges(r), (Edges{99, 202, 108, 202}));
    r.translate(Point(1, -2));
    EXPECT_EQ(r, Rect(100, 200, 10, 1));
}

TEST(Rect, IntersectsIncludesSharedEdges)
{
    struct Case
    {
        Rect a, b;
        bool intersects;
    };
    // With inclusive edges, two rectangles intersect only if they share at least one pixel. Edges
    // that merely touch do not count.
    const Case cases[] = {
        {Rect(0, 0, 10, 10), Rect(10, 0, 5, 5), false},   // 0..9 and 10..14 only touch
        {Rect(0, 0, 11, 10), Rect(10, 0, 5, 5), true},    // column 10 is shared
        {Rect(0, 0, 10, 10), Rect(0, 10, 5, 5), false},
        {Rect(0, 0, 10, 11), Rect(0, 10, 5, 5), true},
        {Rect(0, 0, 10, 10), Rect(-5, -5, 5, 5), false},
        {Rect(0, 0, 10, 10), Rect(-5, -5, 6, 6), true},   // corner pixel (0, 0)
        {Rect(0, 0, 10, 10), Rect(2, 2, 3, 3), true},     // contained
    };
    for (const auto& [a, b, expected] : cases) {
        EXPECT_EQ(a.intersects(b), expected) << edges(a) << " vs " << edges(b);
        // Each case is checked both ways round, so intersects must give the same answer in either
        // order.
        EXPECT_EQ(b.intersects(a), expected) << edges(b) << " vs " << edges(a);
    }
}

TEST(Rect, UnitedAndIntersection)
{
    const Rect a(0, 0, 10, 10);
    const Rect b(5, 5, 10, 10);
    EXPECT_EQ(edges(a.united(b)), (Edges{0, 0, 14, 14}));
    EXPECT_EQ(edges(a.intersection(b)), (Edges{5, 5, 9, 9}));
    // Uniting with a null rectangle returns the other rectangle unchanged, in either order.
    EXPECT_EQ(a.united(Rect()), a);
    EXPECT_EQ(Rect().united(a), a);
    EXPECT_TRUE(a.intersection(Rect(10, 0, 5, 5)).isNull());
}

TEST(Rect, BoundShiftsWithoutResizing)
{
    struct Case
    {
        Rect rect, container;
        Edges expected;
    };
    const Rect container(0, 0, 100, 100);  // 0..99
    // bound moves a rectangle only as far as needed to fit it inside the container, and never
    // resizes it. One larger than the container ends with its left and top on the container's left
    // and top (150 wide from 0 gives right 149). A null rectangle or a null container leaves the
    // rectangle where it was.
    const Case cases[] = {
        {Rect(90, 10, 20, 5), container, {80, 10, 99, 14}},     // past the right edge
        {Rect(10, 90, 5, 20), container, {10, 80, 14, 99}},     // past the bottom edge
        {Rect(-5, -7, 10, 10), container, {0, 0, 9, 9}},        // past the left and top edges
        {Rect(10, 10, 5, 5), container, {10, 10, 14, 14}},      // already inside
        {Rect(50, 50, 150, 120), container, {0, 0, 149, 119}},  // larger: ends on left and top
        {Rect(), container, {0, 0, -1, -1}},                    // null rectangle stays
        {Rect(200, 200, 5, 5), Rect(), {200, 200, 204, 204}},   // null container: nothing happens
    };
    for (const auto& [rect, bounds, expected] : cases) {
        Rect moved = rect;
        moved.bound(bounds);
        EXPECT_EQ(edges(moved), expected) << edges(rect) << " into " << edges(bounds);
        // Size is compared separately, so a move that also resized the rectangle would fail even
        // if the edges happened to match.
        EXPECT_EQ(moved.size(), rect.size());
    }
}

TEST(Rect, AlignInMovesToCornersEdgesAndCentre)
{
    struct Case
    {
        int align;
        Edges expected;
    };
    const Rect container(0, 0, 100, 50);  // 0..99, 0..49
    const Rect start(30, 20, 11, 6);      // 30..40, 20..25
    // Centred placement takes the container's centre minus half the rectangle's span. Vertically
    // that is (0 + 49) / 2 = 24 and 24 - 5 / 2 = 22.
    const Case cases[] = {
        {Fw::AlignTopLeft, {0, 0, 10, 5}},
        {Fw::AlignTopRight, {89, 0, 99, 5}},
        {Fw::AlignBottomLeft, {0, 44, 10, 49}},
        {Fw::AlignBottomRight, {89, 44, 99, 49}},
        {Fw::AlignTopCenter, {44, 0, 54, 5}},      // 99 / 2 - 10 / 2 = 44
        {Fw::AlignBottomCenter, {44, 44, 54, 49}},
        {Fw::AlignLeftCenter, {0, 22, 10, 27}},    // 49 / 2 - 5 / 2 = 22
        {Fw::AlignRightCenter, {89, 22, 99, 27}},
        {Fw::AlignCenter, {44, 22, 54, 27}},
        {Fw::AlignLeft, {30, 20, 40, 25}},          // single bits do not move it
        {Fw::AlignNone, {30, 20, 40, 25}},
        {Fw::AlignTopLeft | Fw::AlignRight, {30, 20, 40, 25}},
    };
    // The last three cases show that a lone edge bit, no alignment, or a combination outside the
    // nine listed ones all leave the rectangle at its starting edges.
    for (const auto& [align, expected] : cases) {
        Rect moved = start;
        moved.alignIn(container, static_cast<Fw::AlignmentFlag>(align));
        EXPECT_EQ(edges(moved), expected) << "alignment " << align;
    }
}

TEST(Rect, CentringTruncatesTowardZero)
{
    // The span is right - left = 3, so the half-span subtracted when centring is 3 / 2 = 1.
    Rect r(0, 0, 4, 4);  // span 3
    r.alignIn(Rect(Point(-3, -3), Point(0, 0)), Fw::AlignCenter);
    // (-3 + 0) / 2 - 3 / 2 = -1 - 1 = -2
    EXPECT_EQ(edges(r), (Edges{-2, -2, 1, 1}));
}

TEST(Rect, TextFormIsXYWidthHeight)
{
    Rect r;
    // The four numbers are x, y, width and height, not edges: a width of 800 gives right = 799.
    ASSERT_TRUE(stdext::read_whole("0 0 800 600", r));
    EXPECT_EQ(edges(r), (Edges{0, 0, 799, 599}));

    std::ostringstream out;
    out << Rect(-5, 7, 20, 30);
    EXPECT_EQ(out.str(), "-5 7 20 30");

    Rect untouched(1, 2, 3, 4);
    // A missing number, a trailing blank, an extra number, a non-number and empty text are all
    // rejected, and none of them touches the rectangle.
    for (const char* bad : {"0 0 800", "0 0 800 600 ", "0 0 800 600 1", "a 0 1 1", ""})
        EXPECT_FALSE(stdext::read_whole(bad, untouched)) << "'" << bad << "'";
    EXPECT_EQ(untouched, Rect(1, 2, 3, 4));
}

// A far edge past the end of int stops there; the size then reads as what fits.
TEST(Rect, FarEdgesStopAtTheEndsOfInt)
{
    constexpr int Max = std::numeric_limits<int>::max();
    constexpr int Min = std::numeric_limits<int>::min();
    const struct
    {
        const char* text;
        Edges expected;
    } cases[] = {
        {"2147483647 0 10 10", {Max, 0, Max, 9}},
        {"0 2147483647 2147483647 2147483647", {0, Max, Max - 1, Max}},
        {"-2147483648 -2147483648 -2147483648 -5", {Min, Min, Min, Min}},
        {"-10 -10 2147483647 2147483647", {-10, -10, Max - 11, Max - 11}},
    };
    // Case by case: right = 2147483647 + 10 - 1 stops at Max, so the width then reads 1. In the
    // second case right = 0 + Max - 1 = Max - 1 fits, while the bottom stops at Max. In the third,
    // width Min gives Min + Min - 1, which stops at Min, and height -5 does likewise. In the
    // fourth, -10 + Max - 1 = Max - 11.
    for (const auto& c : cases) {
        Rect r;
        ASSERT_TRUE(stdext::read_whole(c.text, r)) << c.text;
        EXPECT_EQ(edges(r), c.expected) << c.text;
    }

    Rect r(Max - 5, Min + 5, 1, 1);
    // The right edge would be Max - 5 + Max - 1, which stops at Max, so the width reads Max - (Max
    // - 5) + 1 = 6. setHeight(Min) from Min + 5 leaves the bottom at Min in the same way.
    r.setWidth(Max);
    r.setHeight(Min);
    EXPECT_EQ(edges(r), (Edges{Max - 5, Min + 5, Max, Min}));
    EXPECT_EQ(r.width(), 6);
}

// An extent wider than int (from corners, united, intersected or moved) reads as int's largest; an inverted one
// past int's negative end reads as its smallest. None wraps.
TEST(Rect, ExtentsPastIntSaturate)
{
    constexpr int Max = std::numeric_limits<int>::max();
    constexpr int Min = std::numeric_limits<int>::min();
    // The edges run from -1,500,000,000 to 1,500,000,009, so the width of 3,000,000,010 saturates
    // to Max. The height runs from -3,000,000 to 16: 16 + 3,000,000 + 1 = 3,000,017.
    const Rect farApart = Rect(-1500000000, 7, 10, 10).united(Rect(1500000000, -3000000, 10, 10));
    Rect moved(Point(Min, Min), Point(Max, Max));
    moved.translate(-5, 5);
    const struct
    {
        const char* name;
        Rect rect;
        int width;
        int height;
    } cases[] = {
        {"int's whole range", Rect(Point(Min, 0), Point(Max, Max)), Max, Max},
        {"children 3,000,000,010 px apart", farApart, Max, 3000017},
        {"united at int's ends", Rect(Min, Min, 1, 1).united(Rect(Max, 0, 1, 1)), Max, Max},
        {"intersected", Rect(Point(Min, Min), Point(Max, Max)).intersection(Rect(Point(Min + 1, -1), Point(Max, 0))), Max, 2},
        {"moved", moved, Max, Max},
        {"the widest that fits", Rect(Point(Min, Min + 1), Point(-2, -1)), Max, Max},
        {"inverted past int", Rect(Point(Max, Max), Point(Min, Min)), Min, Min},
        {"ordinary", Rect(-20, 30, 640, 480), 640, 480},
    };
    // In "the widest that fits" the width is -2 - Min + 1 = Max exactly, with no clamping. In
    // "inverted past int" it is Min - Max + 1, far below int, so it reads Min.
    for (const auto& c : cases) {
        EXPECT_EQ(c.rect.width(), c.width) << c.name;
        EXPECT_EQ(c.rect.height(), c.height) << c.name;
    }
}
