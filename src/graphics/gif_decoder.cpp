// GIF pictures through giflib: a walk over the block structure that counts frames and reads the loop count,
// and the decoding of every frame onto the logical screen, composed by each frame's disposal.
#include "graphics/image_codecs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

#include "core/logger.h"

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

struct MemoryInput
{
    const uint8_t* data;
    size_t size;
    size_t position{0};
};

extern "C" int readFromMemory(GifFileType* gif, GifByteType* out, int length)
{
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    const size_t count = std::min(static_cast<size_t>(std::max(length, 0)), input->size - input->position);
    std::memcpy(out, input->data + input->position, count);
    input->position += count;
    return static_cast<int>(count);
}

struct GifCloser
{
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

struct DecodedFrame
{
    std::vector<uint8_t> pixels; // the whole canvas, RGBA
    uint16_t duration;
};

// The logical screen as the frames are drawn onto it: transparent black at first.
class GifCanvas
{
public:
    GifCanvas(int width, int height)
        : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * height * 4, 0) {}

    // Decodes the frame whose descriptor giflib has just read and draws it. False when its data ends early
    // (the rows read so far are drawn) or it cannot be decoded at all (nothing is drawn).
    bool drawFrame(GifFileType* gif, const GraphicsControlBlock& control, bool& drewSomething)
    {
        const GifImageDesc& frame = gif->Image;
        const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        drewSomething = false;
        if (!colors || frame.Width <= 0 || frame.Height <= 0 ||
            int64_t{frame.Width} * frame.Height > image_limits::MaxPixels)
            return false;

        if (control.DisposalMode == DISPOSE_PREVIOUS)
            m_beforeFrame = m_pixels;
        std::vector<GifPixelType> row(static_cast<size_t>(frame.Width));
        // Interlaced rows come in four passes: every 8th row from 0, every 8th from 4, every 4th from 2, every
        // 2nd from 1.
        static constexpr int PassStart[] = {0, 4, 2, 1};
        static constexpr int PassStep[] = {8, 8, 4, 2};
        const int passes = frame.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int start = frame.Interlace ? PassStart[pass] : 0;
            const int step = frame.Interlace ? PassStep[pass] : 1;
            for (int y = start; y < frame.Height; y += step) {
                if (DGifGetLine(gif, row.data(), frame.Width) != GIF_OK)
                    return false;
                drewSomething = true;
                drawRow(frame, *colors, control.TransparentColor, y, row);
            }
        }
        return true;
    }

    // Prepares the canvas for the next frame after `frame` was shown (with the disposal it was drawn with).
    void dispose(const GifImageDesc& frame, int disposal)
    {
        if (disposal == DISPOSE_PREVIOUS) {
            m_pixels = m_beforeFrame;
        } else if (disposal == DISPOSE_BACKGROUND) {
            // Browsers clear to transparent rather than to the background colour.
            for (int y = std::max(frame.Top, 0); y < std::min(frame.Top + frame.Height, m_height); ++y) {
                const int left = std::max(frame.Left, 0);
                const int right = std::min(frame.Left + frame.Width, m_width);
                if (left < right)
                    std::fill_n(&m_pixels[(static_cast<size_t>(y) * m_width + left) * 4], (right - left) * 4, 0);
            }
        }
    }

    const std::vector<uint8_t>& pixels() const { return m_pixels; }

private:
    // Pixels outside the screen, of the transparent index, or of an index the palette lacks draw nothing.
    void drawRow(const GifImageDesc& frame, const ColorMapObject& colors, int transparent, int y,
                 const std::vector<GifPixelType>& row)
    {
        const int canvasY = frame.Top + y;
        if (canvasY < 0 || canvasY >= m_height)
            return;
        for (int x = 0; x < frame.Width; ++x) {
            const int canvasX = frame.Left + x;
            const int index = row[static_cast<size_t>(x)];
            if (canvasX < 0 || canvasX >= m_width || index == transparent || index >= colors.ColorCount)
                continue;
            const GifColorType& color = colors.Colors[index];
            uint8_t* pixel = &m_pixels[(static_cast<size_t>(canvasY) * m_width + canvasX) * 4];
            pixel[0] = color.Red;
            pixel[1] = color.Green;
            pixel[2] = color.Blue;
            pixel[3] = 255;
        }
    }

    int m_width;
    int m_height;
    std::vector<uint8_t> m_pixels;
    std::vector<uint8_t> m_beforeFrame;
};

uint16_t durationOf(const GraphicsControlBlock& control)
{
    const int delay = control.DelayTime * 10; // centiseconds
    return delay <= MinGifDelay ? DefaultGifDelay : static_cast<uint16_t>(std::min(delay, 65535));
}

// Up to `maxFrames` frames; stops at the trailer, at the first error, or after a frame whose data ended early.
std::vector<DecodedFrame> decodeFrames(GifFileType* gif, GifCanvas& canvas, int maxFrames)
{
    std::vector<DecodedFrame> frames;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    while (static_cast<int>(frames.size()) < maxFrames) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) != GIF_OK || record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif, &code, &extension) != GIF_OK)
                break;
            // The graphic control block applies to the next frame only.
            if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4)
                DGifExtensionToGCB(extension[0], extension + 1, &control);
            while (extension) {
                if (DGifGetExtensionNext(gif, &extension) != GIF_OK)
                    return frames;
            }
        } else if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK)
                break;
            bool drewSomething = false;
            const bool whole = canvas.drawFrame(gif, control, drewSomething);
            if (drewSomething)
                frames.push_back({canvas.pixels(), durationOf(control)});
            if (!whole)
                break;
            canvas.dispose(gif->Image, control.DisposalMode);
            control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        } else {
            break;
        }
    }
    return frames;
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

ImagePtr loadGIF(const uint8_t* data, size_t size)
{
    if (!data || size < 6 || size > image_limits::MaxEncodedBytes ||
        (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
        return nullptr;

    MemoryInput input{data, size};
    int error = 0;
    const GifFile gif(DGifOpen(&input, readFromMemory, &error));
    if (!gif)
        return nullptr;
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    if (width <= 0 || height <= 0 || int64_t{width} * height > image_limits::MaxPixels)
        return nullptr;
    const GifScan scan = scanGIF(data, size);
    if (!scan.valid || scan.frames < 1)
        return nullptr;

    int maxFrames = scan.frames;
    if (scan.frames > image_limits::MaxGifFrames || int64_t{width} * height * scan.frames > image_limits::MaxPixels) {
        g_logger.warning("GIF animation too large ({}x{}, {} frames); only the first frame is shown.", width, height,
                         scan.frames);
        maxFrames = 1;
    }

    GifCanvas canvas(width, height);
    const std::vector<DecodedFrame> frames = decodeFrames(gif.get(), canvas, maxFrames);
    if (frames.empty())
        return nullptr;

    const Size screen(width, height);
    auto image = std::make_shared<Image>(screen, 4, frames.front().pixels.data());
    if (frames.size() > 1) {
        for (const DecodedFrame& frame : frames)
            image->addFrame(std::make_shared<Image>(screen, 4, frame.pixels.data()), frame.duration);
        image->setLoops(scan.loops);
    }
    return image;
}
