/*
 * Draws sprite sheets as 384 x 384 32-bit BMPs and packs each as raw LZMA1 behind a small header.
 * writeSheet calls bmpOf, which uses sheetCellSize to place one cell per sprite id and fills it
 * from the sprite rule. It then calls compress, which also returns the LZMA properties byte the
 * header repeats. sheetSpecs lists the sheets to write.
 */
#include "sheet_writer.h"

#include <stdexcept>
#include <vector>

#include <lzma.h>

#include "byte_writer.h"
#include "sprite_rule.h"

namespace {

constexpr int SheetSide = 384;
// The 14-byte file header plus the 108-byte version 4 info header; with 589,824 pixel bytes, the
// whole file is 589,946 bytes.
constexpr uint32_t BmpHeaderSize = 122;
constexpr uint32_t PixelBytes = SheetSide * SheetSide * 4;
// A dictionary larger than the whole BMP: every match distance fits.
constexpr uint32_t DictionarySize = 1 << 20;

std::string bmpOf(const SheetSpec& sheet)
{
    // Cells fill the sheet left to right, then downward: with 64 x 64 cells there are 6 columns,
    // and cell 7 starts at left 64, top 64. A sheet's id range must fit its cell count.
    const auto [width, height] = sheetCellSize(sheet.layout);
    const int columns = SheetSide / width;
    // Top-down RGBA first; unused cells stay zero.
    std::vector<Rgba> image(SheetSide * SheetSide, Rgba{0, 0, 0, 0});
    for (int id = sheet.firstId; id <= sheet.lastId; ++id) {
        const int cell = id - sheet.firstId;
        const int left = (cell % columns) * width;
        const int top = (cell / columns) * height;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                Rgba pixel = ruleColour(static_cast<uint32_t>(id), x, y);
                // Pixels the rule marks transparent become magenta, fully opaque where x + y is
                // even and fully transparent where it is odd.
                if (ruleTransparent(static_cast<uint32_t>(id), x, y))
                    pixel = {255, 0, 255, static_cast<uint8_t>((x + y) % 2 == 0 ? 255 : 0)};
                image[static_cast<size_t>((top + y) * SheetSide + left + x)] = pixel;
            }
        }
    }

    ByteWriter bmp;
    // File header.
    bmp.raw("BM");
    bmp.u32(BmpHeaderSize + PixelBytes);
    bmp.u32(0);
    bmp.u32(BmpHeaderSize);
    // Version 4 info header: 32-bit pixels with an alpha mask, rows from the bottom up.
    bmp.u32(108);
    bmp.u32(SheetSide);
    bmp.u32(SheetSide);
    bmp.u16(1);
    bmp.u16(32);
    // Compression 3 uses the channel masks below, which put blue in the lowest byte and alpha in
    // the highest, matching the b, g, r, a order the pixels are written in.
    bmp.u32(3);
    bmp.u32(PixelBytes);
    bmp.u32(2835);
    bmp.u32(2835);
    bmp.u32(0);
    bmp.u32(0);
    bmp.u32(0x00FF0000);
    bmp.u32(0x0000FF00);
    bmp.u32(0x000000FF);
    bmp.u32(0xFF000000);
    bmp.u32(0x73524742);
    for (int i = 0; i < 12; ++i)
        bmp.u32(0);
    // A positive height stores rows bottom-up, so the last image row is written first.
    for (int row = SheetSide - 1; row >= 0; --row) {
        for (int x = 0; x < SheetSide; ++x) {
            const Rgba& pixel = image[static_cast<size_t>(row * SheetSide + x)];
            bmp.u8(pixel.b);
            bmp.u8(pixel.g);
            bmp.u8(pixel.r);
            bmp.u8(pixel.a);
        }
    }
    return bmp.data();
}

std::string compress(const std::string& data, bool endMarker, uint8_t& properties)
{
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, 6))
        throw std::runtime_error("liblzma has no preset 6");
    options.dict_size = DictionarySize;
    options.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    // The LZMA properties byte packs lc, lp and pb: for lc 3, lp 0 and pb 2 it is (2 * 5 + 0) * 9
    // + 3 = 93.
    properties = static_cast<uint8_t>((options.pb * 5 + options.lp) * 9 + options.lc);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        throw std::runtime_error("liblzma refused the LZMA1 encoder options");
    // The output buffer is sized once, at one and a half times the input plus 1024 bytes. If the
    // result does not fit, lzma_code cannot reach LZMA_STREAM_END and the function throws.
    std::string out(data.size() + data.size() / 2 + 1024, '\0');
    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    const size_t written = stream.total_out;
    lzma_end(&stream);
    if (result != LZMA_STREAM_END)
        throw std::runtime_error("LZMA compression failed");
    out.resize(written);
    return out;
}

} // namespace

// Layouts 0 to 3 are the four mixes of 32 and 64. Layouts 4 to 7 use width 32 with heights 96 to
// 384, 8 to 11 use width 64 with the same heights, and 12 to 35 pair four widths with all six
// heights. Example: layout 13 gives Widths[0] and Heights[1], that is 96 x 64. Any other layout
// gives 32 x 32.
std::pair<int, int> sheetCellSize(int layout)
{
    static constexpr int Heights[] = {32, 64, 96, 128, 192, 384};
    switch (layout) {
        case 0:
            return {32, 32};
        case 1:
            return {32, 64};
        case 2:
            return {64, 32};
        case 3:
            return {64, 64};
        default:
            break;
    }
    if (layout >= 4 && layout <= 7)
        return {32, Heights[layout - 2]};
    if (layout >= 8 && layout <= 11)
        return {64, Heights[layout - 6]};
    static constexpr int Widths[] = {96, 128, 192, 384};
    if (layout >= 12 && layout <= 35)
        return {Widths[(layout - 12) / 6], Heights[(layout - 12) % 6]};
    return {32, 32};
}

std::string writeSheet(const SheetSpec& sheet)
{
    const std::string bmp = bmpOf(sheet);
    uint8_t properties = 0;
    const std::string lzma = compress(bmp, sheet.endMarker, properties);

    ByteWriter out;
    for (int i = 0; i < sheet.padding; ++i)
        out.u8(0);
    // The byte that ends the padding, then four bytes readers skip.
    out.u8(0x70);
    out.u32(0x0A0B0C0D);
    // A variable-length number (the compressed size), skipped by readers.
    for (uint32_t size = static_cast<uint32_t>(lzma.size()); ; size >>= 7) {
        if (size < 0x80) {
            out.u8(size);
            break;
        }
        out.u8((size & 0x7F) | 0x80);
    }
    // Properties byte, dictionary size and uncompressed size make the 13-byte header of the
    // LZMA-alone format, placed before the compressed data.
    out.u8(properties);
    out.u32(DictionarySize);
    out.u64(bmp.size());
    out.raw(lzma);
    return out.data();
}

// Each entry holds the file, first id, last id, layout, end marker and padding. Every range fits
// its layout, from 144 cells of 32 x 32 down to the single 384 x 384 cell of layout 35.
std::vector<SheetSpec> sheetSpecs()
{
    return {
        {"sheets/sprites-1-144.bmp.lzma", 1, 144, 0, true, 3},
        // 64 x 64 cells: 6 columns and 36 cells.
        {"sheets/sprites-1000-1035.bmp.lzma", 1000, 1035, 3, false, 0},
        {"sheets/sprites-2000-2071.bmp.lzma", 2000, 2071, 1, true, 1},
        {"sheets/sprites-3000-3071.bmp.lzma", 3000, 3071, 2, false, 2},
        // Outside the 36 layouts: 32 x 32 cells.
        {"sheets/sprites-4000-4143.bmp.lzma", 4000, 4143, 40, false, 0},
        {"sheets/sprites-5000-5000.bmp.lzma", 5000, 5000, 35, true, 0},
        // 96 x 64 cells, 24 of them, 20 used.
        {"sheets/sprites-6000-6019.bmp.lzma", 6000, 6019, 13, false, 5},
    };
}
