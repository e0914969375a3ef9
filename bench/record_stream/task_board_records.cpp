// The task board: 200 bounty tasks with the talismans and 200 preferred slots, a weekly board of 200 kill
// tasks and 200 reward slots, and a hunting shop of 200 offers of every type.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

// Every list on the board holds this many records. reference reads each count from the stream.
constexpr int Entries = 40;
// The talisman paths carry no count prefix, so both sides loop this constant.
constexpr int TalismanPaths = 4;

// Reused for several record kinds. Each push site below maps its own fields onto raceId, total,
// current and state.
struct TaskEntry
{
    uint16_t raceId;
    uint32_t total;
    uint32_t current;
    uint8_t state;
};

struct ShopOffer
{
    uint8_t type;
    std::string title;
    std::string description;
    uint32_t value;
    uint32_t price;
};

void write(Bytes& bytes)
{
    // The three 0x5B messages are told apart by the byte after the opcode: 0 for bounty, 1 for
    // weekly, 2 for the shop.
    bytes.u8(0x5B).u8(0).u8(Entries);
    for (int i = 0; i < Entries; ++i)
        bytes.u8(static_cast<uint8_t>(i)).u16(static_cast<uint16_t>(i + 1)).u16(100).u32(5000 * i).u8(3).u16(i % 100)
            .u8(i % 4).u8(i % 3);
    bytes.u8(5).u8(0).u8(2);
    for (int path = 0; path < TalismanPaths; ++path)
        bytes.u8(10).u8(0).u8(path == 1).u16(250);
    bytes.u8(Entries);
    for (int i = 0; i < Entries; ++i)
        bytes.u8(i % 2).u16(static_cast<uint16_t>(i + 1)).u16(static_cast<uint16_t>(i + 2));

    // After the kind byte 1 come u16 500 and u16 120, which reference stores as one record of
    // total 500 and current 120.
    bytes.u8(0x5B).u8(1).u16(500).u16(120).u8(Entries);
    for (int i = 0; i < Entries; ++i)
        bytes.u16(static_cast<uint16_t>(i + 1)).u16(100).u16(i % 120);
    bytes.u8(Entries);
    for (int i = 0; i < Entries; ++i)
        bytes.u8(static_cast<uint8_t>(i)).u16(static_cast<uint16_t>(3000 + i)).u8(1).u8(2).u32(20).u32(i % 30).u8(i % 2);
    bytes.u8(2).u32(900000).u32(400000).u8(3).u8(2).u8(1).u8(3).u32(1800000000).u8(1).u32(1200).u32(40);

    bytes.u8(0x5B).u8(2).u8(Entries);
    for (int i = 0; i < Entries; ++i) {
        // The type cycles 1 to 4. Type 4 writes no texts, only u16, price and a byte. Type 2 adds
        // a u8 and type 3 a u32 before the price.
        const uint8_t type = static_cast<uint8_t>(1 + i % 4);
        bytes.u8(type);
        if (type == 4) {
            bytes.u16(3).u32(1000).u8(0);
            continue;
        }
        bytes.str("Hunting offer " + std::to_string(i)).str("A reward of the hunting shop").u32(130 + i);
        if (type == 2)
            bytes.u8(3);
        else if (type == 3)
            bytes.u32(7);
        bytes.u32(2500).u8(i % 5);
    }
}

// Returns tasks plus offers. With write that is 40 bounties + 4 paths + 40 preferred slots + 1
// goal + 40 kills + 40 rewards = 165 tasks, plus 40 offers, for 205.
size_t reference(ReferenceReader& reader)
{
    static std::vector<TaskEntry> tasks;
    static std::vector<ShopOffer> offers;
    tasks.clear();
    offers.clear();

    reader.u8();
    reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        reader.u8();
        const uint16_t raceId = reader.u16();
        // total is read as a u16 and widened into TaskEntry's u32 field.
        const uint16_t total = reader.u16();
        reader.u32();
        reader.u8();
        const uint16_t current = reader.u16();
        const uint8_t state = reader.u8();
        reader.u8();
        tasks.push_back({raceId, total, current, state});
    }
    reader.skip(3);
    for (int path = 0; path < TalismanPaths; ++path) {
        const uint8_t level = reader.u8();
        reader.u8();
        const uint8_t active = reader.u8();
        // The level goes into total and the u16 into current.
        tasks.push_back({0, level, reader.u16(), active});
    }
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint8_t unlocked = reader.u8();
        const uint16_t preferred = reader.u16();
        // The first u16 lands in raceId and the second in total.
        tasks.push_back({preferred, reader.u16(), 0, unlocked});
    }

    reader.u8();
    reader.u8();
    const uint16_t anyGoal = reader.u16();
    tasks.push_back({0, anyGoal, reader.u16(), 0});
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint16_t raceId = reader.u16();
        const uint16_t total = reader.u16();
        tasks.push_back({raceId, total, reader.u16(), 0});
    }
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        reader.u8();
        const uint16_t itemId = reader.u16();
        reader.u8();
        reader.u8();
        const uint32_t total = reader.u32();
        const uint32_t current = reader.u32();
        tasks.push_back({itemId, total, current, reader.u8()});
    }
    reader.skip(1 + 4 + 4 + 1 + 1 + 1 + 1 + 4 + 1 + 4 + 4);

    reader.u8();
    reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint8_t type = reader.u8();
        if (type == 4) {
            reader.u16();
            const uint32_t price = reader.u32();
            reader.u8();
            offers.push_back({type, {}, {}, 0, price});
            continue;
        }
        std::string title = reader.str();
        std::string description = reader.str();
        const uint32_t value = reader.u32();
        if (type == 2)
            reader.u8();
        else if (type == 3)
            reader.u32();
        const uint32_t price = reader.u32();
        reader.u8();
        offers.push_back({type, std::move(title), std::move(description), value, price});
    }
    return tasks.size() + offers.size();
}

} // namespace

RecordStreamSegment taskBoardRecordSegment()
{
    return {"5B 5B 5B", {}, write, reference};
}
