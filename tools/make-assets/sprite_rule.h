// The rule that gives every sprite's pixels from its id, so readers' tests can check any sprite without a
// stored copy. The text of the rule is part of --help.
#pragma once

#include <cstdint>

struct Rgba
{
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

// Pixel (x, y) of sprite `id` (x rightwards, y downwards from the top-left corner). Transparent pixels are
// (0, 0, 0, 0). `alphaPixels`: the set stores 4-byte pixels, whose alpha may be below 255.
Rgba rulePixel(uint32_t id, int x, int y, bool alphaPixels);
bool ruleTransparent(uint32_t id, int x, int y);
// The pixel's colour even where the rule makes it transparent, fully opaque.
Rgba ruleColour(uint32_t id, int x, int y);

// Sprite ids that are multiples of this have no sprite in spr and cwm files.
constexpr uint32_t EmptySpriteEvery = 50;

extern const char* const SpriteRuleText;
