// Hand-made dat pieces for the dat reader's tests: one frame group, one entry, a whole file of plain
// entries. The attribute bytes are given as the file holds them (before any remapping). Tests only.
#pragma once

#include <cstdint>
#include <vector>

#include "client/things/bytes.h"

struct GroupSpec
{
    uint8_t width = 1;
    uint8_t height = 1;
    uint8_t layers = 1;
    uint8_t patternX = 1;
    uint8_t patternY = 1;
    uint8_t patternZ = 1;
    uint8_t phases = 1;
    // The sprite ids follow one another from here.
    uint32_t firstSprite = 1;

    uint32_t spriteCount() const { return uint32_t{width} * height * layers * patternX * patternY * patternZ * phases; }
};

struct DatLayout
{
    // Pattern z is in the file from client version 755.
    bool patternZ = true;
    bool spritesU32 = false;
};

// Size, exact size (when wider or taller than one tile), layers, patterns, phases; the animation bytes and
// sprite ids are written by the caller.
inline Bytes& groupHeader(Bytes& bytes, const GroupSpec& group, const DatLayout& layout = {})
{
    bytes.u8(group.width).u8(group.height);
    if (group.width > 1 || group.height > 1)
        bytes.u8(32);
    bytes.u8(group.layers).u8(group.patternX).u8(group.patternY);
    if (layout.patternZ)
        bytes.u8(group.patternZ);
    return bytes.u8(group.phases);
}

inline Bytes& groupSprites(Bytes& bytes, const GroupSpec& group, const DatLayout& layout = {})
{
    for (uint32_t i = 0; i < group.spriteCount(); ++i) {
        if (layout.spritesU32)
            bytes.u32(group.firstSprite + i);
        else
            bytes.u16(static_cast<uint16_t>(group.firstSprite + i));
    }
    return bytes;
}

// Attributes (already encoded, end byte excluded) and one group without an animation description.
inline Bytes& plainEntry(Bytes& bytes, const Bytes& attributes, const GroupSpec& group = {},
                         const DatLayout& layout = {})
{
    bytes.raw(attributes.data()).u8(0xFF);
    groupHeader(bytes, group, layout);
    return groupSprites(bytes, group, layout);
}

// A whole dat: the signature, the four counts, then `plainEntry` entries without attributes for every id,
// each showing sprite id = its entry's id.
inline Bytes plainDat(uint32_t signature, uint16_t items, uint16_t creatures, uint16_t effects, uint16_t missiles,
                      const DatLayout& layout = {})
{
    Bytes bytes;
    bytes.u32(signature).u16(items).u16(creatures).u16(effects).u16(missiles);
    const uint16_t counts[] = {items, creatures, effects, missiles};
    for (int category = 0; category < 4; ++category) {
        for (uint32_t id = category == 0 ? 100 : 1; id <= counts[category]; ++id) {
            GroupSpec group;
            group.firstSprite = id;
            plainEntry(bytes, Bytes(), group, layout);
        }
    }
    return bytes;
}
