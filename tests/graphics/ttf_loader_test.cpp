// TrueType fonts from Debian's DejaVu files: the glyph atlas and metrics, and outlines drawn around the ink;
// sizes, strokes and glyphs too large for an atlas are refused before anything is drawn.
#include "graphics/ttf_loader.h"

#include "graphics/support/font_fixture.h"
#include "graphics/support/ttf_builder.h"
#include "graphics/support/pixel_colors.h"
#include "graphics/texture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::AllOf;

namespace {

// Copies the DejaVu Sans font into the test folder before each test.
class TTFLoaderTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        copyDejaVu("DejaVuSans.ttf", "DejaVuSans.ttf");
    }

    // Draws the text in white at (20, 20) over a blue surface and reads the surface back.
    std::vector<uint8_t> paintOnBlue(const BitmapFont& font, const std::string& text)
    {
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color(0, 0, 255, 255));
        std::vector<Point> positions;
        Size box;
        font.calculateGlyphsPositions(text, Fw::AlignTopLeft, positions, &box);
        auto coords = CoordsBuffer::create();
        font.fillTextCoords(coords, text, box, Fw::AlignTopLeft, Rect(Point(20, 20), box), positions);
        // The font texture may still hold only a pending image, so create() uploads it before it
        // is bound.
        font.getTexture()->create();
        g_painter->setTexture(font.getTexture());
        g_painter->setColor(Color::white);
        g_painter->drawCoords(*coords);
        return readAllPixels(Size(SurfaceWidth, SurfaceHeight));
    }

    static Pixel pixel(const std::vector<uint8_t>& pixels, int x, int y)
    {
        // Pixels are row-major RGBA. For example, (1, 0) starts at byte 4.
        const size_t at = (static_cast<size_t>(y) * SurfaceWidth + x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
};

// All three colour channels must exceed 200. Blue alone being high is just the background.
bool isWhite(const Pixel& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

} // namespace

// Each glyph sits in a cell of (widest + 2) by (tallest + 2) in a 16x16 grid. 'A' is code 65 = 4 *
// 16 + 1, so it lands in column 1, row 4.
TEST_F(TTFLoaderTest, GlyphsSitInSixteenBySixteenCellsOfTheirExactSize)
{
    const BitmapFontPtr font = TTFLoader::load("DejaVuSans.ttf", 14);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getName(), "DejaVuSans_14");
    EXPECT_EQ(font->getFirstGlyph(), 32);
    EXPECT_EQ(font->getGlyphSpacing(), Size(0, 0));
    EXPECT_GE(font->getGlyphHeight(), 14);

    const auto& sizes = font->getGlyphsSize();
    int widest = 0;
    int tallest = 0;
    for (int code = 32; code < 256; ++code) {
        // Code 127 has its own fixed 1-pixel width, so it is kept out of the widest and tallest
        // measures.
        if (code == 127)
            continue;
        widest = std::max(widest, sizes[code].width());
        tallest = std::max(tallest, sizes[code].height());
        const Rect& rect = font->getGlyphsTextureCoords()[code];
        // Glyphs with no ink have no rectangle to compare.
        if (sizes[code].width() > 0 && sizes[code].height() > 0) {
            EXPECT_EQ(rect.size(), sizes[code]) << code;
        }
    }
    EXPECT_EQ(font->getTexture()->getSize(), Size(16 * (widest + 2), 16 * (tallest + 2)));
    EXPECT_EQ(font->getGlyphsTextureCoords()['A'].topLeft(), Point(1 * (widest + 2), 4 * (tallest + 2)));

    EXPECT_EQ(sizes[' '], Size(0, 0));
    EXPECT_GT(font->getGlyphsAdvance()[' '], 0);
    EXPECT_EQ(sizes[127].width(), 1);
    EXPECT_EQ(font->getGlyphsAdvance()[127], 1);
    // The newline counts as 1 pixel wide and a full line high.
    EXPECT_EQ(sizes['\n'], Size(1, font->getGlyphHeight()));
    // Ink below the baseline stays inside the line box.
    const int descent = font->getGlyphsOffset()['g'].y + sizes['g'].height();
    EXPECT_LE(descent, font->getGlyphHeight() + font->getYOffset());
    // The ink of 'g' starts lower than that of 'A'.
    EXPECT_GT(font->getGlyphsOffset()['g'].y, font->getGlyphsOffset()['A'].y);
}

TEST_F(TTFLoaderTest, AStrokedTextShowsDarkEdgesAroundWhiteInk)
{
    const BitmapFontPtr plain = TTFLoader::load("DejaVuSans.ttf", 24);
    const BitmapFontPtr stroked = TTFLoader::load("DejaVuSans.ttf", 24, 2, Color::black);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(stroked, nullptr);
    EXPECT_EQ(stroked->getName(), "DejaVuSans_24_s2_000000ff");
    // With a stroke of 2, the advance of 'A' is 2 pixels more than without.
    EXPECT_EQ(stroked->getGlyphsAdvance()['A'], plain->getGlyphsAdvance()['A'] + 2);

    // Scanning each row from the left, the outline (which darkens the blue) comes before the white ink.
    const auto edgeRows = [this](const BitmapFont& font, int& darkFirst, int& whiteFirst) {
        // The space keeps the outline's negative bearing inside the rectangle.
        const std::vector<uint8_t> pixels = paintOnBlue(font, " Ag");
        darkFirst = whiteFirst = 0;
        // Rows span from the drawing origin at y = 20 through the line height plus the font's y
        // offset.
        for (int y = 20; y < 20 + font.getGlyphHeight() + font.getYOffset(); ++y) {
            bool dark = false;
            for (int x = 20; x < 120; ++x) {
                const Pixel p = pixel(pixels, x, y);
                dark = dark || p[2] < 128;
                if (isWhite(p)) {
                    ++(dark ? darkFirst : whiteFirst);
                    break;
                }
            }
        }
    };
    int darkFirst = 0;
    int whiteFirst = 0;
    edgeRows(*stroked, darkFirst, whiteFirst);
    EXPECT_GE(darkFirst, 10);
    EXPECT_EQ(whiteFirst, 0);
    edgeRows(*plain, darkFirst, whiteFirst);
    EXPECT_EQ(darkFirst, 0) << "without a stroke the ink is white only";
    EXPECT_GE(whiteFirst, 5);
}

TEST_F(TTFLoaderTest, StrokeColourAndSizesMakeDistinctNames)
{
    // The name drops directories of either slash kind and the extension. A stroke of 0 leaves out
    // the stroke and colour suffix, and the colour is written as rrggbbaa hex, so Color(255, 0, 0,
    // 128) gives ff000080.
    EXPECT_EQ(TTFLoader::fontName("fonts/sans.ttf", 14, 0, Color::red), "sans_14");
    EXPECT_EQ(TTFLoader::fontName("fonts\\sans.ttf", 14, 1, Color(255, 0, 0, 128)), "sans_14_s1_ff000080");
    EXPECT_EQ(TTFLoader::fontName("face", 9, 3, Color::black), "face_9_s3_000000ff");
}

namespace {

// One case of a font request that must be refused, named by its name field in the test output.
struct Refusal
{
    std::string name;
    std::string file;
    int size;
    int stroke;
    // The size is counted from the largest one whose cells fit the largest atlas.
    bool fromLargest;
    std::string reason;
};

std::ostream& operator<<(std::ostream& out, const Refusal& refusal) { return out << refusal.name; }

// Adds a bold oblique font and a hand-built font whose 'b' is far larger than any cell.
class TTFRefusalTest : public TTFLoaderTest, public testing::WithParamInterface<Refusal>
{
protected:
    void SetUp() override
    {
        TTFLoaderTest::SetUp();
        copyDejaVu("DejaVuSans-BoldOblique.ttf", "DejaVuSans-BoldOblique.ttf");
        // 'b' spans 32 em: 512 pixels at size 16, where the others are 8 by 12.
        writeFile("huge.ttf", test_fonts::buildRectangleFont(1000, {{'a', 500, 700}, {'b', 32000, 32000},
                                                                    {'c', 500, 700}}));
    }

    // The largest size whose em fits an atlas cell: 16 cells a side within the largest texture (at most
    // 16384), each keeping 2 empty pixels.
    static int largestSize() { return std::min(g_graphics.getMaxTextureSize(), 16384) / 16 - 2; }
};

} // namespace

// Each refusal returns an empty name, logs the reason (naming the file) and then the generic
// failure, and leaves no default font set.
TEST_P(TTFRefusalTest, IsLoggedOnceAndLoadsNothing)
{
    const Refusal& refusal = GetParam();
    // With fromLargest, the size field is an offset, so 1 means one past the largest size and 0
    // means the largest size itself.
    const int size = refusal.fromLargest ? largestSize() + refusal.size : refusal.size;
    const LogMark mark;
    EXPECT_EQ(g_fonts.loadTTF(refusal.file, size, refusal.stroke, Color::black), "");
    EXPECT_THAT(mark.texts(Fw::LogError),
                ElementsAre(AllOf(HasSubstr(refusal.reason), HasSubstr(refusal.file)),
                            "Failed to load TTF font: " + refusal.file));
    EXPECT_EQ(g_fonts.getDefaultFont(), nullptr);
}

// The stroked huge glyph grows from 512 to 516 pixels, because a stroke of 2 adds 2 on each side.
INSTANTIATE_TEST_SUITE_P(
    Cases, TTFRefusalTest,
    testing::Values(
        Refusal{"ZeroSize", "DejaVuSans.ttf", 0, 0, false, "TTF font size 0 is not above 0"},
        Refusal{"NegativeSize", "DejaVuSans.ttf", -5, 0, false, "TTF font size -5 is not above 0"},
        Refusal{"NegativeStroke", "DejaVuSans.ttf", 16, -1, false, "TTF stroke width -1 is negative"},
        Refusal{"SizeBeyondTheAtlas", "DejaVuSans.ttf", 1500, 0, false, "size 1500 with stroke 0 does not fit"},
        Refusal{"StrokeBeyondTheAtlas", "DejaVuSans.ttf", 16, 5000, false, "size 16 with stroke 5000 does not fit"},
        Refusal{"OnePixelPastTheLargestSize", "DejaVuSans.ttf", 1, 0, true, "with stroke 0 does not fit"},
        // Accepted sizes whose glyphs are still too wide for the cells.
        Refusal{"GlyphsWiderThanTheirCells", "DejaVuSans-BoldOblique.ttf", 0, 0, true, "TTF glyph atlas of"},
        Refusal{"StrokedGlyphsWiderThanTheirCells", "DejaVuSans-BoldOblique.ttf", -2, 1, true, "TTF glyph atlas of"},
        Refusal{"OneHugeGlyph", "huge.ttf", 16, 0, false, "TTF glyph 98 of huge.ttf would be 512x512 pixels"},
        Refusal{"OneHugeStrokedGlyph", "huge.ttf", 16, 2, false, "TTF glyph 98 of huge.ttf would be 516x516 pixels"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

TEST_F(TTFLoaderTest, AFontWithinTheBoundsLoadsWithItsGlyphSizes)
{
    // With 1000 units to the em at size 16, 'a' is 500 by 750 units, which is 8 by 12 pixels, and
    // 'b' is 16 by 16.
    writeFile("small.ttf", test_fonts::buildRectangleFont(1000, {{'a', 500, 750}, {'b', 1000, 1000}}));
    const BitmapFontPtr font = TTFLoader::load("small.ttf", 16, 1, Color::black);
    ASSERT_NE(font, nullptr);
    // The outline adds the stroke width on each side.
    EXPECT_EQ(font->getGlyphsSize()['a'], Size(8 + 2, 12 + 2));
    EXPECT_EQ(font->getGlyphsSize()['b'], Size(16 + 2, 16 + 2));
    // The widest glyph, 18 pixels, plus 2 empty pixels gives a cell of 20, so the atlas is 16 * 20
    // = 320 pixels a side.
    EXPECT_EQ(font->getTexture()->getSize(), Size(16 * (18 + 2), 16 * (18 + 2)));
}

TEST_F(TTFLoaderTest, FontsLoadedSideBySideMatchFontsLoadedOneByOne)
{
    const std::vector<TTFLoader::Request> requests = {
        {"DejaVuSans.ttf", 14}, {"DejaVuSans.ttf", 11, 1, Color::black}, {"missing.ttf", 12},
        {"DejaVuSans.ttf", 0}, {"DejaVuSans.ttf", 13, 2, Color::red}, {"DejaVuSans.ttf", 10, 1, Color::black}};
    const LogMark mark;
    // Loads all requests together. A failed request leaves null at its index, so results line up
    // with requests.
    const std::vector<BitmapFontPtr> fonts = TTFLoader::loadAll(requests);
    // Each refusal is logged once, as by a load of its own.
    EXPECT_THAT(mark.texts(Fw::LogError),
                ElementsAre(HasSubstr("TTF font file not found: missing.ttf"), HasSubstr("TTF font size 0 is not above 0")));
    ASSERT_EQ(fonts.size(), requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        const TTFLoader::Request& request = requests[i];
        const BitmapFontPtr alone = TTFLoader::load(request.file, request.pixelSize, request.strokeWidth,
                                                    request.strokeColor);
        SCOPED_TRACE(request.file + " " + std::to_string(request.pixelSize));
        // A request that fails alone must also fail in the batch.
        if (!alone) {
            EXPECT_EQ(fonts[i], nullptr);
            continue;
        }
        ASSERT_NE(fonts[i], nullptr);
        EXPECT_EQ(fonts[i]->getName(), alone->getName());
        EXPECT_EQ(fonts[i]->getGlyphsSize(), alone->getGlyphsSize());
        // Comparing the pending images compares the atlas bytes before any upload.
        EXPECT_EQ(fonts[i]->getTexture()->getPendingImage()->getPixels(),
                  alone->getTexture()->getPendingImage()->getPixels());
    }
}
