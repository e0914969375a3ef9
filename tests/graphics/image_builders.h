// Small encoders that let the image tests make exactly the files they need: PNG of any colour type through
// libpng, animated PNG chunk by chunk, and GIF block by block. Tests only.
#pragma once

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_images {

using Bytes = std::vector<uint8_t>;

inline void appendU32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void appendU16(Bytes& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

inline void appendChunk(Bytes& out, const char* type, const Bytes& data)
{
    appendU32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendU32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A PNG through libpng. Rows are packed as the colour type and bit depth say (16-bit samples big-endian).
struct PngRecipe
{
    uint32_t width;
    uint32_t height;
    int bitDepth;
    int colorType;
    std::vector<Bytes> rows;
    std::vector<png_color> palette;
    Bytes paletteAlpha;                       // tRNS of a palette image
    const png_color_16* transparent = nullptr; // tRNS of a grey or RGB image
};

inline Bytes encodePng(const PngRecipe& recipe)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("png encoding failed");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, recipe.width, recipe.height, recipe.bitDepth, recipe.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!recipe.palette.empty())
        png_set_PLTE(png, info, recipe.palette.data(), static_cast<int>(recipe.palette.size()));
    if (!recipe.paletteAlpha.empty())
        png_set_tRNS(png, info, recipe.paletteAlpha.data(), static_cast<int>(recipe.paletteAlpha.size()), nullptr);
    if (recipe.transparent)
        png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16p>(recipe.transparent));
    png_write_info(png, info);
    for (const Bytes& row : recipe.rows)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A still RGBA image of solid pixels, row-major.
inline Bytes encodeRgbaPng(uint32_t width, uint32_t height, const Bytes& pixels)
{
    PngRecipe recipe{width, height, 8, PNG_COLOR_TYPE_RGBA, {}, {}, {}, nullptr};
    for (uint32_t y = 0; y < height; ++y)
        recipe.rows.emplace_back(pixels.begin() + y * width * 4, pixels.begin() + (y + 1) * width * 4);
    return encodePng(recipe);
}

// An animated PNG of 8-bit RGBA frames, written chunk by chunk.
struct ApngFrame
{
    uint32_t width, height, x = 0, y = 0;
    uint16_t delayNum = 1, delayDen = 10;
    uint8_t dispose = 0, blend = 0;
    Bytes pixels{}; // width x height x 4
};

inline Bytes compressRows(uint32_t width, uint32_t height, const Bytes& pixels)
{
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        raw.insert(raw.end(), pixels.begin() + y * width * 4, pixels.begin() + (y + 1) * width * 4);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

inline Bytes fcTL(uint32_t sequence, const ApngFrame& frame)
{
    Bytes data;
    appendU32(data, sequence);
    appendU32(data, frame.width);
    appendU32(data, frame.height);
    appendU32(data, frame.x);
    appendU32(data, frame.y);
    appendU16(data, frame.delayNum);
    appendU16(data, frame.delayDen);
    data.push_back(frame.dispose);
    data.push_back(frame.blend);
    return data;
}

// With `hiddenDefault`, the default image (canvas size) is not part of the animation; otherwise the first
// frame is the default image and must cover the canvas.
inline Bytes encodeApng(uint32_t width, uint32_t height, uint32_t plays, const std::vector<ApngFrame>& frames,
                        const Bytes* hiddenDefault = nullptr, uint32_t declaredFrames = 0)
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    appendU32(header, width);
    appendU32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    appendChunk(out, "IHDR", header);
    Bytes control;
    appendU32(control, declaredFrames ? declaredFrames : static_cast<uint32_t>(frames.size()));
    appendU32(control, plays);
    appendChunk(out, "acTL", control);

    uint32_t sequence = 0;
    size_t first = 0;
    if (hiddenDefault) {
        appendChunk(out, "IDAT", compressRows(width, height, *hiddenDefault));
    } else {
        appendChunk(out, "fcTL", fcTL(sequence++, frames[0]));
        appendChunk(out, "IDAT", compressRows(frames[0].width, frames[0].height, frames[0].pixels));
        first = 1;
    }
    for (size_t i = first; i < frames.size(); ++i) {
        appendChunk(out, "fcTL", fcTL(sequence++, frames[i]));
        Bytes data;
        appendU32(data, sequence++);
        const Bytes compressed = compressRows(frames[i].width, frames[i].height, frames[i].pixels);
        data.insert(data.end(), compressed.begin(), compressed.end());
        appendChunk(out, "fdAT", data);
    }
    appendChunk(out, "IEND", {});
    return out;
}

// A GIF with a four-colour global palette (black, red, green, blue). Each frame's pixels are palette
// indices in the order they are stored (row by row, or pass by pass when interlaced), written as LZW with a
// clear code before every pixel so no dictionary is needed.
struct GifFrame
{
    uint16_t width, height, x = 0, y = 0;
    uint16_t delayCentiseconds = 0;
    Bytes indices;
    uint8_t disposal = 0;  // 1 leave, 2 clear to the background, 3 restore the previous canvas
    int transparent = -1;  // the palette index drawn as nothing, -1 for none
    bool interlaced = false;
};

inline Bytes encodeGif(uint16_t width, uint16_t height, const std::vector<GifFrame>& frames, int loopValue = -1)
{
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    const auto u16 = [&out](uint16_t value) {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    };
    u16(width);
    u16(height);
    out.insert(out.end(), {0x81, 0, 0}); // global table of 4 colours
    out.insert(out.end(), {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    if (loopValue >= 0) {
        out.insert(out.end(), {0x21, 0xFF, 11});
        out.insert(out.end(), {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'});
        out.insert(out.end(), {3, 1});
        u16(static_cast<uint16_t>(loopValue));
        out.push_back(0);
    }
    for (const GifFrame& frame : frames) {
        out.insert(out.end(), {0x21, 0xF9, 4});
        out.push_back(static_cast<uint8_t>(frame.disposal << 2 | (frame.transparent >= 0 ? 1 : 0)));
        u16(frame.delayCentiseconds);
        out.push_back(static_cast<uint8_t>(std::max(frame.transparent, 0)));
        out.push_back(0);
        out.push_back(0x2C);
        u16(frame.x);
        u16(frame.y);
        u16(frame.width);
        u16(frame.height);
        out.push_back(frame.interlaced ? 0x40 : 0);
        out.push_back(2); // LZW minimum code size

        Bytes data;
        uint32_t bits = 0;
        int bitCount = 0;
        const auto emit = [&](uint32_t code) {
            bits |= code << bitCount;
            bitCount += 3;
            while (bitCount >= 8) {
                data.push_back(static_cast<uint8_t>(bits));
                bits >>= 8;
                bitCount -= 8;
            }
        };
        for (const uint8_t index : frame.indices) {
            emit(4);
            emit(index);
        }
        emit(5);
        if (bitCount > 0)
            data.push_back(static_cast<uint8_t>(bits));
        for (size_t offset = 0; offset < data.size(); offset += 255) {
            const size_t length = std::min<size_t>(255, data.size() - offset);
            out.push_back(static_cast<uint8_t>(length));
            out.insert(out.end(), data.begin() + offset, data.begin() + offset + length);
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

} // namespace test_images
