// Reading back a screenshot the client saved: the image, and the RGB of a pixel counted from the top-left.
#pragma once

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/image.h"

inline ImagePtr loadScreenshot(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return Image::loadFromMemory(bytes.data(), bytes.size());
}

inline std::array<int, 3> rgbAt(const Image& image, int x, int y)
{
    const auto& pixels = image.getPixels();
    const size_t at = (static_cast<size_t>(y) * image.getWidth() + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}
