// Image: the client's in-memory picture, 8-bit pixels with a size and a channel count (every decoder gives
// RGBA), optionally with animation frames. Comes from image files (PNG and animated PNG, JPEG, GIF), sprite
// data, screen read-backs and QR codes; becomes textures, other images' parts, or PNG files.
//
// Held by shared pointers. Pure CPU work with no shared state: any thread may make and use its own images;
// one image is not synchronised.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/point.h"
#include "core/size.h"

class Image;
using ImagePtr = std::shared_ptr<Image>;

class Image
{
public:
    struct Frame
    {
        ImagePtr image;
        uint16_t duration; // milliseconds
    };

    // Zero-filled pixels of width x height x bpp bytes; the data, when given, is copied in.
    explicit Image(const Size& size, int bpp = 4, const uint8_t* pixels = nullptr);

    // A file of the virtual file system (".png" appended when it has no file type). Null when it cannot be
    // read (logged) or no decoder accepts it (not logged).
    static ImagePtr load(const std::string& file);
    // PNG, animated PNG, JPEG or GIF bytes; null when no decoder accepts them.
    static ImagePtr loadFromMemory(const uint8_t* data, size_t size);
    // A square RGBA image of the text's QR code, one pixel per module, with `border` light modules around.
    // Null (logged) when the text cannot be encoded.
    static ImagePtr fromQRCode(const std::string& text, int border);

    // Writes a PNG into the write directory. Throws stdext::exception; a failed save leaves no partial file.
    void savePNG(const std::string& fileName) const;

    // Copies the other image's pixels whose alpha is not 0 with their top-left corner at `dest`; pixels
    // that would fall outside this image are dropped. Both images RGBA.
    void blit(const Point& dest, const ImagePtr& other);
    void flipVertically();
    // Sets the alpha byte of every pixel (RGBA images).
    void setAlpha(uint8_t alpha);
    // Pixels equal to `mask` become `inside`, every other pixel `outside` (RGBA images).
    void overwriteMask(const Color& mask, const Color& inside, const Color& outside);
    // Replaces the image by its next mip level; false at 1x1 or without pixels.
    bool nextMipmap();
    void addFrame(const ImagePtr& image, uint16_t duration) { m_frames.push_back({image, duration}); }

    std::vector<uint8_t>& getPixels() { return m_pixels; }
    const std::vector<uint8_t>& getPixels() const { return m_pixels; }
    uint8_t* getPixelData() { return m_pixels.data(); }
    const uint8_t* getPixelData() const { return m_pixels.data(); }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    int getBpp() const { return m_bpp; }
    // Every pixel at full alpha: an RGB image, or an RGBA one whose alpha bytes are all 255.
    bool isOpaque() const;
    bool isTransparent() const { return m_transparent; }
    void setTransparent(bool transparent) { m_transparent = transparent; }
    const std::vector<Frame>& getFrames() const { return m_frames; }
    uint16_t getLoops() const { return m_loops; }
    void setLoops(uint16_t loops) { m_loops = loops; }

private:
    std::vector<uint8_t> m_pixels;
    Size m_size;
    int m_bpp;
    bool m_transparent{false};
    std::vector<Frame> m_frames;
    uint16_t m_loops{0}; // 0 plays for ever
};
