/*
 * Writes an SPR sprite file: a signature, the sprite count, a table of u32 offsets and one record
 * per sprite. Regular sprites 1 to regularCount come from a pixel callback and are encoded as runs
 * of transparent and coloured pixels. The first writeSpr overload supplies that callback from the
 * sprite rule. Special records follow the regular ones, and their ids are returned in
 * SprFile::special. RecordData writes three or four bytes per pixel, depending on the alpha
 * feature.
 */
#include "spr_writer.h"

#include <functional>
#include <vector>

#include "byte_writer.h"
#include "sprite_rule.h"

namespace {

constexpr int PixelCount = SprSpriteSize * SprSpriteSize;
// Three bytes every sprite record starts with; readers skip them.
constexpr uint8_t ColourKey[3] = {0xFF, 0x00, 0xFF};

class RecordData
{
public:
    explicit RecordData(bool alphaPixels) : m_alphaPixels(alphaPixels) {}

    // A run is a u16 count of transparent pixels, then a u16 count of the coloured pixels written
    // after it.
    void run(uint32_t transparent, uint32_t coloured)
    {
        m_data.u16(transparent);
        m_data.u16(coloured);
    }
    void pixel(const Rgba& pixel)
    {
        m_data.u8(pixel.r);
        m_data.u8(pixel.g);
        m_data.u8(pixel.b);
        if (m_alphaPixels)
            m_data.u8(pixel.a);
    }
    const std::string& bytes() const { return m_data.data(); }

private:
    ByteWriter m_data;
    bool m_alphaPixels;
};

Rgba colourAt(uint32_t id, int index) { return ruleColour(id, index % SprSpriteSize, index / SprSpriteSize); }

// Runs of transparent pixels, each followed by the coloured pixels up to the next transparent one;
// trailing transparent pixels are left out (the reader fills them in).
std::string encodeSprite(const std::vector<Rgba>& pixels, bool alphaPixels)
{
    // Example: alpha 0, 0, then two opaque pixels, then only transparent ones gives run(2, 2) and
    // the two pixels, nothing more. A fully transparent sprite gives empty data, which writeSpr
    // treats as no sprite.
    RecordData data(alphaPixels);
    int index = 0;
    while (index < PixelCount) {
        int transparent = 0;
        while (index + transparent < PixelCount && pixels[index + transparent].a == 0)
            ++transparent;
        if (index + transparent == PixelCount)
            break;
        int coloured = 0;
        while (index + transparent + coloured < PixelCount && pixels[index + transparent + coloured].a != 0)
            ++coloured;
        data.run(transparent, coloured);
        for (int i = 0; i < coloured; ++i)
            data.pixel(pixels[index + transparent + i]);
        index += transparent + coloured;
    }
    return data.bytes();
}

// One run of n transparent pixels, then every remaining pixel in rule colour, ignoring which
// pixels the rule makes transparent.
std::string leadingTransparent(uint32_t id, bool alphaPixels, int transparent)
{
    RecordData data(alphaPixels);
    data.run(transparent, PixelCount - transparent);
    for (int i = transparent; i < PixelCount; ++i)
        data.pixel(colourAt(id, i));
    return data.bytes();
}

// The run claims 5000 coloured pixels, while 4096 pixel values follow.
std::string longRun(uint32_t id, bool alphaPixels)
{
    RecordData data(alphaPixels);
    data.run(0, 5000);
    for (int i = 0; i < 4096; ++i)
        data.pixel(colourAt(id, i));
    return data.bytes();
}

// Only the first 100 pixels, written as a single coloured run.
std::string shortData(uint32_t id, bool alphaPixels)
{
    RecordData data(alphaPixels);
    data.run(0, 100);
    for (int i = 0; i < 100; ++i)
        data.pixel(colourAt(id, i));
    return data.bytes();
}

// Always written with alpha: every pixel in rule colour, with the first one's alpha set to 254.
std::string almostOpaque(uint32_t id)
{
    RecordData data(true);
    data.run(0, PixelCount);
    for (int i = 0; i < PixelCount; ++i) {
        Rgba pixel = colourAt(id, i);
        if (i == 0)
            pixel.a = 254;
        data.pixel(pixel);
    }
    return data.bytes();
}

std::vector<Rgba> ruleSprite(uint32_t id, bool alphaPixels)
{
    std::vector<Rgba> pixels(PixelCount);
    for (int i = 0; i < PixelCount; ++i)
        pixels[i] = rulePixel(id, i % SprSpriteSize, i / SprSpriteSize, alphaPixels);
    return pixels;
}

} // namespace

// Every EmptySpriteEvery-th id is left empty; the others come from the sprite rule.
SprFile writeSpr(const VersionProfile& profile, uint32_t signature, uint32_t regularCount)
{
    const bool alphaPixels = profile.has(FeatureAlphaPixels);
    return writeSpr(profile, signature, regularCount, [&](uint32_t id) {
        return id % EmptySpriteEvery == 0 ? std::vector<Rgba>() : ruleSprite(id, alphaPixels);
    });
}

SprFile writeSpr(const VersionProfile& profile, uint32_t signature, uint32_t regularCount,
                 const std::function<std::vector<Rgba>(uint32_t)>& pixelsOf)
{
    const bool alphaPixels = profile.has(FeatureAlphaPixels);
    // records[id - 1] holds sprite id, and an empty string marks an empty sprite.
    std::vector<std::string> records(regularCount);
    for (uint32_t id = 1; id <= regularCount; ++id) {
        const std::vector<Rgba> pixels = pixelsOf(id);
        if (!pixels.empty())
            records[id - 1] = encodeSprite(pixels, alphaPixels);
    }

    SprFile file;
    // A special record's id is the record count after it is pushed, so the first gets regularCount
    // + 1. nextId yields that same id beforehand, so each special takes its colours from its own
    // id.
    const auto addSpecial = [&](const char* name, const std::string& data) {
        records.push_back(data);
        file.special[name] = records.size();
    };
    const auto nextId = [&] { return static_cast<uint32_t>(records.size() + 1); };
    addSpecial("fourTransparent", leadingTransparent(nextId(), alphaPixels, 4));
    addSpecial("fiveTransparent", leadingTransparent(nextId(), alphaPixels, 5));
    addSpecial("longRun", longRun(nextId(), alphaPixels));
    addSpecial("shortData", shortData(nextId(), alphaPixels));
    if (alphaPixels)
        addSpecial("alpha254", almostOpaque(nextId()));
    file.spritesCount = static_cast<uint32_t>(records.size());

    ByteWriter out;
    out.u32(signature);
    if (profile.has(FeatureSpritesU32))
        out.u32(file.spritesCount);
    else
        out.u16(file.spritesCount);
    // Offsets start as zeros and are patched once each record's position is known, so empty
    // sprites keep offset 0.
    const size_t table = out.size();
    for (size_t i = 0; i < records.size(); ++i)
        out.u32(0);
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].empty())
            continue;
        // Offsets count from the file start and point at the colour key that begins each record;
        // the u16 after the key is the data length.
        out.patchU32(table + 4 * i, static_cast<uint32_t>(out.size()));
        for (const uint8_t byte : ColourKey)
            out.u8(byte);
        out.u16(static_cast<uint32_t>(records[i].size()));
        out.raw(records[i]);
    }
    file.bytes = out.data();
    return file;
}
