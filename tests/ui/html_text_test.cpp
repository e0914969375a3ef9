// Text of widgets built from HTML: white-space modes, blanks kept beside inline neighbours, the natural size
// and what the relayout makes of them.
#include <gmock/gmock.h>

#include "html/html_node.h"
#include "ui/html_white_space.h"
#include "ui/widget_text_fixture.h"

namespace {

struct CollapseCase
{
    const char* text;
    bool keepNewlines;
    const char* expected;
};

} // namespace

TEST(HtmlWhiteSpace, CollapsesRunsAndTrimsTheEnds)
{
    const CollapseCase cases[] = {
        {"  a \t\r\n b  ", false, "a b"},
        {"a\v\fb", false, "a b"},
        {"  a  \n  b  ", true, "a \n b"},
        {"a\n\n b", true, "a\n\n b"},
        {"\n a \n", true, "\n a \n"},
        {" \n\t ", false, ""},
        {" \t ", true, ""},
        {"", false, ""},
    };
    for (const CollapseCase& c : cases)
        EXPECT_EQ(collapseWhiteSpace(c.text, c.keepNewlines), c.expected) << '"' << c.text << '"';
}

TEST(HtmlWhiteSpace, StripsOneLeadingNewline)
{
    EXPECT_EQ(stripLeadingNewline("\r\nx"), "x");
    EXPECT_EQ(stripLeadingNewline("\n\nx"), "\nx");
    EXPECT_EQ(stripLeadingNewline("\rx"), "\rx");
    EXPECT_EQ(stripLeadingNewline(" \nx"), " \nx");
    EXPECT_EQ(stripLeadingNewline(""), "");
}

class HtmlTextTest : public WidgetTextTest
{
protected:
    UIWidgetPtr htmlWidget(HtmlNode::NodeType type, const UIWidgetPtr& parent = nullptr)
    {
        const UIWidgetPtr widget = makeWidget();
        HtmlNodePtr node = HtmlNode::create();
        node->type = type;
        widget->setHtmlNode(node);
        if (parent)
            parent->addChild(widget);
        return widget;
    }

    // The value the cascade gives a node, as a style sheet or inheritance would.
    static void setStyle(const UIWidgetPtr& widget, const std::string& property, const std::string& value)
    {
        widget->getHtmlNode()->sheetStyles["styles"][property] = HtmlStyleValue{.value = value, .source = {}};
    }

    static bool autoResizes(const UIWidget& widget, bool both)
    {
        const bool vertical = widget.testFlag(UIWidget::PropTextVerticalAutoResize);
        const bool horizontal = widget.testFlag(UIWidget::PropTextHorizontalAutoResize);
        return both ? vertical && horizontal : vertical || horizontal;
    }
};

TEST_F(HtmlTextTest, EachWhiteSpaceModeShapesTheTextAndItsBox)
{
    const struct
    {
        const char* mode;
        const char* expected;
        bool wraps;
        bool autoResizes;
    } cases[] = {
        {"", "a b", true, false},
        {"normal", "a b", true, false},
        {"unknown", "a b", true, false},
        {"nowrap", "a b", false, true},
        {"pre", "  a  \n  b  ", false, true},
        {"pre-wrap", "  a  \n  b  ", true, false},
        {"pre-line", "a \n b", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const UIWidgetPtr element = htmlWidget(HtmlNode::Element);
        const UIWidgetPtr text = htmlWidget(HtmlNode::Text, element);
        // Set beforehand, so each mode has to clear what it does not want.
        text->setTextAutoResize(true);
        if (*c.mode)
            setStyle(text, "white-space", c.mode);
        text->setText("\n  a  \n  b  ");
        EXPECT_EQ(text->getText(), c.expected);
        EXPECT_EQ(text->isTextWrap(), c.wraps);
        EXPECT_EQ(autoResizes(*text, false), c.autoResizes);
        EXPECT_EQ(autoResizes(*text, true), c.autoResizes);
    }
}

// A collapsed blank at an end survives when an inline neighbour sits on that side: it separates the two.
TEST_F(HtmlTextTest, BlanksBesideInlineNeighboursSurviveCollapsing)
{
    const struct
    {
        const char* name;
        const char* before; // display of the previous sibling; null: none
        const char* text;
        const char* after;
        const char* expected;
    } cases[] = {
        {"inline on both sides", "", "  x  ", "inline-block", " x "},
        {"block after", "", "  x  ", "block", " x"},
        {"nothing before", nullptr, "  x  ", "", "x "},
        {"only white space", "inline", " \n ", "", " "},
        {"only white space between blocks", "block", " \n ", "block", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr element = htmlWidget(HtmlNode::Element);
        if (c.before)
            setStyle(htmlWidget(HtmlNode::Element, element), "display", c.before);
        const UIWidgetPtr text = htmlWidget(HtmlNode::Text, element);
        setStyle(htmlWidget(HtmlNode::Element, element), "display", c.after);
        text->setText(c.text);
        EXPECT_EQ(text->getText(), c.expected);
    }
}

// "nowrap" keeps the text on one line even in a box narrower than the text, where "normal" wraps it; in a box
// that fits its content the text's width is the one-line width.
TEST_F(HtmlTextTest, NowrapKeepsOneLineAndTheWidthFollowsTheText)
{
    const UIWidgetPtr host = makeWidget();
    host->setRect(Rect(0, 0, 800, 800));
    const auto textIn = [&](const char* width, const char* mode) {
        const UIWidgetPtr element = htmlWidget(HtmlNode::Element);
        host->addChild(element);
        element->setWidth(width);
        const UIWidgetPtr text = htmlWidget(HtmlNode::Text, element);
        setStyle(text, "white-space", mode);
        text->setText("aaa bbb ccc");
        for (int i = 0; i < 4; ++i)
            g_dispatcher.poll();
        return text;
    };
    const int oneLine = 11 * GlyphWidth;

    const UIWidgetPtr wrapped = textIn("30px", "normal");
    EXPECT_EQ(wrapped->getDrawText(), "aaa \nbbb \nccc");
    EXPECT_EQ(wrapped->getHeight(), 3 * GlyphHeight);

    const UIWidgetPtr narrow = textIn("30px", "nowrap");
    EXPECT_EQ(narrow->getDrawText(), "aaa bbb ccc");
    EXPECT_EQ(narrow->getHeight(), GlyphHeight);

    const UIWidgetPtr fitting = textIn("fit-content", "nowrap");
    EXPECT_EQ(fitting->getDrawText(), "aaa bbb ccc");
    EXPECT_EQ(fitting->getWidth(), oneLine);
    EXPECT_EQ(fitting->getNaturalTextSize(), Size(oneLine, GlyphHeight));
}

// A new font measures the natural size again and asks the relayout for the widget's size.
TEST_F(HtmlTextTest, FontChangeMeasuresTheNaturalSizeAgain)
{
    ASSERT_NE(importFixedFont("wide", 8, "0 0"), nullptr);
    const UIWidgetPtr element = htmlWidget(HtmlNode::Element);
    const UIWidgetPtr text = htmlWidget(HtmlNode::Text, element);
    text->setText("abc");
    EXPECT_EQ(text->getNaturalTextSize(), Size(3 * GlyphWidth, GlyphHeight));
    g_dispatcher.poll();
    ASSERT_FALSE(text->testFlag(UIWidget::PropSizeUpdatePending));

    text->setFont("wide");
    EXPECT_EQ(text->getNaturalTextSize(), Size(3 * 8, GlyphHeight));
    EXPECT_TRUE(text->testFlag(UIWidget::PropSizeUpdatePending));
}
