/*
 * Tests the colour type: its four byte channels, the packed 32-bit form with red in the low byte,
 * the text reader for hex, rgb/rgba/hsl/hsla and named forms, and the writer that emits lower-case
 * #rrggbbaa. Text reaches the reader by three paths with different failure rules.
 * stdext::read_whole returns false and leaves the colour untouched unless the text forms exactly
 * one colour. Color::fromString throws cast_exception. The text constructor falls back to white
 * and ignores leftovers. Stream extraction reads one colour per word.
 */
#include <array>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/color.h"
#include "core/exception.h"
#include "core/stream_read.h"

namespace {

using Bytes = std::array<int, 4>;

// Gathers the channels in r, g, b, a order so that a single comparison covers all four.
Bytes bytes(const Color& c)
{
    return {c.r(), c.g(), c.b(), c.a()};
}

struct ReadCase
{
    std::string text;
    Bytes expected;
};

// Each case goes through both whole-text paths, read_whole and fromString, which must agree; the
// ASSERT ends the case before a colour that was never read is compared.
void expectReads(const ReadCase& c)
{
    Color color;
    ASSERT_TRUE(stdext::read_whole(c.text, color)) << "'" << c.text << "'";
    EXPECT_EQ(bytes(color), c.expected) << "'" << c.text << "'";
    EXPECT_EQ(bytes(Color::fromString(c.text)), c.expected) << "'" << c.text << "'";
}

} // namespace

TEST(Color, DefaultIsWhite)
{
    const Color white;
    EXPECT_EQ(bytes(white), (Bytes{255, 255, 255, 255}));
    EXPECT_EQ(white.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(white, Color::white);
}

TEST(Color, PackedFormHasRedInTheLowByte)
{
    // 0x80FF0010 unpacks from the low byte up: r 0x10, g 0x00, b 0xFF, a 0x80.
    const Color c(0x80FF0010u);
    EXPECT_EQ(bytes(c), (Bytes{0x10, 0x00, 0xFF, 0x80}));
    EXPECT_EQ(c.rgba(), 0x80FF0010u);
    EXPECT_EQ(Color(1, 2, 3, 4).rgba(), 0x04030201u);
}

TEST(Color, EveryByteSurvivesTheFloatChannel)
{
    // Every value from 0 to 255 must round-trip exactly, and the packed form repeats the byte in
    // all four of its slots.
    for (int v = 0; v < 256; ++v) {
        Color c;
        c.setRed(v);
        c.setGreen(v);
        c.setBlue(v);
        c.setAlpha(v);
        ASSERT_EQ(bytes(c), (Bytes{v, v, v, v})) << v;
        ASSERT_EQ(c.rgba(), static_cast<uint32_t>(v) * 0x01010101u) << v;
    }
}

TEST(Color, SettersKeepTheLowByteAndRepack)
{
    Color c;
    // The setters keep only the low eight bits: 0x1FF gives 255, 0x100 gives 0, -1 gives 255 and
    // 0x280 gives 0x80 = 128.
    c.setRed(0x1FF);
    c.setGreen(0x100);
    c.setBlue(-1);
    c.setAlpha(0x280);
    EXPECT_EQ(bytes(c), (Bytes{255, 0, 255, 128}));
    EXPECT_EQ(c.rgba(), 0x80FF00FFu);
}

TEST(Color, ReadsHexForms)
{
    // Three or four digits give one nibble per channel, doubled, so #F808 is r 0xFF, g 0x88 = 136,
    // b 0, a 136. Six or eight digits give one byte per pair, with alpha 255 when it is left out.
    const ReadCase cases[] = {
        {"#F00", {255, 0, 0, 255}},
        {"#F808", {255, 136, 0, 136}},
        {"#ff000080", {255, 0, 0, 128}},
        {"#ff00", {255, 255, 0, 0}},        // four digits: #rgba
        {"#12345678", {0x12, 0x34, 0x56, 0x78}},
        {"#aBcDeF", {0xAB, 0xCD, 0xEF, 255}},
        {"#1z0000", {1, 0, 0, 255}},        // a pair reads its leading hex digits
    };
    for (const auto& c : cases)
        expectReads(c);
}

TEST(Color, ReadsFunctionalForms)
{
    // Percentages scale to 255 and round, so 50% is 127.5 and reads as 128, and out-of-range
    // numbers clamp. An alpha with a point, an exponent or a % is a fraction of 255, so 0.25 gives
    // 63.75 and reads as 64, while a bare integer is the byte itself. Hue wraps every 360 degrees:
    // -120 reads as 240 (blue) and 480 as 120 (green).
    const ReadCase cases[] = {
        {"rgb(255,0,0)", {255, 0, 0, 255}},
        {"rgb( 255 , 0 , 0 )", {255, 0, 0, 255}},
        {"rgb(100%,0%,0%)", {255, 0, 0, 255}},
        {"rgb(50%,0,0)", {128, 0, 0, 255}},       // 127.5 rounds away from zero
        {"rgb(300,-5,0)", {255, 0, 0, 255}},
        {"rgb(12.7,0,0)", {12, 0, 0, 255}},       // integers read from the start
        {"rgba(0,0,0,0.5)", {0, 0, 0, 128}},
        {"rgba(0,0,0,1.0)", {0, 0, 0, 255}},
        {"rgba(0,0,0,1)", {0, 0, 0, 1}},          // no point: a byte, not a fraction
        {"rgba(0,0,0,5e-1)", {0, 0, 0, 128}},
        {"rgba(0,0,0,2.5)", {0, 0, 0, 255}},
        {"rgba(0,0,0,50%)", {0, 0, 0, 128}},
        {"rgba(1, 2, 3, 4)", {1, 2, 3, 4}},
        {"rgb(1,2,3)   ", {1, 2, 3, 255}},        // functional forms swallow trailing blanks
        {"  rgb(1,2,3)", {1, 2, 3, 255}},
        {"hsl(0,100%,50%)", {255, 0, 0, 255}},
        {"hsl(120,100%,50%)", {0, 255, 0, 255}},
        {"hsl(-120,100%,50%)", {0, 0, 255, 255}},
        {"hsl(480,100%,50%)", {0, 255, 0, 255}},
        {"hsl(0,0%,50%)", {128, 128, 128, 255}},
        {"hsl(0,1,0.5)", {255, 0, 0, 255}},       // plain fractions
        {"hsl(60, 100%, 50%)", {255, 255, 0, 255}},
        {"hsla(240,100%,50%,50%)", {0, 0, 255, 128}},
        {"hsla(240,100%,50%,0.25)", {0, 0, 255, 64}},
    };
    for (const auto& c : cases)
        expectReads(c);
}

TEST(Color, OwnNamesAreCaseSensitiveAndWinOverCssNames)
{
    // A name is looked up case-sensitively among the type's own names first, and only then among
    // the CSS names without regard to case. So green, gray, orange, pink and darkRed take the own
    // values, while Green, GRAY, Orange, Pink, DarkRed and darkred take the CSS ones.
    const ReadCase cases[] = {
        {"alpha", {0, 0, 0, 0}},
        {"transparent", {0, 0, 0, 0}},
        {"TRANSPARENT", {0, 0, 0, 0}},
        {"green", {0, 255, 0, 255}},       // own
        {"Green", {0, 128, 0, 255}},       // CSS
        {"gray", {160, 160, 160, 255}},
        {"GRAY", {128, 128, 128, 255}},
        {"grey", {128, 128, 128, 255}},
        {"orange", {255, 140, 0, 255}},
        {"Orange", {255, 165, 0, 255}},
        {"pink", {255, 0, 255, 255}},
        {"Pink", {255, 192, 203, 255}},
        {"darkRed", {128, 0, 0, 255}},
        {"DarkRed", {139, 0, 0, 255}},
        {"darkred", {139, 0, 0, 255}},
        {"Red", {255, 0, 0, 255}},
        {"RED", {255, 0, 0, 255}},
        {"lightGray", {192, 192, 192, 255}},
        {"lightgrey", {211, 211, 211, 255}},
        {"darkTeal", {0, 128, 128, 255}},
        {"  black", {0, 0, 0, 255}},       // blanks before a name are skipped
        {"aliceblue", {240, 248, 255, 255}},
        {"RebeccaPurple", {102, 51, 153, 255}},
        {"yellowgreen", {154, 205, 50, 255}},
        {"lightgoldenrodyellow", {250, 250, 210, 255}},
    };
    for (const auto& c : cases)
        expectReads(c);
}

TEST(Color, WholeTextConversionsRejectLeftovers)
{
    // Each of these must leave the colour as it was under read_whole, which is why the check
    // starts from darkTeal rather than the default white.
    const char* const rejected[] = {
        "red ",         // only functional forms swallow trailing blanks
        "#fff ",
        " #fff",        // "#fff" is then looked up as a name
        "#fffff",       // five digits
        "#fffffff",     // seven digits
        "#",
        "#12",
        "rgb(1,2)",     // wrong count of parts
        "rgba(1,2,3)",
        "rgb(1,2,3,4)",
        "hsl(1,2)",
        "hsla(0,0%,0%)",
        "rgb()",
        "rgb(1,2,3",    // never closed
        "rgb(1, 2, 3",
        "Alpha",        // own names are case-sensitive and this is no CSS name
        "nocolour",
        "red blue",
        "",
        "   ",
    };
    for (const char* text : rejected) {
        Color color = Color::darkTeal;
        EXPECT_FALSE(stdext::read_whole(text, color)) << "'" << text << "'";
        EXPECT_EQ(color, Color::darkTeal) << "'" << text << "'";
        // fromString reports the same failures by throwing cast_exception instead of returning
        // false.
        EXPECT_THROW(Color::fromString(text), stdext::cast_exception) << "'" << text << "'";
    }
}

TEST(Color, CastFailureMessage)
{
    try {
        (void)Color::fromString("red ");
        FAIL() << "no exception";
    } catch (const stdext::cast_exception& e) {
        EXPECT_STREQ(e.what(), "failed to cast value");
    }
}

TEST(Color, ReaderErrorsPassThrough)
{
    // These inputs fail inside the number readers, whose own exceptions escape rather than turning
    // into cast_exception or false. read_whole throws them too, as the rgba case below shows.
    EXPECT_THROW((void)Color::fromString("#zz0000"), stdext::string_error);
    EXPECT_THROW((void)Color::fromString("#00z"), stdext::string_error);
    EXPECT_THROW((void)Color::fromString("rgb(a,0,0)"), std::invalid_argument);
    EXPECT_THROW((void)Color::fromString("rgb(1,,0)"), std::invalid_argument);
    EXPECT_THROW((void)Color::fromString("rgb(99999999999,0,0)"), std::out_of_range);
    Color color;
    EXPECT_THROW((void)stdext::read_whole("rgba(0,0,0,x)", color), std::invalid_argument);
    try {
        (void)Color::fromString("#zz0000");
    } catch (const stdext::string_error& e) {
        EXPECT_STREQ(e.what(), "Invalid hexadecimal input");
    }
}

TEST(Color, ConstructionFromTextFallsBackToWhite)
{
    // Each of these fails under fromString, yet the constructor yields white, 0xFFFFFFFF, instead
    // of throwing.
    EXPECT_EQ(Color("unknown").rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(Color("#fffff").rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(Color(" #000").rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(Color("").rgba(), 0xFFFFFFFFu);
    // Construction does not insist on the whole text.
    EXPECT_EQ(Color("red trailing"), Color::red);
    EXPECT_EQ(Color("#00ff00"), Color(0, 255, 0));
}

TEST(Color, ReaderStopsAfterEachColourInAStream)
{
    // Each extraction skips the blank before a word and consumes one colour, so the four colours
    // read in turn.
    std::istringstream in("#00ff00 red rgb(0, 0, 255) darkRed nocolour");
    Color a, b, c, d;
    Color e = Color::black;
    in >> a >> b >> c >> d;
    EXPECT_EQ(a, Color(0, 255, 0));
    EXPECT_EQ(b, Color::red);
    EXPECT_EQ(c, Color(0, 0, 255));
    EXPECT_EQ(d, Color::darkRed);

    // An unreadable word leaves the colour alone and the stream in front of the word.
    const auto before = in.tellg();
    in >> e;
    EXPECT_EQ(e, Color::black);
    EXPECT_EQ(in.tellg(), before + std::streamoff(1));  // only the blank before the word was skipped
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "nocolour");
}

TEST(Color, HexNeedsTheHashRightAtTheReadPosition)
{
    std::istringstream in("red #00ff00");
    Color a, b;
    in >> a >> b;
    EXPECT_EQ(a, Color::red);
    // b is never written, so white here is its default and shows that the read of "#00ff00"
    // failed. The stream is still not in a failed state, and it stops at 4, just past the blank.
    EXPECT_EQ(b, Color::white);  // the word "#00ff00" is no name
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(in.tellg(), std::streampos(4));
}

TEST(Color, WritesLowerCaseHexWithAlpha)
{
    // Alpha is always written, so default white becomes #ffffffff.
    EXPECT_EQ(Color().toString(), "#ffffffff");
    EXPECT_EQ(Color::fromString("#12345678").toString(), "#12345678");
    EXPECT_EQ(Color::fromString("#ABCDEF").toString(), "#abcdefff");
    EXPECT_EQ(Color::alpha.toString(), "#00000000");
    std::ostringstream out;
    // The hex and uppercase flags set here leave the output as a # followed by two digits per
    // channel.
    out << std::hex << std::uppercase << Color(1, 2, 3, 4);
    EXPECT_EQ(out.str(), "#01020304");

    // Text written is text that reads back to the same colour.
    const Color c(0x9A, 0x05, 0xF0, 0x7E);
    EXPECT_EQ(Color::fromString(c.toString()), c);
}
