/*
 * Builds a cwm file in memory: the version byte 1, the 16-bit sprite count and the entry count,
 * then one table row per entry, then every PNG in table order.
 */
#include "cwm_writer.h"

#include <vector>

#include "byte_writer.h"
#include "png_writer.h"
#include "sprite_rule.h"

namespace {

// The first entry of this id holds another sprite's picture; a later entry replaces it.
constexpr uint32_t ReplacedId = 7;

std::string rulePng(uint32_t id)
{
    std::vector<Rgba> pixels;
    pixels.reserve(CwmSpriteSize * CwmSpriteSize);
    for (int y = 0; y < CwmSpriteSize; ++y) {
        for (int x = 0; x < CwmSpriteSize; ++x)
            pixels.push_back(rulePixel(id, x, y, false));
    }
    return encodePng(CwmSpriteSize, CwmSpriteSize, pixels);
}

} // namespace

CwmFile writeCwm(uint32_t spritesCount)
{
    struct Entry
    {
        uint32_t id;
        std::string png;
    };
    std::vector<Entry> entries;
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    // Goes first with id 8's picture, so id 7 appears twice and the entry count is one more than
    // the listed ids.
    entries.push_back({ReplacedId, rulePng(ReplacedId + 1)});
    for (uint32_t id = 1; id <= spritesCount; ++id) {
        // Ids at multiples of EmptySpriteEvery get no entry and are left out of the ids list.
        if (id % EmptySpriteEvery == 0)
            continue;
        entries.push_back({id, rulePng(id)});
        ids.push_back(id);
    }

    ByteWriter table;
    table.u8(1);
    table.u16(spritesCount);
    table.u32(static_cast<uint32_t>(entries.size()));
    // Offsets count from the first PNG byte after the table, not from the start of the file.
    uint32_t offset = 0;
    for (const Entry& entry : entries) {
        table.u32(offset);
        table.u32(static_cast<uint32_t>(entry.png.size()));
        table.str(std::to_string(entry.id));
        offset += static_cast<uint32_t>(entry.png.size());
    }
    for (const Entry& entry : entries)
        table.raw(entry.png);

    CwmFile file;
    file.bytes = table.data();
    file.manifest = {
        {"file", "cwm/things.cwm"},
        {"spriteSize", CwmSpriteSize},
        {"spritesCount", spritesCount},
        {"ids", ids},
        {"replaced", ReplacedId},
    };
    return file;
}
