// Drawing a widget's text into the foreground UI pool: one object per colour with the font texture, the
// font scale and draw order around it, the region underlines, and no geometry change while drawing.
#include "ui/widget_text_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

Rect corners(int x1, int y1, int x2, int y2) { return Rect(Point(x1, y1), Point(x2, y2)); }

std::vector<uint32_t> colours(const std::vector<DrawPool::DrawObject>& objects)
{
    std::vector<uint32_t> result;
    for (const auto& object : objects)
        result.push_back(object.state.color.rgba());
    return result;
}

// The first vertex of an object's coordinates.
Point firstVertex(const DrawPool::DrawObject& object)
{
    const std::vector<float> values = object.coords->vertices().values();
    return Point(static_cast<int>(values[0]), static_cast<int>(values[1]));
}

} // namespace

TEST_F(WidgetTextTest, TextIsOneObjectInTheTextColour)
{
    const UIWidgetPtr widget = makeWidget();
    widget->setText("abc");
    widget->drawText(corners(10, 10, 109, 49));
    const auto& objects = pool().getObjects(0);
    ASSERT_THAT(objects, SizeIs(1));
    EXPECT_EQ(objects[0].state.color, Color::white);
    EXPECT_EQ(objects[0].state.texture, m_font->getTexture());
    EXPECT_EQ(objects[0].coords->getVertexCount(), 3 * 6);
    // Centred: (100 - 18) / 2 = 41 and (40 - 16) / 2 = 12 from the corner.
    EXPECT_EQ(firstVertex(objects[0]), Point(10 + 41, 10 + 12));

    // Nothing without ink: an empty text or a transparent colour.
    newFrame();
    widget->setColor(Color(255, 255, 255, 0));
    widget->drawText(corners(10, 10, 109, 49));
    widget->setColor(Color::white);
    widget->setText("");
    widget->drawText(corners(10, 10, 109, 49));
    EXPECT_THAT(pool().getObjects(0), IsEmpty());
}

TEST_F(WidgetTextTest, ColouredTextIsOneObjectPerColour)
{
    const UIWidgetPtr widget = makeWidget();
    widget->setColoredText("a{b, red}c");
    widget->drawText(corners(0, 0, 99, 19));
    EXPECT_THAT(colours(pool().getObjects(0)), ElementsAre(Color::white.rgba(), Color::red.rgba()));

    // A new colour takes the unmarked glyphs at the next draw, in the same rectangle.
    newFrame();
    widget->setColor(Color::blue);
    widget->drawText(corners(0, 0, 99, 19));
    EXPECT_THAT(colours(pool().getObjects(0)), ElementsAre(Color::blue.rgba(), Color::red.rgba()));
}

TEST_F(WidgetTextTest, FontScaleAndDrawOrderHoldForTheTextOnly)
{
    const UIWidgetPtr widget = makeWidget();
    widget->setText("abc");
    widget->setFontScale(2.0f);
    widget->setTextDrawOrder(2);
    widget->drawText(corners(10, 10, 109, 49));
    EXPECT_THAT(pool().getObjects(0), IsEmpty());
    const auto& objects = pool().getObjects(2);
    ASSERT_THAT(objects, SizeIs(1));
    // The rectangle is divided by the scale, (5, 5)-(54, 24), and the pool's matrix doubles it back.
    EXPECT_EQ(firstVertex(objects[0]), Point(5 + 16, 5 + 2));
    EXPECT_FLOAT_EQ(objects[0].state.transformMatrix(0, 0), 2.0f);
    EXPECT_EQ(pool().getDrawOrder(), 0);
    EXPECT_FLOAT_EQ(pool().getCurrentState().transformMatrix(0, 0), 1.0f);
}

TEST_F(WidgetTextTest, RegionsAreUnderlinedInTheTextColour)
{
    const UIWidgetPtr widget = makeWidget();
    widget->setRect(Rect(0, 0, 200, 16));
    widget->setTextAlign(Fw::AlignTopLeft);
    widget->setEventListener(EVENT_TEXT_CLICK);
    widget->setColor(Color::yellow);
    widget->setColoredText("Buy [text-event]sword[/text-event] now");
    widget->drawText(widget->getRect());
    const auto& objects = pool().getObjects(0);
    ASSERT_THAT(objects, SizeIs(2));
    EXPECT_EQ(objects[1].state.texture, nullptr);
    EXPECT_EQ(objects[1].state.color, Color::yellow);
    EXPECT_EQ(firstVertex(objects[1]), Point(24, 14)) << "the first dot on the bottom two rows";
    EXPECT_THAT(widget->getTextEventRects(), SizeIs(1));
}

TEST_F(WidgetTextTest, DrawingLeavesTheFitToTheLogicThread)
{
    const UIWidgetPtr widget = makeWidget();
    widget->setEventListener(EVENT_TEXT_HOVER);
    widget->setTextAutoResize(true);
    widget->setText("abc");
    ASSERT_EQ(widget->getSize(), Size(18, GlyphHeight));
    // Padding alone lays nothing out: the draw notices the box no longer fits.
    widget->setPadding(2);
    widget->drawText(widget->getRect());
    EXPECT_EQ(widget->getSize(), Size(18, GlyphHeight));
    g_dispatcher.poll();
    EXPECT_EQ(widget->getSize(), Size(22, GlyphHeight + 4));
}
