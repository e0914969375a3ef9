/*
 * Unit tests for the integer Point, the float PointF and Size. They check arithmetic, the null,
 * empty and valid tests, and the text form. The text form is written with operator<< and read with
 * stdext::read_whole, which accepts a text only if all of it parses and otherwise leaves the
 * target as it was. Reading cases come from a table so that each failure message quotes the text
 * that failed.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/point.h"
#include "core/size.h"
#include "core/stream_read.h"

namespace {

// Renders any streamable value through its operator<<, so a text form can be compared as a plain
// string.
template<typename T>
std::string written(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// One row of the reading table: the input, whether read_whole must accept it, and the point it
// must hold afterwards.
struct PointTextCase
{
    std::string text;
    bool ok;
    Point expected;
};

} // namespace

TEST(Point, ReadsOnlyWholeTexts)
{
    const PointTextCase cases[] = {
        {"10 20", true, {10, 20}},
        {"7 -3", true, {7, -3}},
        {"  4\t5", true, {4, 5}},      // white space before a number is skipped
        {"10 20 30", false, {}},       // text left over
        {"10 20 ", false, {}},         // even a trailing blank
        {"10 20\n", false, {}},
        {"10", false, {}},             // number missing
        {"", false, {}},
        {"1.5 2", false, {}},          // decimals are not integers
        {"x 2", false, {}},
        {"99999999999 1", false, {}},  // past the int range
    };
    for (const auto& [text, ok, expected] : cases) {
        // The sentinel -100,-100 matches no expected value, so a rejected read that still wrote
        // into the point shows up as a mismatch.
        Point point{-100, -100};
        EXPECT_EQ(stdext::read_whole(text, point), ok) << "'" << text << "'";
        EXPECT_EQ(point, ok ? expected : Point(-100, -100)) << "'" << text << "'";
    }
}

TEST(Point, FloatPointReadsDecimals)
{
    PointF point;
    ASSERT_TRUE(stdext::read_whole("1.5 -2.25", point));
    EXPECT_EQ(point, PointF(1.5f, -2.25f));
}

TEST(Point, WritesWithSingleBlankAndReadsBack)
{
    EXPECT_EQ(written(Point(-7, 3)), "-7 3");
    Point back;
    ASSERT_TRUE(stdext::read_whole(written(Point(-7, 3)), back));
    EXPECT_EQ(back, Point(-7, 3));
}

TEST(Point, Arithmetic)
{
    Point p{6, -4};
    EXPECT_EQ(p + Point(1, 2), Point(7, -2));
    EXPECT_EQ(p - Point(1, 2), Point(5, -6));
    EXPECT_EQ(p * 2, Point(12, -8));
    // Division works per component: 6 / 2 = 3 and -4 / 2 = -2.
    EXPECT_EQ(p / 2, Point(3, -2));
    EXPECT_EQ(-p, Point(-6, 4));
    p += Point(1, 1);
    p *= 3;
    // (6 + 1) * 3 = 21 and (-4 + 1) * 3 = -9: the compound operators change p in place, in this
    // order.
    EXPECT_EQ(p, Point(21, -9));
    EXPECT_TRUE(Point().isNull());
    EXPECT_FALSE(Point(0, 1).isNull());
    EXPECT_EQ(Point(3, 4).toSize(), Size(3, 4));
}

TEST(Size, DefaultMeansNoSize)
{
    // A default Size is -1 by -1, which counts as invalid and empty. A 0 by 0 size is null but
    // still valid, and one zero side is enough to make it empty.
    const Size none;
    EXPECT_EQ(none.width(), -1);
    EXPECT_EQ(none.height(), -1);
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(none.isEmpty());

    EXPECT_EQ(Size(5), Size(5, 5));
    EXPECT_TRUE(Size(0, 0).isNull());
    EXPECT_TRUE(Size(0, 0).isValid());
    EXPECT_TRUE(Size(0, 3).isEmpty());
    EXPECT_FALSE(Size(1, 1).isEmpty());
}

TEST(Size, Arithmetic)
{
    EXPECT_EQ(Size(10, 20) + Size(1, 2), Size(11, 22));
    EXPECT_EQ(Size(10, 20) - Size(1, 2), Size(9, 18));
    EXPECT_EQ(Size(10, 20) * 3, Size(30, 60));
    // Integer division per component: 10 / 4 = 2 and 20 / 4 = 5.
    EXPECT_EQ(Size(10, 20) / 4, Size(2, 5));
    EXPECT_EQ(Size(10, 20).area(), 200);
    EXPECT_EQ(Size(3, 4).toPoint(), Point(3, 4));
}

TEST(Size, TextForm)
{
    Size size;
    ASSERT_TRUE(stdext::read_whole("32 32", size));
    EXPECT_EQ(size, Size(32, 32));
    EXPECT_EQ(written(Size(800, 600)), "800 600");

    // Both rejected reads must leave the earlier 1 by 2 value. "32 32 " fails only because of its
    // trailing blank.
    Size untouched(1, 2);
    EXPECT_FALSE(stdext::read_whole("32", untouched));
    EXPECT_FALSE(stdext::read_whole("32 32 ", untouched));
    EXPECT_EQ(untouched, Size(1, 2));
}
