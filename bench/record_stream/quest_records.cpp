// Quests: a log of 300 quests, a line of 200 missions and a tracker of 200 missions.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

// Writes a quest log (F0) of 300 quests, a quest line (F1) of 200 missions and a tracker (D0) of
// 200 missions, and reads them back as the reference. Line missions fill only the first id and two
// of the three strings, while tracker missions fill all five fields. reference returns the quests
// plus the missions of both kinds, 300 + 400 = 700.
struct Quest
{
    uint16_t id;
    std::string name;
    bool completed;
};

struct Mission
{
    uint16_t firstId;
    uint16_t secondId;
    std::string first;
    std::string second;
    std::string third;
};

void write(Bytes& bytes)
{
    bytes.u8(0xF0).u16(300);
    for (int i = 0; i < 300; ++i)
        bytes.u16(static_cast<uint16_t>(i)).str("Quest " + std::to_string(i)).u8(i % 2);
    bytes.u8(0xF1).u16(7).u8(200);
    for (int i = 0; i < 200; ++i)
        bytes.u16(static_cast<uint16_t>(i)).str("Mission " + std::to_string(i)).str("Find the key and open the door");
    bytes.u8(0xD0).u8(1).u8(10).u8(200);
    for (int i = 0; i < 200; ++i)
        bytes.u16(static_cast<uint16_t>(i)).u16(7).str("Mission").str("Slay the beast").str("0/10");
}

size_t reference(ReferenceReader& reader)
{
    static std::vector<Quest> quests;
    static std::vector<Mission> missions;
    quests.clear();
    missions.clear();
    reader.u8();
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint16_t id = reader.u16();
        std::string name = reader.str();
        // The completed flag is written as i % 2 and read back as a boolean.
        quests.push_back({id, std::move(name), reader.boolean()});
    }
    reader.u8();
    reader.u16();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint16_t id = reader.u16();
        std::string first = reader.str();
        missions.push_back({id, 0, std::move(first), reader.str(), {}});
    }
    reader.u8();
    reader.u8();
    reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        // Each tracker entry starts with its own id, kept as secondId, followed by the u16 7
        // written for every entry, kept as firstId.
        const uint16_t secondId = reader.u16();
        const uint16_t firstId = reader.u16();
        std::string first = reader.str();
        std::string second = reader.str();
        missions.push_back({firstId, secondId, std::move(first), std::move(second), reader.str()});
    }
    return quests.size() + missions.size();
}

} // namespace

RecordStreamSegment questRecordSegment()
{
    return {"F0 F1 D0", {}, write, reference};
}
