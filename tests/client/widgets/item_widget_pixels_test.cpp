// What an item widget puts on screen: the item's sprite pixel for pixel over the widget's background,
// mirrored by the flip direction and tinted by the widget colour.
#include "client/widgets/ui_item.h"
#include "client/widgets/widget_fixture.h"

namespace {

const Color Background(0, 0, 160);

using ItemWidgetPixelsTest = WidgetTest;

struct FlipCase
{
    int flip;
    Point painted; // a pixel of the painted quarter
    Point clear;   // where the unmirrored quarter would be, when it moved
};

} // namespace

TEST_F(ItemWidgetPixelsTest, TheSpriteShowsOverTheBackgroundMirroredAsAsked)
{
    const UIItemPtr widget = make<UIItem>(Rect(10, 20, 32, 32));
    widget->setBackgroundColor(Background);
    widget->setItemId(QuarterItem);

    for (const FlipCase& c : {FlipCase{0, Point(15, 25), Point(35, 45)}, FlipCase{1, Point(35, 25), Point(15, 25)},
                              FlipCase{2, Point(15, 45), Point(15, 25)}, FlipCase{3, Point(15, 25), Point(35, 45)}}) {
        SCOPED_TRACE(c.flip);
        widget->setFlipDirection(static_cast<uint8_t>(c.flip));
        render(widget);
        EXPECT_EQ(pixel(c.painted.x, c.painted.y), QuarterColor);
        EXPECT_EQ(pixel(c.clear.x, c.clear.y), Background);
    }
    // The quarter's edges land on the widget's pixels one for one.
    widget->setFlipDirection(0);
    render(widget);
    EXPECT_EQ(pixel(10, 20), QuarterColor);
    EXPECT_EQ(pixel(25, 35), QuarterColor);
    EXPECT_EQ(pixel(26, 35), Background);
    EXPECT_EQ(pixel(25, 36), Background);
}

TEST_F(ItemWidgetPixelsTest, TheWidgetColourTintsTheItemAndWhiteLeavesIt)
{
    const UIItemPtr widget = make<UIItem>(Rect(10, 20, 32, 32));
    const ItemPtr shared = Item::create(QuarterItem);
    widget->setItem(shared);
    widget->setColor(Color(255, 0, 0));
    render(widget);
    EXPECT_EQ(pixel(15, 25), Color(QuarterColor.r(), 0, 0));
    // The tint reached the shared item before the frame, not while drawing.
    EXPECT_EQ(shared->getColor(), Color(255, 0, 0));

    widget->setColor(Color::white);
    render(widget);
    EXPECT_EQ(pixel(15, 25), QuarterColor);

    // An id the widget holds wins over a change made to the shared item elsewhere.
    shared->setId(0);
    render(widget);
    EXPECT_EQ(shared->getId(), QuarterItem);
    EXPECT_EQ(pixel(15, 25), QuarterColor);
}

TEST_F(ItemWidgetPixelsTest, AReleasedOrHiddenItemLeavesOnlyTheBackground)
{
    const UIItemPtr widget = make<UIItem>(Rect(10, 20, 32, 32));
    widget->setBackgroundColor(Background);
    widget->setItemId(QuarterItem);
    widget->setItemVisible(false);
    render(widget);
    EXPECT_EQ(pixel(15, 25), Background);
    widget->setItemVisible(true);
    widget->setItem(nullptr);
    EXPECT_EQ(widget->getItemId(), 0);
    render(widget);
    EXPECT_EQ(pixel(15, 25), Background);
}
