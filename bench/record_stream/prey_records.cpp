// Prey: one slot message in each of the seven states, with 9 monsters to choose from and race lists of 100.
#include <string>
#include <vector>

#include "client/world/game.h"
#include "record_stream/record_stream.h"

namespace {

// Writes seven prey slot messages, opcode E8, one for each state from 0 to 6, and reads them back
// as the reference. The reference's switch on the state byte picks each message's body. Monsters
// are written with a zero look type, and a zero look type is followed by a u16, so every monster
// carries that extra field on both sides. Each message ends in the same u32 and u8 trailer.
// reference counts slots, monsters and race ids.
constexpr Vtr::GameFeature GameLooktypeU16 = 42;
constexpr int MonsterCount = 9;
constexpr int RaceListCount = 100;

struct PreyMonster
{
    std::string name;
    uint16_t lookType;
    uint16_t lookTypeEx;
};

struct PreySlot
{
    uint8_t slot;
    uint8_t state;
    uint32_t rerollTime;
    uint8_t trailerByte;
};

// Item-less outfits: the bench loads no things, and a look type it cannot find is logged. The look type's width
// follows whatever the stream's segments switched on.
bool wideLookType()
{
    // The width is read on each call rather than cached, so write and reference see the same width
    // as long as the features don't change between them.
    return g_game.getFeature(GameLooktypeU16);
}

void writeMonster(Bytes& bytes, int index)
{
    bytes.str("Monster " + std::to_string(index));
    if (wideLookType())
        bytes.u16(0);
    else
        bytes.u8(0);
    bytes.u16(0);
}

void writeMonsters(Bytes& bytes)
{
    bytes.u8(MonsterCount);
    for (int i = 0; i < MonsterCount; ++i)
        writeMonster(bytes, i);
}

void writeRaces(Bytes& bytes)
{
    bytes.u16(RaceListCount);
    for (int i = 0; i < RaceListCount; ++i)
        bytes.u16(static_cast<uint16_t>(i + 1));
}

void writeTrailer(Bytes& bytes)
{
    bytes.u32(3600).u8(1);
}

void write(Bytes& bytes)
{
    bytes.u8(0xE8).u8(0).u8(0).u8(2);
    writeTrailer(bytes);
    bytes.u8(0xE8).u8(1).u8(1);
    writeTrailer(bytes);
    bytes.u8(0xE8).u8(2).u8(2);
    writeMonster(bytes, 0);
    bytes.u8(1).u16(25).u8(3).u16(1800);
    writeTrailer(bytes);
    bytes.u8(0xE8).u8(0).u8(3);
    writeMonsters(bytes);
    writeTrailer(bytes);
    bytes.u8(0xE8).u8(1).u8(4).u8(2).u16(30).u8(4);
    writeMonsters(bytes);
    writeTrailer(bytes);
    bytes.u8(0xE8).u8(2).u8(5);
    writeRaces(bytes);
    writeTrailer(bytes);
    bytes.u8(0xE8).u8(0).u8(6).u8(3).u16(40).u8(5);
    writeRaces(bytes);
    writeTrailer(bytes);
}

void readMonster(ReferenceReader& reader, std::vector<PreyMonster>& monsters)
{
    std::string name = reader.str();
    const uint16_t lookType = wideLookType() ? reader.u16() : reader.u8();
    monsters.push_back({std::move(name), lookType, lookType == 0 ? reader.u16() : uint16_t{0}});
}

size_t reference(ReferenceReader& reader)
{
    static std::vector<PreySlot> slots;
    static std::vector<PreyMonster> monsters;
    static std::vector<uint16_t> races;
    slots.clear();
    monsters.clear();
    races.clear();

    for (int message = 0; message < 7; ++message) {
        reader.u8();
        const uint8_t slot = reader.u8();
        const uint8_t state = reader.u8();
        switch (state) {
        case 0:
            reader.u8();
            break;
        case 2:
            readMonster(reader, monsters);
            // These are state 2's six bytes after its monster, written as u8 1, u16 25, u8 3 and
            // u16 1800.
            reader.skip(6);
            break;
        case 4:
            // States 4 and 6 open with four bytes (a u8, a u16 and a u8 as written) and then share
            // the body of states 3 and 5.
            reader.skip(4);
            [[fallthrough]];
        case 3:
            for (uint8_t count = reader.u8(), i = 0; i < count; ++i)
                readMonster(reader, monsters);
            break;
        case 6:
            reader.skip(4);
            [[fallthrough]];
        case 5:
            for (uint16_t count = reader.u16(), i = 0; i < count; ++i)
                races.push_back(reader.u16());
            break;
        // State 1 has no body between the state byte and the trailer.
        default:
            break;
        }
        const uint32_t rerollTime = reader.u32();
        slots.push_back({slot, state, rerollTime, reader.u8()});
    }
    // The call returns 7 slots + 19 monsters (1 + 9 + 9) + 200 race ids = 226.
    return slots.size() + monsters.size() + races.size();
}

} // namespace

RecordStreamSegment preyRecordSegment()
{
    return {"E8 E8 E8 E8 E8 E8 E8", {}, write, reference};
}
