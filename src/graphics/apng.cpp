/*
 * Reads PNG and APNG data held in memory by walking the chunk list directly, collecting the
 * header, the palette and transparency chunks, and the zlib data of the default image and of each
 * later frame. Each frame is then rewrapped as a stand-alone PNG stream and decoded by libpng into
 * RGBA. decodeAll composes the frames onto a running canvas following their dispose and blend
 * operations, and keeps every composed image. libpng errors come back as PngError exceptions
 * through the callbacks, and loadPNG turns any exception into -1. Writing passes rows straight
 * through libpng to an output stream.
 */
#include "graphics/apng.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

#include "core/exception.h"

namespace {

constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// IDAT data of a rebuilt stream is cut into chunks of this size (a chunk holds at most 2^31 - 1 bytes).
constexpr size_t MaxChunkData = size_t{1} << 30;

// Packs the four letters big-endian, the same order readU32 gives a chunk's type field, so these
// constants compare directly with parsed types.
constexpr uint32_t chunkType(const char (&name)[5])
{
    return static_cast<uint32_t>(name[0]) << 24 | static_cast<uint32_t>(name[1]) << 16 |
           static_cast<uint32_t>(name[2]) << 8 | static_cast<uint32_t>(name[3]);
}

constexpr uint32_t ChunkIHDR = chunkType("IHDR");
constexpr uint32_t ChunkPLTE = chunkType("PLTE");
constexpr uint32_t ChunkTRNS = chunkType("tRNS");
constexpr uint32_t ChunkIDAT = chunkType("IDAT");
constexpr uint32_t ChunkIEND = chunkType("IEND");
constexpr uint32_t ChunkACTL = chunkType("acTL");
constexpr uint32_t ChunkFCTL = chunkType("fcTL");
constexpr uint32_t ChunkFDAT = chunkType("fdAT");

// Values of the dispose and blend bytes of a frame control chunk.
enum DisposeOp : uint8_t { DisposeNone = 0, DisposeBackground = 1, DisposePrevious = 2 };
enum BlendOp : uint8_t { BlendSource = 0, BlendOver = 1 };

uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void appendU32(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// The PNG CRC covers the four type bytes and then the data, but not the length; both go through
// one running crc32 value.
uint32_t chunkCrc(uint32_t type, const uint8_t* data, size_t length)
{
    uint8_t typeBytes[4];
    for (int i = 0; i < 4; ++i)
        typeBytes[i] = static_cast<uint8_t>(type >> (24 - 8 * i));
    uLong crc = crc32(0L, typeBytes, 4);
    // zlib takes a 32-bit length: feed long data in pieces.
    while (length > 0) {
        const auto piece = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
        crc = crc32(crc, data, piece);
        data += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(crc);
}

void appendChunk(std::vector<uint8_t>& out, uint32_t type, const uint8_t* data, size_t length)
{
    // Writes length, type, data and CRC in PNG order. Image data is cut at MaxChunkData before it
    // reaches here, so the length fits the 31-bit chunk limit.
    appendU32(out, static_cast<uint32_t>(length));
    appendU32(out, type);
    // data may be null for empty chunks such as IEND; chunkCrc reads nothing when the length is 0.
    if (length > 0)
        out.insert(out.end(), data, data + length);
    appendU32(out, chunkCrc(type, data, length));
}

// The default image starts with only its width and height filled in, from IHDR. A zero delay
// numerator gives a delay of 0 ms.
struct FrameControl
{
    uint32_t width{0};
    uint32_t height{0};
    uint32_t x{0};
    uint32_t y{0};
    uint16_t delayNum{0};
    uint16_t delayDen{100};
    uint8_t dispose{DisposeNone};
    uint8_t blend{BlendSource};
};

struct RawFrame
{
    FrameControl control;
    std::vector<uint8_t> data; // the zlib stream of the frame's rows
};

// The chunk structure of a PNG file, with the compressed data of every image gathered.
struct PngLayout
{
    // The raw IHDR data, copied into every rebuilt frame stream with only the width and height
    // replaced.
    uint8_t header[13]{};
    uint32_t width{0};
    uint32_t height{0};
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> colorChunks; // PLTE and tRNS, repeated per frame
    bool animated{false};
    uint32_t numFrames{0};
    uint32_t numPlays{0};
    // Stays true unless a frame control chunk comes before the first IDAT, which makes the default
    // image the first animation frame.
    bool defaultHidden{true};
    RawFrame defaultImage;
    std::vector<RawFrame> frames; // the frames after the default image
};

// The offsets follow the 26-byte fcTL layout after its 4-byte sequence number: size, offset, delay
// fraction, dispose and blend. The caller checks the length and sequence.
FrameControl parseFrameControl(const uint8_t* data)
{
    FrameControl control;
    control.width = readU32(data + 4);
    control.height = readU32(data + 8);
    control.x = readU32(data + 12);
    control.y = readU32(data + 16);
    control.delayNum = readU16(data + 20);
    control.delayDen = readU16(data + 22);
    control.dispose = data[24];
    control.blend = data[25];
    return control;
}

PngLayout parseLayout(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < sizeof(PngSignature) || std::memcmp(bytes.data(), PngSignature, sizeof(PngSignature)) != 0)
        throw PngError("not a PNG file");

    PngLayout layout;
    size_t pos = sizeof(PngSignature);
    bool seenHeader = false;
    bool seenImageData = false;
    bool imageDataEnded = false;
    uint32_t expectedSequence = 0;
    RawFrame* current = nullptr;

    for (;;) {
        // Each chunk needs 12 bytes of length, type and CRC around its data. Writing the test as a
        // subtraction from the remaining size keeps pos + length from overflowing.
        if (bytes.size() - pos < 12)
            throw PngError("truncated chunk");
        const uint32_t length = readU32(&bytes[pos]);
        if (length > 0x7FFFFFFFu || bytes.size() - pos - 12 < length)
            throw PngError("truncated chunk");
        const uint32_t type = readU32(&bytes[pos + 4]);
        const uint8_t* data = &bytes[pos + 8];
        const uint32_t crc = readU32(&bytes[pos + 8 + length]);
        pos += 12 + static_cast<size_t>(length);

        // Bit 5 of the first letter marks an ancillary chunk: a damaged one is skipped, like libpng does.
        const bool critical = (type & 0x20000000u) == 0;
        if (chunkCrc(type, data, length) != crc) {
            // A bad CRC before the header always throws, because the first chunk must be a valid
            // IHDR.
            if (critical || !seenHeader)
                throw PngError("chunk crc error");
            continue;
        }

        if (!seenHeader) {
            if (type != ChunkIHDR || length != 13)
                throw PngError("missing image header");
            std::memcpy(layout.header, data, 13);
            layout.width = readU32(data);
            layout.height = readU32(data + 4);
            layout.defaultImage.control.width = layout.width;
            layout.defaultImage.control.height = layout.height;
            seenHeader = true;
            continue;
        }

        // Any non-IDAT chunk after IDAT closes the default image's data, so a later IDAT would
        // split it and is rejected below.
        if (type != ChunkIDAT && seenImageData)
            imageDataEnded = true;

        if (type == ChunkIEND)
            break;
        if (type == ChunkIDAT) {
            if (imageDataEnded)
                throw PngError("image data chunks are not consecutive");
            seenImageData = true;
            layout.defaultImage.data.insert(layout.defaultImage.data.end(), data, data + length);
        } else if (type == ChunkPLTE || type == ChunkTRNS) {
            // Palette and transparency chunks after the image data are ignored. The ones kept are
            // copied into every frame stream in file order.
            if (!seenImageData)
                layout.colorChunks.emplace_back(type, std::vector<uint8_t>(data, data + length));
        } else if (type == ChunkACTL) {
            // Only an animation control before the image data counts; zero frames is no animation.
            if (!seenImageData && !layout.animated && length == 8) {
                layout.numFrames = readU32(data);
                layout.numPlays = readU32(data + 4);
                layout.animated = layout.numFrames > 0 && layout.numFrames <= 0x7FFFFFFFu;
            }
        } else if (type == ChunkFCTL && layout.animated) {
            if (length != 26)
                throw PngError("invalid frame control chunk");
            // fcTL and fdAT share one sequence counter starting at 0, so any gap, repeat or
            // reordering across both chunk types throws.
            if (readU32(data) != expectedSequence++)
                throw PngError("out-of-order sequence number");
            // A frame control chunk before the image data describes the default image itself;
            // later ones each start a new frame.
            if (!seenImageData) {
                layout.defaultImage.control = parseFrameControl(data);
                layout.defaultHidden = false;
            } else {
                layout.frames.push_back({parseFrameControl(data), {}});
                // The pointer is replaced right after every push_back, so a reallocation of frames
                // never leaves it pointing at freed storage.
                current = &layout.frames.back();
            }
        } else if (type == ChunkFDAT && layout.animated) {
            if (length < 4)
                throw PngError("invalid frame data chunk");
            if (readU32(data) != expectedSequence++)
                throw PngError("out-of-order sequence number");
            if (!current)
                throw PngError("frame data without frame control");
            // The 4-byte sequence number is skipped; the rest continues the frame's zlib stream.
            current->data.insert(current->data.end(), data + 4, data + length);
        }
    }

    // Reaching IEND with no IDAT is rejected even when frames were found.
    if (!seenImageData)
        throw PngError("missing image data");
    return layout;
}

// Throwing means this callback never returns into libpng. The exception unwinds to the caller of
// the libpng function, and the handle classes then free their structs.
[[noreturn]] void onPngError(png_structp, png_const_charp message)
{
    throw PngError(message && *message ? message : "libpng error");
}

void onPngWarning(png_structp, png_const_charp) {}

struct MemoryReader
{
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > static_cast<png_size_t>(std::numeric_limits<int64_t>::max()))
        png_error(png, "png reader overflow");
    // A read past the end of the buffer becomes a libpng error instead of returning partial data.
    if (reader->size - reader->offset < length)
        png_error(png, "png reader failure");
    std::memcpy(out, reader->data + reader->offset, length);
    reader->offset += length;
}

// Owns the libpng read and info structs and frees them on every exit, including when onPngError
// throws out of a libpng call.
class PngReadHandle
{
public:
    PngReadHandle()
    {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
        if (!m_png)
            throw PngError("failed to create png reader");
        m_info = png_create_info_struct(m_png);
        if (!m_info) {
            // The destructor does not run when the constructor throws, so the read struct is freed
            // here by hand.
            png_destroy_read_struct(&m_png, nullptr, nullptr);
            throw PngError("failed to create png info");
        }
    }
    ~PngReadHandle() { png_destroy_read_struct(&m_png, &m_info, nullptr); }
    PngReadHandle(const PngReadHandle&) = delete;
    PngReadHandle& operator=(const PngReadHandle&) = delete;

    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png{nullptr};
    png_infop m_info{nullptr};
};

// A stand-alone PNG stream of one frame: the file's header with the frame's size, its palette and
// transparency, and the frame's data as image data.
std::vector<uint8_t> buildFrameStream(const PngLayout& layout, const FrameControl& control,
                                      const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> stream(std::begin(PngSignature), std::end(PngSignature));
    stream.reserve(stream.size() + data.size() + 1024);

    uint8_t header[13];
    std::memcpy(header, layout.header, sizeof(header));
    // Width and height are the first eight bytes of IHDR and are overwritten big-endian with the
    // frame's size. Bit depth, colour type and interlacing stay those of the file.
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<uint8_t>(control.width >> (24 - 8 * i));
        header[4 + i] = static_cast<uint8_t>(control.height >> (24 - 8 * i));
    }
    appendChunk(stream, ChunkIHDR, header, sizeof(header));
    for (const auto& [type, data] : layout.colorChunks)
        appendChunk(stream, type, data.data(), data.size());
    for (size_t offset = 0; offset < data.size(); offset += MaxChunkData)
        appendChunk(stream, ChunkIDAT, data.data() + offset, std::min(MaxChunkData, data.size() - offset));
    // With empty frame data the rebuilt stream still contains one IDAT chunk.
    if (data.empty())
        appendChunk(stream, ChunkIDAT, nullptr, 0);
    appendChunk(stream, ChunkIEND, nullptr, 0);
    return stream;
}

// Decodes one frame's rows into 8-bit RGBA.
std::vector<uint8_t> decodeFrame(const PngLayout& layout, const FrameControl& control,
                                 const std::vector<uint8_t>& data)
{
    const std::vector<uint8_t> stream = buildFrameStream(layout, control, data);
    MemoryReader reader{stream.data(), stream.size(), 0};

    PngReadHandle handle;
    png_structp png = handle.png();
    png_infop info = handle.info();
    png_set_user_limits(png, png_limits::MaxSide, png_limits::MaxSide);
    png_set_read_fn(png, &reader, readFromMemory);
    png_read_info(png, info);

    const int bitDepth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Together these transforms turn every colour type and depth into 8-bit RGBA. They strip
    // 16-bit samples, expand palette and low-depth grey, turn tRNS into alpha, add an opaque 0xFF
    // alpha when there is neither, and copy grey into RGB.
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (hasTransparency)
        png_set_tRNS_to_alpha(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !hasTransparency)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Interlaced images need every row read once per pass; the same buffer is passed on each pass.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    // These checks make sure the transforms produced exactly 4 bytes per pixel of the frame's
    // width before rows are written into the buffer sized from it.
    if (png_get_channels(png, info) != 4)
        throw PngError("unexpected channel count");
    const size_t rowBytes = static_cast<size_t>(control.width) * 4;
    if (png_get_rowbytes(png, info) != rowBytes)
        throw PngError("unexpected row size");

    std::vector<uint8_t> pixels(rowBytes * control.height);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t row = 0; row < control.height; ++row)
            png_read_row(png, pixels.data() + row * rowBytes, nullptr);
    }
    png_read_end(png, nullptr);
    return pixels;
}

// Composes a frame into the canvas at its offsets.
void blendApngFrame(uint8_t* canvas, uint32_t canvasWidth, const uint8_t* frame, const FrameControl& control)
{
    // The caller has already checked that the frame's rectangle lies inside the canvas, so the row
    // offsets stay within it.
    const size_t frameRow = static_cast<size_t>(control.width) * 4;
    for (uint32_t y = 0; y < control.height; ++y) {
        uint8_t* dst = canvas + ((static_cast<size_t>(control.y) + y) * canvasWidth + control.x) * 4;
        const uint8_t* src = frame + y * frameRow;
        // Source blending copies the frame's rows over the canvas, alpha included.
        if (control.blend == BlendSource) {
            std::memcpy(dst, src, frameRow);
            continue;
        }
        for (uint32_t x = 0; x < control.width; ++x, dst += 4, src += 4) {
            const int alpha = src[3];
            if (alpha == 0)
                continue;
            if (alpha == 255) {
                std::memcpy(dst, src, 4);
                continue;
            }
            // Over blending on straight alpha. Example: source red 200 at alpha 128 over canvas
            // red 100 gives (200*128 + 100*127) / 255 = 150, and a canvas alpha of 255 stays
            // 255*127/255 + 128 = 255.
            for (int c = 0; c < 3; ++c)
                dst[c] = static_cast<uint8_t>((src[c] * alpha + dst[c] * (255 - alpha)) / 255);
            dst[3] = static_cast<uint8_t>(std::min(255, dst[3] * (255 - alpha) / 255 + alpha));
        }
    }
}

// Sets the frame's rectangle to transparent black, which is used for DisposeBackground.
void clearRegion(uint8_t* canvas, uint32_t canvasWidth, const FrameControl& control)
{
    for (uint32_t y = 0; y < control.height; ++y) {
        uint8_t* dst = canvas + ((static_cast<size_t>(control.y) + y) * canvasWidth + control.x) * 4;
        std::memset(dst, 0, static_cast<size_t>(control.width) * 4);
    }
}

void decodeAll(const std::vector<uint8_t>& bytes, ApngFrames& out)
{
    const PngLayout layout = parseLayout(bytes);
    if (layout.width == 0 || layout.height == 0)
        throw PngError("invalid image dimensions");
    if (layout.width > png_limits::MaxSide || layout.height > png_limits::MaxSide)
        throw PngError("image too large");

    // hidden is 1 for an animated file with no frame control before IDAT. The default image is
    // then decoded but is not a frame of the animation.
    const uint32_t hidden = layout.animated && layout.defaultHidden ? 1 : 0;
    // Example: an animated file with numFrames 3 and a hidden default image decodes 4 images; a
    // plain PNG decodes 1.
    const uint64_t images = layout.animated ? uint64_t{hidden} + layout.numFrames : 1;
    const uint64_t imageBytes = uint64_t{layout.width} * layout.height * 4;
    // The division keeps the product from overflowing. A 1024x1024 image takes 4 MiB, so at most
    // 64 such images fit the 256 MiB budget.
    if (images > png_limits::MaxDecodedBytes / imageBytes)
        throw PngError("image too large");
    // Fewer frame control chunks than declared frames throws. Frames beyond the declared count are
    // never read, since only `images` entries are used.
    if (images > 1 + layout.frames.size())
        throw PngError("missing animation frames");

    std::vector<uint8_t> canvas(imageBytes);
    std::vector<uint8_t> pixels(imageBytes * images);
    std::vector<uint16_t> delays;
    if (layout.animated)
        delays.assign(layout.numFrames, 0);
    size_t delayCount = 0;
    bool firstShown = true;

    for (uint64_t j = 0; j < images; ++j) {
        const RawFrame& raw = j == 0 ? layout.defaultImage : layout.frames[j - 1];
        FrameControl control = raw.control;
        // The bounds are written as subtractions so that x + width cannot overflow; every frame
        // must lie inside the canvas.
        if (control.width == 0 || control.height == 0 || control.x > layout.width ||
            control.width > layout.width - control.x || control.y > layout.height ||
            control.height > layout.height - control.y)
            throw PngError("invalid frame dimensions");
        // The default image is always the whole canvas.
        if (j == 0 && (control.x != 0 || control.y != 0 || control.width != layout.width ||
                       control.height != layout.height))
            throw PngError("invalid frame dimensions");

        const bool shown = !(layout.animated && hidden == 1 && j == 0);
        // The first shown frame is composed over the still-empty canvas. Blending is forced to
        // source, and DisposePrevious is changed to DisposeBackground, which both leave the
        // frame's region cleared afterwards.
        if (layout.animated && shown && firstShown) {
            control.blend = BlendSource;
            if (control.dispose == DisposePrevious)
                control.dispose = DisposeBackground;
            firstShown = false;
        }

        const std::vector<uint8_t> frame = decodeFrame(layout, control, raw.data);
        uint8_t* composed = pixels.data() + j * imageBytes;
        // Each image starts as a copy of the canvas left by earlier frames, and then the frame is
        // blended in.
        std::memcpy(composed, canvas.data(), imageBytes);
        blendApngFrame(composed, layout.width, frame.data(), control);

        // Delays are stored only for shown frames and never beyond numFrames of them.
        if (layout.animated && shown && delayCount < delays.size())
            delays[delayCount++] = apngDelayMillis(control.delayNum, control.delayDen);

        // A hidden default image is no part of the animation: the first frame starts on a clear canvas.
        if (!shown || (layout.animated && control.dispose == DisposePrevious))
            continue;
        // DisposePrevious keeps the canvas as it was before this frame through the continue above.
        // Otherwise the composed image becomes the next canvas, with the frame's region cleared
        // for DisposeBackground.
        std::memcpy(canvas.data(), composed, imageBytes);
        if (layout.animated && control.dispose == DisposeBackground)
            clearRegion(canvas.data(), layout.width, control);
    }

    // total counts the hidden default image too, while declaredFrames and the delays count only
    // numFrames.
    out.pixels = std::move(pixels);
    out.width = layout.width;
    out.height = layout.height;
    out.hidden = hidden;
    out.total = static_cast<uint32_t>(images);
    out.channels = 4;
    out.colorType = PNG_COLOR_TYPE_RGBA;
    out.declaredFrames = layout.animated ? layout.numFrames : 1;
    out.plays = layout.animated ? layout.numPlays : 0;
    out.delays = std::move(delays);
}

// A failed stream write becomes a libpng error, which onPngError throws as PngError.
void writeToStream(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::ostream*>(png_get_io_ptr(png));
    out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    if (!*out)
        png_error(png, "png writer failure");
}

void flushStream(png_structp png) { static_cast<std::ostream*>(png_get_io_ptr(png))->flush(); }

// Owns the libpng write and info structs, in the same way PngReadHandle owns the read pair.
class PngWriteHandle
{
public:
    PngWriteHandle()
    {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
        if (!m_png)
            throw PngError("failed to create png writer");
        m_info = png_create_info_struct(m_png);
        if (!m_info) {
            png_destroy_write_struct(&m_png, nullptr);
            throw PngError("failed to create png info");
        }
    }
    ~PngWriteHandle() { png_destroy_write_struct(&m_png, &m_info); }
    PngWriteHandle(const PngWriteHandle&) = delete;
    PngWriteHandle& operator=(const PngWriteHandle&) = delete;

    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png{nullptr};
    png_infop m_info{nullptr};
};

} // namespace

void ApngFrames::free()
{
    pixels = {};
    delays = {};
}

// Example: 1/10 gives 100 ms, 1/0 takes the denominator as 100 for 10 ms, and 100/1 gives 100000
// ms, clamped to 65535.
uint16_t apngDelayMillis(uint16_t numerator, uint16_t denominator)
{
    if (numerator == 0)
        return 0;
    const uint32_t millis = uint32_t{numerator} * 1000 / (denominator == 0 ? 100u : denominator);
    return static_cast<uint16_t>(std::min<uint32_t>(millis, 65535));
}

int loadPNG(std::istream& in, ApngFrames* frames)
{
    if (!frames)
        return -1;
    *frames = ApngFrames{};
    try {
        // Error flags from earlier reads are cleared, and the whole stream is read from its start
        // whatever the current position.
        in.clear();
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        // tellg gives -1 for a stream that cannot seek; that and empty input both end here.
        if (size <= 0)
            return -1;
        in.seekg(0, std::ios::beg);
        if (!in)
            return -1;

        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        in.read(reinterpret_cast<char*>(bytes.data()), size);
        // A short read fails instead of decoding truncated data.
        if (in.gcount() != size)
            return -1;
        decodeAll(bytes, *frames);
        return 0;
    } catch (const std::exception&) {
        *frames = ApngFrames{};
        return -1;
    }
}

void writePNG(std::ostream& out, int width, int height, int channels, const uint8_t* pixels)
{
    if (width <= 0 || height <= 0 || !pixels)
        throw PngError("invalid image");

    int colorType;
    switch (channels) {
        case 1: colorType = PNG_COLOR_TYPE_GRAY; break;
        case 2: colorType = PNG_COLOR_TYPE_GRAY_ALPHA; break;
        case 3: colorType = PNG_COLOR_TYPE_RGB; break;
        case 4: colorType = PNG_COLOR_TYPE_RGBA; break;
        default: throw PngError("unsupported channel count");
    }

    PngWriteHandle handle;
    png_structp png = handle.png();
    png_infop info = handle.info();
    png_set_write_fn(png, &out, writeToStream, flushStream);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    // Rows are packed tightly: row r starts r x width x channels bytes into the pixels.
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (size_t row = 0; row < rows.size(); ++row)
        rows[row] = const_cast<png_bytep>(pixels + row * rowBytes);

    // libpng needs the header written before the rows and the end chunk written after them.
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
}

void writePNGFile(std::ostream& out, int width, int height, int channels, const uint8_t* pixels)
{
    try {
        writePNG(out, width, height, channels, pixels);
    } catch (const std::exception& e) {
        // Any failure is rethrown as stdext::exception, with the underlying message kept.
        throw stdext::exception("failed to save PNG: {}", e.what());
    }
}
