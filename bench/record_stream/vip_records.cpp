// VIPs: 50 entries with their descriptions and groups, then group data of 100 groups.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

constexpr Vtr::GameFeature GameAdditionalVipInfo = 52;
constexpr Vtr::GameFeature GameVipGroups = 96;
constexpr int VipCount = 50;

struct Vip
{
    uint32_t id;
    std::string name;
    std::string description;
    uint32_t icon;
    bool notify;
    uint8_t status;
    std::vector<uint8_t> groups;
};

struct VipGroup
{
    uint8_t id;
    std::string name;
    bool editable;
};

// Each VIP is its own 0xD2 message: id, name, description, icon u32, notify, status 1, then group
// count 3 with groups 1, 2 and i % 100.
void write(Bytes& bytes)
{
    for (int i = 0; i < VipCount; ++i) {
        bytes.u8(0xD2).u32(0x10000000u + static_cast<uint32_t>(i)).str("Friend " + std::to_string(i));
        bytes.str("Met at the bench").u32(static_cast<uint32_t>(i % 10)).u8(i % 2).u8(1);
        bytes.u8(3).u8(1).u8(2).u8(static_cast<uint8_t>(i % 100));
    }
    bytes.u8(0xD4).u8(100);
    for (int i = 0; i < 100; ++i)
        bytes.u8(static_cast<uint8_t>(i)).str("Group " + std::to_string(i)).u8(i % 2);
    bytes.u8(5);
}

// Reads exactly VipCount messages, because the stream carries no VIP count. The constant must
// match write and the opcode string. With write it returns 50 + 100 = 150.
size_t reference(ReferenceReader& reader)
{
    static std::vector<Vip> vips;
    static std::vector<VipGroup> groups;
    vips.clear();
    groups.clear();
    for (int i = 0; i < VipCount; ++i) {
        reader.u8();
        Vip vip;
        vip.id = reader.u32();
        vip.name = reader.str();
        vip.description = reader.str();
        vip.icon = reader.u32();
        vip.notify = reader.boolean();
        vip.status = reader.u8();
        for (uint8_t count = reader.u8(), g = 0; g < count; ++g)
            vip.groups.push_back(reader.u8());
        vips.push_back(std::move(vip));
    }
    reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint8_t id = reader.u8();
        std::string name = reader.str();
        groups.push_back({id, std::move(name), reader.boolean()});
    }
    reader.u8();
    return vips.size() + groups.size();
}

} // namespace

// Builds "D2 " fifty times followed by "D4", one opcode per message written.
RecordStreamSegment vipRecordSegment()
{
    std::string opcodes;
    for (int i = 0; i < VipCount; ++i)
        opcodes += "D2 ";
    return {opcodes + "D4", {GameAdditionalVipInfo, GameVipGroups}, write, reference};
}
