// Writes an spr file: signature, sprite count, address table and run-length encoded sprites of 32 x 32
// pixels from the sprite rule, then the special sprites that show the decoder's edge cases.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "type_catalog.h"

constexpr int SprSpriteSize = 32;

struct SprFile
{
    std::string bytes;
    uint32_t spritesCount = 0;
    // Special sprite name -> id (see the sprite rule).
    nlohmann::ordered_json special = nlohmann::ordered_json::object();
};

SprFile writeSpr(const VersionProfile& profile, uint32_t signature, uint32_t regularCount);
