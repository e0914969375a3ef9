// TextureAtlas: copies small textures into a few large framebuffer textures (its pages) so that draws of
// many different sprites share one GL texture and coalesce into few draw calls. Two layers: nearest for
// textures drawn without filtering and linear for smooth ones, which get a two-pixel border of repeated
// edge pixels. addTexture only reserves space and queues the region; flush draws the queued copies into the
// pages, and from then on the region is filled and the draw pools draw the texture from its page.
//
// Owned by the draw pools that use it (shared pointers). Render thread only (construction, addTexture,
// flush, removeTexture). Preparing threads read a texture's region slot and its filled flag, which are atomic.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "graphics/atlas_free_rects.h"
#include "graphics/atlas_region.h"
#include "graphics/coords_buffer.h"
#include "graphics/frame_buffer.h"
#include "graphics/texture.h"

class TextureAtlas
{
public:
    enum Layer : uint8_t
    {
        Nearest = 0,
        Linear = 1,
    };
    static constexpr int LayerCount = 2;
    // Repeated edge pixels around a smooth texture, so linear filtering never reads a neighbour.
    static constexpr int SmoothBorder = 2;
    // Smaller padded sides gain nothing from batching and waste the page's free-rectangle bookkeeping.
    static constexpr int MinPaddedSide = 8;
    // Larger textures would leave too little of a page for the many small ones.
    static constexpr float MaxAreaShare = 0.35f;

    using FreeRect = AtlasFreeRect;

    // The side is capped by config.ini's maxAtlasSize. Makes the first nearest page, and the first linear
    // page when asked.
    TextureAtlas(int atlasIndex, int side, bool createLinearPage);
    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;
    ~TextureAtlas();

    bool canAdd(const Texture& texture) const;
    // Reserves a region for the texture (reusing a released one of its exact size) and queues its copy.
    void addTexture(Texture& texture);
    // Draws every queued copy into its page.
    void flush();
    // Releases the region of that GL name for reuse by a texture of the same size; the next flush skips it
    // and the texture no longer resolves to it.
    void removeTexture(GLuint glId, uint8_t layer);
    void createPage(uint8_t layer);

    std::string getStats() const;

    int getIndex() const { return m_atlasIndex; }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    size_t getPageCount(uint8_t layer) const { return m_layers[layer].pages.size(); }
    size_t getFreeRectCount(uint8_t layer) const { return m_layers[layer].freeRects.size(); }
    // Ordered by page, then area, y, x.
    std::vector<FreeRect> getFreeRects(uint8_t layer) const { return m_layers[layer].freeRects.ordered(); }
    const FrameBufferPtr& getPage(uint8_t layer, size_t page) const { return m_layers[layer].pages[page].frameBuffer; }
    // The region placed for that GL name, or null.
    AtlasRegion* findRegion(GLuint glId) const;
    // How many times the page whose texture has that GL name was written to (copies flushed into it); 0 for
    // a name that is no page's. Draws from a page whose count changed may show other pixels.
    uint64_t getPageWrites(GLuint pageTextureId) const;

private:
    struct Page
    {
        FrameBufferPtr frameBuffer;
        std::vector<AtlasRegion*> pending;
        uint64_t writes{0};
    };

    struct LayerData
    {
        std::vector<Page> pages;
        AtlasFreeRects freeRects;
        absl::flat_hash_map<uint64_t, std::vector<AtlasRegion*>> inactive; // key: width << 32 | height
    };

    static uint64_t sizeKey(int width, int height)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32) | static_cast<uint32_t>(height);
    }
    void place(Texture& texture, AtlasRegion* region);
    void flushPage(Page& page, uint8_t layer);

    int m_atlasIndex;
    int m_width;
    int m_height;
    std::array<LayerData, LayerCount> m_layers;
    absl::flat_hash_map<uint32_t, AtlasRegion*> m_regions;
    std::deque<AtlasRegion> m_ownedRegions; // a deque never moves what it holds
    CoordsBuffer m_copyCoords;
};

using TextureAtlasPtr = std::shared_ptr<TextureAtlas>;
