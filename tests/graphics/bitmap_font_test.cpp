// Bitmap fonts from descriptors over a DejaVu Sans Mono glyph sheet: loading and measured widths, layout
// and alignment, clipping (checked on pixels read back), colour groups and drawing into a pool.
#include "graphics/bitmap_font.h"

#include "core/vtml_document.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/support/font_fixture.h"
#include "graphics/support/rect_corners.h"
#include "graphics/texture.h"

using testing::ElementsAre;
using testing::Pair;
using testing::SizeIs;
using testing::UnorderedElementsAre;

namespace {

class BitmapFontTest : public FontTest
{
protected:
    // Draws the font's rectangles of a text with the painter (white, alpha blending) and reads the surface.
    std::vector<uint8_t> paint(const BitmapFont& font, const std::string& text, Fw::AlignmentFlag align,
                               const Rect& screenRect)
    {
        // Alpha writing is on and the clear is opaque black, so any red byte above 0 read back is
        // ink from the white glyphs.
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color(0, 0, 0, 255));
        std::vector<Point> positions;
        Size box;
        // The box and positions are computed from the text and alignment, as a caller does, and
        // then handed to fillTextCoords.
        font.calculateGlyphsPositions(text, align, positions, &box);
        auto coords = CoordsBuffer::create();
        font.fillTextCoords(coords, text, box, align, screenRect, positions);
        // The texture gets its GL name only here; until then its id stays 0, as the first test
        // checks.
        font.getTexture()->create();
        g_painter->setTexture(font.getTexture());
        g_painter->setColor(Color::white);
        g_painter->drawCoords(*coords);
        return readAllPixels(Size(SurfaceWidth, SurfaceHeight));
    }
};

} // namespace

TEST_F(BitmapFontTest, DescriptorGlyphsTakeTheirInkedWidthsAndFixedOnes)
{
    const test_fonts::GlyphSheet sheet = writeMonoSheet();
    // Cells of 10 x 18 on the sheet, a glyph height of 16, a space 4 wide and a y offset of 2.
    writeDescriptor("mono", {"name: mono", "texture: mono", "glyph-size: 10 18", "height: 16", "space-width: 4",
                             "y-offset: 2"});
    ASSERT_TRUE(g_fonts.importFont("/mono"));
    const BitmapFontPtr font = g_fonts.getFont("mono");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getGlyphHeight(), MonoHeight);
    EXPECT_EQ(font->getYOffset(), 2);
    EXPECT_EQ(font->getFirstGlyph(), 32);
    EXPECT_EQ(font->getGlyphSpacing(), Size(0, 0));

    const auto& sizes = font->getGlyphsSize();
    const auto& advances = font->getGlyphsAdvance();
    // Ordinary glyphs are as wide as the ink measured on the sheet and advance by that width, with
    // no spacing.
    for (const char glyph : std::string("il.mW@")) {
        const auto code = static_cast<uint8_t>(glyph);
        ASSERT_GT(sheet.inkWidths[code], 0) << glyph;
        EXPECT_EQ(sizes[code], Size(sheet.inkWidths[code], MonoHeight)) << glyph;
        EXPECT_EQ(advances[code], sheet.inkWidths[code]) << glyph;
    }
    EXPECT_LT(sizes['.'].width(), sizes['m'].width());
    // Fixed glyphs; a cell without ink (the face has no glyph 0x80) keeps the whole cell width.
    EXPECT_EQ(sizes[' '].width(), 4);
    EXPECT_EQ(advances[' '], 4);
    // Code 127 is one pixel wide and advances by one.
    EXPECT_EQ(sizes[127].width(), 1);
    EXPECT_EQ(advances[127], 1);
    // A line feed is one pixel wide and a line high, but it does not move the pen.
    EXPECT_EQ(sizes['\n'], Size(1, MonoHeight));
    EXPECT_EQ(advances['\n'], 0);
    ASSERT_EQ(sheet.inkWidths[0x80], 0);
    EXPECT_EQ(sizes[0x80].width(), MonoCellWidth);

    // 'A' is cell 33: column 1 of row 2.
    EXPECT_EQ(font->getGlyphsTextureCoords()['A'], Rect(Point(10, 36), Size(sizes['A'].width(), MonoHeight)));
    // With 16 cells of 10 px per row, cell 33 starts at x 10 and y 2 x 18 = 36; the 160-pixel-wide
    // sheet has 14 rows, 224 cells for codes 32 to 255.
    EXPECT_EQ(font->getTexture()->getSize(), Size(160, 14 * MonoCellHeight));
    EXPECT_EQ(font->getTexture()->getId(), 0u) << "the GL texture waits for the first replay";
}

TEST_F(BitmapFontTest, RightAndCentreAlignedLinesStartAtTheWidestLinesRemainder)
{
    // A fixed font of 6-pixel glyphs with spacing 1 across and 2 between lines; the trailing 3
    // adds to the box height.
    const BitmapFontPtr font = importFixedFont("fixed", 6, "1 2", 3);
    ASSERT_NE(font, nullptr);
    // "ab" is 6 + 1 + 6 = 13 wide (no spacing after a line's last glyph), "abcd" is 4 x 6 + 3 = 27.
    std::vector<Point> positions;
    Size box;
    font->calculateGlyphsPositions("ab\nabcd", Fw::AlignRight, positions, &box);
    // Height 3 + two lines of 16 + one line gap of 2 = 37; the width is that of the widest line.
    EXPECT_EQ(box, Size(27, 3 + 16 + 16 + 2));
    // Right alignment shifts "ab" by 27 - 13 = 14, so 'a' is at 14 and 'b' at 14 + 6 + 1 = 21; the
    // line feed's entry is (0, 0), and the second line starts at y 16 + 2 = 18.
    EXPECT_THAT(positions, ElementsAre(Point(14, 0), Point(21, 0), Point(0, 0), Point(0, 18), Point(7, 18),
                                       Point(14, 18), Point(21, 18)));

    font->calculateGlyphsPositions("ab\nabcd", Fw::AlignCenter, positions, &box);
    // Centring shifts "ab" by (27 - 13) / 2 = 7, while the widest line starts at 0.
    EXPECT_EQ(positions[0], Point(7, 0));
    EXPECT_EQ(positions[3], Point(0, 18));

    // Control bytes take no room and keep their entries; the pen includes the spacing after the last glyph.
    positions.assign(3, Point(-5, -5));
    font->calculateGlyphsPositions("a\tb", Fw::AlignTopLeft, positions, &box);
    EXPECT_THAT(positions, ElementsAre(Point(0, 0), Point(-5, -5), Point(7, 0)));
    // One line, 3 + 16 = 19 high.
    EXPECT_EQ(font->calculateTextRectSize("a\tb"), Size(13, 19));
}

TEST_F(BitmapFontTest, AnEmptyTextHasAGlyphHighBoxAndLeavesThePositionsAlone)
{
    const BitmapFontPtr font = importFixedFont("fixed", 6, "0 0", 3);
    ASSERT_NE(font, nullptr);
    std::vector<Point> positions{Point(9, 9)};
    Size box;
    // With no glyphs the box is 0 wide but still one glyph height plus 3 high, and the positions
    // keep what they held.
    font->calculateGlyphsPositions("", Fw::AlignCenter, positions, &box);
    EXPECT_EQ(box, Size(0, 3 + 16));
    EXPECT_THAT(positions, ElementsAre(Point(9, 9)));
}

TEST_F(BitmapFontTest, ACentredTextLargerThanItsRectIsCutWithItsTextureRectsMovedAlike)
{
    writeMonoSheet();
    writeDescriptor("mono", {"name: mono", "texture: mono", "glyph-size: 10 18", "height: 16"});
    ASSERT_TRUE(g_fonts.importFont("/mono"));
    const BitmapFontPtr font = g_fonts.getFont("mono");
    // Glyphs of varied widths on two lines, so the centred box is wider and taller than the small
    // rectangle below.
    const std::string text = "Wm@\nqgW";

    // Whole in a large rectangle, then cut by a small one placed so the glyphs land on the same pixels.
    std::vector<Point> positions;
    Size box;
    font->calculateGlyphsPositions(text, Fw::AlignCenter, positions, &box);
    ASSERT_GT(box.width(), 20);
    ASSERT_GT(box.height(), 10);
    const Rect large = corners(100, 100, 199, 199);
    // Each offset is where centring puts the box's top-left inside its rectangle; subtracting them
    // places the small rectangle so that both put the text on the same screen pixels.
    const Point largeOffset((100 - box.width()) / 2, (100 - box.height()) / 2);
    const Point smallOffset((20 - box.width()) / 2, (10 - box.height()) / 2);
    const Point smallTopLeft = large.topLeft() + largeOffset - smallOffset;
    const Rect small(smallTopLeft, Size(20, 10));
    const std::vector<uint8_t> whole = paint(*font, text, Fw::AlignCenter, large);
    const std::vector<uint8_t> cut = paint(*font, text, Fw::AlignCenter, small);

    int inkedInside = 0;
    for (int y = 0; y < SurfaceHeight; ++y) {
        // Inside the small rectangle the cut drawing must match the whole one pixel for pixel, and
        // outside it must leave the black clear.
        for (int x = 0; x < SurfaceWidth; ++x) {
            const size_t at = (static_cast<size_t>(y) * SurfaceWidth + x) * 4;
            if (small.contains(Point(x, y))) {
                ASSERT_EQ(cut[at], whole[at]) << x << "," << y;
                inkedInside += cut[at] > 0 ? 1 : 0;
            } else {
                ASSERT_EQ(cut[at], 0) << "drawn outside the rectangle at " << x << "," << y;
            }
        }
    }
    // Ink inside the rectangle shows that the equality above did not hold just because nothing was
    // drawn.
    EXPECT_GT(inkedInside, 20);
}

TEST_F(BitmapFontTest, ClippedRectanglesKeepTheirTextureRectanglesTheSameSize)
{
    const BitmapFontPtr font = importFixedFont("fixed", 6, "1 0");
    ASSERT_NE(font, nullptr);
    std::vector<Point> positions;
    Size box;
    font->calculateGlyphsPositions("abcd", Fw::AlignCenter, positions, &box);
    ASSERT_EQ(box, Size(27, 16));
    // dx = (10 - 27) / 2 = -8 and dy = (5 - 16) / 2 = -5: 'a' is left of the rectangle, 'b' cut on three sides.
    const auto pairs = font->getDrawTextCoords("abcd", box, Fw::AlignCenter, corners(100, 100, 109, 104), positions);
    // 'a' (92 to 97) and 'd' (from 113) fall outside, while 'b' spans 99 to 104 and 'c' 106 to
    // 111, so both are cut.
    ASSERT_THAT(pairs, SizeIs(2));
    const Rect bSource = font->getGlyphsTextureCoords()['b'];
    EXPECT_EQ(pairs[0].first, corners(100, 100, 104, 104));
    // Cutting one column off the left and five rows off the top of 'b' moves its texture rectangle
    // by the same amounts and keeps it 5 x 5.
    EXPECT_EQ(pairs[0].second, corners(bSource.left() + 1, bSource.top() + 5, bSource.right(), bSource.top() + 9));
    EXPECT_EQ(pairs[1].first, corners(106, 100, 109, 104));
    EXPECT_EQ(pairs[1].second.size(), pairs[1].first.size());

    auto coords = CoordsBuffer::create();
    font->fillTextCoords(coords, "abcd", box, Fw::AlignCenter, corners(100, 100, 109, 104), positions);
    // Two rectangles of six vertices each, and the same count of texture coordinates.
    EXPECT_EQ(coords->getVertexCount(), 12);
    EXPECT_EQ(coords->getTextureCoordCount(), 12);
    font->fillTextCoords(coords, "abcd", box, Fw::AlignCenter, corners(5, 5, 4, 4), positions);
    EXPECT_EQ(coords->getVertexCount(), 0) << "an invalid rectangle empties the buffer";
}

TEST_F(BitmapFontTest, GlyphsTouchingTheRectEdgesAreLeftWholeAndOnePixelMoreIsCut)
{
    const BitmapFontPtr font = importFixedFont("fixed", 6, "1 0");
    ASSERT_NE(font, nullptr);
    std::vector<Point> positions;
    Size box;
    font->calculateGlyphsPositions("ab", Fw::AlignTopLeft, positions, &box);
    ASSERT_EQ(box, Size(13, 16));
    // The rectangles the buffer gets must be those getDrawTextCoords cuts, whether a glyph is whole or not.
    const struct
    {
        Rect screenRect;
        int wholeGlyphs;
    } cases[] = {
        {corners(10, 20, 22, 35), 2}, // the text's box exactly
        {corners(10, 20, 21, 35), 1}, // one pixel narrower: 'b' loses its last column
        {corners(10, 20, 22, 34), 0}, // one pixel lower: both lose their last row
        {corners(10, 20, 60, 60), 2},
    };
    for (const auto& [screenRect, wholeGlyphs] : cases) {
        SCOPED_TRACE(testing::Message() << screenRect.width() << "x" << screenRect.height());
        CoordsBuffer expected;
        int whole = 0;
        for (const auto& [dest, src] : font->getDrawTextCoords("ab", box, Fw::AlignTopLeft, screenRect, positions)) {
            expected.vertices().addRect(dest);
            expected.textureCoords().addRect(src);
            // A glyph counts as whole when its screen rectangle keeps the full 6 x 16.
            whole += dest.size() == Size(6, 16) ? 1 : 0;
        }
        EXPECT_EQ(whole, wholeGlyphs);
        auto coords = CoordsBuffer::create();
        // fillTextCoords must give exactly the rectangles getDrawTextCoords returns, in the same
        // order.
        font->fillTextCoords(coords, "ab", box, Fw::AlignTopLeft, screenRect, positions);
        EXPECT_EQ(coords->vertices().values(), expected.vertices().values());
        EXPECT_EQ(coords->textureCoords().values(), expected.textureCoords().values());
    }
}

TEST_F(BitmapFontTest, ALongTextCutByItsRectangleGivesTheRectanglesGlyphByGlyphCuttingGives)
{
    const BitmapFontPtr font = importFixedFont("fixed", 6, "1 0");
    ASSERT_NE(font, nullptr);
    // Lines of 39 glyphs, long enough that the buffer is written in several blocks, with line feeds, spaces
    // and glyphs cut or dropped at the rectangle's right and bottom edges in between.
    std::string text;
    // Twenty lines of 39 bytes each, every eighth byte a space, each line ending in a line feed.
    for (int line = 0; line < 20; ++line) {
        for (int i = 0; i < 39; ++i)
            text += i % 8 == 7 ? ' ' : static_cast<char>('a' + (line + i) % 26);
        text += '\n';
    }
    std::vector<Point> positions;
    Size box;
    font->calculateGlyphsPositions(text, Fw::AlignTopLeft, positions, &box);
    // The text's own box, a rectangle that cuts lines and glyphs at its right and bottom, and an
    // invalid one (right before left) that must give nothing.
    for (const Rect& screenRect : {Rect(Point(3, 4), box), corners(3, 4, 150, 170), corners(3, 4, 2, 3)}) {
        SCOPED_TRACE(testing::Message() << screenRect.width() << "x" << screenRect.height());
        CoordsBuffer expected;
        for (const auto& [dest, src] : font->getDrawTextCoords(text, box, Fw::AlignTopLeft, screenRect, positions)) {
            expected.vertices().addRect(dest);
            expected.textureCoords().addRect(src);
        }
        auto coords = CoordsBuffer::create();
        coords->vertices().addRect(corners(0, 0, 1, 1)); // emptied first
        font->fillTextCoords(coords, text, box, Fw::AlignTopLeft, screenRect, positions);
        EXPECT_EQ(coords->vertices().values(), expected.vertices().values());
        EXPECT_EQ(coords->textureCoords().values(), expected.textureCoords().values());
    }
}

TEST_F(BitmapFontTest, ColourRunsGiveOneBufferPerColour)
{
    const BitmapFontPtr font = importFixedFont("fixed", 6, "0 0");
    ASSERT_NE(font, nullptr);
    const std::string text = "aabbcc";
    std::vector<Point> positions;
    Size box;
    font->calculateGlyphsPositions(text, Fw::AlignTopLeft, positions, &box);
    const Rect screen = corners(0, 0, 99, 99);

    // Pairs each group's colour with its vertex count, six vertices per glyph.
    const auto vertexCounts = [](const ColorCoordsList& list) {
        std::vector<std::pair<uint32_t, int>> counts;
        for (const auto& [color, coords] : list)
            counts.emplace_back(color.rgba(), coords->getVertexCount());
        return counts;
    };
    ColorCoordsList list;
    // The red runs cover "aa" and "cc", 4 glyphs and 24 vertices in one red buffer, and the green
    // "bb" gives 12.
    font->fillTextColorCoords(list, text, {{0, Color::red}, {2, Color::green}, {4, Color::red}}, box,
                              Fw::AlignTopLeft, screen, positions);
    EXPECT_THAT(vertexCounts(list), UnorderedElementsAre(Pair(Color::red.rgba(), 24), Pair(Color::green.rgba(), 12)));

    // The first run holds from byte 0 whatever its start; no runs: one group of colour (0, 0, 0, 0).
    font->fillTextColorCoords(list, text, {{3, Color::blue}, {4, Color::red}}, box, Fw::AlignTopLeft, screen, positions);
    // Blue holds bytes 0 to 3, that is 4 glyphs, and red the last 2.
    EXPECT_THAT(vertexCounts(list), UnorderedElementsAre(Pair(Color::blue.rgba(), 24), Pair(Color::red.rgba(), 12)));
    font->fillTextColorCoords(list, text, {}, box, Fw::AlignTopLeft, screen, positions);
    EXPECT_THAT(vertexCounts(list), ElementsAre(Pair(0u, 36)));
}

TEST_F(BitmapFontTest, DrawTextAddsOneRectanglePerVisibleGlyphToTheCurrentPool)
{
    const BitmapFontPtr font = importFixedFont("fixed", 6, "0 0");
    ASSERT_NE(font, nullptr);
    // The viewport is sized to the surface, the pools are set up, and the foreground pool is
    // selected and reset, so drawText has a current pool holding nothing yet.
    g_graphics.setViewportSize(Size(SurfaceWidth, SurfaceHeight));
    g_drawPool.init();
    g_drawPool.select(DrawPoolType::FOREGROUND);
    DrawPool& pool = *g_drawPool.get(DrawPoolType::FOREGROUND);
    pool.resetState();

    font->drawText("ab c\nd", corners(10, 10, 109, 109), Color::yellow, Fw::AlignTopLeft);
    // All glyphs of one colour go into a single draw object.
    ASSERT_THAT(pool.getObjects(0), SizeIs(1));
    const DrawPool::DrawObject& object = pool.getObjects(0)[0];
    EXPECT_EQ(object.coords->getVertexCount(), 5 * 6) << "four glyphs and the space";
    EXPECT_EQ(object.state.color, Color::yellow);
    EXPECT_EQ(object.state.texture, font->getTexture());

    // Deselects the pool and tears the pools down again.
    g_drawPool.select(DrawPoolType::LAST);
    g_drawPool.terminate();
}

TEST_F(BitmapFontTest, AFontWithoutTextureLaysOutButDrawsNothing)
{
    // The descriptor names a texture that does not exist, yet the import still succeeds.
    writeDescriptor("ghost", {"name: ghost", "texture: missing", "glyph-size: 10 18", "height: 16"});
    ASSERT_TRUE(g_fonts.importFont("/ghost"));
    const BitmapFontPtr font = g_fonts.getFont("ghost");
    EXPECT_EQ(font->getTexture(), nullptr);
    // Layout needs only the descriptor's sizes, so the height is still 16.
    EXPECT_EQ(font->calculateTextRectSize("abc").height(), 16);
    std::vector<Point> positions;
    Size box;
    font->calculateGlyphsPositions("abc", Fw::AlignTopLeft, positions, &box);
    // Without a texture no rectangle is produced.
    EXPECT_TRUE(font->getDrawTextCoords("abc", box, Fw::AlignTopLeft, corners(0, 0, 99, 99), positions).empty());
}

// Glyphs, spacings and heights at the descriptor bound: a long text passes int, and is laid out within the
// text extent instead of wrapping around.
TEST_F(BitmapFontTest, LongTextsAreLaidOutWithinTheTextExtent)
{
    writeMonoSheet();
    writeDescriptor("wide", {"name: wide", "texture: mono", "glyph-size: 10 18", "height: 4096",
                             "fixed-glyph-width: 4096", "spacing: 4096 4096"});
    ASSERT_TRUE(g_fonts.importFont("/wide"));
    const BitmapFontPtr font = g_fonts.getFont("wide");
    constexpr int Extent = BitmapFont::MaxTextExtent;

    // 600000 lines of 8192 pixels, and a line of 300000 glyphs 8192 pixels apart: both past 2^31.
    const std::string tall = std::string(600000, '\n') + "a";
    const std::string wide(300000, 'a');
    std::vector<Point> positions;
    Size box;
    for (const Fw::AlignmentFlag align : {Fw::AlignTopLeft, Fw::AlignTopRight}) {
        SCOPED_TRACE(align);
        font->calculateGlyphsPositions(tall, align, positions, &box);
        // The last line's y stops at MaxTextExtent instead of wrapping, and the box is one glyph
        // wide; the widest line starts at 0 under either alignment, so the checked glyphs sit
        // alike.
        EXPECT_EQ(positions[tall.size() - 1], Point(0, Extent));
        EXPECT_EQ(box, Size(4096, Extent));

        font->calculateGlyphsPositions(wide, align, positions, &box);
        // The second glyph sits one 8192 step along, and the last is held at the extent.
        EXPECT_EQ(positions[1], Point(8192, 0));
        EXPECT_EQ(positions[wide.size() - 1], Point(Extent, 0));
        EXPECT_EQ(box, Size(Extent, 4096));
    }

    // Only the first glyph of the long line shows, cut to the rectangle.
    font->calculateGlyphsPositions(wide, Fw::AlignTopLeft, positions, &box);
    const auto pairs = font->getDrawTextCoords(wide, box, Fw::AlignTopLeft, Rect(0, 0, 800, 600), positions);
    ASSERT_THAT(pairs, SizeIs(1));
    // The first glyph's 4096 x 4096 rectangle is cut to the 800 x 600 one at the origin.
    EXPECT_EQ(pairs[0].first, corners(0, 0, 799, 599));
}
