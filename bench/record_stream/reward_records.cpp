// Daily rewards: the wall's opening, seven days of free and premium bundles (selections of 200 items and
// bundles of 200 entries) with 100 bonuses, and a history of 200 entries.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

constexpr int RewardDays = 7;
constexpr int SelectableItems = 20;
constexpr int BundleItems = 30;
constexpr int Bonuses = 20;
constexpr int HistoryEntries = 60;

// One parsed reward entry. bundleType is 0 for selectable items and bonuses, and 1 to 3 for the
// bundle entry types.
struct RewardItem
{
    uint8_t bundleType;
    uint16_t itemId;
    std::string name;
    uint32_t weightOrCount;
};

struct RewardLine
{
    uint32_t time;
    bool flag;
    std::string description;
    uint16_t value;
};

// A mode byte picks the layout. Mode 1 is a selection: a byte 3, a count, then items of u16 id,
// name and u32. Mode 2 is a bundle: a count, then entries whose type byte decides what follows.
void writeBundle(Bytes& bytes, bool selection)
{
    if (selection) {
        bytes.u8(1).u8(3).u8(SelectableItems);
        for (int i = 0; i < SelectableItems; ++i)
            bytes.u16(static_cast<uint16_t>(3000 + i)).str("Reward item " + std::to_string(i)).u32(10 * i);
        return;
    }
    bytes.u8(2).u8(BundleItems);
    for (int i = 0; i < BundleItems; ++i) {
        // The type cycles 1, 2, 3: i = 0 gives 1, i = 4 gives 2 (one byte 5 follows), i = 5 gives
        // 3 (a u16 30 follows).
        const uint8_t type = static_cast<uint8_t>(1 + i % 3);
        bytes.u8(type);
        if (type == 1)
            bytes.u16(static_cast<uint16_t>(3000 + i)).str("Bundle item " + std::to_string(i)).u8(i % 100);
        else if (type == 2)
            bytes.u8(5);
        else
            bytes.u16(30);
    }
}

void write(Bytes& bytes)
{
    bytes.u8(0xE2).u8(1).u32(1700000000).u8(2).u8(1).str("You can claim your reward").u8(1).u16(12).u16(3);
    bytes.u8(0xE4).u8(RewardDays);
    for (int day = 0; day < RewardDays; ++day) {
        // Days alternate. Even days write the free bundle as a selection and the premium one as a
        // bundle, and odd days the reverse, so each day yields 20 + 30 = 50 items.
        writeBundle(bytes, day % 2 == 0);
        writeBundle(bytes, day % 2 != 0);
    }
    bytes.u8(Bonuses);
    for (int i = 0; i < Bonuses; ++i)
        bytes.str("Bonus " + std::to_string(i)).u8(static_cast<uint8_t>(i));
    bytes.u8(4);
    bytes.u8(0xE5).u8(HistoryEntries);
    for (int i = 0; i < HistoryEntries; ++i)
        bytes.u32(1700000000 + i).u8(i % 2).str("Claimed reward of day " + std::to_string(i)).u16(i);
}

// Mirrors writeBundle. Selection items are stored with bundleType 0. Any bundle type other than 1
// or 2 is read as a single u16.
void readBundle(ReferenceReader& reader, std::vector<RewardItem>& items)
{
    const uint8_t mode = reader.u8();
    if (mode == 1) {
        reader.u8();
        // count and i share uint8_t in one declaration, so a list holds at most 255 entries.
        for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
            const uint16_t id = reader.u16();
            std::string name = reader.str();
            items.push_back({0, id, std::move(name), reader.u32()});
        }
        return;
    }
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint8_t type = reader.u8();
        if (type == 1) {
            const uint16_t id = reader.u16();
            std::string name = reader.str();
            items.push_back({type, id, std::move(name), reader.u8()});
        } else if (type == 2) {
            items.push_back({type, 0, "Prey Wildcards", reader.u8()});
        } else {
            // The u16 goes into itemId, and weightOrCount stays 0.
            items.push_back({type, reader.u16(), "XP Boost", 0});
        }
    }
}

// Returns items plus lines. With the constants above that is 7 × 50 bundle items + 20 bonuses =
// 370 items, and 1 text line + 60 history lines = 61 lines, for 431 in total.
size_t reference(ReferenceReader& reader)
{
    // The static vectors keep their capacity between calls. They are cleared first so that each
    // call counts only its own segment.
    static std::vector<RewardItem> items;
    static std::vector<RewardLine> lines;
    items.clear();
    lines.clear();
    reader.u8();
    reader.u8();
    reader.u32();
    reader.u8();
    // A nonzero flag means a text with an optional u16. Zero reads u8, u32 and u16 instead. write
    // always takes the nonzero branch.
    if (reader.u8() != 0) {
        std::string text = reader.str();
        if (reader.u8() != 0)
            reader.u16();
        lines.push_back({0, true, std::move(text), 0});
    } else {
        reader.u8();
        reader.u32();
        reader.u16();
    }
    reader.u16();
    reader.u8();
    for (uint8_t days = reader.u8(), day = 0; day < days; ++day) {
        readBundle(reader, items);
        readBundle(reader, items);
    }
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        std::string name = reader.str();
        // Each bonus's byte is stored in itemId.
        items.push_back({0, reader.u8(), std::move(name), 0});
    }
    reader.u8();
    reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint32_t time = reader.u32();
        const bool flag = reader.boolean();
        std::string description = reader.str();
        lines.push_back({time, flag, std::move(description), reader.u16()});
    }
    return items.size() + lines.size();
}

} // namespace

RecordStreamSegment rewardRecordSegment()
{
    return {"E2 E4 E5", {}, write, reference};
}
