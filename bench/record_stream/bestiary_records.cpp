// Bestiary: 100 classes, a class page of 100 races, a full monster page with 30 loot items and 60 charms with 100
// finished races.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

constexpr int ClassCount = 100;
constexpr int RaceCount = 100;
constexpr int LootCount = 30;
constexpr int CharmCount = 60;
constexpr int FinishedCount = 100;

struct BestiaryClass
{
    std::string name;
    uint16_t count;
    uint16_t unlocked;
};

struct BestiaryRace
{
    uint16_t id;
    uint8_t level;
    uint8_t occurrence;
    uint16_t animusBonus;
};

struct Loot
{
    uint16_t itemId;
    uint8_t difficulty;
    std::string name;
    uint8_t amount;
};

struct Charm
{
    uint8_t id;
    uint8_t tier;
    bool unlocked;
    uint16_t raceId;
    uint32_t removeCost;
};

void writeDouble(Bytes& bytes, int32_t scaled)
{
    bytes.u8(2).u32(static_cast<uint32_t>(scaled) + 0x7FFFFFFFu);
}

// Emits four records, led by the bytes D5, D6, D7 and D8. Each count and each optional field here
// must match what reference consumes byte for byte, or every later read lands on the wrong bytes.
void write(Bytes& bytes)
{
    bytes.u8(0xD5).u16(ClassCount);
    for (int i = 0; i < ClassCount; ++i)
        bytes.str("Class " + std::to_string(i)).u16(static_cast<uint16_t>(i + 10)).u16(static_cast<uint16_t>(i));

    bytes.u8(0xD6).str("Demons").u16(RaceCount);
    for (int i = 0; i < RaceCount; ++i) {
        // Level cycles 0 to 4, and only a non-zero level is followed by an occurrence byte, so 20
        // of the 100 races are one byte shorter.
        const uint8_t level = static_cast<uint8_t>(i % 5);
        bytes.u16(static_cast<uint16_t>(i)).u8(level);
        if (level != 0)
            bytes.u8(i % 3);
        bytes.u16(static_cast<uint16_t>(i * 7));
    }
    // Trailing u16 after the race list; reference reads it and drops it.
    bytes.u16(1234);

    bytes.u8(0xD7).u16(35).str("Demons").u8(4).u16(150).u16(20);
    bytes.u32(2500).u16(2500).u16(250).u16(25).u8(4).u8(1);
    bytes.u8(LootCount);
    for (int i = 0; i < LootCount; ++i) {
        // Every fourth item (indices 0, 4, ..., 28, so 8 of 30) gets id 0 and therefore no name or
        // amount below.
        const uint16_t itemId = static_cast<uint16_t>(i % 4 == 0 ? 0 : 3000 + i);
        bytes.u16(itemId).u8(i % 5).u8(i % 2);
        if (itemId != 0)
            bytes.str("Loot item " + std::to_string(i)).u8(1);
    }
    bytes.u16(25).u8(2).u8(0).u32(8200).u32(6000).u16(220).u16(90);
    // One encoded value, five bytes, which reference skips inside a fixed 21-byte block.
    writeDouble(bytes, 1275);
    bytes.u8(4);
    for (uint8_t element = 0; element < 4; ++element)
        bytes.u8(element).u16(static_cast<uint16_t>(100 - element * 10));
    bytes.u16(1).str("The pits of inferno");

    // Eight raw bytes follow the type byte; reference reads them as one u64 and discards it.
    bytes.u8(0xD8).raw(std::string(8, '\x11')).u8(CharmCount);
    for (int i = 0; i < CharmCount; ++i) {
        // Even indices are unlocked (30 of 60), and only those carry a race id and a removal cost.
        const bool unlocked = i % 2 == 0;
        bytes.u8(static_cast<uint8_t>(i)).u8(i % 4).u8(unlocked ? 1 : 0);
        if (unlocked)
            bytes.u16(static_cast<uint16_t>(i + 100)).u32(static_cast<uint32_t>(i * 1000));
    }
    // The byte 3 before the finished count is read and ignored by reference.
    bytes.u8(3).u16(FinishedCount);
    for (int i = 0; i < FinishedCount; ++i)
        bytes.u32(static_cast<uint32_t>(i + 1));
}

// Walks the stream that write produced, keeping the per-entry fields and skipping header fields by
// fixed sizes. It returns the number of decoded entries: 100 classes + 100 races + 30 loot + 60
// charms + 100 finished = 390.
size_t reference(ReferenceReader& reader)
{
    // The vectors are static and only cleared, so their capacity carries over and later calls
    // refill them without growing again.
    static std::vector<BestiaryClass> classes;
    static std::vector<BestiaryRace> races;
    static std::vector<Loot> loot;
    static std::vector<Charm> charms;
    static std::vector<uint16_t> finished;
    classes.clear();
    races.clear();
    loot.clear();
    charms.clear();
    finished.clear();

    // Record type bytes are consumed without being checked.
    reader.u8();
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        std::string name = reader.str();
        const uint16_t total = reader.u16();
        classes.push_back({std::move(name), total, reader.u16()});
    }

    reader.u8();
    reader.str();
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint16_t id = reader.u16();
        const uint8_t level = reader.u8();
        const uint8_t occurrence = level != 0 ? reader.u8() : 0;
        races.push_back({id, level, occurrence, reader.u16()});
    }
    reader.u16();

    reader.u8();
    reader.u16();
    reader.str();
    reader.u8();
    // 16 bytes: two u16, one u32, three u16 and two u8, the fields from 150 through the byte 1 in
    // write.
    reader.skip(4 + 4 + 6 + 2);
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint16_t itemId = reader.u16();
        const uint8_t difficulty = reader.u8();
        // Skips the byte that write fills with i % 2.
        reader.u8();
        if (itemId == 0) {
            loot.push_back({itemId, difficulty, {}, 0});
            continue;
        }
        std::string name = reader.str();
        loot.push_back({itemId, difficulty, std::move(name), reader.u8()});
    }
    // 21 bytes: u16, two u8, two u32, two u16, then the five-byte value from writeDouble.
    reader.skip(2 + 1 + 1 + 4 + 4 + 2 + 2 + 5);
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i)
        reader.skip(3);
    // A non-zero u16 means a location string follows; write sends 1, so the string is always
    // present here.
    if (reader.u16() != 0)
        reader.str();

    reader.u8();
    reader.u64();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint8_t id = reader.u8();
        const uint8_t tier = reader.u8();
        const bool unlocked = reader.u8() == 1;
        if (!unlocked) {
            charms.push_back({id, tier, false, 0, 0});
            continue;
        }
        const uint16_t raceId = reader.u16();
        charms.push_back({id, tier, true, raceId, reader.u32()});
    }
    reader.u8();
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i)
        finished.push_back(static_cast<uint16_t>(reader.u32()));

    return classes.size() + races.size() + loot.size() + charms.size() + finished.size();
}

} // namespace

RecordStreamSegment bestiaryRecordSegment()
{
    // The string gives the leading byte of each record in order; the empty braces are an empty
    // game feature list, unlike the character info segment.
    return {"D5 D6 D7 D8", {}, write, reference};
}
