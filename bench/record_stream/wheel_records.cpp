// The destiny wheel: 36 slots, 100 scrolls, 100 active and 100 revealed gems, 50 upgrades of each kind. The
// window's message consumes the rest of its packet, so this segment is the stream's last.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

// Both features are declared so the layout does not depend on what the other segments switch on.
constexpr Vtr::GameFeature GameWheelAchievementByte = 130;
constexpr Vtr::GameFeature GameWheelExtraWord = 134;
constexpr int SlotCount = 36;
constexpr int ScrollCount = 100;
constexpr int ActiveCount = 100;
constexpr int RevealedCount = 100;
constexpr int UpgradeCount = 50;

// regular is read only for type 1 and above, and supreme only for type 2. Otherwise they stay 0
// from Gem{}.
struct Gem
{
    uint16_t id;
    uint8_t locked;
    uint8_t domain;
    uint8_t type;
    uint8_t lesser;
    uint8_t regular;
    uint8_t supreme;
};

struct Upgrade
{
    uint8_t position;
    uint8_t value;
};

void writeUpgrades(Bytes& bytes)
{
    bytes.u8(UpgradeCount);
    for (int i = 0; i < UpgradeCount; ++i)
        bytes.u8(static_cast<uint8_t>(i)).u8(i % 4);
}

void write(Bytes& bytes)
{
    // After the opcode and u32, reference reads one byte and then skips the six bytes u8 4, u16
    // 480, u16 20.
    bytes.u8(0x5F).u32(0x10000001).u8(1).u8(1).u8(4).u16(480).u16(20);
    // The 36 slots have no count prefix, so reference loops SlotCount.
    for (int i = 0; i < SlotCount; ++i)
        bytes.u16(static_cast<uint16_t>(i * 3));
    bytes.u16(ScrollCount);
    for (int i = 0; i < ScrollCount; ++i)
        bytes.u16(static_cast<uint16_t>(i + 1));
    bytes.u8(1).u16(12);
    bytes.u8(ActiveCount);
    for (int i = 0; i < ActiveCount; ++i)
        bytes.u16(static_cast<uint16_t>(i % 5 == 0 ? 0xFFFF : i));
    bytes.u16(RevealedCount);
    for (int i = 0; i < RevealedCount; ++i) {
        const uint8_t type = static_cast<uint8_t>(i % 3);
        // The gem type is i % 3, and higher types add bytes. For example, i = 4 is type 1 and
        // writes id 4, 0, 0, 1, 4, then the regular byte 4 (4 % 9).
        bytes.u16(static_cast<uint16_t>(i)).u8(i % 2).u8(i % 4).u8(type).u8(i % 7);
        if (type >= 1)
            bytes.u8(i % 9);
        if (type >= 2)
            bytes.u8(i % 11);
    }
    writeUpgrades(bytes);
    writeUpgrades(bytes);
}

// Returns values + gems + upgrades. With write that is 36 + 100 + 100 = 236 values, 100 gems and 2
// × 50 upgrades, for 436.
size_t reference(ReferenceReader& reader)
{
    static std::vector<uint16_t> values;
    static std::vector<Gem> gems;
    static std::vector<Upgrade> upgrades;
    values.clear();
    gems.clear();
    upgrades.clear();

    reader.u8();
    reader.u32();
    reader.u8();
    reader.skip(6);
    for (int i = 0; i < SlotCount; ++i)
        values.push_back(reader.u16());
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i)
        values.push_back(reader.u16());
    reader.u8();
    reader.u16();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i)
        values.push_back(reader.u16());
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        Gem gem{};
        gem.id = reader.u16();
        gem.locked = reader.u8();
        gem.domain = reader.u8();
        gem.type = reader.u8();
        gem.lesser = reader.u8();
        if (gem.type >= 1)
            gem.regular = reader.u8();
        if (gem.type >= 2)
            gem.supreme = reader.u8();
        gems.push_back(gem);
    }
    for (int kind = 0; kind < 2; ++kind) {
        for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
            const uint8_t position = reader.u8();
            upgrades.push_back({position, reader.u8()});
        }
    }
    return values.size() + gems.size() + upgrades.size();
}

} // namespace

RecordStreamSegment wheelRecordSegment()
{
    return {"5F", {GameWheelAchievementByte, GameWheelExtraWord}, write, reference};
}
