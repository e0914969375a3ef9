// Writes an spr file: signature, sprite count, address table and run-length encoded sprites of 32 x 32
// pixels (from the sprite rule unless given), then the special sprites that show the decoder's edge cases.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sprite_rule.h"
#include "type_catalog.h"

constexpr int SprSpriteSize = 32;

struct SprFile
{
    std::string bytes;
    uint32_t spritesCount = 0;
    // Special sprite name -> id (see the sprite rule).
    nlohmann::ordered_json special = nlohmann::ordered_json::object();
};

// Regular sprites from the sprite rule.
SprFile writeSpr(const VersionProfile& profile, uint32_t signature, uint32_t regularCount);
// Regular sprite `id` (1 to regularCount) from `pixelsOf`: 32 x 32 pixels row by row, none for an empty sprite.
SprFile writeSpr(const VersionProfile& profile, uint32_t signature, uint32_t regularCount,
                 const std::function<std::vector<Rgba>(uint32_t)>& pixelsOf);
