/*
 * Encodes an RGBA pixel buffer as a PNG image. Each row becomes a scanline that starts with filter
 * byte 0 and is followed by its raw RGBA bytes. All rows are compressed by zlib at level 9 into
 * one IDAT chunk, placed between IHDR and an empty IEND. Every chunk is written as length, type,
 * data and a CRC-32 over type and data, with all integers big-endian.
 */
#include "png_writer.h"

#include <stdexcept>

#include <zlib.h>

namespace {

// Most significant byte first, as PNG stores all its integers; e.g. 12 becomes 00 00 00 0C.
void bigEndian32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data alone, while the CRC covers the four type bytes plus the data; type
// must have at least four characters, since exactly four are copied.
void chunk(std::string& out, const char* type, const std::string& data)
{
    bigEndian32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    bigEndian32(out, static_cast<uint32_t>(
                         crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

} // namespace

std::string encodePng(int width, int height, const std::vector<Rgba>& pixels)
{
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(0); // no filter
        for (int x = 0; x < width; ++x) {
            const Rgba& pixel = pixels[static_cast<size_t>(y * width + x)];
            rows.push_back(static_cast<char>(pixel.r));
            rows.push_back(static_cast<char>(pixel.g));
            rows.push_back(static_cast<char>(pixel.b));
            rows.push_back(static_cast<char>(pixel.a));
        }
    }
    // compressBound is the largest output zlib can produce for this input, so compress2 cannot run
    // out of room; the string is then cut to the size it reports.
    uLongf compressedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string compressed(compressedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                  reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()), 9) != Z_OK)
        throw std::runtime_error("zlib could not compress a PNG image");
    compressed.resize(compressedSize);

    std::string header;
    bigEndian32(header, static_cast<uint32_t>(width));
    bigEndian32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace

    // The fixed eight-byte PNG signature comes before the first chunk.
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", compressed);
    chunk(png, "IEND", "");
    return png;
}
