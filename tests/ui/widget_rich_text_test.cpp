// Coloured runs, clickable regions with their hit rectangles and underlines, and the colour change that
// recolours only the unmarked parts.
#include "graphics/support/rect_corners.h"
#include "ui/widget_text_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

// A copy of one text event that can be compared with == and printed, so ElementsAre can match a
// widget's regions.
struct RegionEvent
{
    std::string text;
    // Offsets into the plain text without markers; "sword" in "Buy sword now" covers 4 up to 9,
    // end not included.
    uint32_t start;
    uint32_t end;
    // Set when the region's text begins with \x01, which is taken out of the text.
    bool noUnderline;
    bool operator==(const RegionEvent&) const = default;
};

// Only the fields checked here are copied from each text event, in the widget's order.
std::vector<RegionEvent> eventsOf(const UIWidget& widget)
{
    std::vector<RegionEvent> events;
    for (const auto& event : widget.getTextEvents())
        events.push_back({event.text, event.start, event.end, event.noUnderline});
    return events;
}

// Keeps only the hit rectangles, in the widget's order.
std::vector<Rect> eventRectsOf(const UIWidget& widget)
{
    std::vector<Rect> rects;
    for (const auto& eventRect : widget.getTextEventRects())
        rects.push_back(eventRect.rect);
    return rects;
}

// Dots of 2 x 2 pixels every 4 pixels along the bottom of each rectangle.
int dotsOf(const UIWidget& widget)
{
    // A widget with no underline buffer has no dots.
    if (!widget.getUnderlineCoords())
        return 0;
    // One 2 x 2 rectangle gives the number of vertices a single dot adds, so the division counts
    // dots; eight dots under "sword" give eight times that count.
    CoordsBuffer one;
    one.vertices().addRect(Rect(0, 0, 2, 2));
    return widget.getUnderlineCoords()->getVertexCount() / one.getVertexCount();
}

std::ostream& operator<<(std::ostream& out, const RegionEvent& event)
{
    // Prints for example "go [0,2) plain", so a failed match shows readable regions.
    return out << event.text << " [" << event.start << "," << event.end << ")" << (event.noUnderline ? " plain" : "");
}

} // namespace

TEST_F(WidgetTextTest, ColoredTextBuildsRuns)
{
    struct Case
    {
        std::string markup;
        std::string text;
        ColorRuns runs;
    };
    const Color white = Color::white;
    // Runs start at character offsets in the plain text: "Hello {world, red}!" gives "Hello
    // world!" with red from 6 and white again from 11. Only the part after the last comma is the
    // colour, so "a, b" keeps its inner comma, and spaces before the colour are dropped.
    const std::vector<Case> cases = {
        {"Hello {world, red}!", "Hello world!", {{0, white}, {6, Color::red}, {11, white}}},
        {"{a, b, #00ff00}", "a, b", {{0, Color(0, 255, 0)}}},
        {"{x,   blue}", "x", {{0, Color::blue}}},
        {"plain", "plain", {{0, white}}},
        // Without a text listener a region around a run is not recognised: both markers stay.
        {"[text-event]{x, red}[/text-event]",
         "[text-event]x[/text-event]",
         {{0, white}, {12, Color::red}, {13, white}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        const UIWidgetPtr widget = makeWidget();
        widget->setColoredText(c.markup);
        EXPECT_EQ(widget->getText(), c.text);
        // Without wrapping, the wrapped text's runs are the same as the runs.
        EXPECT_EQ(widget->getColorRuns(), c.runs);
        EXPECT_EQ(widget->getWrappedColorRuns(), c.runs);
    }
}

TEST_F(WidgetTextTest, ColorChangeRecoloursOnlyUnmarkedRuns)
{
    const UIWidgetPtr widget = makeWidget();
    widget->setColoredText("Hello {world, red}!");
    widget->setColor(Color::blue);
    // The base runs at 0 and 11 take the new colour; the run marked red at 6 keeps its own.
    const ColorRuns expected = {{0, Color::blue}, {6, Color::red}, {11, Color::blue}};
    EXPECT_EQ(widget->getColorRuns(), expected);
    EXPECT_EQ(widget->getWrappedColorRuns(), expected);
    EXPECT_EQ(widget->getBaseColor(), Color::blue);
    EXPECT_EQ(widget->getColor(), Color::blue);

    // A marked run in the base colour is indistinguishable from it and follows it too.
    widget->setColor(Color::red);
    EXPECT_EQ(widget->getColorRuns(), (ColorRuns{{0, Color::red}, {6, Color::red}, {11, Color::red}}));
}

TEST_F(WidgetTextTest, RegionsBecomeTextEvents)
{
    const UIWidgetPtr widget = makeWidget();
    widget->setColoredText("Buy [text-event]sword[/text-event] now");
    EXPECT_EQ(widget->getText(), "Buy sword now");
    // The markers leave the text, and the region's offsets count only the text that stays.
    EXPECT_THAT(eventsOf(*widget), ElementsAre(RegionEvent{"sword", 4, 9, false}));

    widget->setColoredText("[text-event]a[/text-event] and [text-event]b[/text-event]");
    EXPECT_EQ(widget->getText(), "a and b");
    EXPECT_THAT(eventsOf(*widget), ElementsAre(RegionEvent{"a", 0, 1, false}, RegionEvent{"b", 6, 7, false}));

    widget->setColoredText("[text-event]\x01go[/text-event]");
    EXPECT_EQ(widget->getText(), "go");
    // The \x01 is removed from both the text and the region, and it turns off the underline.
    EXPECT_THAT(eventsOf(*widget), ElementsAre(RegionEvent{"go", 0, 2, true}));

    // Regions inside a coloured run are placed in the whole text.
    widget->setColoredText("x {a [text-event]b[/text-event], red} [text-event]c[/text-event]");
    EXPECT_EQ(widget->getText(), "x a b c");
    // The run's markup is removed before offsets are counted: in "x a b c" the region b is at 4
    // and c at 6.
    EXPECT_THAT(eventsOf(*widget), ElementsAre(RegionEvent{"b", 4, 5, false}, RegionEvent{"c", 6, 7, false}));

    // An opening without a closing marker is left in the text.
    widget->setColoredText("[text-event]open");
    EXPECT_EQ(widget->getText(), "[text-event]open");
    // No region is made from an unclosed marker.
    EXPECT_THAT(eventsOf(*widget), IsEmpty());

    // With a listener on, a plain text's markup is taken out at the next layout.
    const UIWidgetPtr listening = makeWidget();
    listening->setEventListener(EVENT_TEXT_CLICK);
    listening->setText("Buy [text-event]sword[/text-event] now");
    EXPECT_EQ(listening->getText(), "Buy sword now");
    EXPECT_THAT(eventsOf(*listening), ElementsAre(RegionEvent{"sword", 4, 9, false}));
}

TEST_F(WidgetTextTest, RegionRectanglesFollowTheGlyphs)
{
    const UIWidgetPtr widget = makeWidget();
    widget->setRect(Rect(10, 20, 200, 16));
    widget->setTextAlign(Fw::AlignTopLeft);
    widget->setColoredText("Buy [text-event]sword[/text-event] now [text-event]\x01go[/text-event]");
    widget->setEventListener(EVENT_TEXT_CLICK);
    // "sword" spans glyphs 4..8, "go" glyphs 14..15, each 6 pixels wide.
    EXPECT_THAT(eventRectsOf(*widget), ElementsAre(corners(10 + 24, 20, 10 + 53, 35), corners(10 + 84, 20, 10 + 95, 35)));
    EXPECT_EQ(dotsOf(*widget), 8) << "x = 34, 38, ... 62; none under \"go\"";
    EXPECT_EQ(widget->getTextByPos(Point(34, 20)), "sword");
    EXPECT_EQ(widget->getTextByPos(Point(63, 35)), "sword");
    // The rectangle's right and bottom edges are inclusive: x 63 still hits and x 64 misses.
    EXPECT_EQ(widget->getTextByPos(Point(64, 35)), "");
    EXPECT_EQ(widget->getTextByPos(Point(100, 25)), "go");

    // Padding narrows the inner rectangle, which clips the glyphs' right and bottom edges.
    widget->setPadding(4);
    // Padding 4 moves the inner rectangle to 14, 24 and its bottom to 35 - 4 = 31, which cuts the
    // rectangles' bottoms; the rectangles are rebuilt here after the padding change.
    widget->updateTextGlyphRects();
    EXPECT_THAT(eventRectsOf(*widget), ElementsAre(corners(14 + 24, 24, 14 + 53, 31), corners(14 + 84, 24, 14 + 95, 31)));
}

TEST_F(WidgetTextTest, WrappedRegionGetsOneRectanglePerLine)
{
    const UIWidgetPtr widget = makeWidget();
    widget->setRect(Rect(0, 0, 60, 40));
    widget->setTextAlign(Fw::AlignTopLeft);
    widget->setTextWrap(true);
    widget->setEventListener(EVENT_TEXT_CLICK);
    widget->setText("Buy [text-event]long sword[/text-event]");
    ASSERT_EQ(widget->getText(), "Buy long sword");
    // Ten glyphs of 6 pixels fill the 60 pixel width, so the line breaks after "Buy long ".
    ASSERT_EQ(widget->getDrawText(), "Buy long \nsword");
    widget->updateTextGlyphRects();
    // "long " with its trailing space covers 24 to 53 on the first line, and "sword" 0 to 29 on
    // the second, 16 pixels lower; each rectangle gets its own 8 dots.
    EXPECT_THAT(eventRectsOf(*widget), ElementsAre(corners(24, 0, 53, 15), corners(0, 16, 29, 31)));
    EXPECT_EQ(dotsOf(*widget), 8 + 8);
    // A hit on either line gives the whole region's text.
    EXPECT_EQ(widget->getTextByPos(Point(5, 20)), "long sword");
}

TEST_F(WidgetTextTest, ClickOnRegionFiresTextClickFirst)
{
    runLua(R"lua(
      t = w('t')
      t:setRect({x = 0, y = 0, width = 200, height = 16})
      t:setTextAlign(5)
      t:setEventListener(1)
      t:setColoredText('Buy [text-event]sword[/text-event] now')
      t.onTextClick = function(self, text, pos) record('textClick', text, pos) end
      t.onClick = function(self, pos) record('click', pos) end
    )lua");
    const auto widget = evalLua<UIWidgetPtr>("t");
    // The text is drawn once before the clicks so the region has hit rectangles.
    widget->drawText(widget->getRect());
    widget->onClick(Point(30, 5));
    widget->onClick(Point(100, 5));
    // A click on the region fires onTextClick and then onClick at the same point; a click outside
    // any region fires only onClick.
    EXPECT_THAT(calls(), ElementsAre("textClick sword (30,5)", "click (30,5)", "click (100,5)"));
}

TEST_F(WidgetTextTest, HugeColoredTextsWork)
{
    std::string markup;
    // 10,000 red runs, each followed by " and " in the base colour.
    for (int i = 0; i < 10'000; ++i)
        markup += "{w" + std::to_string(i) + ", red} and ";
    // Filled with 'x' up to exactly 1 MiB of markup.
    markup += std::string((1 << 20) - markup.size(), 'x');
    ASSERT_EQ(markup.size(), 1u << 20);

    const UIWidgetPtr widget = makeWidget();
    widget->setRect(Rect(0, 0, 400, 300));
    widget->setTextAlign(Fw::AlignTopLeft);
    widget->setColoredText(markup);
    // Red runs and the base runs between them; the last base run holds the filler too.
    EXPECT_THAT(widget->getColorRuns(), SizeIs(20'000));
    EXPECT_EQ(widget->getText().substr(0, 11), "w0 and w1 a");
    widget->drawText(widget->getRect());
    EXPECT_THAT(pool().getObjects(0), SizeIs(2)) << "one draw per colour";
}
