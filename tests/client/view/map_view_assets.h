// A dat and spr of client version 860 for map view pictures and benchmarks: a ground, an item and a creature
// look whose four directions show sprites of their own, every sprite one solid colour. Tests and benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "client/things/dat_bytes.h"
#include "core/color.h"

namespace mapviewassets {

constexpr uint16_t GroundId = 100;
constexpr uint16_t ItemId = 101;
constexpr uint16_t CreatureLook = 1;

const Color GroundColor(0, 160, 0);
const Color ItemColor(200, 0, 0);
// North, east, south, west.
const std::array<Color, 4> CreatureColors = {Color(0, 0, 200), Color(200, 200, 0), Color(0, 200, 200), Color(200, 0, 200)};

// Calls write(file name, bytes) for "things.dat" and "things.spr".
template<typename Write>
void writeMapViewAssets(const Write& write)
{
    const auto entry = [](Bytes& dat, const Bytes& attributes, uint8_t patternX, uint16_t firstSprite) {
        GroupSpec spec;
        spec.patternX = patternX;
        dat.raw(attributes.data()).u8(0xFF);
        groupHeader(dat, spec);
        for (uint32_t i = 0; i < spec.spriteCount(); ++i)
            dat.u16(static_cast<uint16_t>(firstSprite + i % patternX));
    };
    Bytes dat;
    dat.u32(0x4A10C9AA).u16(ItemId).u16(CreatureLook).u16(0).u16(0);
    entry(dat, Bytes().u8(ThingAttrGround).u16(100), 1, 1);
    entry(dat, Bytes(), 1, 2);
    entry(dat, Bytes(), 4, 3);
    write("things.dat", dat.data());

    std::vector<Color> colors = {GroundColor, ItemColor};
    colors.insert(colors.end(), CreatureColors.begin(), CreatureColors.end());
    std::vector<Bytes> sprites;
    for (const Color& color : colors) {
        Bytes pixels;
        pixels.u16(0).u16(32 * 32);
        for (int p = 0; p < 32 * 32; ++p)
            pixels.u8(static_cast<uint8_t>(color.r())).u8(static_cast<uint8_t>(color.g())).u8(static_cast<uint8_t>(color.b()));
        sprites.push_back(pixels);
    }
    Bytes spr;
    spr.u32(0x4A10C9AA).u16(static_cast<uint16_t>(sprites.size()));
    auto offset = static_cast<uint32_t>(4 + 2 + 4 * sprites.size());
    for (const Bytes& pixels : sprites) {
        spr.u32(offset);
        offset += 3 + 2 + static_cast<uint32_t>(pixels.size());
    }
    for (const Bytes& pixels : sprites)
        spr.u8(0xFF).u8(0x00).u8(0xFF).u16(static_cast<uint16_t>(pixels.size())).raw(pixels.data());
    write("things.spr", spr.data());
}

} // namespace mapviewassets
