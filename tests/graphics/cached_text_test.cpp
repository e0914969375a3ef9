// Cached texts drawn into a draw pool: what they rebuild, and when.
#include "graphics/cached_text.h"

#include "core/config_manager.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/support/font_fixture.h"
#include "graphics/support/rect_corners.h"
#include "graphics/texture.h"
#include "graphics/texture_atlas.h"

using testing::SizeIs;

namespace {

// Each test gets a fixed font, a viewport of the test surface and freshly made draw pools, with
// FOREGROUND_MAP selected and reset so that texts drawn in the test are recorded into it.
class CachedTextTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        m_font = importFixedFont("fixed", 6, "0 0");
        ASSERT_NE(m_font, nullptr);
        g_graphics.setViewportSize(Size(SurfaceWidth, SurfaceHeight));
        g_drawPool.init();
        g_drawPool.select(DrawPoolType::FOREGROUND_MAP);
        pool().resetState();
    }

    void TearDown() override
    {
        // TearDown deselects the pool before the pools are terminated, in the same order the draw
        // pool tests use.
        g_drawPool.select(DrawPoolType::LAST);
        g_drawPool.terminate();
        FontTest::TearDown();
    }

    // The default is the pool SetUp selects, so pool() reads back what the text drew.
    static DrawPool& pool(DrawPoolType type = DrawPoolType::FOREGROUND_MAP) { return *g_drawPool.get(type); }

    // A text "abc" in the font, laid out once.
    CachedText makeText()
    {
        // The text is returned by value; its first layout happens in makeText, and every test
        // counts rebuilds from the first draw.
        CachedText text;
        text.setFont(m_font);
        text.setText("abc");
        return text;
    }

    BitmapFontPtr m_font;
};

} // namespace

TEST_F(CachedTextTest, DrawingIntoTheSameRectRebuildsNothing)
{
    CachedText text = makeText();
    EXPECT_EQ(text.getTextSize(), Size(18, 16));
    // corners takes inclusive corners, so (10, 10, 109, 49) is a 100 x 40 rectangle; this first
    // draw is the single rebuild counted below.
    text.draw(corners(10, 10, 109, 49), Color::white);
    // Only the colour differs from the draw before, so the cached layout is used again and the
    // count stays at 1.
    text.draw(corners(10, 10, 109, 49), Color::red);
    EXPECT_EQ(text.getRebuildCount(), 1u);
    text.draw(corners(11, 10, 110, 49), Color::blue);
    EXPECT_EQ(text.getRebuildCount(), 2u) << "moved by one pixel";

    // Each draw is one object with the font's texture and the colour, holding exactly the glyph rectangles.
    const auto& objects = pool().getObjects(0);
    // The three draws have three different colours, so each is a separate object; objects[1] is
    // the red, cached draw.
    ASSERT_THAT(objects, SizeIs(3));
    EXPECT_EQ(objects[1].state.color, Color::red);
    EXPECT_EQ(objects[1].state.texture, m_font->getTexture());
    // Three glyphs of two triangles each: 3 * 6 vertices.
    EXPECT_EQ(objects[1].coords->getVertexCount(), 3 * 6);
    // Centred: (100 - 18) / 2 = 41 and (40 - 16) / 2 = 12 from the corner.
    EXPECT_EQ(objects[0].coords->vertices().values()[0], 10 + 41);
    EXPECT_EQ(objects[0].coords->vertices().values()[1], 10 + 12);
}

TEST_F(CachedTextTest, ARebuiltDrawAndACachedOneAddTheSameRectangles)
{
    CachedText text = makeText();
    // Aligning top-left puts the text at the rectangle's corner, so the 15-pixel-wide second
    // rectangle (3 to 17) cuts "c", which ends at 18.
    text.setAlign(Fw::AlignTopLeft);
    // Cut at the right edge: "c" only in part, so the cut path writes too.
    for (const Rect& rect : {corners(10, 10, 109, 49), corners(3, 4, 17, 40)}) {
        SCOPED_TRACE(rect.width());
        text.draw(rect, Color::white);
        text.draw(rect, Color::red);
        // Each rectangle is drawn white and then red; with different colours these are two
        // separate objects, so the last two objects are the rebuilt draw and the cached draw of
        // this rectangle.
        const auto& objects = pool().getObjects(0);
        ASSERT_GE(objects.size(), 2u);
        const CoordsBuffer& rebuilt = *objects[objects.size() - 2].coords;
        const CoordsBuffer& cached = *objects.back().coords;
        EXPECT_GT(rebuilt.getVertexCount(), 0);
        EXPECT_EQ(rebuilt.vertices().values(), cached.vertices().values());
        EXPECT_EQ(rebuilt.textureCoords().values(), cached.textureCoords().values());
    }
    // One rebuild for each of the two rectangles, none for the red draws that reuse the layout.
    EXPECT_EQ(text.getRebuildCount(), 2u);

    // A text of bytes that are never drawn draws nothing, rebuilt or cached.
    const size_t objects = pool().getObjects(0).size();
    text.setText("\t\t");
    // The first blue draw rebuilds and the second one is cached; neither adds an object, because
    // tabs produce no glyph rectangles.
    text.draw(corners(0, 0, 99, 99), Color::blue);
    text.draw(corners(0, 0, 99, 99), Color::blue);
    EXPECT_THAT(pool().getObjects(0), SizeIs(objects));
}

TEST_F(CachedTextTest, SettingTheSameValuesDoesNothing)
{
    CachedText text = makeText();
    text.draw(corners(0, 0, 99, 99), Color::white);
    text.setText("abc");
    text.setFont(m_font);
    // Centre is the alignment already in effect, the one the first test's centred draw used, so
    // setting it costs no rebuild.
    text.setAlign(Fw::AlignCenter);
    text.draw(corners(0, 0, 99, 99), Color::white);
    EXPECT_EQ(text.getRebuildCount(), 1u);

    text.setAlign(Fw::AlignTopLeft);
    text.draw(corners(0, 0, 99, 99), Color::white);
    EXPECT_EQ(text.getRebuildCount(), 2u);
    text.setText("abcd");
    EXPECT_EQ(text.getTextSize(), Size(24, 16));
    text.draw(corners(0, 0, 99, 99), Color::white);
    EXPECT_EQ(text.getRebuildCount(), 3u);
}

TEST_F(CachedTextTest, AMovedAtlasRegionRebuildsAndShiftsTheTextureRects)
{
    CachedText text = makeText();
    text.setAlign(Fw::AlignTopLeft);
    const TexturePtr& texture = m_font->getTexture();
    // The texture is created so that getId returns the id both atlas regions are keyed by.
    texture->create();
    // The pools again, the foreground one with an atlas.
    g_drawPool.select(DrawPoolType::LAST);
    g_drawPool.terminate();
    writeFile("atlas.ini", "[graphics]\nforegroundAtlasSize=1024\n");
    g_configs.readConfigIni("/atlas.ini");
    g_drawPool.init();
    // Setting the atlas size back to -1 after init keeps the 1024 setting from reaching any pools
    // initialised later.
    writeFile("atlas.ini", "[graphics]\nforegroundAtlasSize=-1\n");
    g_configs.readConfigIni("/atlas.ini");
    g_drawPool.select(DrawPoolType::FOREGROUND);
    DrawPool& foreground = pool(DrawPoolType::FOREGROUND);
    foreground.resetState();
    ASSERT_NE(foreground.getAtlas(), nullptr);
    const int atlasIndex = foreground.getAtlas()->getIndex();
    AtlasRegion first;
    first.textureId = texture->getId();
    first.x = 100;
    first.y = 200;
    first.filled = true;
    AtlasRegion second;
    second.textureId = texture->getId();
    second.x = 300;
    second.y = 40;
    second.filled = true;

    const Rect rect = corners(0, 0, 99, 99);
    const float sourceLeft = static_cast<float>(m_font->getGlyphsTextureCoords()['a'].left());
    // With the first region set, the glyph's texture rectangle is drawn from the atlas page,
    // shifted by the region's x of 100 from the glyph's own left.
    texture->setAtlasRegion(atlasIndex, &first);
    text.draw(rect, Color::white);
    EXPECT_EQ(foreground.getObjects(0).back().coords->textureCoords().values()[0], sourceLeft + 100);
    text.draw(rect, Color::white);
    EXPECT_EQ(text.getRebuildCount(), 1u);

    // Moving the texture to a region with a different position triggers a rebuild, even though the
    // text, font and rectangle are unchanged.
    texture->setAtlasRegion(atlasIndex, &second);
    text.draw(rect, Color::white);
    EXPECT_EQ(text.getRebuildCount(), 2u);
    // Appended to the same draw object: the last three rectangles (36 floats) are this draw's.
    const auto& values = foreground.getObjects(0).back().coords->textureCoords().values();
    ASSERT_GE(values.size(), 36u);
    EXPECT_EQ(values[values.size() - 36], sourceLeft + 300);
    // The regions are local variables, so the texture's pointer to them is cleared before they go
    // out of scope.
    texture->setAtlasRegion(atlasIndex, nullptr);
}

TEST_F(CachedTextTest, WithoutAFontNothingIsLaidOutOrDrawn)
{
    CachedText text;
    text.setText("abc");
    // With no font, wrapping leaves the text as it is and the size stays the invalid (-1, -1);
    // drawing adds no object.
    text.wrapText(6);
    EXPECT_EQ(text.getText(), "abc");
    EXPECT_EQ(text.getTextSize(), Size(-1, -1));
    text.draw(corners(0, 0, 99, 99), Color::white);
    EXPECT_TRUE(pool().getObjects(0).empty());

    text.setFont(m_font);
    // Once the font is set, a width of 12 holds two 6-pixel glyphs per line, so "abc" wraps to
    // "ab\nc": 12 wide and two lines of 16, 32 high.
    text.wrapText(12);
    EXPECT_EQ(text.getText(), "ab\nc");
    EXPECT_EQ(text.getTextSize(), Size(12, 32));
}
