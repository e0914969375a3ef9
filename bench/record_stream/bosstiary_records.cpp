// Bosstiary: the slots with 100 unlocked bosses, 100 bosstiary entries and 100 boss cooldowns.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

constexpr int UnlockedCount = 100;
constexpr int EntryCount = 100;
constexpr int CooldownCount = 100;

struct Slot
{
    bool unlocked;
    uint32_t bossId;
    uint8_t bossRace;
    uint32_t killCount;
    uint32_t removePrice;
};

struct BossEntry
{
    uint32_t raceId;
    uint8_t category;
    uint32_t kills;
    bool tracked;
};

struct Cooldown
{
    uint32_t raceId;
    uint64_t time;
};

// A slot whose flag is set and whose boss id is non-zero gets 17 more bytes; a locked slot or an
// empty one (id 0) is just five bytes.
void writeSlot(Bytes& bytes, bool unlocked, uint32_t bossId)
{
    bytes.u8(unlocked ? 1 : 0).u32(bossId);
    if (unlocked && bossId != 0)
        bytes.u8(2).u32(150).u16(25).u8(5).u8(1).u32(90000).u8(0);
}

void write(Bytes& bytes)
{
    // The 12 bytes after 0x62 (two u32, two u16) are skipped as one block by reference.
    bytes.u8(0x62).u32(1500).u32(2000).u16(30).u16(35);
    writeSlot(bytes, true, 1201);
    // An unlocked but empty slot, so the short form is exercised between two full ones.
    writeSlot(bytes, true, 0);
    writeSlot(bytes, true, 1303);
    // The non-zero byte tells reference that a list of unlocked bosses follows.
    bytes.u8(1).u16(UnlockedCount);
    for (int i = 0; i < UnlockedCount; ++i)
        bytes.u32(static_cast<uint32_t>(1000 + i)).u8(i % 3);

    bytes.u8(0x73).u16(EntryCount);
    for (int i = 0; i < EntryCount; ++i)
        bytes.u32(static_cast<uint32_t>(1000 + i)).u8(i % 3).u32(static_cast<uint32_t>(i * 3)).u8(0).u8(i % 2);

    bytes.u8(0xBD).u16(CooldownCount);
    for (int i = 0; i < CooldownCount; ++i)
        bytes.u32(static_cast<uint32_t>(1000 + i)).u32(static_cast<uint32_t>(i * 60)).u32(i % 2);
}

// Mirrors writeSlot: the extra fields are read only when unlocked is set and the id is non-zero,
// the same rule by De Morgan.
void readSlot(ReferenceReader& reader, std::vector<Slot>& slots)
{
    const bool unlocked = reader.u8() != 0;
    const uint32_t bossId = reader.u32();
    if (!unlocked || bossId == 0) {
        slots.push_back({unlocked, bossId, 0, 0, 0});
        return;
    }
    const uint8_t bossRace = reader.u8();
    const uint32_t killCount = reader.u32();
    // Skips the u16 and two u8 written between kill count and removal price.
    reader.skip(4);
    const uint32_t removePrice = reader.u32();
    // Trailing byte of a full slot, read and dropped.
    reader.u8();
    slots.push_back({unlocked, bossId, bossRace, killCount, removePrice});
}

// Returns the entries decoded: 3 fixed slots + 100 unlocked bosses + 100 entries + 100 cooldowns =
// 303.
size_t reference(ReferenceReader& reader)
{
    static std::vector<Slot> slots;
    static std::vector<BossEntry> entries;
    static std::vector<Cooldown> cooldowns;
    slots.clear();
    entries.clear();
    cooldowns.clear();

    reader.u8();
    reader.skip(12);
    for (int i = 0; i < 3; ++i)
        readSlot(reader, slots);
    // When this flag byte is zero no count follows, and only the three fixed slots are kept.
    if (reader.u8() != 0) {
        for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
            const uint32_t bossId = reader.u32();
            slots.push_back({true, bossId, reader.u8(), 0, 0});
        }
    }

    reader.u8();
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint32_t raceId = reader.u32();
        const uint8_t category = reader.u8();
        const uint32_t kills = reader.u32();
        // Skips the byte written as 0 between kills and the tracked flag.
        reader.u8();
        entries.push_back({raceId, category, kills, reader.u8() != 0});
    }

    reader.u8();
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint32_t raceId = reader.u32();
        cooldowns.push_back({raceId, reader.u64()});
    }
    return slots.size() + entries.size() + cooldowns.size();
}

} // namespace

RecordStreamSegment bosstiaryRecordSegment()
{
    return {"62 73 BD", {}, write, reference};
}
