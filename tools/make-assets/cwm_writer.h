// Writes a cwm file: version 1, sprite count, an entry table (offset, size, decimal name) and one PNG per
// sprite from the sprite rule at 64 x 64 pixels.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

constexpr int CwmSpriteSize = 64;

struct CwmFile
{
    std::string bytes;
    // The manifest entry: sprite count, the ids present, the id whose first entry a later one replaces.
    nlohmann::ordered_json manifest;
};

CwmFile writeCwm(uint32_t spritesCount);
