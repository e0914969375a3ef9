// Texture: one OpenGL ES texture with its size, filtering and wrapping flags, the id of its texture matrix
// (kept by the texture manager) and, until it is first drawn, the decoded image that will fill it.
//
// Held by shared pointers (the texture manager's cache, widgets, draw objects, framebuffers). Textures may be
// made on any thread: one built from an image only records it, and the GL texture is made by create() on
// the render thread at first use. The GL calls of create, uploadImage, uploadPixels, buildHardwareMipmaps,
// the size constructor, and of setSmooth/setRepeat on a texture that has a GL name run on the calling
// thread, which must then be the render thread. The destructor posts the GL deletion to `g_renderDispatcher`
// (nothing once `g_graphics` is terminated). Only uniqueId is synchronised.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <GLES3/gl3.h>

#include "core/size.h"
#include "core/timer.h"
#include "graphics/atlas_region.h"
#include "graphics/image.h"

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

class Texture
{
public:
    enum Flag : uint16_t
    {
        Mipmaps = 0x01,        // has (or is to have) a mip chain: selects the mipmap minifying filters
        Smooth = 0x02,         // linear filtering instead of nearest
        UpsideDown = 0x04,     // the texture matrix flips the vertical axis
        Repeat = 0x08,         // GL_REPEAT wrapping instead of GL_CLAMP_TO_EDGE
        BuildMipmaps = 0x20,   // the pending image's upload adds a software mip chain
        AtlasCacheable = 0x40, // the draw pools may copy it into their atlases
    };

    // The first texture of the process gets this uniqueId; the next ones count up.
    static constexpr uint32_t FirstUniqueId = 65535;

    // No GL texture, size (-1, -1), no flags.
    Texture();
    // An empty RGBA texture of that size, made at once (render thread); no GL name when the size is refused.
    explicit Texture(const Size& size);
    // Keeps the image for create(); no GL call.
    Texture(const ImagePtr& image, bool buildMipmaps);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Makes the GL texture from the pending image, once; nothing without one.
    virtual void create();
    // Uploads level 0 (and, when asked, a software mip chain, which consumes the image) and applies wrapping
    // and filters. Binds the texture first when it has a GL name.
    void uploadImage(const ImagePtr& image, bool buildMipmaps);
    // Replaces one mip level with the caller's bytes at the texture's size.
    void uploadPixels(const uint8_t* pixels, int level, int channels);
    // False, logged, when the size exceeds the largest texture GL allows; the stored size then stays.
    bool setupSize(const Size& size);

    virtual void buildHardwareMipmaps();
    virtual void setSmooth(bool smooth);
    virtual void setRepeat(bool repeat);
    virtual bool isAnimatedTexture() const { return false; }
    // Lets the draw pools cache it in their atlases; its own GL texture keeps nearest filters from then on.
    virtual void allowAtlasCache();
    void setUpsideDown(bool upsideDown);

    uint32_t getUniqueId() const { return m_uniqueId; }
    GLuint getId() const { return m_glId; }
    uint64_t getHash() const { return m_hash.load(std::memory_order_relaxed); }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    uint16_t getMatrixId() const { return m_matrixId; }
    uint16_t getFlags() const { return m_flags; }
    bool hasFlag(Flag flag) const { return (m_flags & flag) != 0; }
    bool isSmooth() const { return hasFlag(Smooth); }
    bool isRepeat() const { return hasFlag(Repeat); }
    bool hasMipmaps() const { return hasFlag(Mipmaps); }
    bool isUpsideDown() const { return hasFlag(UpsideDown); }
    bool isAtlasCacheable() const { return hasFlag(AtlasCacheable); }
    // Made from an image with every texel at full alpha, so a draw of it hides what lies beneath; false for
    // anything else (empty, framebuffer or raw-pixel textures). Any thread.
    bool isOpaque() const { return m_opaque.load(std::memory_order_relaxed); }
    // The filled region that atlas (0 map, 1 foreground) holds for this texture, or null: none placed yet,
    // not copied yet, or released. Any thread.
    AtlasRegion* getAtlasRegion(int atlasIndex) const
    {
        AtlasRegion* region = m_atlasRegions[atlasIndex].load(std::memory_order_acquire);
        // A released region may have been given to another texture of the same size.
        if (!region || !region->filled.load(std::memory_order_acquire) ||
            region->textureId.load(std::memory_order_relaxed) != m_glId)
            return nullptr;
        return region;
    }
    // The same for the atlas of the calling thread's current draw pool; null without one.
    AtlasRegion* getAtlasRegion() const;
    // The slot as the atlas left it, filled or not (render thread).
    AtlasRegion* getAtlasRegionSlot(int atlasIndex) const { return m_atlasRegions[atlasIndex].load(std::memory_order_acquire); }
    // Written by the atlases on the render thread.
    void setAtlasRegion(int atlasIndex, AtlasRegion* region) { m_atlasRegions[atlasIndex].store(region, std::memory_order_release); }
    const ImagePtr& getPendingImage() const { return m_pendingImage; }
    // Live reload gives a texture that was never drawn a newer image.
    void setPendingImage(const ImagePtr& image)
    {
        m_pendingImage = image;
        m_opaque.store(image && image->isOpaque(), std::memory_order_relaxed);
    }
    int64_t getLoadTime() const { return m_loadTime; }
    void setLoadTime(int64_t seconds) { m_loadTime = seconds; }
    const Timer& getLastUse() const { return m_lastUse; }
    void restartLastUse() { m_lastUse.restart(); }

protected:
    void setFlag(Flag flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    // A new GL name, replacing (and deleting) the old one.
    void generateGLName();
    void bind();
    void applyWrapping();
    void applyFilters();
    void updateHash();

    GLuint m_glId{0};

private:
    uint32_t m_uniqueId;
    int64_t m_loadTime{0};
    // Changes on the render thread when the GL name is made, while the logic thread hashes its draws.
    std::atomic<uint64_t> m_hash{0};
    Size m_size{-1, -1};
    Timer m_lastUse;
    uint16_t m_matrixId{0};
    ImagePtr m_pendingImage;
    uint16_t m_flags{0};
    // Read by the preparing thread, written where the pixels are given.
    std::atomic<bool> m_opaque{false};
    std::array<std::atomic<AtlasRegion*>, 2> m_atlasRegions{};
};
