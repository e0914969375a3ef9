// The sprite rule of make-assets (its --help text), for checking generated sprites pixel by pixel.
// Tests only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/image.h"

// One RGBA pixel of the rule, each channel 0 to 255; picture writes the channels in r, g, b, a
// order.
struct RulePixel
{
    uint8_t r, g, b, a;
};

// A pixel is clear when x + 2y + s is a multiple of 7; for example s = 1 at (0, 3) gives 0 + 6 + 1
// = 7, so it is clear.
inline bool ruleTransparent(uint32_t s, int x, int y) { return (x + 2 * y + s) % 7 == 0; }

inline RulePixel ruleColour(uint32_t s, int x, int y)
{
    // The coordinates become unsigned so the products below wrap instead of overflowing; red is (s
    // + 3x) mod 256, for example s = 1000 and x = 1 give 1003 % 256 = 235.
    const auto ux = static_cast<uint32_t>(x);
    const auto uy = static_cast<uint32_t>(y);
    // Green is 1 plus a remainder of 255, so it lies in 1..255 and is never 0; alpha here is
    // always 255.
    return {static_cast<uint8_t>((s + 3 * ux) % 256), static_cast<uint8_t>(1 + (s / 7 + 5 * uy) % 255),
            static_cast<uint8_t>((ux * uy + 11 * s) % 256), 255};
}

inline RulePixel rulePixel(uint32_t s, int x, int y, bool alphaPixels)
{
    // Clear pixels are all zero and are decided first, so alphaPixels never changes them.
    if (ruleTransparent(s, x, y))
        return {0, 0, 0, 0};
    RulePixel pixel = ruleColour(s, x, y);
    // With alphaPixels, an opaque pixel whose x + y + s is a multiple of 3 gets alpha 160, a
    // partial value that markedTransparent counts.
    if (alphaPixels && (x + y + s) % 3 == 0)
        pixel.a = 160;
    return pixel;
}

// RGBA bytes of a w x h picture, pixel (x, y) given by the function.
template<typename F>
std::vector<uint8_t> picture(int width, int height, F pixelAt)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(width * height * 4));
    // Rows run top to bottom and left to right at four bytes each, so pixel (x, y) starts at byte
    // (y * width + x) * 4.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RulePixel pixel = pixelAt(x, y);
            bytes.insert(bytes.end(), {pixel.r, pixel.g, pixel.b, pixel.a});
        }
    }
    return bytes;
}

inline std::vector<uint8_t> ruleSprite(uint32_t id, int size, bool alphaPixels)
{
    // The lambda captures id and alphaPixels by reference, which is fine because picture calls it
    // only before it returns.
    return picture(size, size, [&](int x, int y) { return rulePixel(id, x, y, alphaPixels); });
}

// A sprite is marked transparent when more than 4 pixels are clear or any alpha is partial.
inline bool markedTransparent(const std::vector<uint8_t>& rgba)
{
    int clear = 0;
    bool partial = false;
    // Starting at index 3 and stepping by 4 reads only the alpha bytes.
    for (size_t i = 3; i < rgba.size(); i += 4) {
        clear += rgba[i] == 0;
        partial = partial || (rgba[i] != 0 && rgba[i] != 255);
    }
    // For example, 4 clear pixels with every other alpha at 255 is not transparent, while a fifth
    // clear pixel or any alpha of 160 makes it so.
    return clear > 4 || partial;
}

// Equal pixels; on a difference the failure names the first differing pixel.
inline testing::AssertionResult samePixels(const ImagePtr& image, int width, int height,
                                           const std::vector<uint8_t>& expected)
{
    if (!image)
        return testing::AssertionFailure() << "no image";
    // Size and bytes per pixel are checked before any pixel is read.
    if (image->getWidth() != width || image->getHeight() != height || image->getBpp() != 4)
        return testing::AssertionFailure() << "size " << image->getWidth() << "x" << image->getHeight() << " bpp "
                                           << image->getBpp();
    const auto& pixels = image->getPixels();
    // Pixels are compared four bytes at a time so that the first mismatch can be named; with width
    // 32, i = 264 is pixel 66, reported as (2, 2).
    for (size_t i = 0; i < expected.size(); i += 4) {
        if (!std::equal(expected.begin() + static_cast<std::ptrdiff_t>(i),
                        expected.begin() + static_cast<std::ptrdiff_t>(i + 4),
                        pixels.begin() + static_cast<std::ptrdiff_t>(i))) {
            const size_t pixel = i / 4;
            return testing::AssertionFailure()
                   << "pixel (" << pixel % width << ", " << pixel / width << ") is " << int(pixels[i]) << ","
                   << int(pixels[i + 1]) << "," << int(pixels[i + 2]) << "," << int(pixels[i + 3]) << ", expected "
                   << int(expected[i]) << "," << int(expected[i + 1]) << "," << int(expected[i + 2]) << ","
                   << int(expected[i + 3]);
        }
    }
    return testing::AssertionSuccess();
}
