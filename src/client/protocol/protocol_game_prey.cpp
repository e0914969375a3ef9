// The prey window: the slot message in its seven states and the two prey requests.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "client/world/world_lua_values.h"
#include "core/logger.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Decodes the prey slot record, whose second byte selects one of seven layouts, and passes each
// state to the game scripts as a named event together with the slot number. Every known layout
// ends with the trailer read by readSlotTrailer, whose width depends on the client version, and
// monster lists and race id lists are read by shared helpers. An unknown state is logged and the
// rest of the message is discarded. The two senders build the prey window request and slot
// actions; an action appends a value only for the types listed in PreyActionType.
enum PreyOpcode : uint8_t
{
    PreyAction = 0xEB,
    PreyRequest = 0xED,
};

enum PreySlotState : uint8_t
{
    PreyLocked = 0,
    PreyInactive = 1,
    PreyActive = 2,
    PreySelection = 3,
    PreySelectionChangeMonster = 4,
    PreyListSelection = 5,
    PreyWildcardSelection = 6,
};

enum PreyActionType : uint8_t
{
    PreyActionByteValueA = 2,
    PreyActionWordValue = 4,
    PreyActionByteValueB = 5,
};

// From this client version the reroll time is a u32 and a trailer byte follows.
constexpr uint16_t PreyLongTrailerVersion = 1150;
// An empty name and the shortest outfit (a u8 look type 0 and a u16 item look).
constexpr uint64_t MinPreyMonsterSize = 5;
constexpr uint64_t RaceIdSize = 2;

// Before version 1150 the trailer byte stays 0, and scripts receive that 0.
struct PreySlotTrailer
{
    uint32_t rerollTime{0};
    uint8_t trailerByte{0};
};

PreySlotTrailer readSlotTrailer(const InputMessagePtr& msg)
{
    PreySlotTrailer trailer;
    // The older trailer is a u16 reroll time, 2 bytes in all; from 1150 it is a u32 plus a byte, 5
    // bytes.
    if (g_game.getClientVersion() < PreyLongTrailerVersion) {
        trailer.rerollTime = msg->getU16();
        return trailer;
    }
    trailer.rerollTime = msg->getU32();
    trailer.trailerByte = msg->getU8();
    return trailer;
}

std::vector<uint16_t> readRaceIds(const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    // The count is checked against 2-byte entries before the vector is sized to it.
    requireEntries(*msg, count, RaceIdSize);
    std::vector<uint16_t> raceIds(count);
    for (uint16_t& raceId : raceIds)
        raceId = msg->getU16();
    return raceIds;
}

} // namespace

std::pair<std::string, Outfit> ProtocolGame::getPreyMonster(const InputMessagePtr& msg)
{
    // The name is read first and then the outfit, which is the order that MinPreyMonsterSize
    // assumes.
    std::string name = msg->getString();
    const Outfit outfit = getOutfit(msg, false);
    return {std::move(name), outfit};
}

std::pair<std::vector<std::string>, std::vector<Outfit>> ProtocolGame::getPreyMonsters(const InputMessagePtr& msg)
{
    // The count is one byte, so there are at most 255 monsters. Names and outfits go into two
    // parallel vectors, where index i in each belongs to the same monster.
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, MinPreyMonsterSize);
    std::pair<std::vector<std::string>, std::vector<Outfit>> monsters;
    monsters.first.reserve(count);
    monsters.second.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        auto [name, outfit] = getPreyMonster(msg);
        monsters.first.push_back(std::move(name));
        monsters.second.push_back(outfit);
    }
    return monsters;
}

void ProtocolGame::parsePreyData(const InputMessagePtr& msg)
{
    const uint8_t slot = msg->getU8();
    const uint8_t state = msg->getU8();
    switch (state) {
    case PreyLocked: {
        const uint8_t unlockState = msg->getU8();
        const PreySlotTrailer trailer = readSlotTrailer(msg);
        tellGameScripts("onPreyLocked", slot, unlockState, trailer.rerollTime, trailer.trailerByte);
        break;
    }
    case PreyInactive: {
        const PreySlotTrailer trailer = readSlotTrailer(msg);
        tellGameScripts("onPreyInactive", slot, trailer.rerollTime, trailer.trailerByte);
        break;
    }
    case PreyActive: {
        const auto [name, outfit] = getPreyMonster(msg);
        // The four values between the monster and the trailer are u8, u16, u8 and u16, and they
        // are passed to scripts unnamed and in wire order. A literal 0 is inserted before the
        // trailer byte.
        const uint8_t first = msg->getU8();
        const uint16_t second = msg->getU16();
        const uint8_t third = msg->getU8();
        const uint16_t fourth = msg->getU16();
        const PreySlotTrailer trailer = readSlotTrailer(msg);
        tellGameScripts("onPreyActive", slot, name, outfit, first, second, third, fourth, trailer.rerollTime, 0,
                        trailer.trailerByte);
        break;
    }
    case PreySelection: {
        const auto [names, outfits] = getPreyMonsters(msg);
        const PreySlotTrailer trailer = readSlotTrailer(msg);
        tellGameScripts("onPreySelection", slot, names, outfits, trailer.rerollTime, trailer.trailerByte);
        break;
    }
    case PreySelectionChangeMonster: {
        // Three leading values, u8, u16 and u8, come before the monster list and are passed on
        // after it.
        const uint8_t first = msg->getU8();
        const uint16_t second = msg->getU16();
        const uint8_t third = msg->getU8();
        const auto [names, outfits] = getPreyMonsters(msg);
        const PreySlotTrailer trailer = readSlotTrailer(msg);
        tellGameScripts("onPreySelectionChangeMonster", slot, names, outfits, first, second, third,
                        trailer.rerollTime, trailer.trailerByte);
        break;
    }
    case PreyListSelection: {
        const std::vector<uint16_t> raceIds = readRaceIds(msg);
        const PreySlotTrailer trailer = readSlotTrailer(msg);
        tellGameScripts("onPreyListSelection", slot, raceIds, trailer.rerollTime, trailer.trailerByte);
        break;
    }
    case PreyWildcardSelection: {
        // Three leading values are read and dropped before the race id list.
        msg->getU8();
        msg->getU16();
        msg->getU8();
        const std::vector<uint16_t> raceIds = readRaceIds(msg);
        const PreySlotTrailer trailer = readSlotTrailer(msg);
        tellGameScripts("onPreyWildcardSelection", slot, raceIds, trailer.rerollTime, trailer.trailerByte);
        break;
    }
    default: {
        // The state's layout is unknown: its bytes must not be taken for records.
        const int unread = std::max(msg->getUnreadSize(), 0);
        g_logger.warning("ProtocolGame::parsePreyData: unknown state {} of prey slot {}; {} bytes skipped", state,
                         slot, unread);
        msg->skipBytes(static_cast<uint32_t>(unread));
        break;
    }
    }
}

void ProtocolGame::sendPreyRequest()
{
    auto msg = OutputMessage::create();
    msg->addU8(PreyRequest);
    send(msg);
}

void ProtocolGame::sendPreyAction(uint8_t slot, uint8_t actionType, uint16_t value)
{
    auto msg = OutputMessage::create();
    msg->addU8(PreyAction);
    msg->addU8(slot);
    msg->addU8(actionType);
    // For the byte-valued actions only the low byte is sent: a value of 300 goes out as 44. Other
    // action types send only the slot and the type.
    if (actionType == PreyActionByteValueA || actionType == PreyActionByteValueB)
        msg->addU8(static_cast<uint8_t>(value));
    else if (actionType == PreyActionWordValue)
        msg->addU16(value);
    send(msg);
}
