// Party: an analyzer of 100 members with their names, a kill tracker of 100 items, the three impact trackers and
// a supply stash of 300 entries.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

// Writes a party message stream and reads it back as the reference: the party analyzer (2B), a
// kill tracker (D1), three impact trackers (CC) and a supply stash (29). Both sides must agree on
// each record's optional parts. The analyzer's name list follows only a nonzero flag byte, and an
// impact's trailing fields depend on its kind. reference counts members, names, tracked items,
// impacts and stash entries.
constexpr Vtr::GameFeature GameLooktypeU16 = 42;
constexpr Vtr::GameFeature GamePlayerAddons = 44;
constexpr uint16_t LookType = 1;
constexpr uint16_t PlainItemId = 100;

struct PartyMember
{
    uint32_t id;
    uint8_t highlight;
    uint64_t loot;
    uint64_t supply;
    uint64_t damage;
    uint64_t healing;
};

struct PartyName
{
    uint32_t id;
    std::string name;
};

struct KillTracker
{
    std::string name;
    uint16_t lookType;
    uint8_t colours[4];
    uint8_t addons;
    std::vector<uint16_t> itemIds;
};

struct Impact
{
    uint8_t kind;
    uint32_t value;
    uint8_t element;
    std::string name;
};

struct StashEntry
{
    uint16_t itemId;
    uint32_t count;
};

// Splits a 64-bit value into two u32 halves, low half first, matching reader.u64 in reference.
Bytes& u64(Bytes& bytes, uint64_t value)
{
    return bytes.u32(static_cast<uint32_t>(value)).u32(static_cast<uint32_t>(value >> 32));
}

void write(Bytes& bytes)
{
    bytes.u8(0x2B).u32(1).u32(2).u8(0).u8(100);
    for (int i = 0; i < 100; ++i) {
        // Each member carries four u64 values above 2^40, so their high halves are nonzero.
        bytes.u32(0x10000000u + static_cast<uint32_t>(i)).u8(i % 2);
        for (int value = 0; value < 4; ++value)
            u64(bytes, (uint64_t{1} << 40) + static_cast<uint64_t>(i * 4 + value));
    }
    // This 1 is the flag that reference reads as a boolean before the name list. With a 0 here,
    // the count byte and the names would be absent.
    bytes.u8(1).u8(100);
    for (int i = 0; i < 100; ++i)
        bytes.u32(0x10000000u + static_cast<uint32_t>(i)).str("Member " + std::to_string(i));

    bytes.u8(0xD1).str("a rotworm").u16(LookType).u8(1).u8(2).u8(3).u8(4).u8(0).u8(100);
    for (int i = 0; i < 100; ++i)
        bytes.u16(PlainItemId);

    // Impact kind 0 carries only the value. Kind 1 adds an element byte, and kind 2 adds an
    // element byte and a name.
    bytes.u8(0xCC).u8(0).u32(150);
    bytes.u8(0xCC).u8(1).u32(300).u8(4);
    bytes.u8(0xCC).u8(2).u32(450).u8(8).str("a dragon");

    bytes.u8(0x29).u16(300);
    for (int i = 0; i < 300; ++i)
        bytes.u16(static_cast<uint16_t>(3000 + i)).u32(static_cast<uint32_t>(i * 10));
}

size_t reference(ReferenceReader& reader)
{
    static std::vector<PartyMember> members;
    static std::vector<PartyName> names;
    static KillTracker kill;
    static std::vector<Impact> impacts;
    static std::vector<StashEntry> stash;
    members.clear();
    names.clear();
    // Only the kill tracker's item list needs clearing, because its other fields are overwritten
    // on each call.
    kill.itemIds.clear();
    impacts.clear();
    stash.clear();

    reader.u8();
    reader.u32();
    reader.u32();
    reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint32_t id = reader.u32();
        const uint8_t highlight = reader.u8();
        const uint64_t loot = reader.u64();
        const uint64_t supply = reader.u64();
        const uint64_t damage = reader.u64();
        members.push_back({id, highlight, loot, supply, damage, reader.u64()});
    }
    if (reader.boolean()) {
        for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
            const uint32_t id = reader.u32();
            names.push_back({id, reader.str()});
        }
    }

    reader.u8();
    kill.name = reader.str();
    kill.lookType = reader.u16();
    for (uint8_t& colour : kill.colours)
        colour = reader.u8();
    kill.addons = reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i)
        kill.itemIds.push_back(reader.u16());

    for (int i = 0; i < 3; ++i) {
        reader.u8();
        // Braced initialisation evaluates left to right, so the kind byte is read before the u32
        // value.
        Impact impact{reader.u8(), reader.u32(), 0, {}};
        if (impact.kind == 1 || impact.kind == 2)
            impact.element = reader.u8();
        if (impact.kind == 2)
            impact.name = reader.str();
        impacts.push_back(std::move(impact));
    }

    reader.u8();
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint16_t itemId = reader.u16();
        stash.push_back({itemId, reader.u32()});
    }
    // The call returns 100 members + 100 names + 100 item ids + 3 impacts + 300 stash entries =
    // 603.
    return members.size() + names.size() + kill.itemIds.size() + impacts.size() + stash.size();
}

} // namespace

RecordStreamSegment partyRecordSegment()
{
    return {"2B D1 CC CC CC 29", {GameLooktypeU16, GamePlayerAddons}, write, reference};
}
