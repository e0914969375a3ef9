// Drawing a text edit into the foreground UI pool, checked on the recorded objects: placeholder, glyphs,
// selection background, and the cursor with its blink driven by the pinned clock; and the frames an idle
// focused edit asks for.
#include <array>

#include "ui/interface_painter.h"
#include "ui/text_edit_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

// The recorded untextured objects of one colour, as the bounds of their vertices.
std::vector<Rect> filledRects(const std::vector<DrawPool::DrawObject>& objects, const Color& color)
{
    std::vector<Rect> rects;
    for (const auto& object : objects) {
        if (object.state.texture || object.state.color != color || !object.coords)
            continue;
        const std::vector<float> values = object.coords->vertices().values();
        float minX = values[0], maxX = values[0], minY = values[1], maxY = values[1];
        for (size_t i = 0; i + 1 < values.size(); i += 2) {
            minX = std::min(minX, values[i]);
            maxX = std::max(maxX, values[i]);
            minY = std::min(minY, values[i + 1]);
            maxY = std::max(maxY, values[i + 1]);
        }
        rects.emplace_back(static_cast<int>(minX), static_cast<int>(minY), static_cast<int>(maxX - minX),
                           static_cast<int>(maxY - minY));
    }
    return rects;
}

// One pixel of the foreground pool's framebuffer, in interface coordinates.
std::array<uint8_t, 4> framebufferPixel(const Point& at)
{
    std::array<uint8_t, 4> pixel{};
    const FrameBufferPtr& frameBuffer = g_drawPool.get(DrawPoolType::FOREGROUND)->getFrameBuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer->getFramebufferId());
    glReadPixels(at.x, frameBuffer->getSize().height() - 1 - at.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    glBindFramebuffer(GL_FRAMEBUFFER, FrameBuffer::getCurrentId());
    return pixel;
}

size_t texturedObjects(const std::vector<DrawPool::DrawObject>& objects, const Color& color)
{
    return std::count_if(objects.begin(), objects.end(), [&](const DrawPool::DrawObject& object) {
        return object.state.texture && object.state.color == color;
    });
}

} // namespace

TEST_F(TextEditTest, PlaceholderShowsOnlyWhileEmptyAndVisible)
{
    const Color grey(160, 160, 160, 255);
    const auto edit = makeEdit(Rect(10, 10, 120, 30));
    edit->applyStyle(styleOf({{"placeholder", "name"}, {"cursor-visible", "false"}}));
    edit->drawSelf(DrawPoolType::FOREGROUND);
    EXPECT_EQ(texturedObjects(pool().getObjects(0), grey), 1u);
    EXPECT_EQ(edit->getPlaceholderAlign(), Fw::AlignLeftCenter);

    newFrame();
    edit->applyStyle(styleOf({{"placeholder-color", "#00000000"}}));
    edit->drawSelf(DrawPoolType::FOREGROUND);
    EXPECT_THAT(pool().getObjects(0), IsEmpty());

    // Another pool draws nothing; a text replaces the placeholder with its glyphs.
    newFrame();
    edit->applyStyle(styleOf({{"placeholder-color", "#a0a0a0ff"}}));
    edit->setText("ab");
    edit->drawSelf(DrawPoolType::FOREGROUND);
    EXPECT_EQ(texturedObjects(pool().getObjects(0), grey), 0u);
    EXPECT_EQ(texturedObjects(pool().getObjects(0), Color::white), 1u);
}

TEST_F(TextEditTest, CursorBlinksThreeHundredThirtyThreeOfSixHundredSixtySix)
{
    const auto edit = makeEdit(Rect(10, 10, 120, 30), "ab");
    activate(edit);
    edit->blinkCursor();
    const int64_t start = g_clock.millis();
    const auto cursorShown = [&](int64_t elapsed) {
        newFrame();
        setMillis(start + elapsed);
        edit->drawSelf(DrawPoolType::FOREGROUND);
        return filledRects(pool().getObjects(0), Color::white);
    };
    ASSERT_THAT(cursorShown(0), SizeIs(1));
    // At the right edge of "b" (x 10 + 11), one pixel wide, the glyph height tall.
    EXPECT_EQ(cursorShown(0)[0], Rect(21, 10, 1, 16));
    EXPECT_THAT(cursorShown(333), SizeIs(1));
    EXPECT_THAT(cursorShown(334), IsEmpty());
    EXPECT_THAT(cursorShown(665), IsEmpty());
    // 666 restarts the cycle: hidden on that frame, shown on the next.
    EXPECT_THAT(cursorShown(666), IsEmpty());
    EXPECT_THAT(cursorShown(666), SizeIs(1));
}

TEST_F(TextEditTest, AnIdleFocusedEditAsksForAFrameOnlyAtItsBlinkEdgesAndRedrawsOnlyTheCursor)
{
    g_ui.resize(Size(SurfaceWidth, SurfaceHeight));
    pool().resize(Size(SurfaceWidth, SurfaceHeight));
    const auto edit = makeEdit(Rect(10, 10, 120, 30));
    edit->setBackgroundColor(Color(20, 30, 120, 255));
    activate(edit);
    edit->blinkCursor();
    g_dispatcher.poll();
    const int64_t start = g_clock.millis();

    // As the logic loop prepares the interface: when the pool wants a frame, through the painter.
    InterfacePainter painter;
    const auto paintFrame = [&painter] {
        painter.paint(*g_ui.getRootWidget(), Rect(0, 0, SurfaceWidth, SurfaceHeight));
        ASSERT_TRUE(pool().isReady());
        g_drawPool.drawObjects(pool());
    };
    paintFrame();

    // Two cycles, a millisecond at a time.
    std::vector<int64_t> frames;
    std::vector<Rect> damage;
    std::vector<bool> cursorShown;
    const std::array<uint8_t, 4> white{255, 255, 255, 255};
    const std::array<uint8_t, 4> background{20, 30, 120, 255};
    for (int64_t elapsed = 1; elapsed <= 2 * UITextEdit::CursorBlinkMillis; ++elapsed) {
        setMillis(start + elapsed);
        g_dispatcher.poll();
        if (!pool().wantsPreparing())
            continue;
        frames.push_back(elapsed);
        paintFrame();
        ASSERT_THAT(pool().getDamage().rects(), SizeIs(1)) << "at " << elapsed << " ms";
        const Rect& rect = pool().getDamage().rects()[0];
        damage.push_back(rect);
        const std::array<uint8_t, 4> pixel = framebufferPixel(rect.topLeft());
        EXPECT_TRUE(pixel == white || pixel == background) << "at " << elapsed << " ms";
        cursorShown.push_back(pixel == white);
    }
    // Hidden at 334, shown again at 666 (the cycle restarts), and so on.
    EXPECT_THAT(frames, ElementsAre(334, 666, 1000, 1332));
    EXPECT_THAT(cursorShown, ElementsAre(false, true, false, true));
    // The cursor's column at the empty text's start, and nothing else.
    const Rect cursor(10, 10, 1, GlyphHeight);
    EXPECT_THAT(damage, ElementsAre(cursor, cursor, cursor, cursor));
}

TEST_F(TextEditTest, SelectionBackgroundAndCursorColour)
{
    const auto edit = makeEdit(Rect(0, 0, 120, 60), "a\nb c");
    edit->setMultiline(true);
    edit->setText("a\nb c");
    activate(edit);
    edit->setSelectionColor(Color::red);
    edit->setSelectionBackgroundColor(Color::blue);
    edit->setCursorPos(2, true);
    edit->setSelection(1, 2);
    edit->blinkCursor();
    edit->drawSelf(DrawPoolType::FOREGROUND);
    // A selected line feed is a quarter of the glyph height wide; the cursor at its end is in selectionColor.
    const std::vector<Rect> background = filledRects(pool().getObjects(0), Color::blue);
    ASSERT_THAT(background, SizeIs(1));
    EXPECT_EQ(background[0].width(), GlyphHeight / 4);
    EXPECT_THAT(filledRects(pool().getObjects(0), Color::red), SizeIs(1));

    // A selected space is as wide as its advance, at least a quarter of the glyph height.
    newFrame();
    edit->setSelection(3, 4);
    edit->setCursorPos(0, true);
    edit->drawSelf(DrawPoolType::FOREGROUND);
    const std::vector<Rect> space = filledRects(pool().getObjects(0), Color::blue);
    ASSERT_THAT(space, SizeIs(1));
    EXPECT_EQ(space[0].width(), GlyphWidth);
    EXPECT_THAT(filledRects(pool().getObjects(0), Color::white), SizeIs(1));
}
