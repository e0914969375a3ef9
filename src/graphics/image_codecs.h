// The JPEG decoder (libjpeg-turbo, jpeg_decoder.cpp) and the GIF decoder (giflib, gif_decoder.cpp) with the
// limits that keep hostile files from exhausting memory, and a walk over a GIF's block structure that counts
// its frames and reads its loop count. Decoding errors give null; nothing here ends the program.
// Stateless: any thread may call them at the same time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/image.h"

namespace image_limits {
// Largest still picture, and largest total of pixels over all frames of an animated GIF (64 MiB of RGBA).
inline constexpr int64_t MaxPixels = 16777216;
inline constexpr int MaxGifFrames = 1024;
inline constexpr size_t MaxEncodedBytes = 2147483647;
} // namespace image_limits

struct GifScan
{
    int frames{0};
    uint16_t loops{1}; // times the animation plays; 0 for ever
    bool valid{false};
};

GifScan scanGIF(const uint8_t* data, size_t size);
// Null unless the bytes are a JPEG within the limits.
ImagePtr loadJPEG(const uint8_t* data, size_t size);
// Every frame of an animated GIF within the limits; only the first frame (with a warning) beyond them.
// Frames are drawn onto the logical screen (transparent at first) at their offsets, clipped to it, and
// disposed of as they ask: left, cleared to transparent, or restored to the screen before them. A frame
// whose data ends early keeps the rows it has and is the last one.
ImagePtr loadGIF(const uint8_t* data, size_t size);
