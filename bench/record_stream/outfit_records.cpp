// The outfit window: the current outfit, 200 outfits and 100 mounts, every fifth one for sale.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

// Writes one outfit-window message, opcode C8, and reads it back as the reference. The message
// holds the current outfit with its mount, a list of 200 outfits and a list of 100 mounts. An
// entry whose mode byte equals PaidMode carries a u32 price after it, so both sides branch on the
// same byte. The segment switches on mounts, u16 look types, addons and the new outfit protocol.
constexpr Vtr::GameFeature GamePlayerMounts = 12;
constexpr Vtr::GameFeature GameLooktypeU16 = 42;
constexpr Vtr::GameFeature GamePlayerAddons = 44;
constexpr Vtr::GameFeature GameNewOutfitProtocol = 49;
// The bench dat's only outfit.
constexpr uint16_t LookType = 1;
constexpr uint8_t PaidMode = 1;

struct CurrentOutfit
{
    uint16_t lookType;
    uint8_t head;
    uint8_t body;
    uint8_t legs;
    uint8_t feet;
    uint8_t addons;
    uint16_t mount;
};

struct OutfitEntry
{
    uint16_t id;
    std::string name;
    uint8_t addons;
    uint8_t mode;
};

void write(Bytes& bytes)
{
    // After the current outfit's look type, colours and addons come a u16 mount look type, four
    // bytes and a closing u16 zero. reference reads these as the mount, skip(4) and one discarded
    // u16.
    bytes.u8(0xC8).u16(LookType).u8(10).u8(20).u8(30).u8(40).u8(3).u16(LookType).u8(1).u8(2).u8(3).u8(4).u16(0);
    bytes.u16(200);
    for (int i = 0; i < 200; ++i) {
        // The test i % 5 == 0 marks every fifth entry as paid, so 40 of the outfits and 20 of the
        // mounts carry a price.
        const uint8_t mode = i % 5 == 0 ? PaidMode : 0;
        bytes.u16(static_cast<uint16_t>(128 + i)).str("Outfit " + std::to_string(i)).u8(i % 4).u8(mode);
        if (mode == PaidMode)
            bytes.u32(250);
    }
    bytes.u16(100);
    for (int i = 0; i < 100; ++i) {
        const uint8_t mode = i % 5 == 0 ? PaidMode : 0;
        bytes.u16(static_cast<uint16_t>(1 + i)).str("Mount " + std::to_string(i)).u8(mode);
        if (mode == PaidMode)
            bytes.u32(750);
    }
    bytes.u8(0).u8(0).u8(0);
}

size_t reference(ReferenceReader& reader)
{
    static CurrentOutfit current;
    static std::vector<OutfitEntry> outfits;
    static std::vector<OutfitEntry> mounts;
    outfits.clear();
    mounts.clear();
    reader.u8();
    current.lookType = reader.u16();
    current.head = reader.u8();
    current.body = reader.u8();
    current.legs = reader.u8();
    current.feet = reader.u8();
    current.addons = reader.u8();
    current.mount = reader.u16();
    // Four padding bytes: after a mount, or in place of one.
    reader.skip(4);
    reader.u16();
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint16_t id = reader.u16();
        std::string name = reader.str();
        const uint8_t addons = reader.u8();
        const uint8_t mode = reader.u8();
        if (mode == PaidMode)
            reader.u32();
        outfits.push_back({id, std::move(name), addons, mode});
    }
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint16_t id = reader.u16();
        std::string name = reader.str();
        const uint8_t mode = reader.u8();
        if (mode == PaidMode)
            reader.u32();
        // Mounts have no addons byte, so 0 fills that field.
        mounts.push_back({id, std::move(name), 0, mode});
    }
    reader.skip(3);
    // A nonzero current look type counts as one record, so the call returns 1 + 200 + 100 = 301.
    return (current.lookType != 0) + outfits.size() + mounts.size();
}

} // namespace

RecordStreamSegment outfitRecordSegment()
{
    return {"C8", {GamePlayerMounts, GameLooktypeU16, GamePlayerAddons, GameNewOutfitProtocol}, write, reference};
}
