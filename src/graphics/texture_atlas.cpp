/*
 * Packs small textures into framebuffer pages, with one list of pages per filter layer, and copies
 * them there on the render thread. addTexture either reuses a released region of exactly the same
 * size or cuts a padded rectangle out of the layer's free rectangles, adding a page when none
 * fits. place then records the texture's GL name and matrix, queues the region on its page and
 * points the texture's slot at it. flush draws each page's queue into the page and only then marks
 * the regions filled, so until then the texture's lookups give null. removeTexture unfills a
 * region and parks it by size; its space is never returned to the free rectangles.
 */
#include "graphics/texture_atlas.h"

#include <algorithm>

#include "core/config_manager.h"
#include "graphics/painter.h"

namespace {

struct Padded
{
    int width;
    int height;
    int border;
};

// A smooth texture gains SmoothBorder on every side: a smooth 30x20 pads to 34x24 with border 2,
// and a nearest 30x20 stays 30x20 with border 0.
Padded paddedSize(const Texture& texture)
{
    const int border = texture.isSmooth() ? TextureAtlas::SmoothBorder : 0;
    return {texture.getWidth() + 2 * border, texture.getHeight() + 2 * border, border};
}

uint8_t layerOf(const Texture& texture) { return texture.isSmooth() ? TextureAtlas::Linear : TextureAtlas::Nearest; }

Rect rectBetween(int x1, int y1, int x2, int y2) { return Rect(Point(x1, y1), Point(x2, y2)); }

} // namespace

TextureAtlas::TextureAtlas(int atlasIndex, int side, bool createLinearPage) : m_atlasIndex(atlasIndex)
{
    // Every page of both layers has this one side, so a texture that fits canAdd fits an empty
    // page.
    side = std::min<int>(side, g_configs.getMaxAtlasSize());
    m_width = side;
    m_height = side;
    createPage(Nearest);
    if (createLinearPage)
        createPage(Linear);
}

TextureAtlas::~TextureAtlas() = default;

bool TextureAtlas::canAdd(const Texture& texture) const
{
    const Padded padded = paddedSize(texture);
    if (padded.width <= 0 || padded.height <= 0)
        return false;
    // With side 2048 the cap is 2048*2048*0.35, truncated to 1468006 texels: a padded 1024x1024
    // (1048576) passes and a padded 1300x1300 (1690000) is refused. The side check also refuses a
    // nearest 6x6, while a smooth 4x4 pads to 8x8 and passes.
    const auto maxArea = static_cast<int64_t>(static_cast<float>(m_width) * static_cast<float>(m_height) * MaxAreaShare);
    return m_width >= padded.width && m_height >= padded.height && padded.width >= MinPaddedSide &&
           padded.height >= MinPaddedSide && maxArea >= static_cast<int64_t>(padded.width) * padded.height;
}

void TextureAtlas::createPage(uint8_t layer)
{
    auto frameBuffer = std::make_shared<FrameBuffer>();
    frameBuffer->setSmooth(layer == Linear);
    // Clearing on bind is off, so a later flush into the same page keeps the copies earlier
    // flushes drew.
    frameBuffer->setResetPainterStateOnBind(true);
    frameBuffer->setClearOnBind(false);
    frameBuffer->resize(Size(m_width, m_height));
    LayerData& data = m_layers[layer];
    data.pages.push_back(Page{std::move(frameBuffer), {}});
    // The new page starts as one free rectangle covering it, tagged with the page's index.
    data.freeRects.insert(FreeRect{0, 0, m_width, m_height, static_cast<int32_t>(data.pages.size() - 1)});
}

void TextureAtlas::place(Texture& texture, AtlasRegion* region)
{
    // A reused region gets the new texture's GL name here, so the previous owner's getAtlasRegion
    // check against its own name now fails.
    region->textureId.store(texture.getId(), std::memory_order_relaxed);
    region->matrixId = texture.getMatrixId();
    // The region is only queued: its filled flag stays as it is (false) until flushPage copies the
    // pixels.
    m_layers[region->layer].pages[region->page].pending.push_back(region);
    m_regions[texture.getId()] = region;
    texture.setAtlasRegion(m_atlasIndex, region);
}

void TextureAtlas::addTexture(Texture& texture)
{
    // A texture without a GL name has nothing to copy yet; it is offered again on a later draw.
    if (!canAdd(texture) || texture.getId() == 0)
        return;
    if (const auto it = m_regions.find(texture.getId()); it != m_regions.end()) {
        // Placed already (by another pool of this atlas in the same frame): only the slot may be missing.
        texture.setAtlasRegion(m_atlasIndex, it->second);
        return;
    }

    const uint8_t layerIndex = layerOf(texture);
    LayerData& layer = m_layers[layerIndex];
    // Reuse needs an exact width and height match inside the same layer, so the parked region's
    // padding and place in the page fit as they are.
    if (const auto it = layer.inactive.find(sizeKey(texture.getWidth(), texture.getHeight()));
        it != layer.inactive.end() && !it->second.empty()) {
        AtlasRegion* region = it->second.back();
        it->second.pop_back();
        place(texture, region);
        return;
    }

    const Padded padded = paddedSize(texture);
    FreeRect rect{};
    // A fresh page's single free rectangle is the whole side, which canAdd already checked is
    // large enough.
    while (!layer.freeRects.findBestFit(padded.width, padded.height, rect))
        createPage(layerIndex);

    layer.freeRects.erase(rect);
    // Guillotine split of the chosen rectangle: a 100x80 rectangle at (0,0) holding a padded 34x24
    // leaves (34,0,66,24) to the right, (0,24,34,56) below and (34,24,66,56) in the corner.
    const FreeRect pieces[] = {
        {rect.x + padded.width, rect.y, rect.width - padded.width, padded.height, rect.page},
        {rect.x, rect.y + padded.height, padded.width, rect.height - padded.height, rect.page},
        {rect.x + padded.width, rect.y + padded.height, rect.width - padded.width, rect.height - padded.height,
         rect.page},
    };
    for (const FreeRect& piece : pieces) {
        // A rectangle used up in width or height gives empty pieces, which are not stored.
        if (piece.width > 0 && piece.height > 0)
            layer.freeRects.insert(piece);
    }

    // Regions live in a deque, so the pointers held by textures, maps and queues stay valid as
    // more are added.
    AtlasRegion* region = &m_ownedRegions.emplace_back();
    // The region's origin is inside the border; the border pixels around it belong to the same
    // reserved rectangle.
    region->x = static_cast<int16_t>(rect.x + padded.border);
    region->y = static_cast<int16_t>(rect.y + padded.border);
    region->page = static_cast<uint8_t>(rect.page);
    region->width = static_cast<int16_t>(texture.getWidth());
    region->height = static_cast<int16_t>(texture.getHeight());
    region->layer = layerIndex;
    // A raw pointer to the page's texture, whose frame buffer this atlas keeps alive in its page
    // list.
    region->pageTexture = layer.pages[rect.page].frameBuffer->getTexture().get();
    place(texture, region);
}

void TextureAtlas::flush()
{
    for (uint8_t layer = 0; layer < LayerCount; ++layer) {
        for (Page& page : m_layers[layer].pages) {
            // Pages with nothing queued are not bound, so they are not counted as written.
            if (!page.pending.empty())
                flushPage(page, layer);
        }
    }
}

void TextureAtlas::flushPage(Page& page, uint8_t layer)
{
    page.frameBuffer->bind();
    // Blending is off so the copy replaces the page's pixels, alpha included, instead of mixing
    // with what an earlier region left there.
    glDisable(GL_BLEND);
    const int border = layer == Linear ? SmoothBorder : 0;
    for (AtlasRegion* region : page.pending) {
        const int x = region->x;
        const int y = region->y;
        const int w = region->width;
        const int h = region->height;
        // Corner points are inclusive: x - border to x + w + border - 1 covers the w + 2*border
        // padded columns.
        g_painter->clearRect(Color::alpha, rectBetween(x - border, y - border, x + w + border - 1, y + h + border - 1));
        g_painter->setTexture(region->textureId.load(std::memory_order_relaxed), region->matrixId);
        if (layer == Linear) {
            // Clamp-to-edge wrapping repeats the edge pixels into the border.
            m_copyCoords.clear();
            // This first quad spans the region plus two pixels on each side, with texture
            // coordinates running from -2 to w + 1, so the border gets the texture's edge texels.
            m_copyCoords.vertices().addRect(rectBetween(x - 2, y - 2, x + w + 1, y + h + 1));
            m_copyCoords.textureCoords().addRect(rectBetween(-2, -2, w + 1, h + 1));
            g_painter->drawCoords(m_copyCoords, GL_TRIANGLE_STRIP);
        }
        m_copyCoords.clear();
        // The exact copy is drawn over the enlarged one so that the region's interior holds the
        // texture's own texels.
        m_copyCoords.vertices().addRect(rectBetween(x, y, x + w - 1, y + h - 1));
        m_copyCoords.textureCoords().addRect(rectBetween(0, 0, w - 1, h - 1));
        g_painter->drawCoords(m_copyCoords, GL_TRIANGLE_STRIP);
        // Release store, paired with the acquire load in Texture::getAtlasRegion, so a thread that
        // sees the flag also sees the region's fields.
        region->filled.store(true, std::memory_order_release);
    }
    glEnable(GL_BLEND);
    page.pending.clear();
    // Counts flushes into this page, for getPageWrites.
    ++page.writes;
    page.frameBuffer->release();
}

uint64_t TextureAtlas::getPageWrites(GLuint pageTextureId) const
{
    // Linear search over every page of both layers; 0 when no page has that name.
    for (const LayerData& layer : m_layers) {
        for (const Page& page : layer.pages) {
            const TexturePtr& texture = page.frameBuffer->getTexture();
            if (texture && texture->getId() == pageTextureId)
                return page.writes;
        }
    }
    return 0;
}

void TextureAtlas::removeTexture(GLuint glId, uint8_t /*layer*/)
{
    const auto it = m_regions.find(glId);
    if (it == m_regions.end())
        return;
    AtlasRegion* region = it->second;
    m_regions.erase(it);
    // Unfilled first, so Texture::getAtlasRegion returns null for the region from now on.
    region->filled.exchange(false, std::memory_order_acq_rel);
    // The region's own layer, not the caller's: its space belongs to the page it was placed in.
    LayerData& layer = m_layers[region->layer];
    auto& pending = layer.pages[region->page].pending;
    // Taken off the queue so a later flush does not copy a texture that is being released.
    pending.erase(std::remove(pending.begin(), pending.end(), region), pending.end());
    // Parked for reuse by a texture of exactly this size; the page space stays reserved.
    layer.inactive[sizeKey(region->width, region->height)].push_back(region);
}

AtlasRegion* TextureAtlas::findRegion(GLuint glId) const
{
    const auto it = m_regions.find(glId);
    // The region is returned even while it is not filled yet.
    return it == m_regions.end() ? nullptr : it->second;
}

std::string TextureAtlas::getStats() const
{
    std::string text = "size=" + std::to_string(m_width) + "x" + std::to_string(m_height) +
                       " cached=" + std::to_string(m_regions.size());
    for (uint8_t index = 0; index < LayerCount; ++index) {
        const LayerData& layer = m_layers[index];
        size_t pending = 0;
        for (const Page& page : layer.pages)
            pending += page.pending.size();
        text += " | ";
        text += index == Nearest ? "nearest" : "linear";
        // "layers" counts pages, "textures" counts copies still queued, and "inactive" counts
        // distinct parked sizes, not parked regions.
        text += ":layers=" + std::to_string(layer.pages.size()) + " textures=" + std::to_string(pending) +
                " free=" + std::to_string(layer.freeRects.size()) + " inactive=" + std::to_string(layer.inactive.size());
    }
    return text;
}
