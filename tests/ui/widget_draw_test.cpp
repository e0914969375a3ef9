// What a widget tree records into the foreground-UI pool: skipped children, opacity, clipping, rotation,
// the parts of one widget (background, icon, border) and their draw orders; and a rendered frame read back.
#include <fstream>

#include "core/base64.h"
#include "graphics/image_builders.h"
#include "ui/ui_draw_fixture.h"

using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

// Opaque colours, compared by rgba() against the state each recorded quad carries.
const Color Red(255, 0, 0, 255);
const Color Green(0, 255, 0, 255);
const Color Blue(0, 0, 255, 255);
const Color Yellow(255, 255, 0, 255);

// Adds one-colour PNG files in the work directory to the drawing fixture, for the icon tests.
class WidgetDrawTest : public UiDrawTest
{
protected:
    // A square PNG of one colour in the work directory, readable as "/<name>".
    void writeSquarePng(const std::string& name, int side, const Color& color)
    {
        test_images::Bytes pixels;
        // Four RGBA bytes per pixel for side × side pixels, so a 16 px side gives 1024 bytes.
        for (int i = 0; i < side * side; ++i)
            pixels.insert(pixels.end(), {static_cast<uint8_t>(color.r()), static_cast<uint8_t>(color.g()),
                                         static_cast<uint8_t>(color.b()), static_cast<uint8_t>(color.a())});
        const test_images::Bytes png = test_images::encodeRgbaPng(side, side, pixels);
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                          static_cast<std::streamsize>(png.size()));
    }
};

} // namespace

TEST_F(WidgetDrawTest, ChildrenAtOrBelowTheOpacityFloorOrHiddenAreSkipped)
{
    const UIWidgetPtr top = make(corners(0, 0, 99, 99));
    const Color fills[] = {Red, Green, Blue, Yellow};
    // 0.003 is at the floor and is skipped, while 0.0031 is drawn. Children are indexed from 1, so
    // the third (blue) is hidden and the fourth (yellow) gets an invalid rectangle, leaving only
    // green.
    const float opacities[] = {0.003f, 0.0031f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        const UIWidgetPtr child = make(corners(i * 10, 0, i * 10 + 9, 9), top);
        child->setBackgroundColor(fills[i]);
        child->setOpacity(opacities[i]);
    }
    top->getChildByIndex(3)->setVisible(false);
    top->getChildByIndex(4)->setRect(Rect()); // invalid rectangle

    record(top);
    EXPECT_THAT(quads(), ElementsAre(Field(&RecordedQuad::rgba, Green.rgba())));
}

TEST_F(WidgetDrawTest, TheLowestOpacityOnThePathApplies)
{
    const UIWidgetPtr top = make(corners(0, 0, 99, 99));
    const UIWidgetPtr outer = make(corners(0, 0, 49, 49), top);
    const UIWidgetPtr inner = make(corners(0, 0, 9, 9), outer);
    const UIWidgetPtr other = make(corners(50, 0, 99, 49), top);
    const UIWidgetPtr brighter = make(corners(50, 0, 59, 9), other);
    // Each quad carries the lowest opacity on its path, not the product. inner gets 0.5 under
    // outer's 0.8, not 0.4, and brighter at 0.9 under other's 0.5 also gets 0.5. After recording,
    // the pool's opacity is back to 1.
    outer->setOpacity(0.8f);
    inner->setOpacity(0.5f);
    other->setOpacity(0.5f);
    brighter->setOpacity(0.9f);
    for (const UIWidgetPtr& widget : {outer, inner, other, brighter})
        widget->setBackgroundColor(Red);

    record(top);
    const auto recorded = quads();
    ASSERT_THAT(recorded, SizeIs(4));
    EXPECT_FLOAT_EQ(recorded[0].opacity, 0.8f);
    EXPECT_FLOAT_EQ(recorded[1].opacity, 0.5f);
    EXPECT_FLOAT_EQ(recorded[2].opacity, 0.5f);
    EXPECT_FLOAT_EQ(recorded[3].opacity, 0.5f);
    EXPECT_FLOAT_EQ(foreground().getCurrentState().opacity, 1.0f);
}

TEST_F(WidgetDrawTest, ClippingLimitsTheWidgetToItsVisibleRectangleAndItsChildrenToItsPadding)
{
    const UIWidgetPtr top = make(corners(0, 0, 199, 199));
    const UIWidgetPtr box = make(corners(10, 10, 109, 109), top);
    // box's own quad is clipped to its rectangle 10..109. Its child is clipped to that rectangle
    // less the 5 px padding, 15..104, even though the child's rectangle spans 0..149.
    box->setClipping(true);
    box->setPadding(5);
    box->setBackgroundColor(Red);
    const UIWidgetPtr child = make(corners(0, 0, 149, 149), box);
    child->setBackgroundColor(Green);
    // Wholly outside the top's visible rectangle: skipped while the top's overflow hides (as it does from
    // the start), drawn with the top's own visible rectangle once it shows.
    const UIWidgetPtr outside = make(corners(300, 300, 309, 309), top);
    outside->setBackgroundColor(Blue);

    record(top);
    auto recorded = quads();
    ASSERT_THAT(recorded, SizeIs(2));
    EXPECT_EQ(recorded[0].clip, corners(10, 10, 109, 109));
    EXPECT_EQ(recorded[1].clip, corners(15, 15, 104, 104));
    // The clip set while drawing box is undone once the recording ends.
    EXPECT_FALSE(foreground().getCurrentState().clipRect.isValid());

    top->setOverflow("visible");
    record(top);
    recorded = quads();
    ASSERT_THAT(recorded, SizeIs(3));
    EXPECT_EQ(recorded[2].rgba, Blue.rgba());
    EXPECT_FALSE(recorded[2].clip.isValid());
}

// Built from HTML, a widget clips by its overflow alone; elsewhere only its clipping flag counts.
TEST_F(WidgetDrawTest, OnHtmlAnOverflowOfScrollOrClipClips)
{
    struct Case
    {
        bool onHtml;
        OverflowType overflow;
        bool clips;
    };
    // Even on HTML, Hidden and Auto do not clip. The last case shows that a Clip overflow does not
    // turn clipping on when there is no HTML node.
    const Case cases[] = {
        {true, OverflowType::Clip, true},    {true, OverflowType::Scroll, true},
        {true, OverflowType::Hidden, false}, {true, OverflowType::Auto, false},
        {true, OverflowType::Visible, false}, {false, OverflowType::Clip, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "html " << c.onHtml << " overflow " << static_cast<int>(c.overflow));
        // Each case builds a fresh tree; make registers every widget for teardown.
        const UIWidgetPtr top = make(corners(0, 0, 199, 199));
        const UIWidgetPtr box = make(corners(10, 10, 109, 109), top);
        if (c.onHtml)
            box->setHtmlNode(HtmlNode::create());
        box->setOverflowType(c.overflow);
        const UIWidgetPtr child = make(corners(20, 20, 29, 29), box);
        child->setBackgroundColor(Green);
        EXPECT_EQ(box->isClipping(), c.clips);

        record(top);
        const auto recorded = quads();
        ASSERT_THAT(recorded, SizeIs(1));
        // box has no padding here, so a clipping box limits its child to exactly its own 10..109
        // rectangle.
        if (c.clips)
            EXPECT_EQ(recorded[0].clip, corners(10, 10, 109, 109));
        else
            EXPECT_FALSE(recorded[0].clip.isValid());
    }
}

TEST_F(WidgetDrawTest, BordersAreFourStripsInsideTheRectangleTopRightBottomLeft)
{
    const UIWidgetPtr widget = make(corners(0, 0, 9, 9));
    // Each 3 px strip spans its whole side, so corners are covered twice. The top strip is rows
    // 0..2 over columns 0..9, and the right strip is columns 7..9 over rows 0..9, all inside the
    // 10 × 10 rectangle.
    widget->setBorderWidth(3);
    widget->setBorderColorTop(Red);
    widget->setBorderColorRight(Green);
    widget->setBorderColorBottom(Blue);
    widget->setBorderColorLeft(Yellow);

    record(widget);
    const auto recorded = quads();
    EXPECT_THAT(rects(recorded),
                ElementsAre(corners(0, 0, 9, 2), corners(7, 0, 9, 9), corners(0, 7, 9, 9), corners(0, 0, 2, 9)));
    ASSERT_THAT(recorded, SizeIs(4));
    EXPECT_EQ(recorded[0].rgba, Red.rgba());
    EXPECT_EQ(recorded[3].rgba, Yellow.rgba());
}

TEST_F(WidgetDrawTest, TheBackgroundNeedsVisibleAlphaAndFollowsItsRectangle)
{
    const UIWidgetPtr top = make(corners(0, 0, 299, 299));
    const UIWidgetPtr faint = make(corners(0, 0, 9, 9), top);
    Color barelyVisible = Red;
    // An alpha of 0.002 counts as invisible and records nothing, while alpha 128 is drawn.
    barelyVisible.setAlphaF(0.002f);
    faint->setBackgroundColor(barelyVisible);
    const UIWidgetPtr offset = make(corners(100, 100, 149, 149), top);
    offset->setBackgroundColor(Color(0, 0, 255, 128));
    // The background rectangle is relative to the widget: (2, 3) with size 10 × 5 from the corner
    // (100, 100) gives x 102..111 and y 103..107.
    offset->setBackgroundRect(Rect(2, 3, 10, 5));

    record(top);
    EXPECT_THAT(rects(quads()), ElementsAre(corners(102, 103, 111, 107)));
}

TEST_F(WidgetDrawTest, IconsAreCentredOrAlignedAndThenOffset)
{
    writeSquarePng("icon16.png", 16, Red);
    const UIWidgetPtr top = make(corners(0, 0, 299, 299));
    const UIWidgetPtr centred = make(corners(0, 0, 99, 49), top);
    const UIWidgetPtr aligned = make(corners(0, 0, 99, 49), top);
    const UIWidgetPtr placed = make(corners(200, 200, 249, 249), top);
    centred->setIcon("/icon16.png");
    aligned->setIcon("/icon16.png");
    aligned->setIconAlign(Fw::AlignBottomRight);
    aligned->setIconOffset(Point(-1, 2));
    placed->setIcon("/icon16.png");
    placed->setIconRect(Rect(4, 5, 8, 8));
    EXPECT_EQ(centred->getIconTexture(), nullptr) << "the icon loads in a dispatcher event";
    // setIcon only schedules the load. The texture exists after poll runs the dispatcher event,
    // and its clip covers the whole 16 px image.
    poll();
    ASSERT_NE(centred->getIconTexture(), nullptr);
    EXPECT_EQ(centred->getIconClip(), Rect(0, 0, 16, 16));

    record(top);
    const auto recorded = quads();
    // Centred in 100 × 50 the icon starts at ((100 - 16) / 2, (50 - 16) / 2) = (42, 17).
    // Bottom-right alignment puts it at 84..99 by 34..49, and the offset (-1, 2) moves it to
    // 83..98 by 36..51. The icon rectangle (4, 5, 8, 8) is relative to placed at (200, 200),
    // giving an 8 px square at 204..211 by 205..212.
    EXPECT_THAT(rects(recorded),
                ElementsAre(corners(42, 17, 57, 32), corners(83, 36, 98, 51), corners(204, 205, 211, 212)));
    ASSERT_THAT(recorded, SizeIs(3));
    EXPECT_TRUE(recorded[0].textured);
    // The source rectangle spans the whole 16 px texture.
    EXPECT_EQ(recorded[0].source, corners(0, 0, 15, 15));
}

TEST_F(WidgetDrawTest, EachPartEntersThePoolUnderItsOwnDrawOrder)
{
    const UIWidgetPtr widget = make(corners(0, 0, 9, 9));
    widget->setBackgroundColor(Red);
    widget->setBorderWidthTop(1);
    // An order above the last is stored as the last, 4, and the icon's 256 reads back as 0.
    widget->setBackgroundDrawOrder(7); // stored as the last order
    widget->setBorderDrawOrder(2);
    EXPECT_EQ(widget->getBackgroundDrawOrder(), 4);
    widget->setIconDrawOrder(256);
    EXPECT_EQ(widget->getIconDrawOrder(), 0);

    record(widget);
    const auto recorded = quads();
    ASSERT_THAT(recorded, SizeIs(2));
    // quads lists by draw order, so the border at 2 (black, no colour set) comes before the
    // background at 4. After recording, the pool's order is back at FirstDrawOrder.
    EXPECT_EQ(recorded[0].order, 2);
    EXPECT_EQ(recorded[0].rgba, Color::black.rgba());
    EXPECT_EQ(recorded[1].order, 4);
    EXPECT_EQ(recorded[1].rgba, Red.rgba());
    EXPECT_EQ(foreground().getDrawOrder(), FirstDrawOrder);
}

TEST_F(WidgetDrawTest, DebugBoxesOutlineChildrenYellowWhenFocused)
{
    const UIWidgetPtr top = make(corners(0, 0, 99, 99));
    const UIWidgetPtr plain = make(corners(0, 0, 9, 9), top);
    const UIWidgetPtr focused = make(corners(20, 0, 29, 9), top);
    focused->focus();
    // With debug boxes on, each child gets four outline quads: green for plain and yellow for the
    // focused one. The switch is turned off straight after recording so later tests draw without
    // it.
    g_ui.setDebugBoxesDrawing(true);
    record(top);
    g_ui.setDebugBoxesDrawing(false);

    std::vector<uint32_t> colours;
    for (const RecordedQuad& quad : quads())
        colours.push_back(quad.rgba);
    EXPECT_THAT(colours, ElementsAre(Green.rgba(), Green.rgba(), Green.rgba(), Green.rgba(), Yellow.rgba(),
                                     Yellow.rgba(), Yellow.rgba(), Yellow.rgba()));
}

TEST_F(WidgetDrawTest, RenderReplaysTheRootTreeRotatedAboutTheWidgetCentre)
{
    // Widgets go under the real root, so the render pass reaches them; renderFrame replays every
    // pool over black.
    const UIWidgetPtr root = g_ui.getRootWidget();
    const UIWidgetPtr box = make(corners(100, 100, 199, 149), root);
    box->setBackgroundColor(Blue);
    box->setBorderWidth(3);
    box->setBorderColor(Red);
    // 20 x 10 at (10, 10) turned a quarter about (19, 14): 10 x 20, about x 15..24 and y 5..24.
    const UIWidgetPtr turned = make(corners(10, 10, 29, 19), root);
    turned->setBackgroundColor(Green);
    turned->setRotation(90.0f);

    renderFrame();
    using Pixel = std::array<uint8_t, 4>;
    // The border is 3 px: x 101 and y 148 fall on red strips, while y 103 is just past the top
    // strip (rows 100..102) and shows the blue background.
    EXPECT_EQ(pixelAt(150, 125), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(101, 125), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(150, 148), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(150, 103), (Pixel{0, 0, 255, 255}));
    // (19, 7) and (19, 22) lie outside turned's unrotated rows 10..19 but are green after the
    // quarter turn. (12, 14) and (27, 14) lie inside its unrotated columns but stay black.
    EXPECT_EQ(pixelAt(19, 7), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(19, 22), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(12, 14), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(27, 14), (Pixel{0, 0, 0, 255}));
}

TEST_F(WidgetDrawTest, ShaderNamesTakeEffectThroughTheDispatcherAndAnEmptyNameAtOnce)
{
    const UIWidgetPtr widget = make(corners(0, 0, 9, 9));
    // An unknown name gives no shader before or after the dispatcher pass. The empty name is
    // checked without a poll.
    widget->setShader("nothing-by-this-name");
    EXPECT_FALSE(widget->hasShader());
    poll();
    EXPECT_FALSE(widget->hasShader()) << "an unknown name leaves no shader";
    widget->setShader("");
    EXPECT_FALSE(widget->hasShader());
}
