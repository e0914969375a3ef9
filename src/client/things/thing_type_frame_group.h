// The shape of one frame group as a reader finds it, before the type settles on one shape for all its
// groups. Private to the thing type's readers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/things/thing_type.h"

struct ThingType::FrameGroup
{
    uint8_t width;
    uint8_t height;
    uint8_t layers;
    uint8_t patternX;
    uint8_t patternY;
    uint8_t patternZ;
    uint8_t phases;
    // Index of the group's first sprite id in the type's list.
    size_t firstSprite;

    // In 64 bits: five 8-bit counts multiply to more than 32 bits hold.
    uint64_t frames() const { return uint64_t{layers} * patternX * patternY * patternZ * phases; }
    uint64_t tiles() const { return uint64_t{width} * height; }
    uint64_t sprites() const { return frames() * tiles(); }
};
