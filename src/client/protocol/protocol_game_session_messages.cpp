// Session messages of no other theme: the game-master action list, the client event, item information, the
// blessings dialog and two records read only to be dropped; the blessing, item-information and tutorial
// requests.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/blessing_records.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "core/logger.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Client opcodes for the three requests sent at the end of this file.
enum SessionMessageOpcode : uint8_t
{
    TutorialChangeVocation = 0x6E,
    RequestBless = 0xCF,
    RequestItemInfo = 0xF3,
};

// Client-version thresholds for the GM action list. From 1200 it is a text. From 850 it is 20
// bytes, from 840 it is 23 bytes, and below 840 it is 32 bytes.
constexpr uint16_t GMActionsFlagCountVersion = 840;
constexpr uint16_t GMActionsShortListVersion = 850;
constexpr uint16_t GMActionsAsTextVersion = 1200;
constexpr size_t OldGMActionCount = 32;
constexpr size_t GMActionCount = 23;
constexpr size_t ShortGMActionCount = 20;

// From this version the client event starts with a type byte. Before it, the message is a single
// screenshot value.
constexpr uint16_t ClientEventTypesVersion = 1521;
// Type 1 values below this ask for a screenshot.
constexpr uint8_t ScreenshotValueLimit = 9;
constexpr uint8_t LastClientEventType = 13;

// Up to and including this version, the byte list ends with one extra byte.
constexpr uint16_t LastByteListTrailerVersion = 1096;

// u16 id, a u8 count and an empty description.
constexpr uint64_t MinItemInfoSize = 5;
// u16 bitwise, u8 count, u8 store.
constexpr uint64_t BlessEntrySize = 4;
// u32 timestamp, u8 colour and an empty message.
constexpr uint64_t MinBlessLogSize = 7;
// u32, u8, u8 kind.
constexpr uint64_t MinSkippedRecordSize = 6;

} // namespace

void ProtocolGame::parseGMActions(const InputMessagePtr& msg)
{
    // The thresholds are tested from the highest down, so each version gets exactly one layout.
    // Examples: 860 reads 20 bytes, 845 reads 23, 800 reads 32.
    const uint16_t version = g_game.getClientVersion();
    if (version >= GMActionsAsTextVersion) {
        // The text form is read only to move past it. processGMActions is not called for these
        // versions.
        msg->getString();
        return;
    }
    size_t count = OldGMActionCount;
    if (version >= GMActionsShortListVersion)
        count = ShortGMActionCount;
    else if (version >= GMActionsFlagCountVersion)
        count = GMActionCount;
    std::vector<uint8_t> actions(count);
    for (uint8_t& action : actions)
        action = msg->getU8();
    g_game.processGMActions(actions);
}

void ProtocolGame::parseClientEvent(const InputMessagePtr& msg)
{
    if (g_game.getClientVersion() < ClientEventTypesVersion) {
        // Older layout: the whole event is one byte handed straight to the screenshot handler.
        sessionPlayer().onTakeScreenshot(msg->getU8());
        return;
    }
    const uint8_t type = msg->getU8();
    // Each type has a fixed field layout, read in wire order. The fields go to the scripts in that
    // same order, after the type.
    switch (type) {
    case 1: {
        // Example: value 3 takes a screenshot, while value 9 or more goes to the scripts as a type
        // 1 event.
        const uint8_t value = msg->getU8();
        if (value < ScreenshotValueLimit)
            sessionPlayer().onTakeScreenshot(value);
        else
            tellGameScripts("onClientEvent", type, value);
        break;
    }
    case 2:
    case 3:
        tellGameScripts("onClientEvent", type, msg->getString());
        break;
    case 4:
    case 11:
    case 12:
        tellGameScripts("onClientEvent", type, msg->getU16());
        break;
    case 5: {
        const uint8_t first = msg->getU8();
        const uint16_t second = msg->getU16();
        tellGameScripts("onClientEvent", type, first, second);
        break;
    }
    case 6:
    case 7: {
        const uint16_t first = msg->getU16();
        const uint8_t second = msg->getU8();
        tellGameScripts("onClientEvent", type, first, second);
        break;
    }
    case 8: {
        const std::string text = msg->getString();
        const uint8_t value = msg->getU8();
        tellGameScripts("onClientEvent", type, text, value);
        break;
    }
    case 9: {
        const uint16_t first = msg->getU16();
        const std::string text = msg->getString();
        const uint8_t value = msg->getU8();
        tellGameScripts("onClientEvent", type, first, text, value);
        break;
    }
    case 10: {
        const uint16_t first = msg->getU16();
        const std::string text = msg->getString();
        tellGameScripts("onClientEvent", type, first, text);
        break;
    }
    // The last known type carries one u32.
    case LastClientEventType:
        tellGameScripts("onClientEvent", type, msg->getU32());
        break;
    default:
        // The fields of an unknown type are unknown too: nothing after it can be read in step.
        g_logger.warning("[ProtocolGame::parseClientEvent] Unknown event type {}", type);
        // The unread size is clamped at 0 before the cast, so a negative count cannot turn into a
        // huge unsigned skip.
        msg->skipBytes(static_cast<uint32_t>(std::max(msg->getUnreadSize(), 0)));
        break;
    }
}

void ProtocolGame::parseItemInfo(const InputMessagePtr& msg)
{
    const uint8_t count = msg->getU8();
    // requireEntries gets the count and the smallest size one entry can take. For example, 200
    // entries of at least 5 bytes need at least 1000 bytes.
    requireEntries(*msg, count, MinItemInfoSize);
    // The items and the list are made only for a handler.
    const bool keep = gameScriptsListen("onItemInfo");
    std::vector<std::tuple<ItemPtr, std::string>> entries;
    // Nothing is reserved when no handler listens.
    entries.reserve(keep ? count : 0);
    for (uint8_t i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        // The count is two bytes with GameCountU16, one byte without.
        const uint16_t itemCount = g_game.getFeature(GameCountU16) ? msg->getU16() : msg->getU8();
        if (!keep) {
            // Without a handler the id and count are still read and the description skipped, so
            // the position stays right for the next entry. No Item is created.
            msg->skipString();
            continue;
        }
        ItemPtr item = Item::create(itemId);
        item->setCount(itemCount);
        entries.emplace_back(std::move(item), msg->getString());
    }
    // Called even when no handler listens, and then with an empty list.
    tellGameScripts("onItemInfo", entries);
}

void ProtocolGame::parseBlessDialog(const InputMessagePtr& msg)
{
    BlessDialogData data;
    data.totalBless = msg->getU8();
    // Each entry is a fixed 4 bytes, so the count alone fixes the size of the list.
    requireEntries(*msg, data.totalBless, BlessEntrySize);
    data.blesses.resize(data.totalBless);
    for (BlessEntry& bless : data.blesses) {
        bless.blessBitwise = msg->getU16();
        bless.playerBlessCount = msg->getU8();
        bless.store = msg->getU8();
    }
    // A fixed trailer of nine u8 fields follows the entries. The log list comes after it.
    data.premium = msg->getU8();
    data.promotion = msg->getU8();
    data.pvpMinXpLoss = msg->getU8();
    data.pvpMaxXpLoss = msg->getU8();
    data.pveExpLoss = msg->getU8();
    data.equipPvpLoss = msg->getU8();
    data.equipPveLoss = msg->getU8();
    data.skull = msg->getU8();
    data.aol = msg->getU8();
    const uint8_t logCount = msg->getU8();
    // Each log entry needs at least 7 bytes, with its message possibly empty.
    requireEntries(*msg, logCount, MinBlessLogSize);
    data.logs.resize(logCount);
    for (BlessLogEntry& log : data.logs) {
        log.timestamp = msg->getU32();
        log.colorMessage = msg->getU8();
        log.historyMessage = msg->getString();
    }
    tellGameScripts("onUpdateBlessDialog", data);
}

namespace {

// Reads a pair of u8 when the flag is set.
void skipFlaggedPair(const InputMessagePtr& msg, uint8_t flag)
{
    // A zero flag means the pair is absent, and nothing is read.
    if (flag == 0)
        return;
    msg->getU8();
    msg->getU8();
}

void skipListedRecord(const InputMessagePtr& msg)
{
    // Each record has a u32 and a u8 header, then a kind byte that picks the rest. Kind 1, and any
    // kind above 4, carries nothing more.
    msg->getU32();
    msg->getU8();
    const uint8_t kind = msg->getU8();
    switch (kind) {
    case 0: {
        const std::string text = msg->getString();
        const uint8_t flag = msg->getU8();
        msg->getU8();
        // An empty text ends a kind 0 record after its flag and one more byte. Otherwise a u32 and
        // a u64 follow, plus a second u64 when the flag is set.
        if (text.empty())
            break;
        msg->getU32();
        msg->getU64();
        if (flag != 0)
            msg->getU64();
        break;
    }
    case 2:
        msg->getString();
        msg->getU32();
        skipFlaggedPair(msg, msg->getU8());
        break;
    case 3: {
        msg->getString();
        msg->getU32();
        // flagA gates two places: the pair right after it, and one trailing byte at the end of the
        // record.
        const uint8_t flagA = msg->getU8();
        skipFlaggedPair(msg, flagA);
        msg->getU32();
        msg->getString();
        msg->getU8();
        msg->getU64();
        skipFlaggedPair(msg, msg->getU8());
        if (flagA != 0)
            msg->getU8();
        break;
    }
    case 4: {
        msg->getString();
        msg->getU32();
        // A nonzero byte selects a u8, u8, u32, u8 tail. A zero byte selects a single u32.
        if (msg->getU8() != 0) {
            msg->getU8();
            msg->getU8();
            msg->getU32();
            msg->getU8();
        } else {
            msg->getU32();
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

// Every field is read and dropped. The reads only move the position past the list, so later fields
// line up.
void ProtocolGame::skipRecordList(const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    requireEntries(*msg, count, MinSkippedRecordSize);
    for (uint16_t i = 0; i < count; ++i)
        skipListedRecord(msg);
}

void ProtocolGame::skipByteList(const InputMessagePtr& msg)
{
    const uint8_t count = msg->getU8();
    // Each entry is one byte, so the count is also the number of bytes to skip.
    requireEntries(*msg, count, 1);
    msg->skipBytes(count);
    if (g_game.getClientVersion() <= LastByteListTrailerVersion)
        msg->getU8();
}

void ProtocolGame::sendRequestBless()
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestBless);
    send(msg);
}

void ProtocolGame::sendRequestItemInfo(uint16_t itemId, uint8_t subType, uint8_t index)
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestItemInfo);
    // On the wire subType comes before itemId, which is the reverse of the parameter order.
    msg->addU8(subType);
    msg->addU16(itemId);
    msg->addU8(index);
    send(msg);
}

void ProtocolGame::sendTutorialChangeVocation(uint8_t vocation)
{
    auto msg = OutputMessage::create();
    msg->addU8(TutorialChangeVocation);
    msg->addU8(vocation);
    send(msg);
}
