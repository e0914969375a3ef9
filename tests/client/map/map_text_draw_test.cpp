// Speech bubbles and rising texts laid out in a real bitmap font (headless GL) and drawn into a draw pool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "client/map/animated_text.h"
#include "client/map/static_text.h"
#include "client/world/game_config.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/support/font_fixture.h"

using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// Every glyph (and the space) is this wide, so widths are sums.
constexpr int GlyphWidth = 10;

// Each text is laid out in a font in which every glyph is GlyphWidth wide, so expected positions
// are sums of widths.
class MapTextDrawTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        // The viewport is sized before the pool is set up.
        g_graphics.setViewportSize(Size(SurfaceWidth, SurfaceHeight));
        g_drawPool.init();
        // The configured font of both kinds of text.
        font = importFixedFont(g_gameConfig.getStaticTextFontSetting(), GlyphWidth, "0 0");
        ASSERT_NE(font, nullptr);
        g_gameConfig.loadFonts();
        g_drawPool.select(DrawPoolType::FOREGROUND);
        pool = g_drawPool.get(DrawPoolType::FOREGROUND);
        pool->resetState();
    }

    void TearDown() override
    {
        // Fonts are released and the LAST pool is selected before the pools are terminated.
        g_gameConfig.releaseFonts();
        g_drawPool.select(DrawPoolType::LAST);
        g_drawPool.terminate();
        FontTest::TearDown();
    }

    // The bounds of every vertex the pool recorded in this frame.
    Rect drawnBounds() const
    {
        std::vector<float> xs;
        std::vector<float> ys;
        const auto& list = pool->getObjects(pool->getDrawOrder());
        for (size_t i = 0; i < list.size(); ++i) {
            const std::vector<float> v = list[i].coords->vertices().values();
            // Vertices are x, y pairs; the k + 1 bound skips a trailing lone value.
            for (size_t k = 0; k + 1 < v.size(); k += 2) {
                xs.push_back(v[k]);
                ys.push_back(v[k + 1]);
            }
        }
        if (xs.empty())
            return Rect();
        // The maximum vertex is one past the last pixel, hence the - 1 on right and bottom.
        return Rect(Point(static_cast<int>(*std::min_element(xs.begin(), xs.end())),
                          static_cast<int>(*std::min_element(ys.begin(), ys.end()))),
                    Point(static_cast<int>(*std::max_element(xs.begin(), xs.end())) - 1,
                          static_cast<int>(*std::max_element(ys.begin(), ys.end())) - 1));
    }

    // Hands the recorded frame over, so the next draws start an empty list.
    void nextFrame() const
    {
        // Releasing hands the objects over, and resetState clears the pool's state for the next
        // draw.
        pool->release();
        pool->resetState();
    }

    // Objects recorded in the pool's current draw order.
    size_t recorded() const { return pool->getObjects(pool->getDrawOrder()).size(); }

    BitmapFontPtr font;
    DrawPool* pool{nullptr};
};

} // namespace

TEST_F(MapTextDrawTest, ABubbleWrapsTo275PixelsInTheConfiguredFont)
{
    auto text = std::make_shared<StaticText>();
    EXPECT_EQ(text->getFont(), font);
    std::string words;
    // 100 characters at 10 px are 1000 px, far more than one 275 px line.
    for (int i = 0; i < 20; ++i)
        words += "word ";
    ASSERT_TRUE(text->addMessage("Ann", 1, words));
    EXPECT_THAT(text->getText(), ::testing::StartsWith("Ann says:\n"));
    const Size size = text->getCachedText().getTextSize();
    EXPECT_LE(size.width(), StaticText::MaxTextWidth);
    // With the body at no more than 27 glyphs per line it needs at least four lines, so the
    // header's newline and the body's breaks give more than two.
    EXPECT_GT(std::count(text->getText().begin(), text->getText().end(), '\n'), 2) << text->getText();
}

TEST_F(MapTextDrawTest, ABubbleStandsAboveItsSpeakerAndInsideItsParent)
{
    auto text = std::make_shared<StaticText>();
    ASSERT_TRUE(text->addMessage("Ann", 1, "hi"));
    const Size size = text->getCachedText().getTextSize();
    const Rect screen(0, 0, 800, 600);

    text->drawText(Point(400, 300), screen);
    ASSERT_EQ(recorded(), 1u);
    const Rect bounds = drawnBounds();
    EXPECT_EQ(bounds.left(), 400 - size.width() / 2 + 20) << "the widest line starts at the box's left";
    // The box ends at most 5 px below the speaker's point and is no taller than the text.
    EXPECT_LE(bounds.bottom(), 300 + 5);
    EXPECT_GE(bounds.top(), 300 + 5 - size.height());

    // Near the left edge the box is moved inside the parent.
    nextFrame();
    text->drawText(Point(0, 300), screen);
    // Drawn at x 0, the centred box would start left of the screen, so it is moved to the edge.
    EXPECT_EQ(drawnBounds().left(), 0);
}

TEST_F(MapTextDrawTest, ARisingTextClimbs48PixelsAndFadesInItsLastSixth)
{
    const int duration = g_gameConfig.getAnimatedTextDuration();
    auto text = std::make_shared<AnimatedText>("123", Color(255, 0, 0));
    EXPECT_EQ(text->getCachedText().getFont(), font);
    const Rect screen(0, 0, 800, 600);

    text->drawText(Point(100, 300), screen);
    ASSERT_EQ(recorded(), 1u);
    const Rect start = drawnBounds();
    // 24 - 30 * 0.5 + 100 = 109 for three glyphs.
    EXPECT_EQ(start.left(), static_cast<int>(24 - 3 * GlyphWidth * 0.5f + 100));

    advanceClock(duration / 2);
    nextFrame();
    text->drawText(Point(100, 300), screen);
    const Rect half = drawnBounds();
    EXPECT_EQ(half.left(), start.left()) << "no sideways drift without the feature";
    // Half the duration is half of the 48-pixel climb.
    EXPECT_EQ(start.top() - half.top(), 24);
    EXPECT_FLOAT_EQ(pool->getObjects(pool->getDrawOrder()).back().state.color.aF(), 1.0f);

    // The clock is now at nine tenths of the duration, past the point where fading starts.
    advanceClock(duration * 4 / 10);
    nextFrame();
    text->drawText(Point(100, 300), screen);
    ASSERT_EQ(recorded(), 1u);
    EXPECT_NEAR(pool->getObjects(pool->getDrawOrder()).back().state.color.aF(), 0.6f, 0.01f)
        << "1 - (0.9 - 5/6) / (1 - 5/6)";

    // A text that would leave the visible rectangle is not drawn at all.
    nextFrame();
    // At x 790 the text would start at 799 and run 30 px past the right edge of 800.
    text->drawText(Point(790, 300), screen);
    EXPECT_EQ(recorded(), 0u);
}

TEST_F(MapTextDrawTest, TextsInDifferentFontsNeverMerge)
{
    auto first = std::make_shared<AnimatedText>("10", Color(255, 0, 0));
    auto same = std::make_shared<AnimatedText>("5", Color(255, 0, 0));
    ASSERT_TRUE(first->merge(same));
    // The numbers add: 10 + 5 = 15.
    EXPECT_EQ(first->getText(), "15");

    g_gameConfig.releaseFonts();
    auto fontless = std::make_shared<AnimatedText>("5", Color(255, 0, 0));
    // After the fonts are released the new text has no font, so the merge is refused and the first
    // text is kept.
    EXPECT_FALSE(first->merge(fontless));
    EXPECT_EQ(first->getText(), "15");
}
