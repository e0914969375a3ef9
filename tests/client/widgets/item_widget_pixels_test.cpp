// What an item widget puts on screen: the item's sprite pixel for pixel over the widget's background,
// mirrored by the flip direction and tinted by the widget colour.
#include <fmt/format.h>

#include <string>
#include <utility>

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

TEST_F(ItemWidgetPixelsTest, AtOneToOneEveryPixelIsTheSpritesOwn)
{
    const UIItemPtr widget = make<UIItem>(Rect(10, 20, 32, 32));
    widget->setItemId(GradientItem);
    // Where sprite pixel (x, y) lands for each flip direction.
    const std::pair<int, Point (*)(int, int)> flips[] = {
        {0, [](int x, int y) { return Point(10 + x, 20 + y); }},
        {1, [](int x, int y) { return Point(41 - x, 20 + y); }},
        {2, [](int x, int y) { return Point(10 + x, 51 - y); }},
    };
    for (const auto& [flip, landing] : flips) {
        widget->setFlipDirection(static_cast<uint8_t>(flip));
        render(widget);
        int differing = 0;
        std::string first;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const Point at = landing(x, y);
                const Color shown = pixel(at.x, at.y);
                if (shown == gradientPixel(x, y))
                    continue;
                if (differing++ == 0)
                    first = fmt::format("({}, {}): {} for {}", x, y, shown.rgba(), gradientPixel(x, y).rgba());
            }
        }
        EXPECT_EQ(differing, 0) << "flip " << flip << ", first " << first;
    }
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
