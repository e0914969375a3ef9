// Character info pages: 300 recent deaths, 300 recent kills, 300 outfits, 200 mounts and 100 familiars, a store
// summary of 300 entries and 200 badges.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

constexpr Vtr::GameFeature GameStoreSummaryFlag = 134;
constexpr uint8_t RecentDeaths = 3;
constexpr uint8_t RecentPvpKills = 4;
constexpr uint8_t OutfitsAndMounts = 7;
constexpr uint8_t StoreSummary = 8;
constexpr uint8_t Badges = 10;
constexpr int DeathCount = 300;
constexpr int KillCount = 300;
constexpr int OutfitCount = 300;
constexpr int MountCount = 200;
constexpr int FamiliarCount = 100;
constexpr int NamedCount = 50;
constexpr int StoreIdCount = 40;
constexpr int StoreEntryCount = 300;
constexpr int BadgeCount = 200;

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

void writeHeader(Bytes& bytes, uint8_t type)
{
    bytes.u8(0xDA).u8(type).u8(0);
}

void write(Bytes& bytes)
{
    writeHeader(bytes, RecentDeaths);
    bytes.u16(1).u16(1).u16(DeathCount);
    for (int i = 0; i < DeathCount; ++i)
        bytes.u32(static_cast<uint32_t>(1700000000 + i)).str("Died at level 200 by a dragon lord " + std::to_string(i));

    writeHeader(bytes, RecentPvpKills);
    bytes.u16(1).u16(1).u16(KillCount);
    for (int i = 0; i < KillCount; ++i)
        bytes.u32(static_cast<uint32_t>(1700000000 + i)).str("Killed Player " + std::to_string(i)).u8(i % 3);

    writeHeader(bytes, OutfitsAndMounts);
    bytes.u16(OutfitCount);
    for (int i = 0; i < OutfitCount; ++i)
        bytes.u16(static_cast<uint16_t>(128 + i)).str("Outfit " + std::to_string(i)).u8(i % 4).u8(i % 3).u32(i == 5);
    bytes.u8(10).u8(20).u8(30).u8(40);
    bytes.u16(MountCount);
    for (int i = 0; i < MountCount; ++i)
        bytes.u16(static_cast<uint16_t>(300 + i)).str("Mount " + std::to_string(i)).u8(i % 3).u32(i == 7);
    bytes.u8(1).u8(2).u8(3).u8(4);
    bytes.u16(FamiliarCount);
    for (int i = 0; i < FamiliarCount; ++i)
        bytes.u16(static_cast<uint16_t>(900 + i)).str("Familiar " + std::to_string(i)).u8(i % 3).u32(0);

    writeHeader(bytes, StoreSummary);
    bytes.u32(3600).u32(7200).u8(NamedCount);
    for (int i = 0; i < NamedCount; ++i)
        bytes.str("Blessing " + std::to_string(i)).u8(i % 5);
    bytes.u8(1).u8(2).u8(1).u8(3).u8(1).u8(4);
    bytes.u8(StoreIdCount);
    for (int i = 0; i < StoreIdCount; ++i)
        bytes.u8(static_cast<uint8_t>(i));
    bytes.u8(5).repeat(9, 5);
    bytes.u16(StoreEntryCount);
    for (int i = 0; i < StoreEntryCount; ++i)
        bytes.u16(static_cast<uint16_t>(i)).str("Store item " + std::to_string(i)).u8(i % 2);

    writeHeader(bytes, Badges);
    bytes.u8(1).u8(1).u8(0).str("Premium account").u8(BadgeCount);
    for (int i = 0; i < BadgeCount; ++i)
        bytes.u32(static_cast<uint32_t>(i)).str("Badge " + std::to_string(i));
}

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

size_t reference(ReferenceReader& reader)
{
    static std::vector<TimedText> events;
    static std::vector<Appearance> appearances;
    static std::vector<Named> named;
    static std::vector<uint16_t> ids;
    events.clear();
    appearances.clear();
    named.clear();
    ids.clear();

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
    readAppearances(reader, appearances, true, true);
    readAppearances(reader, appearances, false, true);
    readAppearances(reader, appearances, false, false);

    reader.skip(3 + 8);
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        std::string name = reader.str();
        named.push_back({0, std::move(name), reader.u8()});
    }
    reader.skip(6);
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i)
        ids.push_back(reader.u8());
    reader.skip(reader.u8());
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint16_t id = reader.u16();
        std::string name = reader.str();
        named.push_back({id, std::move(name), reader.u8()});
    }

    reader.skip(3 + 3);
    reader.str();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint32_t id = reader.u32();
        named.push_back({id, reader.str(), 0});
    }
    return events.size() + appearances.size() + named.size() + ids.size();
}

} // namespace

RecordStreamSegment characterInfoRecordSegment()
{
    return {"DA DA DA DA DA", {GameStoreSummaryFlag}, write, reference};
}
