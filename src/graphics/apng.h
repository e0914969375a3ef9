// The PNG codec: reading still and animated PNG (our own reader of the animation chunks on top of libpng,
// which has no animation support here) into composed 8-bit RGBA images, and writing RGBA PNG files.
// Stateless: any thread may call these at the same time.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

// Raised by the PNG reader and writer; the reader never lets it escape.
class PngError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Every image of a PNG file, composed full-size on the canvas the way the animation plays.
struct ApngFrames
{
    std::vector<uint8_t> pixels;  // `total` images of width x height x 4 bytes, back to back in file order
    uint32_t width{0};
    uint32_t height{0};
    uint32_t hidden{0};           // 1 when the default image is not part of the animation
    uint32_t total{0};
    uint8_t channels{0};
    uint8_t colorType{0};
    uint32_t declaredFrames{0};   // frames of the animation control chunk; 1 for a plain PNG
    uint32_t plays{0};            // 0 plays for ever
    std::vector<uint16_t> delays; // one per declared frame, in milliseconds; empty for a plain PNG

    void free();
};

// Limits that keep a hostile header from exhausting memory: every decoded image is held at once.
namespace png_limits {
inline constexpr uint32_t MaxSide = 16384;
inline constexpr uint64_t MaxDecodedBytes = uint64_t{256} << 20; // all composed images together
} // namespace png_limits

// 0 on success with the record filled; -1 on any failure with the record cleared. Never throws.
int loadPNG(std::istream& in, ApngFrames* frames);

// Writes an 8-bit PNG of 1 (grey), 2 (grey and alpha), 3 (RGB) or 4 (RGBA) channels, rows top to bottom.
// Throws PngError.
void writePNG(std::ostream& out, int width, int height, int channels, const uint8_t* pixels);
// As writePNG, throwing stdext::exception "failed to save PNG: {}" instead.
void writePNGFile(std::ostream& out, int width, int height, int channels, const uint8_t* pixels);

// The frame delay of a frame control chunk in milliseconds: 0 for a zero numerator, a zero denominator
// counting as 100, at most 65535.
uint16_t apngDelayMillis(uint16_t numerator, uint16_t denominator);
