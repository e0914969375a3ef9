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
constexpr uint8_t LastLoginOpcode = 0x32;
// Offered every record: numbered, so a protocol without the hook answers with one bit test.
const LuaEventKey OpcodeHookKey("onOpcode");

std::string hexBytes(const std::vector<uint8_t>& bytes)
{
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const uint8_t byte : bytes)
        fmt::format_to(std::back_inserter(text), "{:02X} ", byte);
    return text;
}

} // namespace

// Every condition parserFor reads besides the opcode; a new one there belongs here too.
ProtocolGame::DispatchKey ProtocolGame::currentDispatchKey()
{
    return DispatchKey{g_game.getClientVersion()} | DispatchKey{g_game.getFeature(GameLoginPending)} << 16 |
           DispatchKey{g_game.getFeature(GameDiscardedRecord85)} << 17;
}

void ProtocolGame::rebuildDispatchTable(DispatchKey key)
{
    for (size_t opcode = 0; opcode < m_dispatchTable.size(); ++opcode)
        m_dispatchTable[opcode] = parserFor(static_cast<uint8_t>(opcode));
    m_dispatchKey = key;
}

inline ProtocolGame::RecordParser ProtocolGame::dispatchParser(uint8_t opcode)
{
    const DispatchKey key = currentDispatchKey();
    if (key != m_dispatchKey) [[unlikely]]
        rebuildDispatchTable(key);
    return m_dispatchTable[opcode];
}

ProtocolGame::RecordParser ProtocolGame::parserFor(uint8_t opcode) const
{
    switch (opcode) {
    case 0x0A:
        return g_game.getFeature(GameLoginPending) ? &ProtocolGame::parsePendingGame : &ProtocolGame::parseLogin;
    case 0x0B: return &ProtocolGame::parseGMActions;
    case 0x0F: return &ProtocolGame::parseEnterGame;
    case 0x11: return &ProtocolGame::parseUpdateNeeded;
    case 0x14: return &ProtocolGame::parseLoginError;
    case 0x15: return &ProtocolGame::parseLoginAdvice;
    case 0x16: return &ProtocolGame::parseLoginWait;
    case 0x17: return &ProtocolGame::parseLogin;
    case 0x18: return &ProtocolGame::parseSessionEnd;
    case 0x19: return &ProtocolGame::skipRecord19;
    case 0x1A: return &ProtocolGame::parseBugReportFlag;
    case 0x1B: return &ProtocolGame::parseMultiOfflineTrainingDialog;
    case 0x1C: return &ProtocolGame::parseNpcChatWindow;
    case 0x1D: return &ProtocolGame::parsePingBack;
    case 0x1E: return &ProtocolGame::parsePing;
    case 0x1F: return &ProtocolGame::parseChallenge;
    case 0x28: return &ProtocolGame::parseDeath;
    case 0x29: return &ProtocolGame::parseSupplyStashEnter;
    case 0x2A: return &ProtocolGame::parseSupplyStash;
    case 0x2B: return &ProtocolGame::parsePartyAnalyzer;
    case 0x32: return &ProtocolGame::parseExtendedOpcode;
    case 0x33: return &ProtocolGame::parseMapAwareRange;
    case 0x34: return &ProtocolGame::parseAttachedEffect;
    case 0x35: return &ProtocolGame::parseDetachEffect;
    case 0x36: return &ProtocolGame::parseCreatureShader;
    case 0x37: return &ProtocolGame::parseMapShader;
    case 0x38: return &ProtocolGame::parseCreatureTyping;
    case 0x3C: return &ProtocolGame::parseAttachPaperdoll;
    case 0x3D: return &ProtocolGame::parseDetachPaperdoll;
    case 0x43: return &ProtocolGame::parseFeatures;
    case 0x4B: return &ProtocolGame::parseFloorDescription;
    case 0x5B: return &ProtocolGame::parseTaskBoardData;
    case 0x5C: return &ProtocolGame::parseWeaponProficiencyExperience;
    case 0x5D: return &ProtocolGame::parseImbuementTracker;
    case 0x5E: return &ProtocolGame::parsePassiveData;
    case 0x5F: return &ProtocolGame::parseOpenWheelWindow;
    case 0x61: return &ProtocolGame::skipRecord61;
    case 0x62: return &ProtocolGame::parseBosstiarySlots;
    case 0x63: return &ProtocolGame::skipRecord63;
    case 0x64: return &ProtocolGame::parseMapDescription;
    case 0x65: return &ProtocolGame::parseMapMoveNorth;
    case 0x66: return &ProtocolGame::parseMapMoveEast;
    case 0x67: return &ProtocolGame::parseMapMoveSouth;
    case 0x68: return &ProtocolGame::parseMapMoveWest;
    case 0x69: return &ProtocolGame::parseUpdateTile;
    case 0x6A: return &ProtocolGame::parseTileAddThing;
    case 0x6B: return &ProtocolGame::parseTileTransformThing;
    case 0x6C: return &ProtocolGame::parseTileRemoveThing;
    case 0x6D: return &ProtocolGame::parseCreatureMove;
    case 0x6E: return &ProtocolGame::parseOpenContainer;
    case 0x6F: return &ProtocolGame::parseCloseContainer;
    case 0x70: return &ProtocolGame::parseContainerAddItem;
    case 0x71: return &ProtocolGame::parseContainerUpdateItem;
    case 0x72: return &ProtocolGame::parseContainerRemoveItem;
    case 0x73: return &ProtocolGame::parseBosstiaryInfo;
    case 0x75: return &ProtocolGame::parseClientEvent;
    case 0x76: return &ProtocolGame::parseInspection;
    case 0x77: return &ProtocolGame::parseInspectionState;
    case 0x78: return &ProtocolGame::parseInventorySlotSet;
    case 0x79: return &ProtocolGame::parseInventorySlotClear;
    case 0x7A: return &ProtocolGame::parseOpenNpcTrade;
    case 0x7B: return &ProtocolGame::parsePlayerGoods;
    case 0x7C: return &ProtocolGame::parseCloseNpcTrade;
    case 0x7D: return &ProtocolGame::parseOwnTrade;
    case 0x7E: return &ProtocolGame::parseCounterTrade;
    case 0x7F: return &ProtocolGame::parseCloseTrade;
    case 0x82: return &ProtocolGame::parseWorldLight;
    case 0x83: return &ProtocolGame::parseMagicEffect;
    case 0x84: return g_game.getClientVersion() >= 1320 ? &ProtocolGame::parseRemoveMagicEffect
                                                   : &ProtocolGame::parseAnimatedText;
    case 0x85: return g_game.getFeature(GameDiscardedRecord85) ? &ProtocolGame::skipRecord85
                                                          : &ProtocolGame::parseDistanceMissile;
    case 0x86: return g_game.getClientVersion() >= 1281 ? &ProtocolGame::parseForgeData
                                                   : &ProtocolGame::parseCreatureMark;
    case 0x87: return g_game.getClientVersion() >= 1281 ? &ProtocolGame::parseOpenForge
                                                   : &ProtocolGame::parseTrappers;
    case 0x88: return &ProtocolGame::parseForgeBrowseHistory;
    case 0x89: return &ProtocolGame::parseCloseForgeWindows;
    case 0x8A: return g_game.getClientVersion() >= 1281 ? &ProtocolGame::parseForgeResult
                                                   : &ProtocolGame::skipEmptyRecord;
    case 0x8B: return &ProtocolGame::parseCreatureData;
    case 0x8C: return &ProtocolGame::parseCreatureHealth;
    case 0x8D: return &ProtocolGame::parseCreatureLight;
    case 0x8E: return &ProtocolGame::parseCreatureOutfit;
    case 0x8F: return &ProtocolGame::parseCreatureSpeed;
    case 0x90: return &ProtocolGame::parseCreatureSkulls;
    case 0x91: return &ProtocolGame::parseCreatureShields;
    case 0x92: return &ProtocolGame::parseCreatureUnpass;
    case 0x93: return &ProtocolGame::parseCreaturesMark;
    case 0x94: return &ProtocolGame::parsePlayerHelpers;
    case 0x95: return &ProtocolGame::parseCreatureType;
    case 0x96: return &ProtocolGame::parseEditText;
    case 0x97: return &ProtocolGame::parseEditList;
    case 0x98: return &ProtocolGame::skipRecord98;
    case 0x9A: return &ProtocolGame::skipEmptyRecord;
    case 0x9B: return &ProtocolGame::parseBlessDialog;
    case 0x9C: return &ProtocolGame::parseBlessings;
    case 0x9D: return &ProtocolGame::skipRecord9D;
    case 0x9E: return &ProtocolGame::skipByteList;
    case 0x9F: return &ProtocolGame::parsePlayerInfo;
    case 0xA0: return &ProtocolGame::parsePlayerStats;
    case 0xA1: return &ProtocolGame::parsePlayerSkills;
    case 0xA2: return &ProtocolGame::parsePlayerStates;
    case 0xA3: return &ProtocolGame::parseAttackCancel;
    case 0xA4: return &ProtocolGame::parseSpellCooldown;
    case 0xA5: return &ProtocolGame::parseSpellGroupCooldown;
    case 0xA6: return &ProtocolGame::parseMultiUseCooldown;
    case 0xA7: return &ProtocolGame::parsePlayerModes;
    case 0xA8: return &ProtocolGame::skipRecordA8;
    case 0xA9: return &ProtocolGame::parseRestingAreaState;
    case 0xAA: return &ProtocolGame::parseTalk;
    case 0xAB: return &ProtocolGame::parseChannelList;
    case 0xAC: return &ProtocolGame::parseOpenChannel;
    case 0xAD: return &ProtocolGame::parseOpenPrivateChannel;
    case 0xAE: return &ProtocolGame::parseRuleViolationChannel;
    case 0xAF: return &ProtocolGame::parseRuleViolationRemove;
    case 0xB0: return &ProtocolGame::parseRuleViolationCancel;
    case 0xB1: return g_game.getClientVersion() >= 1310 ? &ProtocolGame::parseHighscores
                                                   : &ProtocolGame::parseRuleViolationLock;
    case 0xB2: return &ProtocolGame::parseOpenOwnPrivateChannel;
    case 0xB3: return &ProtocolGame::parseCloseChannel;
    case 0xB4: return &ProtocolGame::parseTextMessage;
    case 0xB5: return &ProtocolGame::parseWalkCancel;
    case 0xB6: return &ProtocolGame::parseWalkLock;
    case 0xB7: return &ProtocolGame::parseUnjustifiedPoints;
    case 0xB8: return &ProtocolGame::parseOpenPvpSituations;
    case 0xB9: return &ProtocolGame::parseCyclopediaTracker;
    case 0xBA: return &ProtocolGame::parseSoulsealsData;
    case 0xBB: return &ProtocolGame::skipRecordBB;
    case 0xBD: return &ProtocolGame::parseBossCooldown;
    case 0xBE: return &ProtocolGame::parseFloorChangeUp;
    case 0xBF: return &ProtocolGame::parseFloorChangeDown;
    case 0xC0: return &ProtocolGame::parseQuickLootContainers;
    case 0xC1: return &ProtocolGame::parseHarmony;
    case 0xC3: return &ProtocolGame::skipRecordC3;
    case 0xC4: return &ProtocolGame::parseWeaponProficiency;
    case 0xC6: return &ProtocolGame::skipRecordC6;
    case 0xC7: return &ProtocolGame::skipRecordList;
    case 0xC8: return &ProtocolGame::parseOpenOutfitWindow;
    case 0xCA: return &ProtocolGame::parseExivaOptions;
    case 0xCC: return &ProtocolGame::parseImpactTracker;
    case 0xCD: return &ProtocolGame::skipRecordCD;
    case 0xCE: return &ProtocolGame::parseSupplyTracker;
    case 0xCF: return &ProtocolGame::parseLootStats;
    case 0xD0: return &ProtocolGame::parseQuestTracker;
    case 0xD1: return &ProtocolGame::parseKillTracker;
    case 0xD2: return &ProtocolGame::parseVipAdd;
    case 0xD3: return &ProtocolGame::parseVipState;
    case 0xD4: return &ProtocolGame::parseVipGroupData;
    case 0xD5: return &ProtocolGame::parseBestiaryRaces;
    case 0xD6: return &ProtocolGame::parseBestiaryOverview;
    case 0xD7: return &ProtocolGame::parseBestiaryMonsterData;
    case 0xD8: return &ProtocolGame::parseBestiaryCharmsData;
    case 0xD9: return &ProtocolGame::skipRecordD9;
    case 0xDA: return &ProtocolGame::parseCyclopediaCharacterInfo;
    case 0xDC: return &ProtocolGame::parseTutorialHint;
    case 0xDD: return &ProtocolGame::parseAutomapFlag;
    case 0xDE: return &ProtocolGame::parseDailyRewardCollectionState;
    case 0xDF: return &ProtocolGame::parseCoinBalance;
    case 0xE0: return &ProtocolGame::parseStoreError;
    case 0xE1: return &ProtocolGame::skipRecordE1;
    case 0xE2: return &ProtocolGame::parseOpenRewardWall;
    case 0xE4: return &ProtocolGame::parseDailyReward;
    case 0xE5: return &ProtocolGame::parseRewardHistory;
    case 0xE6: return &ProtocolGame::parsePreyFreeRerolls;
    case 0xE7: return &ProtocolGame::parsePreyTimeLeft;
    case 0xE8: return &ProtocolGame::parsePreyData;
    case 0xE9: return &ProtocolGame::parsePreyRerollPrice;
    case 0xEA: return &ProtocolGame::parseStoreOfferDescription;
    case 0xEB: return &ProtocolGame::parseImbuementWindow;
    case 0xEC: return &ProtocolGame::parseCloseImbuementWindow;
    case 0xED: return &ProtocolGame::parseServerError;
    case 0xEE: return &ProtocolGame::parseResourceBalance;
    case 0xEF: return &ProtocolGame::parseWorldTime;
    case 0xF0: return &ProtocolGame::parseQuestLog;
    case 0xF1: return &ProtocolGame::parseQuestLine;
    case 0xF2: return &ProtocolGame::parseStoreCoinBalance;
    case 0xF3: return &ProtocolGame::parseChannelEvent;
    case 0xF4: return &ProtocolGame::parseItemInfo;
    case 0xF5: return &ProtocolGame::parsePlayerInventory;
    case 0xF6: return g_game.getClientVersion() >= 1281 ? &ProtocolGame::parseMarketEnter
                                                   : &ProtocolGame::parseMarketEnterLegacy;
    case 0xF8: return &ProtocolGame::parseMarketDetail;
    case 0xF9: return &ProtocolGame::parseMarketBrowse;
    case 0xFA: return &ProtocolGame::parseModalDialog;
    case 0xFB: return &ProtocolGame::parseStoreCategories;
    case 0xFC: return &ProtocolGame::parseStoreOffers;
    case 0xFD: return &ProtocolGame::parseStoreTransactionHistory;
    case 0xFE: return &ProtocolGame::parseStorePurchaseStatus;
    default: return nullptr;
    }
}

void ProtocolGame::parseMessage(const InputMessagePtr& msg)
{
    int opcode = -1;
    int prevOpcode = -1;
    const bool onLuaThread = LuaInterface::isInLuaThread();
    try {
        while (!msg->eof()) {
            opcode = msg->getU8();
            if (g_stats.isPaused()) {
                dispatchRecord(opcode, prevOpcode, msg, onLuaThread);
                continue;
            }
            // A failing record's sample is never added, so no scope timer here.
            const auto start = std::chrono::steady_clock::now();
            dispatchRecord(opcode, prevOpcode, msg, onLuaThread);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            auto timing = std::make_unique<StatsRecord>();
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
    if (!m_gameInitialized && opcode > LastLoginOpcode && !g_game.getFeature(GameLoginPending)) {
        g_game.processGameStart();
        m_gameInitialized = true;
    }

    // Off the Lua thread the offer is still made, for its warning.
    const bool mayHaveHook = !onLuaThread || !isLuaFieldKnownMissing(OpcodeHookKey);
    if (mayHaveHook && offerToScripts(static_cast<uint8_t>(opcode), msg))
        return;

    if (const RecordParser parser = dispatchParser(static_cast<uint8_t>(opcode)))
        (this->*parser)(msg);
    else {
        warnUnhandled(opcode, prevOpcode, msg);
        msg->skipBytes(static_cast<uint32_t>(std::max(msg->getUnreadSize(), 0)));
    }
    prevOpcode = opcode;
}

bool ProtocolGame::offerToScripts(uint8_t opcode, const InputMessagePtr& msg)
{
    if (!g_lua.hasState())
        return false;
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
    if (!error && size + entry.size() > MaxPacketLogSize)
        return;
    std::ofstream file("packet.log", std::ios::app | std::ios::binary);
    if (file)
        file << entry;
}

void ProtocolGame::parseFeatures(const InputMessagePtr& msg)
{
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
    msg->getU8();
    msg->getU8();
}

void ProtocolGame::skipRecord61(const InputMessagePtr& msg)
{
    for (int i = 0; i < 18; ++i)
        msg->getU16();
}

void ProtocolGame::skipRecord63(const InputMessagePtr& msg)
{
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
        if (g_game.getClientVersion() >= 1285)
            msg->getU8();
        break;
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
    if (g_game.getClientVersion() >= 1523 && msg->getUnreadSize() > 0)
        msg->getU8();
    g_game.processLoginError(message);
}

void ProtocolGame::parseLoginAdvice(const InputMessagePtr& msg) { g_game.processLoginAdvice(msg->getString()); }

void ProtocolGame::parseLoginWait(const InputMessagePtr& msg)
{
    const std::string message = msg->getString();
    const int seconds = msg->getU8();
    g_game.processLoginWait(message, seconds);
}

void ProtocolGame::parseChallenge(const InputMessagePtr& msg)
{
    const uint32_t timestamp = msg->getU32();
    const uint8_t random = msg->getU8();
    if (g_game.getClientVersion() >= 1405)
        msg->getU8();
    // A second challenge would send the credentials again.
    if (m_challengeAnswered) {
        g_logger.warning("Ignoring a repeated login challenge (timestamp {}, random {})", timestamp, random);
        return;
    }
    m_challengeAnswered = true;
    sendLoginPacket(timestamp, random);
}
