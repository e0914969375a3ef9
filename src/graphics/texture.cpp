/*
 * Owns one GL texture and the settings that decide how it is sampled. An image given at
 * construction stays pending until create() makes the GL name and uploads it. Wrapping, filters
 * and mipmaps apply at once when a name exists, otherwise at upload. The hash comes from the
 * unique id until a GL name exists, then from the name. Destruction and smoothing changes post GL
 * and atlas clean-up to the render dispatcher.
 */
#include "graphics/texture.h"

#include <algorithm>
#include <atomic>

#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/stats.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/texture_atlas.h"
#include "graphics/texture_manager.h"

namespace {

// Atomic, so textures made on several threads each take a distinct id. fetch_add returns the value
// before the increment.
std::atomic<uint32_t> nextUniqueId{Texture::FirstUniqueId};

struct PixelFormat
{
    GLint internalFormat;
    GLenum format;
};

// Unsized formats: ES 3 accepts luminance only with the same internal format. Null for other channel counts.
const PixelFormat* pixelFormat(int channels)
{
    // Indexed by channel count minus one: 4 channels picks the last entry, RGBA.
    static constexpr PixelFormat formats[] = {
        {GL_LUMINANCE, GL_LUMINANCE}, {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA}, {GL_RGB, GL_RGB}, {GL_RGBA, GL_RGBA}};
    return channels >= 1 && channels <= 4 ? &formats[channels - 1] : nullptr;
}

void deleteGLTexture(GLuint glId)
{
    if (g_painter)
        g_painter->forgetTexture(glId);
    glDeleteTextures(1, &glId);
}

} // namespace

Texture::Texture() : m_uniqueId(nextUniqueId.fetch_add(1))
{
    // Before a GL name exists the hash is taken from the unique id, so textures without names
    // still hash apart.
    updateHash();
    g_stats.addTexture();
}

Texture::Texture(const Size& size) : Texture()
{
    // An oversized request leaves the texture with no GL name and no storage.
    if (!setupSize(size))
        return;
    generateGLName();
    bind();
    // Null data allocates RGBA storage of this size with undefined contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    applyWrapping();
    applyFilters();
}

Texture::Texture(const ImagePtr& image, bool buildMipmaps) : Texture()
{
    setFlag(BuildMipmaps, buildMipmaps);
    m_pendingImage = image;
    if (image) {
        setupSize(image->getSize());
        // Opacity is read here, so uploadImage skips reading it again for this same pending image.
        m_opaque.store(image->isOpaque(), std::memory_order_relaxed);
    }
}

Texture::~Texture()
{
    if (m_glId != 0 && g_graphics.isInitialized()) {
        // The lambda captures values, not this, because the object is gone when the event runs.
        // Once graphics is terminated nothing is posted.
        g_renderDispatcher.addEvent([glId = m_glId, smooth = isSmooth(), cacheable = isAtlasCacheable()] {
            if (cacheable)
                g_drawPool.removeTextureFromAtlases(glId, smooth ? TextureAtlas::Linear : TextureAtlas::Nearest);
            deleteGLTexture(glId);
        });
    }
    g_stats.removeTexture();
}

void Texture::create()
{
    if (!m_pendingImage)
        return;
    generateGLName();
    uploadImage(m_pendingImage, hasFlag(BuildMipmaps));
    // Dropping the image after the upload makes a second create() return at once.
    m_pendingImage.reset();
    // Mipmaps asked for before the texture existed: without the chain its mipmap filter samples nothing.
    if (hasMipmaps() && !hasFlag(BuildMipmaps))
        glGenerateMipmap(GL_TEXTURE_2D);
}

void Texture::generateGLName()
{
    // Any old name is deleted first, only while graphics is initialised. Then a new name is
    // generated and the hash recomputed from it.
    if (m_glId != 0 && g_graphics.isInitialized())
        deleteGLTexture(m_glId);
    glGenTextures(1, &m_glId);
    updateHash();
}

void Texture::updateHash()
{
    // A texture first hashes its unique id. When it gets a GL name, say 7, the hash changes to one
    // derived from 7.
    uint64_t x = m_glId != 0 ? m_glId : m_uniqueId;
    // The multiply spreads the id's bits upward, and the xor folds the top 31 bits back, so
    // neighbouring ids give far-apart hashes.
    x *= 0xff51afd7ed558ccdull;
    m_hash.store(x ^ (x >> 33), std::memory_order_relaxed);
}

void Texture::bind()
{
    // Through the painter while it exists, so its record of the bound texture stays true.
    if (g_painter)
        g_painter->setTexture(m_glId, m_matrixId);
    else
        glBindTexture(GL_TEXTURE_2D, m_glId);
}

bool Texture::setupSize(const Size& size)
{
    // An unchanged size returns true without checking the limit or recomputing the matrix id.
    if (size == m_size)
        return true;
    const int maxSize = g_graphics.getMaxTextureSize();
    // Either side above the limit fails: with a maximum of 4096, a 5000x100 image is refused.
    if (std::max(size.width(), size.height()) > maxSize) {
        g_logger.error("Loading texture with size {}x{} failed, the maximum size allowed by the graphics card is {}x{}, "
                       "to prevent crashes the texture will be displayed as a blank texture",
                       size.width(), size.height(), maxSize, maxSize);
        return false;
    }
    m_size = size;
    // The matrix id depends on size and orientation, so each new size refreshes it.
    m_matrixId = g_textures.getMatrixId(m_size, isUpsideDown());
    return true;
}

void Texture::uploadImage(const ImagePtr& image, bool buildMipmaps)
{
    if (!image || !setupSize(image->getSize()))
        return;
    const PixelFormat* format = pixelFormat(image->getBpp());
    if (!format) {
        g_logger.error("Unable to upload a texture of {}x{} with {} bytes per pixel: 1 to 4 are supported",
                       image->getWidth(), image->getHeight(), image->getBpp());
        return;
    }
    // The pending image was looked at when it was given.
    if (image != m_pendingImage)
        m_opaque.store(image->isOpaque(), std::memory_order_relaxed);
    // create() generates the name before calling here, so on that path the bind and the parameters
    // below run.
    if (m_glId != 0)
        bind();

    glTexImage2D(GL_TEXTURE_2D, 0, format->internalFormat, image->getWidth(), image->getHeight(), 0, format->format,
                 GL_UNSIGNED_BYTE, image->getPixelData());
    if (buildMipmaps) {
        // After each successful nextMipmap(), the image's new size and pixels go into the next
        // level. The loop stops when it returns false.
        for (int level = 1; image->nextMipmap(); ++level)
            glTexImage2D(GL_TEXTURE_2D, level, format->internalFormat, image->getWidth(), image->getHeight(), 0,
                         format->format, GL_UNSIGNED_BYTE, image->getPixelData());
    }

    if (m_glId != 0) {
        applyWrapping();
        applyFilters();
    }
}

void Texture::uploadPixels(const uint8_t* pixels, int level, int channels)
{
    const PixelFormat* format = pixelFormat(channels);
    if (!format) {
        g_logger.error("Unable to upload texture pixels with {} channels: 1 to 4 are supported", channels);
        return;
    }
    // Raw pixels are not inspected, so the texture is marked not opaque whatever they hold.
    m_opaque.store(false, std::memory_order_relaxed);
    if (m_glId != 0)
        bind();
    glTexImage2D(GL_TEXTURE_2D, level, format->internalFormat, m_size.width(), m_size.height(), 0, format->format,
                 GL_UNSIGNED_BYTE, pixels);
}

void Texture::applyWrapping()
{
    const GLint wrap = isRepeat() ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void Texture::applyFilters()
{
    GLint minFilter = GL_NEAREST;
    GLint magFilter = GL_NEAREST;
    // Smooth with mipmaps blends between levels, and non-smooth with mipmaps takes the nearest
    // texel of the nearest level. Magnification never uses mipmaps.
    if (isSmooth()) {
        minFilter = hasMipmaps() ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        magFilter = GL_LINEAR;
    } else if (hasMipmaps()) {
        minFilter = GL_NEAREST_MIPMAP_NEAREST;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
}

void Texture::buildHardwareMipmaps()
{
    // A second call does nothing. Without a GL name only the flag is set, and create() generates
    // the chain after its upload.
    if (hasMipmaps())
        return;
    setFlag(Mipmaps, true);
    if (m_glId == 0)
        return;
    bind();
    applyFilters();
    glGenerateMipmap(GL_TEXTURE_2D);
}

void Texture::setSmooth(bool smooth)
{
    if (smooth == isSmooth())
        return;
    setFlag(Smooth, smooth);
    // Only a cacheable texture with a GL name has atlas regions to drop.
    if (m_glId != 0 && isAtlasCacheable()) {
        // Its regions hold the old filtering: the texture stops resolving to them now, and the draw code
        // places it again in the layer of the new one.
        for (auto& slot : m_atlasRegions)
            slot.store(nullptr, std::memory_order_release);
        if (g_graphics.isInitialized()) {
            // The old layer is the opposite of the new value: turning smooth on empties the
            // Nearest layer.
            g_renderDispatcher.addEvent([glId = m_glId, layer = smooth ? TextureAtlas::Nearest : TextureAtlas::Linear] {
                g_drawPool.removeTextureFromAtlases(glId, layer);
            });
        }
    }
    // An atlas-cacheable texture is drawn from the atlases, which pick the filter by layer; its own GL
    // texture keeps nearest filters.
    if (m_glId == 0 || isAtlasCacheable())
        return;
    bind();
    applyFilters();
}

AtlasRegion* Texture::getAtlasRegion() const
{
    // Regions belong to one atlas each: the current pool's, or none when there is no pool or it
    // has no atlas.
    const DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool || !pool->getAtlas())
        return nullptr;
    return getAtlasRegion(pool->getAtlas()->getIndex());
}

void Texture::setRepeat(bool repeat)
{
    if (repeat == isRepeat())
        return;
    setFlag(Repeat, repeat);
    if (m_glId == 0)
        return;
    bind();
    applyWrapping();
}

void Texture::allowAtlasCache()
{
    const bool smooth = isSmooth();
    // Smoothing is turned off while the texture is still uncached, so its own GL filters return to
    // nearest. Restoring it after the flag is set then only clears atlas regions and leaves GL
    // alone. An unsmoothed texture passes through both calls unchanged.
    if (smooth)
        setSmooth(false);
    setFlag(AtlasCacheable, true);
    setSmooth(smooth);
}

void Texture::setUpsideDown(bool upsideDown)
{
    if (upsideDown == isUpsideDown())
        return;
    setFlag(UpsideDown, upsideDown);
    // Flipping changes the matrix id, just as a new size does.
    m_matrixId = g_textures.getMatrixId(m_size, upsideDown);
}
