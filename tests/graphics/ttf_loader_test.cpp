// TrueType fonts from Debian's DejaVu files: the glyph atlas and metrics, and outlines drawn around the ink.
#include "graphics/ttf_loader.h"

#include "graphics/support/font_fixture.h"
#include "graphics/texture.h"

namespace {

using Pixel = std::array<uint8_t, 4>;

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
        font.getTexture()->create();
        g_painter->setTexture(font.getTexture());
        g_painter->setColor(Color::white);
        g_painter->drawCoords(*coords);
        return readAllPixels(Size(SurfaceWidth, SurfaceHeight));
    }

    static Pixel pixel(const std::vector<uint8_t>& pixels, int x, int y)
    {
        const size_t at = (static_cast<size_t>(y) * SurfaceWidth + x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
};

bool isWhite(const Pixel& p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

} // namespace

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
        if (code == 127)
            continue;
        widest = std::max(widest, sizes[code].width());
        tallest = std::max(tallest, sizes[code].height());
        const Rect& rect = font->getGlyphsTextureCoords()[code];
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
    EXPECT_EQ(sizes['\n'], Size(1, font->getGlyphHeight()));
    // Ink below the baseline stays inside the line box.
    const int descent = font->getGlyphsOffset()['g'].y + sizes['g'].height();
    EXPECT_LE(descent, font->getGlyphHeight() + font->getYOffset());
    EXPECT_GT(font->getGlyphsOffset()['g'].y, font->getGlyphsOffset()['A'].y);
}

TEST_F(TTFLoaderTest, AStrokedTextShowsDarkEdgesAroundWhiteInk)
{
    const BitmapFontPtr plain = TTFLoader::load("DejaVuSans.ttf", 24);
    const BitmapFontPtr stroked = TTFLoader::load("DejaVuSans.ttf", 24, 2, Color::black);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(stroked, nullptr);
    EXPECT_EQ(stroked->getName(), "DejaVuSans_24_s2_000000ff");
    EXPECT_EQ(stroked->getGlyphsAdvance()['A'], plain->getGlyphsAdvance()['A'] + 2);

    // Scanning each row from the left, the outline (which darkens the blue) comes before the white ink.
    const auto edgeRows = [this](const BitmapFont& font, int& darkFirst, int& whiteFirst) {
        // The space keeps the outline's negative bearing inside the rectangle.
        const std::vector<uint8_t> pixels = paintOnBlue(font, " Ag");
        darkFirst = whiteFirst = 0;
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
    EXPECT_EQ(TTFLoader::fontName("fonts/sans.ttf", 14, 0, Color::red), "sans_14");
    EXPECT_EQ(TTFLoader::fontName("fonts\\sans.ttf", 14, 1, Color(255, 0, 0, 128)), "sans_14_s1_ff000080");
    EXPECT_EQ(TTFLoader::fontName("face", 9, 3, Color::black), "face_9_s3_000000ff");
}
