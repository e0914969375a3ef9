// Session messages: the game-master actions, a client event, item information of 100 entries and a blessings
// dialog of 8 blessings and 100 history lines.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

constexpr uint16_t PlainItemId = 100;

struct ItemInfo
{
    uint16_t itemId;
    uint8_t count;
    std::string description;
};

struct Bless
{
    uint16_t bitwise;
    uint8_t count;
    uint8_t store;
};

struct BlessLog
{
    uint32_t timestamp;
    uint8_t colour;
    std::string message;
};

// losses has no count prefix on the stream. Both sides fix it at 9 bytes.
struct BlessDialog
{
    uint8_t losses[9];
    std::vector<Bless> blesses;
    std::vector<BlessLog> logs;
};

void write(Bytes& bytes)
{
    bytes.u8(0x0B).str("ban, kick, mute, teleport, summon");
    bytes.u8(0x75).u8(3);
    bytes.u8(0xF4).u8(100);
    for (int i = 0; i < 100; ++i)
        bytes.u16(PlainItemId).u8(static_cast<uint8_t>(i)).str("You see an item " + std::to_string(i) + ".");
    bytes.u8(0x9B).u8(8);
    // 1 << i gives the bitwise values 1, 2, 4 and so on up to 128 for the eight blessings. The
    // store byte alternates 0 and 1.
    for (int i = 0; i < 8; ++i)
        bytes.u16(static_cast<uint16_t>(1 << i)).u8(static_cast<uint8_t>(i)).u8(i % 2);
    for (int i = 0; i < 9; ++i)
        bytes.u8(static_cast<uint8_t>(i));
    bytes.u8(100);
    for (int i = 0; i < 100; ++i)
        bytes.u32(1700000000u + static_cast<uint32_t>(i)).u8(i % 3).str("Blessing " + std::to_string(i) + " received");
}

// Counts 2 for the fixed messages, plus 1 if the screenshot byte is nonzero, plus the list sizes.
// With write that is 2 + 1 + 100 + 8 + 100 = 211.
size_t reference(ReferenceReader& reader)
{
    // gmActions is overwritten on each call. The vectors are cleared so that sizes reflect one
    // segment.
    static std::string gmActions;
    static std::vector<ItemInfo> items;
    static BlessDialog bless;
    items.clear();
    bless.blesses.clear();
    bless.logs.clear();

    reader.u8();
    gmActions = reader.str();
    reader.u8();
    // write puts 3 here, so the screenshot term in the return value is 1.
    const uint8_t screenshot = reader.u8();

    reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint16_t itemId = reader.u16();
        const uint8_t itemCount = reader.u8();
        items.push_back({itemId, itemCount, reader.str()});
    }

    reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint16_t bitwise = reader.u16();
        const uint8_t blessCount = reader.u8();
        bless.blesses.push_back({bitwise, blessCount, reader.u8()});
    }
    for (uint8_t& loss : bless.losses)
        loss = reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint32_t timestamp = reader.u32();
        const uint8_t colour = reader.u8();
        bless.logs.push_back({timestamp, colour, reader.str()});
    }
    return 2 + (screenshot != 0) + items.size() + bless.blesses.size() + bless.logs.size();
}

} // namespace

RecordStreamSegment sessionMessageRecordSegment()
{
    return {"0B 75 F4 9B", {}, write, reference};
}
