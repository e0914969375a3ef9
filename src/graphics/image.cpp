#include "graphics/image.h"

#include <qrcodegen.hpp>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "core/exception.h"
#include "core/logger.h"
#include "core/physfs_output_file.h"
#include "core/resource_manager.h"
#include "graphics/apng.h"
#include "graphics/image_codecs.h"

namespace {

// Pixels whose alpha is below this do not count towards a mip level's colour.
constexpr int MipmapAlphaThreshold = 16;
// A QR code image wider than this is refused (a border from a script could otherwise ask for any size).
constexpr int MaxQRCodeSide = 16384;
constexpr size_t MaxLoggedQRText = 64;

// Whether the last path component carries a file type ("cursor.png", not "cursors/arrow").
bool hasFileType(const std::string& file)
{
    const size_t slash = file.find_last_of('/');
    const size_t dot = file.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

} // namespace

Image::Image(const Size& size, int bpp, const uint8_t* pixels) : m_size(size), m_bpp(bpp)
{
    const size_t bytes = static_cast<size_t>(std::max(size.width(), 0)) * static_cast<size_t>(std::max(size.height(), 0)) *
                         static_cast<size_t>(std::max(bpp, 0));
    m_pixels.resize(bytes);
    if (pixels && bytes > 0)
        std::memcpy(m_pixels.data(), pixels, bytes);
}

ImagePtr Image::load(const std::string& file)
{
    const std::string path = hasFileType(file) ? file : ResourceManager::guessFilePath(file, "png");
    try {
        std::stringstream stream;
        g_resources.readFileStream(path, stream);
        const std::string bytes = stream.str();
        return loadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } catch (const std::exception& e) {
        g_logger.error("Unable to load image '{}': {}", path, e.what());
        return nullptr;
    }
}

ImagePtr Image::loadFromMemory(const uint8_t* data, size_t size)
{
    if (!data || size == 0)
        return nullptr;

    ImagePtr image;
    ApngFrames apng;
    std::stringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    if (loadPNG(stream, &apng) == 0) {
        const size_t imageBytes = static_cast<size_t>(apng.width) * apng.height * 4;
        const uint32_t first = apng.hidden < apng.total ? apng.hidden : 0;
        const uint32_t shown = std::min(apng.hidden < apng.total ? apng.total - apng.hidden : 0u, apng.declaredFrames);
        const Size canvas(static_cast<int>(apng.width), static_cast<int>(apng.height));

        image = std::make_shared<Image>(canvas, 4, apng.pixels.data() + first * imageBytes);
        if (shown > 1 && !apng.delays.empty()) {
            for (uint32_t i = 0; i < shown; ++i) {
                const uint8_t* pixels = apng.pixels.data() + (apng.hidden + i) * imageBytes;
                image->addFrame(std::make_shared<Image>(canvas, 4, pixels), apng.delays[i]);
            }
            image->setLoops(static_cast<uint16_t>(std::min<uint32_t>(apng.plays, 65535)));
        }
        apng.free();
    } else {
        image = loadJPEG(data, size);
        if (!image)
            image = loadGIF(data, size);
        if (!image)
            return nullptr;
    }

    int zeros = 0;
    for (const uint8_t byte : image->m_pixels) {
        if (byte == 0 && ++zeros == 4) {
            image->m_transparent = true;
            break;
        }
    }
    return image;
}

ImagePtr Image::fromQRCode(const std::string& text, int border)
{
    try {
        const auto code = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
        const int modules = code.getSize();
        if (border < 0 || border > (MaxQRCodeSide - modules) / 2)
            throw std::invalid_argument("invalid border " + std::to_string(border));

        const int side = modules + 2 * border;
        auto image = std::make_shared<Image>(Size(side, side), 4);
        uint8_t* pixel = image->getPixelData();
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x, pixel += 4) {
                // getModule answers light for coordinates outside the code, the border included.
                const uint8_t value = code.getModule(x - border, y - border) ? 0 : 255;
                pixel[0] = pixel[1] = pixel[2] = value;
                pixel[3] = 255;
            }
        }
        return image;
    } catch (const std::exception& e) {
        // The text may be a secret (a login token, a key): the log gets only its start.
        g_logger.error("Failed to encode qr-code: '{}': {}", text.substr(0, MaxLoggedQRText), e.what());
        return nullptr;
    }
}

void Image::savePNG(const std::string& fileName) const
{
    // Encoded whole before the file is touched, then written by the checked writer: a failed save leaves
    // no empty or cut-short file behind. The image is written with its own channel count, so a non-RGBA
    // image is never read past its end.
    std::stringstream data;
    writePNGFile(data, m_size.width(), m_size.height(), m_bpp, m_pixels.empty() ? nullptr : m_pixels.data());
    const std::string bytes = data.str();

    // The caller reports the failure (a screenshot logs one line): opening is not logged here.
    PhysfsOutputFile file;
    if (!file.open(ResourceManager::toRelativePath(fileName)))
        throw stdext::exception("failed to create file '{}': {}", fileName, PhysfsOutputFile::lastError());
    if (!file.write(bytes.data(), bytes.size()) || !file.commit())
        throw stdext::exception("failed to write file '{}'", fileName);
}

void Image::blit(const Point& dest, const ImagePtr& other)
{
    if (!other || other->m_pixels.empty() || m_bpp != 4 || other->m_bpp != 4)
        return;

    const int width = other->getWidth();
    const int height = other->getHeight();
    for (int y = 0; y < height; ++y) {
        const int targetY = dest.y + y;
        if (targetY < 0 || targetY >= getHeight())
            continue;
        for (int x = 0; x < width; ++x) {
            const int targetX = dest.x + x;
            if (targetX < 0 || targetX >= getWidth())
                continue;
            const uint8_t* src = &other->m_pixels[(static_cast<size_t>(y) * width + x) * 4];
            if (src[3] != 0)
                std::memcpy(&m_pixels[(static_cast<size_t>(targetY) * getWidth() + targetX) * 4], src, 4);
        }
    }
}

void Image::flipVertically()
{
    const size_t rowBytes = static_cast<size_t>(std::max(getWidth(), 0)) * static_cast<size_t>(std::max(m_bpp, 0));
    const int height = getHeight();
    if (rowBytes == 0 || m_pixels.size() < rowBytes * static_cast<size_t>(std::max(height, 0)))
        return;
    for (int row = 0; row < height / 2; ++row) {
        uint8_t* top = &m_pixels[static_cast<size_t>(row) * rowBytes];
        uint8_t* bottom = &m_pixels[static_cast<size_t>(height - 1 - row) * rowBytes];
        std::swap_ranges(top, top + rowBytes, bottom);
    }
}

void Image::setAlpha(uint8_t alpha)
{
    if (m_bpp != 4)
        return;
    for (size_t i = 3; i < m_pixels.size(); i += 4)
        m_pixels[i] = alpha;
}

void Image::overwriteMask(const Color& mask, const Color& inside, const Color& outside)
{
    if (m_bpp != 4)
        return;
    const uint8_t maskBytes[4] = {static_cast<uint8_t>(mask.r()), static_cast<uint8_t>(mask.g()),
                                  static_cast<uint8_t>(mask.b()), static_cast<uint8_t>(mask.a())};
    const uint8_t insideBytes[4] = {static_cast<uint8_t>(inside.r()), static_cast<uint8_t>(inside.g()),
                                    static_cast<uint8_t>(inside.b()), static_cast<uint8_t>(inside.a())};
    const uint8_t outsideBytes[4] = {static_cast<uint8_t>(outside.r()), static_cast<uint8_t>(outside.g()),
                                     static_cast<uint8_t>(outside.b()), static_cast<uint8_t>(outside.a())};
    for (size_t i = 0; i + 4 <= m_pixels.size(); i += 4) {
        const bool isMask = std::memcmp(&m_pixels[i], maskBytes, 4) == 0;
        std::memcpy(&m_pixels[i], isMask ? insideBytes : outsideBytes, 4);
    }
}

bool Image::isOpaque() const
{
    if (m_bpp == 3)
        return true;
    if (m_bpp != 4)
        return false;
    for (size_t i = 3; i < m_pixels.size(); i += 4) {
        if (m_pixels[i] != 255)
            return false;
    }
    return true;
}

bool Image::nextMipmap()
{
    const int width = getWidth();
    const int height = getHeight();
    if ((width == 1 && height == 1) || m_pixels.empty() || m_bpp != 4)
        return false;

    const int newWidth = std::max(width / 2, 1);
    const int newHeight = std::max(height / 2, 1);
    std::vector<uint8_t> pixels(static_cast<size_t>(newWidth) * newHeight * 4, 255);

    // Each new pixel averages the (up to four) source pixels it covers; an image one pixel thin averages
    // pairs along its long side.
    for (int y = 0; y < newHeight; ++y) {
        for (int x = 0; x < newWidth; ++x) {
            int sum[3] = {0, 0, 0};
            int alphaSum = 0;
            int counted = 0;
            int sampled = 0;
            for (int sy = 2 * y; sy <= std::min(2 * y + 1, height - 1); ++sy) {
                for (int sx = 2 * x; sx <= std::min(2 * x + 1, width - 1); ++sx) {
                    const uint8_t* src = &m_pixels[(static_cast<size_t>(sy) * width + sx) * 4];
                    ++sampled;
                    if (src[3] < MipmapAlphaThreshold)
                        continue;
                    ++counted;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += src[c];
                    alphaSum += src[3];
                }
            }
            uint8_t* dst = &pixels[(static_cast<size_t>(y) * newWidth + x) * 4];
            for (int c = 0; c < 3; ++c)
                dst[c] = static_cast<uint8_t>(counted > 0 ? sum[c] / counted : 0);
            dst[3] = static_cast<uint8_t>(alphaSum / sampled);
        }
    }

    m_pixels = std::move(pixels);
    m_size = Size(newWidth, newHeight);
    return true;
}
