#include "graphics/image_codecs.h"

#include <algorithm>
#include <cstring>

#include "core/logger.h"

// stb_image only decodes what this file asks of it: JPEG and GIF.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// Frames whose delay is this short (or missing) play at the usual 100 ms, as browsers do.
constexpr int MinGifDelay = 10;
constexpr uint16_t DefaultGifDelay = 100;

size_t colorTableSize(uint8_t packed) { return 3 * (size_t{1} << ((packed & 7) + 1)); }

// Skips data sub-blocks from `pos` (a size byte) through the zero-length terminator.
bool skipSubBlocks(const uint8_t* data, size_t size, size_t& pos)
{
    for (;;) {
        if (pos >= size)
            return false;
        const size_t length = data[pos++];
        if (length == 0)
            return true;
        if (size - pos < length)
            return false;
        pos += length;
    }
}

bool hasImageSize(const uint8_t* data, size_t size, int& width, int& height)
{
    int components = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &components))
        return false;
    return width > 0 && height > 0 && int64_t{width} * height <= image_limits::MaxPixels;
}

ImagePtr decodeStill(const uint8_t* data, size_t size)
{
    int width = 0, height = 0, components = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &components, 4);
    if (!pixels)
        return nullptr;
    auto image = std::make_shared<Image>(Size(width, height), 4, pixels);
    stbi_image_free(pixels);
    return image;
}

} // namespace

GifScan scanGIF(const uint8_t* data, size_t size)
{
    GifScan scan;
    if (!data || size < 13)
        return scan;

    size_t pos = 13;
    if (data[10] & 0x80)
        pos += colorTableSize(data[10]);

    for (;;) {
        if (pos == size)
            break;
        if (pos > size)
            return scan;
        const uint8_t block = data[pos];
        if (block == 0x3B)
            break;

        if (block == 0x21) {
            if (size - pos < 2)
                return scan;
            const uint8_t label = data[pos + 1];
            size_t cursor = pos + 2;
            if (label == 0xFF && size - cursor >= 16 && data[cursor] == 11 &&
                (std::memcmp(data + cursor + 1, "NETSCAPE2.0", 11) == 0 ||
                 std::memcmp(data + cursor + 1, "ANIMEXTS1.0", 11) == 0) &&
                data[cursor + 12] == 3 && data[cursor + 13] == 1) {
                const uint16_t value = static_cast<uint16_t>(data[cursor + 14] | data[cursor + 15] << 8);
                scan.loops = value == 0 ? 0 : static_cast<uint16_t>(std::min(int{value} + 1, 65535));
            }
            if (!skipSubBlocks(data, size, cursor))
                return scan;
            pos = cursor;
        } else if (block == 0x2C) {
            if (size - pos - 1 < 9)
                return scan;
            const uint8_t packed = data[pos + 9];
            size_t cursor = pos + 10;
            if (packed & 0x80)
                cursor += colorTableSize(packed);
            cursor += 1; // LZW minimum code size
            if (cursor > size || !skipSubBlocks(data, size, cursor))
                return scan;
            ++scan.frames;
            pos = cursor;
        } else {
            return scan;
        }
    }
    scan.valid = true;
    return scan;
}

ImagePtr loadJPEG(const uint8_t* data, size_t size)
{
    if (!data || size < 3 || size > image_limits::MaxEncodedBytes || data[0] != 0xFF || data[1] != 0xD8 ||
        data[2] != 0xFF)
        return nullptr;
    int width = 0, height = 0;
    if (!hasImageSize(data, size, width, height))
        return nullptr;
    return decodeStill(data, size);
}

ImagePtr loadGIF(const uint8_t* data, size_t size)
{
    if (!data || size < 6 || size > image_limits::MaxEncodedBytes ||
        (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
        return nullptr;
    int width = 0, height = 0;
    if (!hasImageSize(data, size, width, height))
        return nullptr;
    const GifScan scan = scanGIF(data, size);
    if (!scan.valid || scan.frames < 1)
        return nullptr;

    if (scan.frames > image_limits::MaxGifFrames || int64_t{width} * height * scan.frames > image_limits::MaxPixels) {
        g_logger.warning("GIF animation too large ({}x{}, {} frames); only the first frame is shown.", width, height,
                         scan.frames);
        return decodeStill(data, size);
    }

    int* delays = nullptr;
    int frameWidth = 0, frameHeight = 0, frameCount = 0, components = 0;
    stbi_uc* pixels = stbi_load_gif_from_memory(data, static_cast<int>(size), &delays, &frameWidth, &frameHeight,
                                                &frameCount, &components, 4);
    if (!pixels || frameCount < 1) {
        stbi_image_free(pixels);
        stbi_image_free(delays);
        return nullptr;
    }

    const size_t frameBytes = static_cast<size_t>(frameWidth) * frameHeight * 4;
    auto image = std::make_shared<Image>(Size(frameWidth, frameHeight), 4, pixels);
    if (frameCount > 1) {
        for (int i = 0; i < frameCount; ++i) {
            const int delay = delays ? delays[i] : 0;
            const uint16_t duration = delay <= MinGifDelay ? DefaultGifDelay : static_cast<uint16_t>(std::min(delay, 65535));
            image->addFrame(std::make_shared<Image>(Size(frameWidth, frameHeight), 4, pixels + i * frameBytes), duration);
        }
        image->setLoops(scan.loops);
    }
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return image;
}
