// Character info pages: 40 recent deaths, 40 recent kills, 40 outfits, 30 mounts and 10 familiars, a store summary
// of 40 entries, 30 badges, the offence page with 30 accuracy ranges, the defence page with 40 resistances and the
// miscellaneous page with lists of 30. The whole stream is one message of at most 64 KiB, shared by every theme.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

constexpr Vtr::GameFeature GameStoreSummaryFlag = 134;
constexpr Vtr::GameFeature GameDefenceExtraValue = 130;
constexpr uint8_t RecentDeaths = 3;
constexpr uint8_t RecentPvpKills = 4;
constexpr uint8_t OutfitsAndMounts = 7;
constexpr uint8_t StoreSummary = 8;
constexpr uint8_t Badges = 10;
constexpr uint8_t OffenceStats = 13;
constexpr uint8_t DefenceStats = 14;
constexpr uint8_t MiscStats = 15;
constexpr uint8_t ResistanceElementKind = 4;
constexpr int DeathCount = 40;
constexpr int KillCount = 40;
constexpr int OutfitCount = 40;
constexpr int MountCount = 30;
constexpr int FamiliarCount = 10;
constexpr int NamedCount = 10;
constexpr int StoreIdCount = 10;
constexpr int StoreEntryCount = 40;
constexpr int BadgeCount = 30;
constexpr int ResistanceCount = 40;
constexpr int StatsListCount = 30;

struct TimedText
{
    uint32_t timestamp;
    std::string text;
    uint8_t status;
};

struct Appearance
{
    uint16_t id;
    std::string name;
    uint8_t addons;
    uint8_t type;
    uint32_t current;
};

struct Named
{
    uint32_t id;
    std::string name;
    uint8_t value;
};

struct StatsEntry
{
    uint16_t id;
    uint8_t kind;
    uint32_t duration;
    int32_t scaled;
};

// Writes the byte 2 and the value plus 0x7FFFFFFF as u32; 1500 becomes 2147485147, and readDouble
// subtracts the offset again.
void writeDouble(Bytes& bytes, int32_t scaled)
{
    bytes.u8(2).u32(static_cast<uint32_t>(scaled) + 0x7FFFFFFFu);
}

// Writes count values from 1000 upward, 1000 to 1024 for a count of 25.
void writeDoubles(Bytes& bytes, int count)
{
    for (int i = 0; i < count; ++i)
        writeDouble(bytes, 1000 + i);
}

// The client version's layout: the flat critical values and the blocks after the accuracy list come later.
void writeOffence(Bytes& bytes)
{
    writeDoubles(bytes, 25);
    for (int i = 0; i < 5; ++i)
        bytes.u16(static_cast<uint16_t>(i * 10));
    // 18 bytes (six u16, a u8, two u16, a u8) that reference skips in one block.
    bytes.u16(10).u16(8).u16(2).u16(60).u16(3).u16(75).u8(1).u16(120).u16(15).u8(2);
    writeDouble(bytes, 1500);
    // The byte 3 is read and dropped; then 30 pairs of a range byte and a value from 9000 down.
    bytes.u8(3).u8(StatsListCount);
    for (int i = 0; i < StatsListCount; ++i) {
        bytes.u8(static_cast<uint8_t>(i % 8));
        writeDouble(bytes, 9000 - i);
    }
}

void writeDefence(Bytes& bytes)
{
    writeDoubles(bytes, 5);
    bytes.u32(5000).u16(300);
    writeDouble(bytes, 1250);
    // 17 bytes of five u16, a u8 and three u16, skipped as one block by reference.
    bytes.u16(12).u16(80).u16(0).u16(45).u16(30).u8(6).u16(110).u16(8).u16(0);
    writeDoubles(bytes, 6);
    bytes.u8(ResistanceCount);
    for (int i = 0; i < ResistanceCount; ++i) {
        // Every fourth resistance (10 of 40) is just the byte 1; the rest carry kind 4, an element
        // and a value.
        if (i % 4 != 0) {
            bytes.u8(ResistanceElementKind).u8(i % 8);
            writeDouble(bytes, i * 10);
        } else {
            bytes.u8(1);
        }
    }
}

void writeMisc(Bytes& bytes)
{
    writeDoubles(bytes, 12);
    // Two bytes that reference skips before the five lists.
    bytes.u8(5).u8(8);
    for (int list = 0; list < 2; ++list) {
        bytes.u8(StatsListCount);
        for (int i = 0; i < StatsListCount; ++i)
            bytes.u16(static_cast<uint16_t>(i)).u8(1).u8(0).u32(static_cast<uint32_t>(i * 60));
    }
    for (int list = 0; list < 3; ++list) {
        bytes.u8(StatsListCount);
        for (int i = 0; i < StatsListCount; ++i) {
            bytes.u16(static_cast<uint16_t>(i)).u8(i % 3);
            writeDouble(bytes, i * 25);
        }
    }
}

// Drops the leading byte 2 and undoes the offset with unsigned subtraction, so any int32 given to
// writeDouble comes back unchanged.
int32_t readDouble(ReferenceReader& reader)
{
    reader.u8();
    return static_cast<int32_t>(reader.u32() - 0x7FFFFFFFu);
}

// Every page starts with three bytes, 0xDA, the page type and 0, so reference skips 3 at each page
// start.
void writeHeader(Bytes& bytes, uint8_t type)
{
    bytes.u8(0xDA).u8(type).u8(0);
}

void write(Bytes& bytes)
{
    writeHeader(bytes, RecentDeaths);
    // The two u16 of 1 before the count are skipped with the header as 3 + 4.
    bytes.u16(1).u16(1).u16(DeathCount);
    for (int i = 0; i < DeathCount; ++i)
        bytes.u32(static_cast<uint32_t>(1700000000 + i)).str("Died by a dragon lord " + std::to_string(i));

    writeHeader(bytes, RecentPvpKills);
    bytes.u16(1).u16(1).u16(KillCount);
    for (int i = 0; i < KillCount; ++i)
        bytes.u32(static_cast<uint32_t>(1700000000 + i)).str("Killed Player " + std::to_string(i)).u8(i % 3);

    writeHeader(bytes, OutfitsAndMounts);
    bytes.u16(OutfitCount);
    for (int i = 0; i < OutfitCount; ++i)
        bytes.u16(static_cast<uint16_t>(128 + i)).str("Outfit " + std::to_string(i)).u8(i % 4).u8(i % 3).u32(i == 5);
    // Four bytes after the outfit list, skipped by readAppearances because the list is not empty.
    bytes.u8(10).u8(20).u8(30).u8(40);
    bytes.u16(MountCount);
    for (int i = 0; i < MountCount; ++i)
        bytes.u16(static_cast<uint16_t>(300 + i)).str("Mount " + std::to_string(i)).u8(i % 3).u32(i == 7);
    bytes.u8(1).u8(2).u8(3).u8(4);
    bytes.u16(FamiliarCount);
    // Familiars have no trailing bytes, so reference reads them without the colour skip.
    for (int i = 0; i < FamiliarCount; ++i)
        bytes.u16(static_cast<uint16_t>(900 + i)).str("Familiar " + std::to_string(i)).u8(i % 3).u32(0);

    writeHeader(bytes, StoreSummary);
    bytes.u32(3600).u32(7200).u8(NamedCount);
    for (int i = 0; i < NamedCount; ++i)
        bytes.str("Blessing " + std::to_string(i)).u8(i % 5);
    // Six fixed bytes that reference skips before the id list.
    bytes.u8(1).u8(2).u8(1).u8(3).u8(1).u8(4);
    bytes.u8(StoreIdCount);
    for (int i = 0; i < StoreIdCount; ++i)
        bytes.u8(static_cast<uint8_t>(i));
    // Reference reads the 5 as a length and skips that many bytes, so what repeat emits must be
    // exactly 5 bytes long.
    bytes.u8(5).repeat(9, 5);
    bytes.u16(StoreEntryCount);
    for (int i = 0; i < StoreEntryCount; ++i)
        bytes.u16(static_cast<uint16_t>(i)).str("Store item " + std::to_string(i)).u8(i % 2);

    writeHeader(bytes, Badges);
    // Three flag bytes, skipped as one block, then a title string and the badge count.
    bytes.u8(1).u8(1).u8(0).str("Premium account").u8(BadgeCount);
    for (int i = 0; i < BadgeCount; ++i)
        bytes.u32(static_cast<uint32_t>(i)).str("Badge " + std::to_string(i));

    writeHeader(bytes, OffenceStats);
    writeOffence(bytes);
    writeHeader(bytes, DefenceStats);
    writeDefence(bytes);
    writeHeader(bytes, MiscStats);
    writeMisc(bytes);
}

// Value-initialising entry leaves addons at 0 when withAddons is false. The four bytes after a
// list are skipped only when colors is set and the count is non-zero, so an empty list must not be
// followed by them.
void readAppearances(ReferenceReader& reader, std::vector<Appearance>& appearances, bool withAddons, bool colors)
{
    const uint16_t count = reader.u16();
    for (uint16_t i = 0; i < count; ++i) {
        Appearance entry{};
        entry.id = reader.u16();
        entry.name = reader.str();
        if (withAddons)
            entry.addons = reader.u8();
        entry.type = reader.u8();
        entry.current = reader.u32();
        appearances.push_back(std::move(entry));
    }
    if (colors && count > 0)
        reader.skip(4);
}

// Reads all eight pages into shared vectors and returns 80 events + 80 appearances + 80 named (10
// blessings, 40 store items, 30 badges) + 10 ids + 265 stats = 515.
size_t reference(ReferenceReader& reader)
{
    static std::vector<TimedText> events;
    static std::vector<Appearance> appearances;
    static std::vector<Named> named;
    static std::vector<uint16_t> ids;
    static std::vector<StatsEntry> stats;
    events.clear();
    stats.clear();
    appearances.clear();
    named.clear();
    ids.clear();

    // Header plus the two u16 before the death count.
    reader.skip(3 + 4);
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint32_t timestamp = reader.u32();
        events.push_back({timestamp, reader.str(), 0});
    }
    reader.skip(3 + 4);
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint32_t timestamp = reader.u32();
        std::string text = reader.str();
        events.push_back({timestamp, std::move(text), reader.u8()});
    }

    reader.skip(3);
    // Outfits have addons and trailing bytes, mounts only trailing bytes, familiars neither.
    readAppearances(reader, appearances, true, true);
    readAppearances(reader, appearances, false, true);
    readAppearances(reader, appearances, false, false);

    // Header plus the two u32 at the start of the store summary.
    reader.skip(3 + 8);
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        std::string name = reader.str();
        named.push_back({0, std::move(name), reader.u8()});
    }
    reader.skip(6);
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i)
        ids.push_back(reader.u8());
    // Reads a length byte and skips that many bytes, 5 with this data.
    reader.skip(reader.u8());
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint16_t id = reader.u16();
        std::string name = reader.str();
        named.push_back({id, std::move(name), reader.u8()});
    }

    // Header plus the three badge flag bytes; the title string is then dropped.
    reader.skip(3 + 3);
    reader.str();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint32_t id = reader.u32();
        named.push_back({id, reader.str(), 0});
    }

    reader.skip(3);
    // 25 values, 5 u16, one value and 30 ranges make 61 offence entries.
    for (int i = 0; i < 25; ++i)
        stats.push_back({0, 0, 0, readDouble(reader)});
    for (int i = 0; i < 5; ++i)
        stats.push_back({reader.u16(), 0, 0, 0});
    reader.skip(6 * 2 + 1 + 2 + 2 + 1);
    stats.push_back({0, 0, 0, readDouble(reader)});
    // Drops the byte 3 written before the range count.
    reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint8_t range = reader.u8();
        stats.push_back({range, 0, 0, readDouble(reader)});
    }

    reader.skip(3);
    // 5 values, one value, 6 values and 30 resistances make 42 defence entries.
    for (int i = 0; i < 5; ++i)
        stats.push_back({0, 0, 0, readDouble(reader)});
    // The u32 and u16 written between the first values and the 1250 value.
    reader.skip(6);
    stats.push_back({0, 0, 0, readDouble(reader)});
    reader.skip(2 + 2 + 2 + 2 + 2 + 1 + 2 + 2 + 2);
    for (int i = 0; i < 6; ++i)
        stats.push_back({0, 0, 0, readDouble(reader)});
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        // An entry whose kind is not 4 is a single byte, so skipping it here keeps the stream
        // aligned; with this data 30 of 40 entries are kept.
        if (reader.u8() != ResistanceElementKind)
            continue;
        const uint8_t element = reader.u8();
        stats.push_back({element, ResistanceElementKind, 0, readDouble(reader)});
    }

    reader.skip(3);
    // 12 values plus 60 durations plus 90 kinded values make 162 entries for this page.
    for (int i = 0; i < 12; ++i)
        stats.push_back({0, 0, 0, readDouble(reader)});
    // The two bytes 5 and 8 before the lists.
    reader.skip(2);
    for (int list = 0; list < 2; ++list) {
        for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
            const uint16_t id = reader.u16();
            reader.skip(2);
            stats.push_back({id, 0, reader.u32(), 0});
        }
    }
    for (int list = 0; list < 3; ++list) {
        for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
            const uint16_t id = reader.u16();
            const uint8_t kind = reader.u8();
            stats.push_back({id, kind, 0, readDouble(reader)});
        }
    }
    return events.size() + appearances.size() + named.size() + ids.size() + stats.size();
}

} // namespace

RecordStreamSegment characterInfoRecordSegment()
{
    // One leading byte per page, eight pages; the two game feature values travel with the writer
    // and reader.
    return {"DA DA DA DA DA DA DA DA", {GameStoreSummaryFlag, GameDefenceExtraValue}, write, reference};
}
