// Text wrapping with a font whose every glyph byte is 6 pixels wide, so a line of n single-byte characters
// is 6n wide and a UTF-8 character of k bytes is 6k wide.
#include "graphics/support/font_fixture.h"

using testing::ElementsAre;
using testing::Pair;

namespace {

struct WrapCase
{
    std::string name;
    std::string text;
    int width;
    std::string expected;
    TextWrapOptions options{};
};

std::ostream& operator<<(std::ostream& out, const WrapCase& wrapCase) { return out << wrapCase.name; }

TextWrapOptions withHyphens(int hyphens, int overflowWrap = 1, bool keepCjkWords = false)
{
    TextWrapOptions options;
    options.hyphens = hyphens;
    options.overflowWrap = overflowWrap;
    options.keepCjkWords = keepCjkWords;
    return options;
}

class TextWrapTest : public FontTest, public testing::WithParamInterface<WrapCase>
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        m_font = importFixedFont("fixed", 6, "0 0");
        ASSERT_NE(m_font, nullptr);
    }

    BitmapFontPtr m_font;
};

const std::string Shy = "\xC2\xAD";
const std::string Zwsp = "\xE2\x80\x8B";
const std::string Nbsp = "\xC2\xA0";

} // namespace

TEST_P(TextWrapTest, Wraps)
{
    const WrapCase& wrapCase = GetParam();
    EXPECT_EQ(m_font->wrapText(wrapCase.text, wrapCase.width, wrapCase.options), wrapCase.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextWrapTest,
    testing::Values(
        WrapCase{"BreakAfterTheSpaceWhichStaysOnTheFirstLine", "hello world", 40, "hello \nworld"},
        WrapCase{"FittingTextIsUnchanged", "hello world", 66, "hello world"},
        WrapCase{"ZeroWidthIsNoWrap", "hello world", 0, "hello world"},
        WrapCase{"EmptyTextIsUnchanged", "", 10, ""},
        WrapCase{"SoftHyphenBreakLeavesAHyphen", "abc" + Shy + "def", 30, "abc-\ndef"},
        WrapCase{"SoftHyphenWithoutBreakDisappears", "ab" + Shy + "cd", 100, "abcd"},
        WrapCase{"SoftHyphenWithoutHyphensBreaksBare", "abc" + Shy + "def", 30, "abc\ndef", withHyphens(0)},
        WrapCase{"ZeroWidthSpaceBreaksAndNeverShows", "abc" + Zwsp + "def", 30, "abc\ndef"},
        WrapCase{"ZeroWidthSpaceWithoutBreakNeverShows", "ab" + Zwsp + "cd", 100, "abcd"},
        WrapCase{"ATabThatFitsBecomesASpace", "a\tb", 100, "a b"},
        WrapCase{"ALineFeedForgetsTheBreak", "ab cd\nefghij", 24, "ab \ncd\nefgh\nij"},
        WrapCase{"ALongWordIsCutWithoutHyphen", "abcdef", 24, "abcd\nef"},
        WrapCase{"AutoHyphensMarkAForcedCut", "abcdef", 24, "abcd-\nef", withHyphens(2)},
        WrapCase{"AHyphenMinusIsABreakAfterIt", "ab-cdef", 30, "ab-\ncdef"},
        WrapCase{"NoBreakSpaceIsNoBreakOpportunity", "ab" + Nbsp + "cd", 30, "ab" + Nbsp + "c\nd"},
        WrapCase{"CjkBreaksAnywhere", "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE5\x9B\x9B", 40,
                 "\xE4\xB8\x80\xE4\xBA\x8C\n\xE4\xB8\x89\xE5\x9B\x9B"},
        WrapCase{"CjkCutsTakeAutoHyphensUnlessKept", "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89", 40,
                 "\xE4\xB8\x80\xE4\xBA\x8C-\n\xE4\xB8\x89", withHyphens(2, 0)},
        WrapCase{"KeptCjkWordsCutBare", "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89", 40,
                 "\xE4\xB8\x80\xE4\xBA\x8C\n\xE4\xB8\x89", withHyphens(2, 0, true)},
        WrapCase{"ATruncatedSequenceIsSingleBytes", "ab\xE4\xB8", 100, "ab\xE4\xB8"}),
    [](const testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

TEST_F(FontTest, ColourRunsFollowTheirCharactersThroughInsertsAndDrops)
{
    const BitmapFontPtr font = importFixedFont("fixed", 6, "0 0");
    ASSERT_NE(font, nullptr);

    // The line feed goes in at 6, where the green run starts: the run covers it and keeps "world".
    ColorRuns runs{{0, Color::red}, {6, Color::green}, {8, Color::blue}};
    EXPECT_EQ(font->wrapText("hello world", 40, TextWrapOptions{}, &runs), "hello \nworld");
    EXPECT_THAT(runs, ElementsAre(Pair(0, Color::red), Pair(6, Color::green), Pair(9, Color::blue)));

    // A dropped soft hyphen moves the run of "d" back by its two bytes, onto the break: the "-" and the line
    // feed inserted there join that run.
    runs = {{0, Color::red}, {5, Color::green}};
    EXPECT_EQ(font->wrapText("abc" + Shy + "def", 30, TextWrapOptions{}, &runs), "abc-\ndef");
    EXPECT_THAT(runs, ElementsAre(Pair(0, Color::red), Pair(3, Color::green)));
    runs = {{0, Color::red}, {6, Color::green}};
    EXPECT_EQ(font->wrapText("abc" + Zwsp + "d", 100, TextWrapOptions{}, &runs), "abcd");
    EXPECT_THAT(runs, ElementsAre(Pair(0, Color::red), Pair(3, Color::green)));

    // No wrap: the runs are untouched.
    runs = {{4, Color::red}};
    EXPECT_EQ(font->wrapText("abc" + Zwsp + "d", 0, TextWrapOptions{}, &runs), "abc" + Zwsp + "d");
    EXPECT_THAT(runs, ElementsAre(Pair(4, Color::red)));
}

TEST_F(FontTest, ALineOfNegativeWidthsNeverWraps)
{
    // Each glyph is 6 wide and 4096 is taken off after it: the line only gets shorter, past 2^31 below 0.
    const BitmapFontPtr font = importFixedFont("backwards", 6, "-4096 0");
    ASSERT_NE(font, nullptr);
    const std::string line(600000, 'a');
    EXPECT_EQ(font->wrapText(line, 100, TextWrapOptions{}), line);
}

TEST_F(FontTest, AGlyphOfWidthMinusTwoIsNoSpace)
{
    // Letters are 6 - 8 = -2 wide, a space 20 - 8 = 12: "ab cd" is 8 wide and fits in 10.
    writeMonoSheet();
    writeDescriptor("narrowing", {"name: narrowing", "texture: mono", "glyph-size: 10 18", "height: 16",
                                  "space-width: 20", "fixed-glyph-width: 6", "spacing: -8 0"});
    ASSERT_TRUE(g_fonts.importFont("/narrowing"));
    EXPECT_EQ(g_fonts.getFont("narrowing")->wrapText("ab cd", 10, TextWrapOptions{}), "ab cd");
}
