// A minimal TrueType file for tests: each given character is a filled rectangle standing on the baseline,
// with the file's own units per em, so a test can make a glyph of any size a real face never has. Only
// the tables FreeType needs (cmap, glyf, head, hhea, hmtx, loca, maxp). Tests only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace test_fonts {

struct RectangleGlyph
{
    char code;
    int16_t width;  // font units
    int16_t height; // font units
};

namespace ttf_detail {

inline void put16(std::string& out, uint32_t value)
{
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

inline void put32(std::string& out, uint32_t value)
{
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

// One closed contour of four on-curve points, coordinates as 16-bit deltas.
inline std::string rectangleOutline(int16_t width, int16_t height)
{
    std::string glyph;
    put16(glyph, 1);                          // contours
    put16(glyph, 0);                          // xMin
    put16(glyph, 0);                          // yMin
    put16(glyph, static_cast<uint16_t>(width));
    put16(glyph, static_cast<uint16_t>(height));
    put16(glyph, 3);                          // last point of the contour
    put16(glyph, 0);                          // no instructions
    glyph.append(4, '\x01');                  // on curve, long x and y
    for (const int16_t dx : {int16_t{0}, width, int16_t{0}, static_cast<int16_t>(-width)})
        put16(glyph, static_cast<uint16_t>(dx));
    for (const int16_t dy : {int16_t{0}, int16_t{0}, height, int16_t{0}})
        put16(glyph, static_cast<uint16_t>(dy));
    while (glyph.size() % 4 != 0)
        glyph.push_back('\0');
    return glyph;
}

} // namespace ttf_detail

// Glyph 0 is an empty .notdef; glyph i + 1 draws glyphs[i], whose advance is its width. Codes ascending.
inline std::string buildRectangleFont(uint16_t unitsPerEm, const std::vector<RectangleGlyph>& glyphs)
{
    using ttf_detail::put16;
    using ttf_detail::put32;
    const auto glyphCount = static_cast<uint16_t>(glyphs.size() + 1);

    std::string glyf;
    std::string loca;
    put32(loca, 0);
    put32(loca, 0); // .notdef has no outline
    int16_t widest = 0;
    int16_t tallest = 0;
    for (const RectangleGlyph& glyph : glyphs) {
        glyf += ttf_detail::rectangleOutline(glyph.width, glyph.height);
        put32(loca, static_cast<uint32_t>(glyf.size()));
        widest = std::max(widest, glyph.width);
        tallest = std::max(tallest, glyph.height);
    }

    std::string head;
    put32(head, 0x00010000);
    put32(head, 0x00010000); // revision
    put32(head, 0);          // checksum adjustment
    put32(head, 0x5F0F3CF5);
    put16(head, 0x000B);     // baseline at 0, integer ppem
    put16(head, unitsPerEm);
    head.append(16, '\0');   // created, modified
    put16(head, 0);
    put16(head, 0);
    put16(head, static_cast<uint16_t>(widest));
    put16(head, static_cast<uint16_t>(tallest));
    put16(head, 0);          // mac style
    put16(head, 8);          // lowest readable ppem
    put16(head, 2);          // direction hint
    put16(head, 1);          // long loca offsets
    put16(head, 0);

    std::string hhea;
    put32(hhea, 0x00010000);
    put16(hhea, unitsPerEm * 4 / 5);                             // ascender
    put16(hhea, static_cast<uint16_t>(-(unitsPerEm / 5)));      // descender
    put16(hhea, 0);                                               // line gap
    put16(hhea, static_cast<uint16_t>(widest));                   // largest advance
    put16(hhea, 0);
    put16(hhea, 0);
    put16(hhea, static_cast<uint16_t>(widest));
    put16(hhea, 1); // caret rise
    put16(hhea, 0);
    put16(hhea, 0);
    hhea.append(8, '\0');
    put16(hhea, 0);
    put16(hhea, glyphCount);

    std::string hmtx;
    put16(hmtx, static_cast<uint16_t>(unitsPerEm / 2));
    put16(hmtx, 0);
    for (const RectangleGlyph& glyph : glyphs) {
        put16(hmtx, static_cast<uint16_t>(glyph.width));
        put16(hmtx, 0);
    }

    std::string maxp;
    put32(maxp, 0x00010000);
    put16(maxp, glyphCount);
    put16(maxp, 4); // points
    put16(maxp, 1); // contours
    put16(maxp, 0);
    put16(maxp, 0);
    put16(maxp, 2); // zones
    maxp.append(16, '\0');

    // Format 4: one segment per character, then the closing 0xFFFF segment.
    const auto segments = static_cast<uint16_t>(glyphs.size() + 1);
    std::string map;
    put16(map, 4);
    put16(map, static_cast<uint16_t>(16 + 8 * segments));
    put16(map, 0);
    put16(map, static_cast<uint16_t>(segments * 2));
    uint16_t power = 1;
    uint16_t log = 0;
    while (power * 2 <= segments) {
        power *= 2;
        ++log;
    }
    put16(map, static_cast<uint16_t>(power * 2));
    put16(map, log);
    put16(map, static_cast<uint16_t>((segments - power) * 2));
    for (const RectangleGlyph& glyph : glyphs)
        put16(map, static_cast<uint8_t>(glyph.code));
    put16(map, 0xFFFF);
    put16(map, 0);
    for (const RectangleGlyph& glyph : glyphs)
        put16(map, static_cast<uint8_t>(glyph.code));
    put16(map, 0xFFFF);
    for (size_t i = 0; i < glyphs.size(); ++i)
        put16(map, static_cast<uint16_t>(i + 1 - static_cast<uint8_t>(glyphs[i].code)));
    put16(map, 1);
    for (uint16_t i = 0; i < segments; ++i)
        put16(map, 0);
    std::string cmap;
    put16(cmap, 0);
    put16(cmap, 1);
    put16(cmap, 3); // Windows
    put16(cmap, 1); // Unicode BMP
    put32(cmap, 12);
    cmap += map;

    // Tables in tag order, each at a four-byte boundary.
    const std::vector<std::pair<std::string, std::string*>> tables = {
        {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
        {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}};
    std::string file;
    put32(file, 0x00010000);
    put16(file, static_cast<uint16_t>(tables.size()));
    put16(file, 64);
    put16(file, 2);
    put16(file, static_cast<uint16_t>(tables.size() * 16 - 64));
    uint32_t offset = static_cast<uint32_t>(12 + 16 * tables.size());
    std::string bodies;
    for (const auto& [tag, table] : tables) {
        while (table->size() % 4 != 0)
            table->push_back('\0');
        file += tag;
        put32(file, 0); // checksum: FreeType does not check it
        put32(file, offset + static_cast<uint32_t>(bodies.size()));
        put32(file, static_cast<uint32_t>(table->size()));
        bodies += *table;
    }
    return file + bodies;
}

} // namespace test_fonts
