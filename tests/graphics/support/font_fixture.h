// Fonts for tests: glyph sheets drawn from DejaVu Sans Mono (Debian's fonts-dejavu-core) with FreeType,
// font descriptors over them, and copies of the DejaVu TrueType files, all in the test's folder. The fixture
// adds to the graphics fixture and empties `g_fonts` after each test. Tests only.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "graphics/bitmap_font.h"
#include "graphics/font_manager.h"
#include "graphics/image.h"
#include "graphics/support/graphics_fixture.h"

namespace test_fonts {

inline const std::string DejaVuDir = "/usr/share/fonts/truetype/dejavu/";

inline std::string readHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A glyph sheet: glyph g sits in cell g - firstGlyph of a grid `columns` cells wide, white with the glyph's
// coverage as alpha, on a common baseline at the cell's left edge. Codes the face has no glyph for stay empty.
struct GlyphSheet
{
    Size cell;
    int columns{0};
    int firstGlyph{32};
    // 1 + the rightmost inked column of each glyph's cell (over the first `inkRows` rows), 0 when empty.
    std::array<int, 256> inkWidths{};
};

// Draws the sheet into `pngPath` (a path of the write directory) and tells what it drew.
inline GlyphSheet drawMonoSheet(const std::string& pngPath, const Size& cell, int pixelSize, int firstGlyph,
                                int columns, int inkRows)
{
    GlyphSheet sheet{cell, columns, firstGlyph, {}};
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, (DejaVuDir + "DejaVuSansMono.ttf").c_str(), 0, &face) != 0) {
        ADD_FAILURE() << "FreeType could not open DejaVuSansMono.ttf";
        return sheet;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    const int cells = 256 - firstGlyph;
    const int rows = (cells + columns - 1) / columns;
    Image image(Size(columns * cell.width(), rows * cell.height()), 4);
    uint8_t* pixels = image.getPixelData();
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    for (int code = firstGlyph; code < 256; ++code) {
        if (FT_Get_Char_Index(face, static_cast<FT_ULong>(code)) == 0 ||
            FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0)
            continue;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int cellLeft = ((code - firstGlyph) % columns) * cell.width();
        const int cellTop = ((code - firstGlyph) / columns) * cell.height();
        const int left = std::max(0, face->glyph->bitmap_left);
        const int top = std::max(0, ascender - face->glyph->bitmap_top);
        for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
            for (int column = 0; column < static_cast<int>(bitmap.width); ++column) {
                const uint8_t coverage = bitmap.buffer[row * bitmap.pitch + column];
                const int x = left + column;
                const int y = top + row;
                if (coverage == 0 || x >= cell.width() || y >= cell.height())
                    continue;
                uint8_t* pixel = pixels + ((static_cast<size_t>(cellTop + y) * image.getWidth()) + cellLeft + x) * 4;
                pixel[0] = pixel[1] = pixel[2] = 255;
                pixel[3] = coverage;
                if (y < inkRows)
                    sheet.inkWidths[code] = std::max(sheet.inkWidths[code], x + 1);
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    image.savePNG(pngPath);
    return sheet;
}

} // namespace test_fonts

class FontTest : public GraphicsTest
{
protected:
    static constexpr int MonoCellWidth = 10;
    static constexpr int MonoCellHeight = 18;
    static constexpr int MonoHeight = 16;

    void TearDown() override
    {
        g_fonts.clearFonts();
        GraphicsTest::TearDown();
    }

    // "mono.png": DejaVu Sans Mono at 14 px in 10 x 18 cells, 16 a row, from glyph 32.
    test_fonts::GlyphSheet writeMonoSheet()
    {
        return test_fonts::drawMonoSheet("mono.png", Size(MonoCellWidth, MonoCellHeight), 14, 32, 16, MonoHeight);
    }

    // A descriptor "<file>.vtfont" for a "Font" node with the given keys (one "key: value" a line).
    void writeDescriptor(const std::string& file, const std::vector<std::string>& keys) const
    {
        std::string text = "Font\n";
        for (const auto& key : keys)
            text += "  " + key + "\n";
        writeFile(file + ".vtfont", text);
    }

    // A font over the mono sheet whose every glyph is `width` wide (the space too), so layouts are sums.
    BitmapFontPtr importFixedFont(const std::string& name, int width, const std::string& spacing, int yOffset = 0)
    {
        writeMonoSheet();
        writeDescriptor(name, {"name: " + name, "texture: mono", "glyph-size: 10 18", "height: 16",
                               "space-width: " + std::to_string(width), "fixed-glyph-width: " + std::to_string(width),
                               "spacing: " + spacing, "y-offset: " + std::to_string(yOffset)});
        EXPECT_TRUE(g_fonts.importFont("/" + name));
        return g_fonts.fontExists(name) ? g_fonts.getFont(name) : nullptr;
    }

    // A DejaVu TrueType file copied into the test's folder under `name`.
    void copyDejaVu(const std::string& face, const std::string& name) const
    {
        writeFile(name, test_fonts::readHostFile(test_fonts::DejaVuDir + face));
    }
};
