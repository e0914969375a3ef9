// AtlasRegion: the place of one texture in an atlas page. The render thread writes it; preparing threads
// read the texture id and the filled flag, which are atomic.
#pragma once

#include <atomic>
#include <cstdint>

class Texture;

// Owned by its atlas and never freed while the atlas lives.
struct AtlasRegion
{
    // GL name of the source texture; changes when the region is given to another texture of its size.
    std::atomic<uint32_t> textureId{0};
    int16_t x{0}; // top-left of the texture's pixels in the page (inside the border of the linear layer)
    int16_t y{0};
    uint8_t page{0};
    int16_t width{0};
    int16_t height{0};
    uint16_t matrixId{0};
    Texture* pageTexture{nullptr};
    // Set once the copy is in the page; cleared when the region is released.
    std::atomic<bool> filled{false};
    uint8_t layer{0};
};
