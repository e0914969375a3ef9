// Highscores: one page of 40 entries with 10 worlds and 10 categories in its filter lists.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

// Writes one highscore page message, opcode B1, holding world and category filter lists and 40
// entries, and reads it back field by field as the reference. The segment needs no features.
// reference returns the worlds, categories and entries it kept.
constexpr int WorldCount = 10;
constexpr int CategoryCount = 10;
constexpr int EntryCount = 40;

struct Named
{
    uint32_t id;
    std::string name;
};

struct HighscoreEntry
{
    uint32_t place;
    std::string name;
    std::string title;
    uint8_t vocation;
    std::string world;
    uint16_t level;
    uint8_t highlight;
    uint64_t points;
};

void write(Bytes& bytes)
{
    bytes.u8(0xB1).u8(0).u8(1).str("Antica").str("Knights").u8(2).u8(3);
    bytes.u8(WorldCount);
    for (int i = 0; i < WorldCount; ++i)
        bytes.u32(static_cast<uint32_t>(i)).str("World " + std::to_string(i));
    bytes.u32(7).u8(CategoryCount);
    for (int i = 0; i < CategoryCount; ++i)
        bytes.u8(static_cast<uint8_t>(i)).str("Category " + std::to_string(i));
    bytes.u8(1).u16(3).u16(40);
    bytes.u8(EntryCount);
    for (int i = 0; i < EntryCount; ++i) {
        bytes.u32(static_cast<uint32_t>(i + 1)).str("Player " + std::to_string(i)).str("Dragon Slayer");
        bytes.u8(i % 5).str("World " + std::to_string(i % WorldCount)).u16(static_cast<uint16_t>(1000 - i));
        bytes.u8(i == 7 ? 1 : 0).u32(static_cast<uint32_t>(i) * 1000u).u32(i % 4);
    }
    bytes.u8(0).u8(0).u8(0).u32(1700000000);
}

size_t reference(ReferenceReader& reader)
{
    static std::vector<Named> worlds;
    static std::vector<Named> categories;
    static std::vector<HighscoreEntry> entries;
    worlds.clear();
    categories.clear();
    entries.clear();

    reader.u8();
    reader.u8();
    reader.u8();
    reader.str();
    reader.str();
    reader.u8();
    reader.u8();
    // The first world of the list is read and dropped outside the loop, so the loop runs from 1
    // and keeps 9 of the 10 worlds.
    const uint8_t worldCount = reader.u8();
    reader.u32();
    reader.str();
    for (int i = 1; i < worldCount; ++i) {
        const uint32_t id = reader.u32();
        worlds.push_back({id, reader.str()});
    }
    // This is the u32 written as 7 between the world list and the category count; it is read and
    // dropped.
    reader.u32();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint8_t id = reader.u8();
        categories.push_back({id, reader.str()});
    }
    // These five bytes are the u8 and the two u16 written just before the entry count.
    reader.skip(5);
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        HighscoreEntry entry;
        entry.place = reader.u32();
        entry.name = reader.str();
        entry.title = reader.str();
        entry.vocation = reader.u8();
        entry.world = reader.str();
        entry.level = reader.u16();
        entry.highlight = reader.u8();
        // One u64 read takes both u32 values written per entry: the points and the i % 4 that
        // follows them.
        entry.points = reader.u64();
        entries.push_back(std::move(entry));
    }
    // These are the three trailing zero bytes and the closing u32.
    reader.skip(3 + 4);
    // With 10 worlds, 10 categories and 40 entries, this returns 9 + 10 + 40 = 59.
    return worlds.size() + categories.size() + entries.size();
}

} // namespace

RecordStreamSegment highscoreRecordSegment()
{
    return {"B1", {}, write, reference};
}
