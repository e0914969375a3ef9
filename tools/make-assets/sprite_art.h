// Sprites that read as what they show, for the sample set (--art): each is drawn by a few procedural rules
// from what it depicts and where it sits in its thing type (tile, layer, direction, phase), so the same
// description always gives the same pixels.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sprite_rule.h"

enum class ArtKind : uint8_t
{
    Grass,
    Sand,
    Stone,
    Water,
    Roof,
    Wall,
    Chest,
    Plant,
    Barrel,
    Lamp,
    Figure,
    Effect,
    Missile,
};

std::string_view artKindName(ArtKind kind);
bool isGroundArt(ArtKind kind);

// One sprite: a 32 x 32 tile of a picture `width` x `height` tiles large.
struct ArtSprite
{
    ArtKind kind;
    // Tells pictures of one kind apart: a ground's pattern, a creature's or an effect's type.
    uint32_t variant = 0;
    uint8_t width = 1;
    uint8_t height = 1;
    // Tiles count from the bottom-right corner of the picture, as the thing's draw places them.
    uint8_t tileX = 0;
    uint8_t tileY = 0;
    // Figures: 0 the figure, 1 its outfit mask (head yellow, body red, legs green, feet blue).
    uint8_t layer = 0;
    // Figures: 0 north, 1 east, 2 south, 3 west. Missiles: 0 to 8, the flight's (dx + 1) + 3 * (dy + 1).
    uint8_t direction = 0;
    uint8_t phase = 0;
    uint8_t phases = 1;

    auto operator<=>(const ArtSprite&) const = default;
};

constexpr int ArtSpriteSize = 32;

// The tile's 32 x 32 pixels, row by row; transparent pixels are (0, 0, 0, 0).
std::vector<Rgba> drawArtSprite(const ArtSprite& sprite);
