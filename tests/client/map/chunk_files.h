// Satellite chunk files made by the tests: BMP images (24-bit, 32-bit plain or with bit fields) packed as
// LZMA-alone behind the 32 bytes the reader skips. Tests only.
#pragma once

#include <gtest/gtest.h>

#include <lzma.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/things/bytes.h"

struct BmpSpec
{
    int width{512};
    int height{512}; // negative: rows stored top-down
    int bitsPerPixel{24};
    bool bitFields{false};
    uint32_t redMask{0x00FF0000};
    uint32_t greenMask{0x0000FF00};
    uint32_t blueMask{0x000000FF};
};

// The colour of pixel (x, y) counted from the top: r, g, b, a.
using PixelColor = std::function<std::array<uint8_t, 4>(int x, int y)>;

inline std::string makeBmp(const BmpSpec& spec, const PixelColor& color)
{
    const int rows = spec.height < 0 ? -spec.height : spec.height;
    const int bytesPerPixel = spec.bitsPerPixel / 8;
    const int stride = (spec.width * bytesPerPixel + 3) & ~3;
    const uint32_t headerSize = spec.bitFields ? 66 : 54;
    Bytes bytes;
    bytes.raw("BM").u32(headerSize + static_cast<uint32_t>(rows * stride)).u32(0).u32(headerSize);
    bytes.u32(40).i32(spec.width).i32(spec.height).u16(1).u16(static_cast<uint16_t>(spec.bitsPerPixel));
    bytes.u32(spec.bitFields ? 3 : 0).u32(static_cast<uint32_t>(rows * stride)).u32(2835).u32(2835).u32(0).u32(0);
    if (spec.bitFields)
        bytes.u32(spec.redMask).u32(spec.greenMask).u32(spec.blueMask);
    for (int stored = 0; stored < rows; ++stored) {
        const int y = spec.height < 0 ? stored : rows - 1 - stored;
        for (int x = 0; x < spec.width; ++x) {
            const auto [r, g, b, a] = color(x, y);
            if (spec.bitFields) {
                // Each channel's byte at its mask's lowest bit; alpha in what the masks leave.
                const auto place = [](uint8_t value, uint32_t mask) {
                    return mask ? static_cast<uint32_t>(value) << std::countr_zero(mask) & mask : 0u;
                };
                const uint32_t alphaMask = ~(spec.redMask | spec.greenMask | spec.blueMask);
                bytes.u32(place(r, spec.redMask) | place(g, spec.greenMask) | place(b, spec.blueMask) |
                          place(a, alphaMask));
            } else {
                bytes.u8(b).u8(g).u8(r);
                if (bytesPerPixel == 4)
                    bytes.u8(a);
            }
        }
        bytes.repeat(0, static_cast<size_t>(stride - spec.width * bytesPerPixel));
    }
    return bytes.data();
}

// The legacy .lzma form, as `xz --format=lzma` writes it (unknown size, end marker).
inline std::string lzmaAlone(const std::string& data)
{
    lzma_options_lzma options;
    EXPECT_FALSE(lzma_lzma_preset(&options, 1));
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_alone_encoder(&stream, &options), LZMA_OK);
    std::string out;
    std::vector<uint8_t> buffer(1 << 16);
    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = buffer.size();
        result = lzma_code(&stream, LZMA_FINISH);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
    }
    EXPECT_EQ(result, LZMA_STREAM_END);
    lzma_end(&stream);
    return out;
}

// A chunk file: 32 bytes of our own, then the packed data.
inline std::string chunkFile(const std::string& data)
{
    return std::string(32, 'M') + lzmaAlone(data);
}

inline std::vector<uint8_t> asBytes(const std::string& text) { return {text.begin(), text.end()}; }
