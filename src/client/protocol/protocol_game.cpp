/*
 * Reads each server message record by record. parseMessage walks the opcodes. For each record,
 * dispatchRecord starts the game on the first record past the login range, offers the record to
 * the Lua onOpcode hook, and otherwise calls the parser that dispatchParser looks up. That lookup
 * uses a table filled by parserFor and rebuilt whenever the client version changes. A record with
 * no parser is logged and the rest of its message is skipped. A thrown parse error ends the
 * message, is logged with the unread bytes, and is appended to packet.log up to a size cap. Each
 * record's parse time goes to the stats unless they are paused.
 */
#include "client/protocol/protocol_game.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "client/protocol/game_features.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game.h"
#include "core/exception.h"
#include "core/logger.h"
#include "core/stats.h"
#include "lua/lua_interface.h"

namespace {

// With it, 0x85 is a record read and dropped instead of a distance missile.
constexpr Vtr::GameFeature GameDiscardedRecord85 = 95;
// Records up to this opcode are login records; the first record above it starts the game.
constexpr uint8_t LastLoginOpcode = 0x32;
// Offered every record: numbered, so a protocol without the hook answers with one bit test.
const LuaEventKey OpcodeHookKey("onOpcode");

// Formats each byte as two uppercase hex digits and a space, so bytes 0x0A and 0xFF give "0A FF ";
// three characters are reserved per byte.
std::string hexBytes(const std::vector<uint8_t>& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const uint8_t byte : bytes)
        fmt::format_to(std::back_inserter(text), "{:02X} ", byte);
    return text;
}

} // namespace

void ProtocolGame::rebuildDispatchTable(DispatchKey key)
{
    // Every slot is asked again because parserFor chooses by client version for several opcodes,
    // so a table is valid only for the key it was built with.
    for (size_t opcode = 0; opcode < m_dispatchTable.size(); ++opcode)
        m_dispatchTable[opcode] = parserFor(static_cast<uint8_t>(opcode));
    m_dispatchKey = key;
}

inline ProtocolGame::RecordParser ProtocolGame::dispatchParser(uint8_t opcode)
{
    const DispatchKey key = g_game.getClientVersion();
    // Example: when the client version moves from 1281 to 1310, the next record rebuilds the table
    // and 0xB1 then maps to parseHighscores.
    if (key != m_dispatchKey) [[unlikely]]
        rebuildDispatchTable(key);
    return m_dispatchTable[opcode];
}

void ProtocolGame::parseRecord0A(const InputMessagePtr& msg)
{
    // Decided per record, not stored in the table, because features can change without a version
    // change, for example through the feature list parsed from 0x43.
    if (g_game.getFeature(GameLoginPending))
        parsePendingGame(msg);
    else
        parseLogin(msg);
}

void ProtocolGame::parseRecord85(const InputMessagePtr& msg)
{
    if (g_game.getFeature(GameDiscardedRecord85))
        skipRecord85(msg);
    else
        parseDistanceMissile(msg);
}

ProtocolGame::RecordParser ProtocolGame::parserFor(uint8_t opcode) const
{
    // Opcodes not listed here give a null parser, which dispatchRecord logs before skipping the
    // rest of the message.
    switch (opcode) {
    case 0x0A: return parser<&ProtocolGame::parseRecord0A>;
    case 0x0B: return parser<&ProtocolGame::parseGMActions>;
    case 0x0F: return parser<&ProtocolGame::parseEnterGame>;
    case 0x11: return parser<&ProtocolGame::parseUpdateNeeded>;
    case 0x14: return parser<&ProtocolGame::parseLoginError>;
    case 0x15: return parser<&ProtocolGame::parseLoginAdvice>;
    case 0x16: return parser<&ProtocolGame::parseLoginWait>;
    case 0x17: return parser<&ProtocolGame::parseLogin>;
    case 0x18: return parser<&ProtocolGame::parseSessionEnd>;
    case 0x19: return parser<&ProtocolGame::skipRecord19>;
    case 0x1A: return parser<&ProtocolGame::parseBugReportFlag>;
    case 0x1B: return parser<&ProtocolGame::parseMultiOfflineTrainingDialog>;
    case 0x1C: return parser<&ProtocolGame::parseNpcChatWindow>;
    case 0x1D: return parser<&ProtocolGame::parsePingBack>;
    case 0x1E: return parser<&ProtocolGame::parsePing>;
    case 0x1F: return parser<&ProtocolGame::parseChallenge>;
    case 0x28: return parser<&ProtocolGame::parseDeath>;
    case 0x29: return parser<&ProtocolGame::parseSupplyStashEnter>;
    case 0x2A: return parser<&ProtocolGame::parseSupplyStash>;
    case 0x2B: return parser<&ProtocolGame::parsePartyAnalyzer>;
    case 0x32: return parser<&ProtocolGame::parseExtendedOpcode>;
    case 0x33: return parser<&ProtocolGame::parseMapAwareRange>;
    case 0x34: return parser<&ProtocolGame::parseAttachedEffect>;
    case 0x35: return parser<&ProtocolGame::parseDetachEffect>;
    case 0x36: return parser<&ProtocolGame::parseCreatureShader>;
    case 0x37: return parser<&ProtocolGame::parseMapShader>;
    case 0x38: return parser<&ProtocolGame::parseCreatureTyping>;
    case 0x3C: return parser<&ProtocolGame::parseAttachPaperdoll>;
    case 0x3D: return parser<&ProtocolGame::parseDetachPaperdoll>;
    case 0x43: return parser<&ProtocolGame::parseFeatures>;
    case 0x4B: return parser<&ProtocolGame::parseFloorDescription>;
    case 0x5B: return parser<&ProtocolGame::parseTaskBoardData>;
    case 0x5C: return parser<&ProtocolGame::parseWeaponProficiencyExperience>;
    case 0x5D: return parser<&ProtocolGame::parseImbuementTracker>;
    case 0x5E: return parser<&ProtocolGame::parsePassiveData>;
    case 0x5F: return parser<&ProtocolGame::parseOpenWheelWindow>;
    case 0x61: return parser<&ProtocolGame::skipRecord61>;
    case 0x62: return parser<&ProtocolGame::parseBosstiarySlots>;
    case 0x63: return parser<&ProtocolGame::skipRecord63>;
    case 0x64: return parser<&ProtocolGame::parseMapDescription>;
    case 0x65: return parser<&ProtocolGame::parseMapMoveNorth>;
    case 0x66: return parser<&ProtocolGame::parseMapMoveEast>;
    case 0x67: return parser<&ProtocolGame::parseMapMoveSouth>;
    case 0x68: return parser<&ProtocolGame::parseMapMoveWest>;
    case 0x69: return parser<&ProtocolGame::parseUpdateTile>;
    case 0x6A: return parser<&ProtocolGame::parseTileAddThing>;
    case 0x6B: return parser<&ProtocolGame::parseTileTransformThing>;
    case 0x6C: return parser<&ProtocolGame::parseTileRemoveThing>;
    case 0x6D: return parser<&ProtocolGame::parseCreatureMove>;
    case 0x6E: return parser<&ProtocolGame::parseOpenContainer>;
    case 0x6F: return parser<&ProtocolGame::parseCloseContainer>;
    case 0x70: return parser<&ProtocolGame::parseContainerAddItem>;
    case 0x71: return parser<&ProtocolGame::parseContainerUpdateItem>;
    case 0x72: return parser<&ProtocolGame::parseContainerRemoveItem>;
    case 0x73: return parser<&ProtocolGame::parseBosstiaryInfo>;
    case 0x75: return parser<&ProtocolGame::parseClientEvent>;
    case 0x76: return parser<&ProtocolGame::parseInspection>;
    case 0x77: return parser<&ProtocolGame::parseInspectionState>;
    case 0x78: return parser<&ProtocolGame::parseInventorySlotSet>;
    case 0x79: return parser<&ProtocolGame::parseInventorySlotClear>;
    case 0x7A: return parser<&ProtocolGame::parseOpenNpcTrade>;
    case 0x7B: return parser<&ProtocolGame::parsePlayerGoods>;
    case 0x7C: return parser<&ProtocolGame::parseCloseNpcTrade>;
    case 0x7D: return parser<&ProtocolGame::parseOwnTrade>;
    case 0x7E: return parser<&ProtocolGame::parseCounterTrade>;
    case 0x7F: return parser<&ProtocolGame::parseCloseTrade>;
    case 0x82: return parser<&ProtocolGame::parseWorldLight>;
    case 0x83: return parser<&ProtocolGame::parseMagicEffect>;
    // Example: version 1320 reads 0x84 as removing a magic effect, while 1319 reads it as animated
    // text.
    case 0x84: return g_game.getClientVersion() >= 1320 ? parser<&ProtocolGame::parseRemoveMagicEffect>
                                                   : parser<&ProtocolGame::parseAnimatedText>;
    case 0x85: return parser<&ProtocolGame::parseRecord85>;
    case 0x86: return g_game.getClientVersion() >= 1281 ? parser<&ProtocolGame::parseForgeData>
                                                   : parser<&ProtocolGame::parseCreatureMark>;
    case 0x87: return g_game.getClientVersion() >= 1281 ? parser<&ProtocolGame::parseOpenForge>
                                                   : parser<&ProtocolGame::parseTrappers>;
    case 0x88: return parser<&ProtocolGame::parseForgeBrowseHistory>;
    case 0x89: return parser<&ProtocolGame::parseCloseForgeWindows>;
    case 0x8A: return g_game.getClientVersion() >= 1281 ? parser<&ProtocolGame::parseForgeResult>
                                                   : parser<&ProtocolGame::skipEmptyRecord>;
    case 0x8B: return parser<&ProtocolGame::parseCreatureData>;
    case 0x8C: return parser<&ProtocolGame::parseCreatureHealth>;
    case 0x8D: return parser<&ProtocolGame::parseCreatureLight>;
    case 0x8E: return parser<&ProtocolGame::parseCreatureOutfit>;
    case 0x8F: return parser<&ProtocolGame::parseCreatureSpeed>;
    case 0x90: return parser<&ProtocolGame::parseCreatureSkulls>;
    case 0x91: return parser<&ProtocolGame::parseCreatureShields>;
    case 0x92: return parser<&ProtocolGame::parseCreatureUnpass>;
    case 0x93: return parser<&ProtocolGame::parseCreaturesMark>;
    case 0x94: return parser<&ProtocolGame::parsePlayerHelpers>;
    case 0x95: return parser<&ProtocolGame::parseCreatureType>;
    case 0x96: return parser<&ProtocolGame::parseEditText>;
    case 0x97: return parser<&ProtocolGame::parseEditList>;
    case 0x98: return parser<&ProtocolGame::skipRecord98>;
    case 0x9A: return parser<&ProtocolGame::skipEmptyRecord>;
    case 0x9B: return parser<&ProtocolGame::parseBlessDialog>;
    case 0x9C: return parser<&ProtocolGame::parseBlessings>;
    case 0x9D: return parser<&ProtocolGame::skipRecord9D>;
    case 0x9E: return parser<&ProtocolGame::skipByteList>;
    case 0x9F: return parser<&ProtocolGame::parsePlayerInfo>;
    case 0xA0: return parser<&ProtocolGame::parsePlayerStats>;
    case 0xA1: return parser<&ProtocolGame::parsePlayerSkills>;
    case 0xA2: return parser<&ProtocolGame::parsePlayerStates>;
    case 0xA3: return parser<&ProtocolGame::parseAttackCancel>;
    case 0xA4: return parser<&ProtocolGame::parseSpellCooldown>;
    case 0xA5: return parser<&ProtocolGame::parseSpellGroupCooldown>;
    case 0xA6: return parser<&ProtocolGame::parseMultiUseCooldown>;
    case 0xA7: return parser<&ProtocolGame::parsePlayerModes>;
    case 0xA8: return parser<&ProtocolGame::skipRecordA8>;
    case 0xA9: return parser<&ProtocolGame::parseRestingAreaState>;
    case 0xAA: return parser<&ProtocolGame::parseTalk>;
    case 0xAB: return parser<&ProtocolGame::parseChannelList>;
    case 0xAC: return parser<&ProtocolGame::parseOpenChannel>;
    case 0xAD: return parser<&ProtocolGame::parseOpenPrivateChannel>;
    case 0xAE: return parser<&ProtocolGame::parseRuleViolationChannel>;
    case 0xAF: return parser<&ProtocolGame::parseRuleViolationRemove>;
    case 0xB0: return parser<&ProtocolGame::parseRuleViolationCancel>;
    case 0xB1: return g_game.getClientVersion() >= 1310 ? parser<&ProtocolGame::parseHighscores>
                                                   : parser<&ProtocolGame::parseRuleViolationLock>;
    case 0xB2: return parser<&ProtocolGame::parseOpenOwnPrivateChannel>;
    case 0xB3: return parser<&ProtocolGame::parseCloseChannel>;
    case 0xB4: return parser<&ProtocolGame::parseTextMessage>;
    case 0xB5: return parser<&ProtocolGame::parseWalkCancel>;
    case 0xB6: return parser<&ProtocolGame::parseWalkLock>;
    case 0xB7: return parser<&ProtocolGame::parseUnjustifiedPoints>;
    case 0xB8: return parser<&ProtocolGame::parseOpenPvpSituations>;
    case 0xB9: return parser<&ProtocolGame::parseCyclopediaTracker>;
    case 0xBA: return parser<&ProtocolGame::parseSoulsealsData>;
    case 0xBB: return parser<&ProtocolGame::skipRecordBB>;
    case 0xBD: return parser<&ProtocolGame::parseBossCooldown>;
    case 0xBE: return parser<&ProtocolGame::parseFloorChangeUp>;
    case 0xBF: return parser<&ProtocolGame::parseFloorChangeDown>;
    case 0xC0: return parser<&ProtocolGame::parseQuickLootContainers>;
    case 0xC1: return parser<&ProtocolGame::parseHarmony>;
    case 0xC3: return parser<&ProtocolGame::skipRecordC3>;
    case 0xC4: return parser<&ProtocolGame::parseWeaponProficiency>;
    case 0xC6: return parser<&ProtocolGame::skipRecordC6>;
    case 0xC7: return parser<&ProtocolGame::skipRecordList>;
    case 0xC8: return parser<&ProtocolGame::parseOpenOutfitWindow>;
    case 0xCA: return parser<&ProtocolGame::parseExivaOptions>;
    case 0xCC: return parser<&ProtocolGame::parseImpactTracker>;
    case 0xCD: return parser<&ProtocolGame::skipRecordCD>;
    case 0xCE: return parser<&ProtocolGame::parseSupplyTracker>;
    case 0xCF: return parser<&ProtocolGame::parseLootStats>;
    case 0xD0: return parser<&ProtocolGame::parseQuestTracker>;
    case 0xD1: return parser<&ProtocolGame::parseKillTracker>;
    case 0xD2: return parser<&ProtocolGame::parseVipAdd>;
    case 0xD3: return parser<&ProtocolGame::parseVipState>;
    case 0xD4: return parser<&ProtocolGame::parseVipGroupData>;
    case 0xD5: return parser<&ProtocolGame::parseBestiaryRaces>;
    case 0xD6: return parser<&ProtocolGame::parseBestiaryOverview>;
    case 0xD7: return parser<&ProtocolGame::parseBestiaryMonsterData>;
    case 0xD8: return parser<&ProtocolGame::parseBestiaryCharmsData>;
    case 0xD9: return parser<&ProtocolGame::skipRecordD9>;
    case 0xDA: return parser<&ProtocolGame::parseCyclopediaCharacterInfo>;
    case 0xDC: return parser<&ProtocolGame::parseTutorialHint>;
    case 0xDD: return parser<&ProtocolGame::parseAutomapFlag>;
    case 0xDE: return parser<&ProtocolGame::parseDailyRewardCollectionState>;
    case 0xDF: return parser<&ProtocolGame::parseCoinBalance>;
    case 0xE0: return parser<&ProtocolGame::parseStoreError>;
    case 0xE1: return parser<&ProtocolGame::skipRecordE1>;
    case 0xE2: return parser<&ProtocolGame::parseOpenRewardWall>;
    case 0xE4: return parser<&ProtocolGame::parseDailyReward>;
    case 0xE5: return parser<&ProtocolGame::parseRewardHistory>;
    case 0xE6: return parser<&ProtocolGame::parsePreyFreeRerolls>;
    case 0xE7: return parser<&ProtocolGame::parsePreyTimeLeft>;
    case 0xE8: return parser<&ProtocolGame::parsePreyData>;
    case 0xE9: return parser<&ProtocolGame::parsePreyRerollPrice>;
    case 0xEA: return parser<&ProtocolGame::parseStoreOfferDescription>;
    case 0xEB: return parser<&ProtocolGame::parseImbuementWindow>;
    case 0xEC: return parser<&ProtocolGame::parseCloseImbuementWindow>;
    case 0xED: return parser<&ProtocolGame::parseServerError>;
    case 0xEE: return parser<&ProtocolGame::parseResourceBalance>;
    case 0xEF: return parser<&ProtocolGame::parseWorldTime>;
    case 0xF0: return parser<&ProtocolGame::parseQuestLog>;
    case 0xF1: return parser<&ProtocolGame::parseQuestLine>;
    case 0xF2: return parser<&ProtocolGame::parseStoreCoinBalance>;
    case 0xF3: return parser<&ProtocolGame::parseChannelEvent>;
    case 0xF4: return parser<&ProtocolGame::parseItemInfo>;
    case 0xF5: return parser<&ProtocolGame::parsePlayerInventory>;
    case 0xF6: return g_game.getClientVersion() >= 1281 ? parser<&ProtocolGame::parseMarketEnter>
                                                   : parser<&ProtocolGame::parseMarketEnterLegacy>;
    case 0xF8: return parser<&ProtocolGame::parseMarketDetail>;
    case 0xF9: return parser<&ProtocolGame::parseMarketBrowse>;
    case 0xFA: return parser<&ProtocolGame::parseModalDialog>;
    case 0xFB: return parser<&ProtocolGame::parseStoreCategories>;
    case 0xFC: return parser<&ProtocolGame::parseStoreOffers>;
    case 0xFD: return parser<&ProtocolGame::parseStoreTransactionHistory>;
    case 0xFE: return parser<&ProtocolGame::parseStorePurchaseStatus>;
    default: return nullptr;
    }
}

void ProtocolGame::parseMessage(const InputMessagePtr& msg)
{
    // Both stay -1 until the first record, and reportParseFailure prints them as they are.
    int opcode = -1;
    int prevOpcode = -1;
    const bool onLuaThread = LuaInterface::isInLuaThread();
    try {
        // Runs until no further opcode byte can be read; an exception from any record leaves the
        // loop and drops the rest of the message.
        for (uint8_t next = 0; msg->getNextU8(next);) {
            opcode = next;
            if (g_stats.isPaused()) {
                dispatchRecord(opcode, prevOpcode, msg, onLuaThread);
                continue;
            }
            // A failing record's sample is never added, so no scope timer here.
            const auto start = std::chrono::steady_clock::now();
            dispatchRecord(opcode, prevOpcode, msg, onLuaThread);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            auto timing = std::make_unique<StatsRecord>();
            // Example name for opcode 100: "100 (0x64)".
            timing->name = fmt::format("{} (0x{:02X})", opcode, opcode);
            timing->duration =
                static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
            g_stats.add(StatsPackets, std::move(timing));
        }
    } catch (const std::exception& e) {
        reportParseFailure(opcode, prevOpcode, msg, e.what());
    }
}

inline void ProtocolGame::dispatchRecord(int opcode, int& prevOpcode, const InputMessagePtr& msg, bool onLuaThread)
{
    // Happens once per protocol object; while GameLoginPending is on, this path never starts the
    // game.
    if (!m_gameInitialized && opcode > LastLoginOpcode && !g_game.getFeature(GameLoginPending)) {
        g_game.processGameStart();
        m_gameInitialized = true;
    }

    // Off the Lua thread the offer is still made, for its warning.
    const bool mayHaveHook = !onLuaThread || !isLuaFieldKnownMissing(OpcodeHookKey);
    // A hook that consumes the record keeps the built-in parser from running, and prevOpcode is
    // then left at the earlier record.
    if (mayHaveHook && offerToScripts(static_cast<uint8_t>(opcode), msg))
        return;

    if (const RecordParser parse = dispatchParser(static_cast<uint8_t>(opcode)))
        parse(*this, msg);
    else {
        warnUnhandled(opcode, prevOpcode, msg);
        // With no parser the record's length is unknown, so every unread byte is skipped; the max
        // with 0 keeps a negative unread size from becoming a huge count.
        msg->skipBytes(static_cast<uint32_t>(std::max(msg->getUnreadSize(), 0)));
    }
    prevOpcode = opcode;
}

bool ProtocolGame::offerToScripts(uint8_t opcode, const InputMessagePtr& msg)
{
    if (!g_lua.hasState())
        return false;
    // The read position is restored unless the hook returns true, so a hook that reads bytes and
    // then declines leaves the parser the whole record.
    const uint32_t savedPos = msg->getReadPos();
    const int numResults = luaCallCachedLuaField(OpcodeHookKey, static_cast<int>(opcode), msg);
    bool consumed = false;
    if (numResults > 0) {
        consumed = g_lua.toBoolean(-1);
        g_lua.pop(numResults);
    }
    if (!consumed)
        msg->setReadPos(savedPos);
    return consumed;
}

void ProtocolGame::warnUnhandled(int opcode, int prevOpcode, const InputMessagePtr& msg) const
{
    // Shows at most MaxUnhandledBytesShown of the unread bytes, together with the client version
    // and the previous opcode.
    g_logger.warning("[{}] Unhandled opcode 0x{:02X} ({}) with {} unread bytes; previous opcode: 0x{:02X} ({}); "
                     "next bytes: {}",
                     g_game.getClientVersion(), opcode, opcode, msg->getUnreadSize(), prevOpcode, prevOpcode,
                     hexBytes(msg->copyUnreadBytes(MaxUnhandledBytesShown)));
}

void ProtocolGame::reportParseFailure(int opcode, int prevOpcode, const InputMessagePtr& msg,
                                      const std::string& what) const
{
    const int unread = std::max(msg->getUnreadSize(), 0);
    std::string shown = hexBytes(msg->copyUnreadBytes(MaxLoggedUnreadBytes));
    // Example: with 300 unread bytes and a cap of 64, the log shows 64 bytes followed by "... (236
    // more)"; the file entry below holds all 300.
    if (unread > MaxLoggedUnreadBytes)
        shown += fmt::format("... ({} more)", unread - MaxLoggedUnreadBytes);
    g_logger.error("ProtocolGame parse message exception ({} bytes, {} unread at pos {}, last opcode: 0x{:02X} ({:d}), "
                   "prev opcode: 0x{:02X} ({:d}), protocol: {}): {}\nNext unread bytes: {}\n",
                   msg->getMessageSize(), unread, msg->getReadPos(), opcode, opcode, prevOpcode, prevOpcode,
                   g_game.getProtocolVersion(), what, shown);

    const std::string entry =
        fmt::format("[EXCEPTION] {} unread bytes at pos: {}, protocol: {}, current: 0x{:02X} ({:d}), prev: 0x{:02X} "
                    "({:d}), error: {}\nBytes: {}\n",
                    unread, msg->getReadPos(), g_game.getProtocolVersion(), opcode, opcode, prevOpcode, prevOpcode,
                    what, hexBytes(msg->copyUnreadBytes(unread)));
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size("packet.log", error);
    // A missing file sets error, so the first entry is always written; after that, an entry is
    // dropped whole if it would push the file past MaxPacketLogSize.
    if (!error && size + entry.size() > MaxPacketLogSize)
        return;
    std::ofstream file("packet.log", std::ios::app | std::ios::binary);
    if (file)
        file << entry;
}

void ProtocolGame::parseFeatures(const InputMessagePtr& msg)
{
    // A u16 count of feature/flag byte pairs. Example: count 2 with bytes 05 01 07 00 turns
    // feature 5 on and feature 7 off; requireEntries is given two bytes per entry before any is
    // read.
    const uint16_t count = msg->getU16();
    requireEntries(*msg, count, 2);
    for (uint16_t i = 0; i < count; ++i) {
        const Vtr::GameFeature feature = msg->getU8();
        const bool enabled = msg->getU8() != 0;
        g_game.setFeature(feature, enabled);
    }
}

void ProtocolGame::skipRecord19(const InputMessagePtr& msg)
{
    // Reads and drops two bytes.
    msg->getU8();
    msg->getU8();
}

void ProtocolGame::skipRecord61(const InputMessagePtr& msg)
{
    // Drops 18 u16 values, which is 36 bytes.
    for (int i = 0; i < 18; ++i)
        msg->getU16();
}

void ProtocolGame::skipRecord63(const InputMessagePtr& msg)
{
    // A u32 length followed by that many bytes to drop.
    const uint32_t count = msg->getU32();
    requireEntries(*msg, count, 1);
    msg->skipBytes(count);
}

void ProtocolGame::skipRecord98(const InputMessagePtr& msg)
{
    msg->getU32();
    msg->getU8();
}

void ProtocolGame::skipEmptyRecord(const InputMessagePtr&) {}

void ProtocolGame::skipRecord9D(const InputMessagePtr& msg) { msg->getU32(); }

void ProtocolGame::skipRecordA8(const InputMessagePtr& msg) { msg->getU8(); }

void ProtocolGame::skipRecordBB(const InputMessagePtr& msg)
{
    // One leading byte and a kind byte, then a body chosen by kind, then a trailing u32.
    msg->getU8();
    const uint8_t kind = msg->getU8();
    switch (kind) {
    case 0:
        msg->getU8();
        break;
    case 2:
    case 3: {
        const uint16_t count = msg->getU16();
        requireEntries(*msg, count, 3);
        // Example: a count of 4 skips 12 bytes.
        msg->skipBytes(count * 3u);
        break;
    }
    case 4:
        msg->getU16();
        msg->getU8();
        msg->getU16();
        msg->getU16();
        msg->getU8();
        break;
    case 5:
        msg->getU16();
        msg->getU8();
        msg->getU16();
        msg->getU16();
        // On versions from 1285, kind 5 carries one more byte.
        if (g_game.getClientVersion() >= 1285)
            msg->getU8();
        break;
    // Kinds not listed have no body; only the trailing u32 follows.
    default:
        break;
    }
    // Every kind ends with a u32.
    msg->getU32();
}

void ProtocolGame::skipRecordC3(const InputMessagePtr& msg)
{
    msg->getU32();
    const uint8_t flag = msg->getU8();
    msg->getU8();
    // The fourth byte is present only when the flag byte is 1.
    if (flag == 1)
        msg->getU8();
}

void ProtocolGame::skipRecordC6(const InputMessagePtr& msg)
{
    msg->getU32();
    for (int i = 0; i < 7; ++i)
        msg->getU8();
    msg->getU32();
    const uint16_t count = msg->getU16();
    requireEntries(*msg, count, 4);
    // The list holds four bytes per entry.
    msg->skipBytes(count * 4u);
}

void ProtocolGame::skipRecordD9(const InputMessagePtr& msg) { msg->getU16(); }

void ProtocolGame::skipRecordE1(const InputMessagePtr& msg)
{
    msg->getU32();
    msg->getU8();
}

void ProtocolGame::parseLoginError(const InputMessagePtr& msg)
{
    const std::string message = msg->getString();
    // From version 1523 a trailing byte may follow; it is read only when bytes remain.
    if (g_game.getClientVersion() >= 1523 && msg->getUnreadSize() > 0)
        msg->getU8();
    g_game.processLoginError(message);
}

void ProtocolGame::parseLoginAdvice(const InputMessagePtr& msg) { g_game.processLoginAdvice(msg->getString()); }

void ProtocolGame::parseLoginWait(const InputMessagePtr& msg)
{
    const std::string message = msg->getString();
    // The wait is a single byte, so 0 to 255 seconds.
    const int seconds = msg->getU8();
    g_game.processLoginWait(message, seconds);
}

void ProtocolGame::parseChallenge(const InputMessagePtr& msg)
{
    const uint32_t timestamp = msg->getU32();
    const uint8_t random = msg->getU8();
    // Every field is read before the repeat check, so the record is consumed in full even when it
    // is ignored.
    if (g_game.getClientVersion() >= 1405)
        msg->getU8();
    // A second challenge would send the credentials again.
    if (m_challengeAnswered) {
        g_logger.warning("Ignoring a repeated login challenge (timestamp {}, random {})", timestamp, random);
        return;
    }
    m_challengeAnswered = true;
    // The flag is set before sending, so a challenge arriving while this runs is already treated
    // as a repeat.
    sendLoginPacket(timestamp, random);
}
