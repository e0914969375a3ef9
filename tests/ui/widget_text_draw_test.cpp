// Drawing a widget's text into the foreground UI pool: one object per colour with the font texture, the
// font scale and draw order around it, the region underlines, and no geometry change while drawing.
#include "graphics/support/rect_corners.h"
#include "ui/widget_text_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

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

namespace {

// The pool's objects painted with the painter (alpha blending over opaque black), then the surface read.
std::vector<uint8_t> paintObjects(const std::vector<DrawPool::DrawObject>& objects, const TexturePtr& texture)
{
    g_painter->setAlphaWriting(true);
    g_painter->clear(Color(0, 0, 0, 255));
    texture->create();
    for (const auto& object : objects) {
        g_painter->setTexture(object.state.texture ? texture : nullptr);
        g_painter->setColor(object.state.color);
        g_painter->drawCoords(*object.coords);
    }
    return readAllPixels(Size(800, 600));
}

struct Ink
{
    Rect box;           // all lit pixels
    bool red{false};    // some pixel mostly red
    bool blue{false};   // some pixel mostly blue
    int redRight{-1};   // rightmost red pixel
    int blueLeft{9999}; // leftmost blue pixel
};

Ink inkOf(const std::vector<uint8_t>& pixels)
{
    Ink ink;
    int x1 = 9999, y1 = 9999, x2 = -1, y2 = -1;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * 800 + x) * 4];
            if (p[0] < 64 && p[1] < 64 && p[2] < 64)
                continue;
            x1 = std::min(x1, x);
            y1 = std::min(y1, y);
            x2 = std::max(x2, x);
            y2 = std::max(y2, y);
            if (p[0] > 128 && p[1] < 64 && p[2] < 64) {
                ink.red = true;
                ink.redRight = std::max(ink.redRight, x);
            }
            if (p[2] > 128 && p[0] < 64 && p[1] < 64) {
                ink.blue = true;
                ink.blueLeft = std::min(ink.blueLeft, x);
            }
        }
    }
    ink.box = Rect(Point(x1, y1), Point(x2, y2));
    return ink;
}

} // namespace

TEST_F(WidgetTextTest, TrueTypeLabelInkStaysInsideItsRectangle)
{
    copyDejaVu("DejaVuSans.ttf", "fonts/DejaVuSans.ttf");
    const UIWidgetPtr label = makeWidget();
    label->setTTFFont("/fonts/DejaVuSans.ttf", 14, 0, Color::black);
    label->setText("Morlixa label");
    label->move(100, 50);
    ASSERT_GT(label->getWidth(), 40);
    label->drawText(label->getRect());

    const Ink ink = inkOf(paintObjects(pool().getObjects(0), label->getFontPtr()->getTexture()));
    ASSERT_TRUE(ink.box.isValid()) << "nothing was painted";
    const Rect rect = label->getRect();
    EXPECT_GE(ink.box.left(), rect.left());
    EXPECT_GE(ink.box.top(), rect.top());
    EXPECT_LE(ink.box.right(), rect.right());
    EXPECT_LE(ink.box.bottom(), rect.bottom());
    EXPECT_GT(ink.box.width(), rect.width() / 2) << "the text fills most of its fitted box";
}

TEST_F(WidgetTextTest, ColouredRunsPaintRedThenBlue)
{
    copyDejaVu("DejaVuSans.ttf", "fonts/DejaVuSans.ttf");
    const UIWidgetPtr label = makeWidget();
    label->setTTFFont("/fonts/DejaVuSans.ttf", 14, 0, Color::black);
    label->setColoredText("{red, red} {blue, blue}");
    label->move(100, 50);
    label->drawText(label->getRect());

    const Ink ink = inkOf(paintObjects(pool().getObjects(0), label->getFontPtr()->getTexture()));
    EXPECT_TRUE(ink.red);
    EXPECT_TRUE(ink.blue);
    EXPECT_LT(ink.redRight, ink.blueLeft);
}
