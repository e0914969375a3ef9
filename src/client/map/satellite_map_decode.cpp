// The satellite map's chunk files: an LZMA-alone stream behind 32 bytes, holding a BMP.
#include <array>
#include <bit>
#include <cstdlib>

#include <lzma.h>

#include "client/map/satellite_map.h"
#include "core/logger.h"
#include "graphics/image.h"

namespace {

// Bytes in front of the LZMA stream, and the stream's own header (properties, dictionary, size).
constexpr size_t ChunkPrefix = 32;
// The alone header is one properties byte and a four-byte dictionary size, then the eight-byte
// uncompressed size at offset 5. decodeLzma therefore needs at least one byte past prefix plus
// header.
constexpr size_t AloneHeader = 13;
constexpr size_t SizeFieldOffset = 5;
constexpr size_t SizeFieldLength = 8;
// A 512 x 512 x 4 BMP has 1,048,576 pixel bytes, and its header fits in the 2048 extra, so a usual
// chunk decodes without the output vector regrowing.
constexpr size_t OutputReserve = 1024 * 1024 + 2048;
// Each lzma_code round writes at most this much, so the size check below runs every 64 KiB of
// output.
constexpr size_t OutputStep = 64 * 1024;

// The 14-byte file header plus the 40-byte info header. The bit-field variant adds three four-byte
// masks at 54, 58 and 62.
constexpr size_t BmpHeaderSize = 54;
constexpr size_t BitFieldsHeaderSize = 66;
constexpr uint32_t PlainCompression = 0;
constexpr uint32_t BitFieldsCompression = 3;

// Calls lzma_end on every return path of decodeLzma. It cannot be copied, since two copies would
// end the same stream.
class LzmaStream
{
public:
    LzmaStream() = default;
    ~LzmaStream() { lzma_end(&m_stream); }
    LzmaStream(const LzmaStream&) = delete;
    LzmaStream& operator=(const LzmaStream&) = delete;
    lzma_stream* operator->() { return &m_stream; }
    lzma_stream* get() { return &m_stream; }

private:
    lzma_stream m_stream = LZMA_STREAM_INIT;
};

// Little-endian readers with no bounds check; every caller has already checked the vector's size.
uint16_t readU16(const std::vector<uint8_t>& bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t readU32(const std::vector<uint8_t>& bytes, size_t offset)
{
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
        static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Moves the masked bits down to bit 0, so mask 0x00FF0000 on pixel 0x12345678 gives 0x34. A zero
// mask is answered first, because countr_zero(0) is 32 and shifting a 32-bit value by 32 is
// undefined.
uint8_t maskedChannel(uint32_t pixel, uint32_t mask)
{
    if (mask == 0)
        return 0;
    return static_cast<uint8_t>((pixel & mask) >> std::countr_zero(mask));
}

} // namespace

// Copies the stream out of the file and runs liblzma's alone decoder in 64 KiB rounds. Output is
// appended until the end marker, and the buffer is discarded on any error or on passing
// DecodedSizeLimit.
std::vector<uint8_t> SatelliteMap::decodeLzma(const std::vector<uint8_t>& fileBytes)
{
    if (fileBytes.size() <= ChunkPrefix + AloneHeader)
        return {};
    // A copy, so that the size field can be overwritten without touching the caller's bytes.
    std::vector<uint8_t> input(fileBytes.begin() + ChunkPrefix, fileBytes.end());
    // The stored size is not trusted: the stream has to end with its end marker.
    std::fill_n(input.begin() + SizeFieldOffset, SizeFieldLength, 0xFF);

    LzmaStream stream;
    // The memory limit caps what the header's dictionary size may make the decoder allocate; a
    // larger request fails here with LZMA_MEMLIMIT_ERROR.
    const lzma_ret init = lzma_alone_decoder(stream.get(), DecoderMemoryLimit);
    if (init != LZMA_OK) {
        if (init == LZMA_MEMLIMIT_ERROR)
            g_logger.warning("SatelliteMap: LZMA decoder init failed: memory limit exceeded");
        else
            g_logger.warning("SatelliteMap: failed to init LZMA decoder");
        return {};
    }

    std::vector<uint8_t> output;
    output.reserve(OutputReserve);
    std::vector<uint8_t> buffer(OutputStep);
    stream->next_in = input.data();
    stream->avail_in = input.size();
    while (true) {
        stream->next_out = buffer.data();
        stream->avail_out = buffer.size();
        // Once all input is consumed, LZMA_FINISH tells the decoder that no more follows. A stream
        // without its end marker then fails instead of waiting for input.
        const lzma_ret result = lzma_code(stream.get(), stream->avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
        const size_t produced = buffer.size() - stream->avail_out;
        // Checked before appending, so output never exceeds the limit. That limit is 4096 x 4096 x
        // 4 = 64 MiB, the largest BMP decodeBmp accepts, plus header room.
        if (output.size() + produced > DecodedSizeLimit) {
            g_logger.warning("SatelliteMap: decompressed size exceeds limit, aborting '{}'", "chunk");
            return {};
        }
        output.insert(output.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(produced));
        // With the size field set to unknown, only the end marker reaches this.
        if (result == LZMA_STREAM_END)
            break;
        if (result != LZMA_OK) {
            g_logger.warning("SatelliteMap: LZMA decompression error ({})", static_cast<int>(result));
            return {};
        }
    }
    return output;
}

// Reads the info header at fixed offsets and writes a top-down RGBA image, four bytes per pixel.
ImagePtr SatelliteMap::decodeBmp(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < BmpHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return nullptr;
    const uint32_t width = readU32(bytes, 18);
    if (width < 1 || width > MaxBmpSide)
        return nullptr;
    // Signed: a negative height means rows are stored top-down. Taking abs in 64 bits keeps
    // INT32_MIN from overflowing.
    const int32_t height = static_cast<int32_t>(readU32(bytes, 22));
    const int64_t rows = std::abs(static_cast<int64_t>(height));
    if (rows < 1 || rows > MaxBmpSide)
        return nullptr;
    const uint16_t bitsPerPixel = readU16(bytes, 28);
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return nullptr;
    const uint32_t compression = readU32(bytes, 30);
    if (compression != PlainCompression && compression != BitFieldsCompression) {
        g_logger.warning("SatelliteMap: unsupported BMP compression {}", compression);
        return nullptr;
    }
    const bool bitFields = compression == BitFieldsCompression;
    if (bitFields && bitsPerPixel != 32) {
        g_logger.warning("SatelliteMap: BI_BITFIELDS only supported for 32-bpp");
        return nullptr;
    }
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint32_t alphaMask = 0;
    if (bitFields) {
        if (bytes.size() < BitFieldsHeaderSize)
            return nullptr;
        redMask = readU32(bytes, 54);
        greenMask = readU32(bytes, 58);
        blueMask = readU32(bytes, 62);
        // Alpha is whatever bits no colour mask claims. Masks 0xFF0000, 0xFF00 and 0xFF leave
        // 0xFF000000; masks covering all 32 bits leave 0, which draws opaque.
        alphaMask = ~(redMask | greenMask | blueMask);
    }
    const uint64_t pixelOffset = readU32(bytes, 10);
    if (pixelOffset >= bytes.size())
        return nullptr;
    const size_t bytesPerPixel = bitsPerPixel / 8;
    // Rows pad to four bytes: 511 pixels at 24 bpp is 1533 bytes, stored as 1536.
    const uint64_t stride = (static_cast<uint64_t>(width) * bytesPerPixel + 3) & ~uint64_t{3};
    // In 64 bits, where at most 4096 rows x 16384 bytes cannot overflow. Passing this check puts
    // every byte the loop reads inside the vector.
    if (pixelOffset + static_cast<uint64_t>(rows) * stride > bytes.size())
        return nullptr;

    auto image = std::make_shared<Image>(Size(static_cast<int>(width), static_cast<int>(rows)), 4);
    uint8_t* out = image->getPixelData();
    for (int64_t row = 0; row < rows; ++row) {
        // A positive height means bottom-up storage, so output row 0 comes from the last stored
        // row.
        const int64_t storedRow = height < 0 ? row : rows - 1 - row;
        const size_t rowStart = static_cast<size_t>(pixelOffset + static_cast<uint64_t>(storedRow) * stride);
        for (uint32_t column = 0; column < width; ++column, out += 4) {
            const size_t at = rowStart + column * bytesPerPixel;
            if (bitFields) {
                const uint32_t pixel = readU32(bytes, at);
                out[0] = maskedChannel(pixel, redMask);
                out[1] = maskedChannel(pixel, greenMask);
                out[2] = maskedChannel(pixel, blueMask);
                out[3] = alphaMask == 0 ? 255 : maskedChannel(pixel, alphaMask);
            } else {
                // Plain BMP pixels are stored blue, green, red, alpha; they are swapped into RGBA
                // here.
                out[0] = bytes[at + 2];
                out[1] = bytes[at + 1];
                out[2] = bytes[at];
                out[3] = bytesPerPixel == 4 ? bytes[at + 3] : 255;
            }
        }
    }
    return image;
}
