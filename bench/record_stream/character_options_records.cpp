// Exiva options with four name lists of 25, a weapon proficiency of 100 perks and 100 soulseal races.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

// Writes one character-options message (an exiva block, then a weapon-proficiency block, then a
// soulseal block) and reads the same bytes back into plain vectors as the reference. write and
// reference must agree field by field. The segment lists the three opcodes in that order and
// switches on GameSoulseals. reference returns how many switches, names, perks and nonzero races
// it kept.
constexpr Vtr::GameFeature GameSoulseals = 134;
constexpr int NameCount = 25;
constexpr int PerkCount = 100;
constexpr int SoulsealCount = 100;

struct Perk
{
    uint8_t first;
    uint8_t second;
};

void write(Bytes& bytes)
{
    bytes.u8(0xCA).u8(0).u8(1).u8(2).u8(0).u8(0).u8(255);
    for (int list = 0; list < 4; ++list) {
        bytes.u16(NameCount);
        for (int i = 0; i < NameCount; ++i)
            bytes.str("Player " + std::to_string(list * NameCount + i));
    }

    bytes.u8(0xC4).u16(3300).u32(125000).u8(PerkCount);
    for (int i = 0; i < PerkCount; ++i)
        bytes.u8(static_cast<uint8_t>(i % 7)).u8(static_cast<uint8_t>(i % 3));

    bytes.u8(0xBA).u16(SoulsealCount);
    for (int i = 0; i < SoulsealCount; ++i)
        bytes.u16(static_cast<uint16_t>(i % 500));
}

size_t reference(ReferenceReader& reader)
{
    // The vectors are static so they keep their capacity across benchmark calls, and the clears
    // below make each call count only its own records.
    static std::vector<bool> switches;
    static std::vector<std::string> names;
    static std::vector<Perk> perks;
    static std::vector<uint16_t> races;
    switches.clear();
    names.clear();
    perks.clear();
    races.clear();

    reader.u8();
    // The six bytes after the opcode are written as 0, 1, 2, 0, 0, 255, and each one becomes a
    // switch that is on when the byte is nonzero.
    for (int i = 0; i < 6; ++i)
        switches.push_back(reader.u8() != 0);
    for (int list = 0; list < 4; ++list) {
        for (uint16_t count = reader.u16(), i = 0; i < count; ++i)
            names.push_back(reader.str());
    }

    reader.u8();
    reader.u16();
    reader.u32();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint8_t first = reader.u8();
        perks.push_back({first, reader.u8()});
    }

    reader.u8();
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint16_t raceId = reader.u16();
        // Race ids are written as i % 500, so only the first of the 100 is zero and gets dropped.
        // The call returns 6 switches + 100 names + 100 perks + 99 races = 305.
        if (raceId != 0)
            races.push_back(raceId);
    }
    return switches.size() + names.size() + perks.size() + races.size();
}

} // namespace

RecordStreamSegment characterOptionsRecordSegment()
{
    return {"CA C4 BA", {GameSoulseals}, write, reference};
}
