// JPEG pictures through libjpeg-turbo. libjpeg reports a fatal error by calling the error manager's
// error_exit, whose default ends the program: ours jumps back into the decode, which then gives null.
#include "graphics/image_codecs.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h uses FILE without including it
#include <new>
#include <vector>

#include <jpeglib.h>

namespace {

// Each scan of a progressive file is a pass over all its coefficients; real files have about ten, while a
// small hostile file can hold thousands.
constexpr int MaxJpegScans = 500;

struct JpegErrors
{
    jpeg_error_mgr manager; // first: libjpeg sees only this part
    std::jmp_buf jump;
};

extern "C" void jumpOnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings about corrupt data are not errors: what can be decoded is kept, silently.
extern "C" void ignoreJpegMessage(j_common_ptr) {}

extern "C" void limitJpegScans(j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MaxJpegScans)
        jumpOnJpegError(info);
}

// Adobe's CMYK, as nearly every CMYK file stores it, is inverted: each colour is its ink times the black.
void cmykToRgba(std::vector<uint8_t>& pixels)
{
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
        const unsigned black = pixels[i + 3];
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<uint8_t>(pixels[i + c] * black / 255);
        pixels[i + 3] = 255;
    }
}

// Fills `pixels` with RGBA rows. Only trivially destructible objects live in this frame, so a jump back to
// the setjmp skips no destructor; `pixels` belongs to the caller.
bool decodeJpeg(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, int& width, int& height)
{
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    jpeg_progress_mgr progress{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOnJpegError;
    errors.manager.output_message = ignoreJpegMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    progress.progress_monitor = limitJpegScans;
    info.progress = &progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);

    if (info.image_width == 0 || info.image_height == 0 ||
        int64_t{info.image_width} * info.image_height > image_limits::MaxPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    if (info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        return false;
    }

    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    try {
        pixels.assign(rowBytes * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (cmyk)
        cmykToRgba(pixels);
    return true;
}

} // namespace

ImagePtr loadJPEG(const uint8_t* data, size_t size)
{
    if (!data || size < 3 || size > image_limits::MaxEncodedBytes || data[0] != 0xFF || data[1] != 0xD8 ||
        data[2] != 0xFF)
        return nullptr;
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!decodeJpeg(data, size, pixels, width, height))
        return nullptr;
    return std::make_shared<Image>(Size(width, height), 4, pixels.data());
}
