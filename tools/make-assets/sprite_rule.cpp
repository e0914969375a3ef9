/*
 * Gives each sprite's pixels from its id and coordinates alone: ruleTransparent picks the clear
 * pixels, ruleColour the colour of every pixel, and rulePixel combines them and lowers alpha for
 * sets with 4-byte pixels. SpriteRuleText states the same rule in words and must change whenever
 * these functions do.
 */
#include "sprite_rule.h"

const char* const SpriteRuleText =
    "Sprite pixels. Pixel (x, y) of sprite s (x rightwards, y downwards from the top-left corner) is\n"
    "  transparent, (0, 0, 0, 0), when (x + 2*y + s) mod 7 = 0; otherwise\n"
    "  red = (s + 3*x) mod 256, green = 1 + (s div 7 + 5*y) mod 255, blue = (x*y + 11*s) mod 256,\n"
    "  alpha = 255, except in sets with 4-byte pixels, where alpha = 160 when (x + y + s) mod 3 = 0.\n"
    "Sprite ids that are multiples of 50 are empty in spr files (address 0) and absent from cwm files.\n"
    "Sprite sheets store each cell's transparent pixels as magenta (blue 255, green 0, red 255) with alpha\n"
    "255 when x + y is even and 0 when it is odd; their other pixels have alpha 255.\n"
    "Each spr set ends with special sprites (ids in the manifest's \"special\"); their pixels use the rule's\n"
    "colours with alpha 255 (\"colour(x, y)\"), pixel i being (i mod size, i div size):\n"
    "  fourTransparent, fiveTransparent: 4 or 5 transparent pixels first, then every other pixel coloured;\n"
    "  longRun: one run of 0 transparent and 5000 coloured pixels, followed by 4096 coloured pixels;\n"
    "  shortData: one run of 100 coloured pixels, then the data ends;\n"
    "  alpha254 (4-byte sets only): every pixel coloured, pixel 0 with alpha 254.\n";

// Id 3, x 0, y 2 gives 0 + 4 + 3 = 7, which is transparent.
bool ruleTransparent(uint32_t id, int x, int y) { return (x + 2 * y + id) % 7 == 0; }

Rgba ruleColour(uint32_t id, int x, int y)
{
    const auto ux = static_cast<uint32_t>(x);
    const auto uy = static_cast<uint32_t>(y);
    // Green is 1 to 255 after the added 1. Id 7 at (1, 0) gives red 10, green 1 + 1 = 2, blue 77.
    return {static_cast<uint8_t>((id + 3 * ux) % 256), static_cast<uint8_t>(1 + (id / 7 + 5 * uy) % 255),
            static_cast<uint8_t>((ux * uy + 11 * id) % 256), 255};
}

Rgba rulePixel(uint32_t id, int x, int y, bool alphaPixels)
{
    if (ruleTransparent(id, x, y))
        return {0, 0, 0, 0};
    Rgba pixel = ruleColour(id, x, y);
    // About a third of opaque pixels get alpha 160, and only in sets that store alpha.
    if (alphaPixels && (x + y + id) % 3 == 0)
        pixel.a = 160;
    return pixel;
}
