// A widget's text: the cut, the wrap, the measured size and the auto-resized box, fonts and TrueType strokes,
// the text style keys and the script functions.
#include <algorithm>
#include <filesystem>

#include "ui/css_length.h"
#include "ui/widget_text_fixture.h"

using testing::ElementsAre;
using testing::HasSubstr;

TEST_F(WidgetTextTest, OverflowCutKeepsWholeCharacters)
{
    struct Case
    {
        std::string text;
        uint16_t length;
        std::string drawn;
    };
    const std::vector<Case> cases = {
        {"abcdefgh", 5, "ab..."},
        {"abcde", 5, "abcde"},
        // The marker is longer than the limit: the whole text stays and the marker follows.
        {"abcdefgh", 2, "abcdefgh..."},
        {"abcdefgh", 0, "abcdefgh"},
        // A cut at byte 5 would split the two bytes of "é" (4 and 5): it backs off to 4.
        {"abcd\xC3\xA9"
         "fgh",
         8, "abcd..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.length));
        const UIWidgetPtr widget = makeWidget();
        widget->setTextOverflowLength(c.length);
        widget->setText(c.text);
        EXPECT_EQ(widget->getDrawText(), c.drawn);
        EXPECT_EQ(widget->getText(), c.text);
    }
}

TEST_F(WidgetTextTest, AutoResizeFitsTheTextWithFontScale)
{
    // An invalid rectangle takes the text's size.
    const UIWidgetPtr plain = makeWidget();
    plain->setText("abc");
    EXPECT_EQ(plain->getTextSize(), Size(18, GlyphHeight));
    EXPECT_EQ(plain->getSize(), Size(18, GlyphHeight));

    // Scale 2 doubles padding, offset and text.
    const UIWidgetPtr doubled = makeWidget();
    doubled->setRect(Rect(5, 7, 10, 10));
    doubled->setPadding(2);
    doubled->setTextOffset(Point(1, 1));
    doubled->setFontScale(2.0f);
    doubled->setTextAutoResize(true);
    doubled->setText("abc");
    EXPECT_EQ(doubled->getRect(), Rect(5, 7, (2 + 2 + 1 + 18) * 2, (2 + 2 + 1 + 16) * 2));

    // A scale below 1 never shrinks the box.
    const UIWidgetPtr halved = makeWidget();
    halved->setFontScale(0.5f);
    halved->setTextAutoResize(true);
    halved->setText("abc");
    EXPECT_EQ(halved->getSize(), Size(18, GlyphHeight));

    // resizeToText applies the same rule on request.
    halved->setRect(Rect(0, 0, 1, 1));
    halved->setTextAutoResize(false);
    halved->setFontScale(3.0f);
    halved->resizeToText();
    EXPECT_EQ(halved->getSize(), Size(54, 48));
}

TEST_F(WidgetTextTest, WrappingFollowsTheWidth)
{
    // Still no rectangle: nothing is wrapped and the widget takes the text's size.
    const UIWidgetPtr loose = makeWidget();
    loose->setTextWrap(true);
    loose->setText("aaa bbb");
    EXPECT_EQ(loose->getDrawText(), "aaa bbb");
    EXPECT_EQ(loose->getSize(), Size(42, GlyphHeight));

    // Auto-resize on a wrapping widget keeps the width and fits the height.
    const UIWidgetPtr wrapped = makeWidget();
    wrapped->setRect(Rect(0, 0, 30, 10));
    wrapped->setTextWrap(true);
    wrapped->setTextAutoResize(true);
    wrapped->setText("aaa bbb");
    EXPECT_THAT(wrapped->getDrawText(), HasSubstr("\n"));
    EXPECT_EQ(wrapped->getSize(), Size(30, 2 * GlyphHeight));

    // A wider rectangle lays it out again once the geometry event runs.
    wrapped->setRect(Rect(0, 0, 60, 32));
    g_dispatcher.poll();
    EXPECT_EQ(wrapped->getDrawText(), "aaa bbb");
    EXPECT_EQ(wrapped->getSize(), Size(60, GlyphHeight));
}

TEST_F(WidgetTextTest, TextChangesReachScripts)
{
    runLua(R"lua(
      t = w('t')
      t.onTextChange = function(self, new, old) record('change', new, old) end
      t:setText('a')
      t:setText('a')
      t:setText('b', true)
      t:clearText()
      t:setColoredText('{a, red}')
      -- The same text again still counts: it drops the colours.
      t:setText('a')
      eq(#t:getText(), 1)
      t:setTextDrawOrder(9)
    )lua");
    EXPECT_THAT(calls(), ElementsAre("change a ", "change  b", "change a ", "change a a"));
    const auto widget = evalLua<UIWidgetPtr>("t");
    EXPECT_TRUE(widget->getColorRuns().empty());
    EXPECT_EQ(widget->getTextDrawOrder(), 4);
}

TEST_F(WidgetTextTest, ScriptFunctionsReadAndSetTheText)
{
    runLua(R"lua(
      local t = w('t')
      t:setText('abc')
      eq(t:getTextSize(), {width = 18, height = 16})
      eq(t:getFont(), 'fixed')
      eq(t:getTextAlign(), 48)
      t:setTextAlign(5)
      eq(t:getTextAlign(), 5)
      t:setTextOffset({x = 2, y = 3})
      eq(t:getTextOffset(), {x = 2, y = 3})
      eq(t:isTextWrap(), false)
      t:setTextWrap(true)
      eq(t:isTextWrap(), true)
      t:setTextOverflowLength(2)
      t:setTextOverflowCharacter('~')
      eq(t:getDrawText(), 'a~')
      eq(t:getTextByPos({x = 1, y = 1}), '')
      t:setColor('red')
      eq(t:getColor(), {r = 255, g = 0, b = 0, a = 255})
    )lua");
}

TEST_F(WidgetTextTest, StyleKeysSetTheText)
{
    const UIWidgetPtr widget = makeWidget();
    widget->applyStyle(styleOf({{"text", "abc"},
                                {"text-only-upper-case", "true"},
                                {"text-align", "Bottom Right"},
                                {"text-offset", "1 2"},
                                {"font-size", "14px"},
                                {"word-break", "break-all"},
                                {"overflow-wrap", "anywhere"},
                                {"hyphens", "none"},
                                {"text-overflow-length", "9"}}));
    EXPECT_EQ(widget->getText(), "ABC");
    EXPECT_EQ(widget->getTextAlign(), Fw::AlignBottomRight);
    EXPECT_EQ(widget->getTextOffset(), Point(1, 2));
    EXPECT_FLOAT_EQ(widget->getFontScale(), 1.4f);
    EXPECT_EQ(widget->getTextWrapStyle().wordBreak, 1);
    EXPECT_EQ(widget->getTextWrapStyle().overflowWrap, 2);
    EXPECT_EQ(widget->getTextWrapStyle().hyphens, 0);

    // "font-size" without a positive number changes nothing.
    widget->applyStyle(styleOf({{"font-size", "0"}}));
    EXPECT_FLOAT_EQ(widget->getFontScale(), 1.4f);

    // A value that does not cast stops the style; keys before it stay applied.
    const LogMark mark;
    widget->applyStyle(styleOf({{"text", "kept"}, {"text-wrap", "yes"}, {"text-align", "left"}}));
    EXPECT_EQ(widget->getText(), "KEPT");
    EXPECT_EQ(widget->getTextAlign(), Fw::AlignBottomRight);
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(HasSubstr("failed to cast node value 'yes'")));
}

// A style's font scale stays within 1/64..64, and one that is not above 0 is refused: the text box is
// scaled into int, and drawing divides by the scale.
TEST_F(WidgetTextTest, StyleFontScalesStayWithinBounds)
{
    const UIWidgetPtr widget = makeWidget();
    // 10^40: past the float range too.
    widget->applyStyle(
        styleOf({{"text", "abc"}, {"text-auto-resize", "true"}, {"font-scale", "1" + std::string(40, '0')}}));
    EXPECT_FLOAT_EQ(widget->getFontScale(), 64.0f);
    EXPECT_EQ(widget->getSize(), Size(18 * 64, GlyphHeight * 64));
    widget->applyStyle(styleOf({{"font-scale", "0.000000000000000000000000000001"}}));
    EXPECT_FLOAT_EQ(widget->getFontScale(), 1.0f / 64);
    widget->applyStyle(styleOf({{"font-size", "99999999999px"}}));
    EXPECT_FLOAT_EQ(widget->getFontScale(), 64.0f);
    widget->applyStyle(styleOf({{"font-scale", "0.5"}}));
    EXPECT_FLOAT_EQ(widget->getFontScale(), 0.5f);

    for (const std::string bad : {"0", "-2", "0.0"}) {
        SCOPED_TRACE(bad);
        const LogMark mark;
        widget->applyStyle(styleOf({{"font-scale", bad}}));
        EXPECT_FLOAT_EQ(widget->getFontScale(), 0.5f);
        EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(HasSubstr("font scale " + bad + " is not above 0")));
    }
}

// A script's font scale is held to the style's range, NaN giving the unscaled 1: the box fitted to the text
// stays a length.
TEST_F(WidgetTextTest, ScriptFontScalesStayWithinTheStyleBounds)
{
    struct Case
    {
        const char* scale;
        float held;
    };
    const std::vector<Case> cases = {
        // Inside the range: as given.
        {"2", 2.0f}, {"0.25", 0.25f}, {"63.5", 63.5f},
        // Past either end, infinities included: that end.
        {"1e300", 64.0f}, {"2^70", 64.0f}, {"math.huge", 64.0f},
        {"0", 1.0f / 64}, {"-3", 1.0f / 64}, {"-math.huge", 1.0f / 64},
        {"0/0", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        runLua(std::string("t = w('t') t:setText('abc') t:setTextAutoResize(true) t:setFontScale(") + c.scale + ")");
        const auto widget = evalLua<UIWidgetPtr>("t");
        EXPECT_FLOAT_EQ(widget->getFontScale(), c.held);
        const float grown = std::max(1.0f, c.held);
        EXPECT_EQ(widget->getSize(), Size(static_cast<int>(18 * grown), static_cast<int>(GlyphHeight * grown)));
    }

    // Paddings at the length bound at the largest scale: the fitted box stops at the bound too.
    runLua("t = w('t') t:setPadding(1048576) t:setText('abc') t:setTextAutoResize(true) t:setFontScale(64)");
    EXPECT_EQ(evalLua<UIWidgetPtr>("t")->getSize(), Size(MaxCssPixels, MaxCssPixels));
}

TEST_F(WidgetTextTest, TrueTypeStyleKeysMakeOneFontThatWinsOverANamedFont)
{
    copyDejaVu("DejaVuSans.ttf", "fonts/DejaVuSans.ttf");
    const UIWidgetPtr widget = makeWidget();
    // Gathered in document order whatever keys stand between, and set before "font" is read.
    widget->applyStyle(styleOf({{"font", "fixed"},
                                {"ttf-stroke-width", "3"},
                                {"ttf-font", "/fonts/DejaVuSans.ttf"},
                                {"text", "abc"},
                                {"stroke", "2 red"},
                                {"ttf-font-size", "14"}}));
    EXPECT_EQ(widget->getFont(), "DejaVuSans_14_s2_ff0000ff");
    EXPECT_EQ(widget->getText(), "abc");

    widget->applyStyle(styleOf({{"ttf-font", "/fonts/DejaVuSans.ttf"},
                                {"ttf-stroke-color", "blue"},
                                {"ttf-stroke", "1"},
                                {"ttf-font-size", "12"}}));
    EXPECT_EQ(widget->getFont(), "DejaVuSans_12_s1_0000ffff");

    // Without a TrueType key the named font applies.
    widget->applyStyle(styleOf({{"font", "fixed"}}));
    EXPECT_EQ(widget->getFont(), "fixed");
}

TEST_F(WidgetTextTest, TrueTypeFontsAreSharedByName)
{
    copyDejaVu("DejaVuSans.ttf", "fonts/DejaVuSans.ttf");
    runLua(R"lua(
      t = w('t')
      t.onFontChange = function(self, font) record('font', font) end
      t:setTTFFont('/fonts/DejaVuSans.ttf', 14, 2, 'red')
    )lua");
    const auto first = evalLua<UIWidgetPtr>("t");
    EXPECT_EQ(first->getFont(), "DejaVuSans_14_s2_ff0000ff");
    EXPECT_THAT(calls(), ElementsAre("font /fonts/DejaVuSans.ttf"));

    // A second widget asking for the same font loads nothing: the file can be gone.
    std::filesystem::remove(dir() / "fonts/DejaVuSans.ttf");
    const LogMark mark;
    const UIWidgetPtr second = makeWidget();
    second->setTTFFont("/fonts/DejaVuSans.ttf", 14, 2, Color::red);
    EXPECT_EQ(second->getFontPtr(), first->getFontPtr());
    EXPECT_THAT(mark.texts(Fw::LogError), testing::IsEmpty());

    // A file that cannot be loaded leaves the font as it was.
    second->setTTFFont("/fonts/DejaVuSans.ttf", 15, 0, Color::black);
    EXPECT_EQ(second->getFont(), "DejaVuSans_14_s2_ff0000ff");
    EXPECT_THAT(mark.texts(Fw::LogError), testing::Contains("Failed to load TTF font: /fonts/DejaVuSans.ttf"));
}

TEST_F(WidgetTextTest, StrokeReappliesTheTrueTypeFontOrIsRecorded)
{
    copyDejaVu("DejaVuSans.ttf", "fonts/DejaVuSans.ttf");
    const UIWidgetPtr ttf = makeWidget();
    ttf->setTTFFont("/fonts/DejaVuSans.ttf", 12, 0, Color::black);
    EXPECT_EQ(ttf->getFont(), "DejaVuSans_12");
    ttf->setStroke(1, Color::blue);
    EXPECT_EQ(ttf->getFont(), "DejaVuSans_12_s1_0000ffff");

    // A bitmap font whose name holds no size: the stroke is only recorded.
    const UIWidgetPtr bitmap = makeWidget();
    bitmap->setStroke(3, Color::red);
    EXPECT_EQ(bitmap->getFont(), "fixed");
    EXPECT_EQ(bitmap->getStrokeWidth(), 3);
    EXPECT_EQ(bitmap->getStrokeColor(), Color::red);

    // Without any font, too.
    g_fonts.setDefaultWidgetFont(nullptr);
    g_fonts.clearFonts();
    const UIWidgetPtr bare = makeWidget();
    bare->setStroke(2, Color::green);
    bare->setText("no font");
    EXPECT_EQ(bare->getStrokeWidth(), 2);
    EXPECT_EQ(bare->getDrawText(), "no font");
}
