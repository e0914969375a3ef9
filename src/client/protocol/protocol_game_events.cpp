// The small server records whose values go to g_game's scripts, directly or through a `Game` operation:
// session notices, cooldowns, channels and reports, VIP states, PvP and skull statistics, loot, automap
// flags, store, prey and forge notices.
#include <string>
#include <tuple>
#include <vector>

#include "client/map/item.h"
#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "core/exception.h"
#include "lua/lua_value_casts.h"

namespace {

// Decodes small server records and passes their values to g_game, either as named script events
// through tellGameScripts or through one of its process or set operations. Each parser reads its
// fields in wire order and consumes the entire record. Where the layout differs by client version,
// protocol version or game feature, the skipped fields are read and dropped rather than passed on.
// A few records throw or return early, and the comments on those records say so.
constexpr Vtr::GameFeature GameMinimapRemove = 38;
constexpr Vtr::GameFeature GameSpellIdU16 = 91;
constexpr Vtr::GameFeature GamePreyWildcardRecord = 97;
constexpr Vtr::GameFeature GamePreyShortRerollPrice = 134;

// A VIP state record without a status byte means the VIP is online.
constexpr uint32_t VipOnline = 1;

} // namespace

void ProtocolGame::parseUpdateNeeded(const InputMessagePtr& msg) { g_game.processUpdateNeeded(msg->getString()); }

void ProtocolGame::parseSessionEnd(const InputMessagePtr& msg) { g_game.processSessionEnd(msg->getU8()); }

void ProtocolGame::parseWeaponProficiencyExperience(const InputMessagePtr& msg)
{
    const uint16_t itemId = msg->getU16();
    const uint32_t experience = msg->getU32();
    // Any nonzero byte counts as true.
    const bool flag = msg->getU8() != 0;
    tellGameScripts("onWeaponProficiencyExperience", itemId, experience, flag);
}

void ProtocolGame::parsePassiveData(const InputMessagePtr& msg)
{
    // The first byte is read and dropped. Kind 0 carries two u32 values and a flag for the
    // scripts, kind 1 carries two ignored bytes, and any other kind carries nothing more.
    msg->getU8();
    const uint8_t kind = msg->getU8();
    if (kind == 0) {
        const uint32_t first = msg->getU32();
        const uint32_t second = msg->getU32();
        const bool flag = msg->getU8() != 0;
        tellGameScripts("onPassiveData", first, second, flag);
    } else if (kind == 1) {
        msg->getU8();
        msg->getU8();
    }
}

void ProtocolGame::parseInspectionState(const InputMessagePtr& msg)
{
    const uint32_t playerId = msg->getU32();
    const uint8_t state = msg->getU8();
    g_game.processInspectionState(playerId, state);
}

void ProtocolGame::parseCloseNpcTrade(const InputMessagePtr&) { g_game.processCloseNpcTrade(); }

void ProtocolGame::parseCloseTrade(const InputMessagePtr&) { g_game.processCloseTrade(); }

void ProtocolGame::parseCloseForgeWindows(const InputMessagePtr&) { tellGameScripts("onCloseForgeCloseWindows"); }

void ProtocolGame::parseEditList(const InputMessagePtr& msg)
{
    const uint8_t doorId = msg->getU8();
    const uint32_t id = msg->getU32();
    const std::string text = msg->getString();
    g_game.processEditList(id, doorId, text);
}

void ProtocolGame::parseSpellCooldown(const InputMessagePtr& msg)
{
    const uint16_t spellId = g_game.getFeature(GameSpellIdU16) ? msg->getU16() : msg->getU8();
    const uint32_t milliseconds = msg->getU32();
    tellGameScripts("onSpellCooldown", spellId, milliseconds);
}

void ProtocolGame::parseSpellGroupCooldown(const InputMessagePtr& msg)
{
    const uint8_t group = msg->getU8();
    const uint32_t milliseconds = msg->getU32();
    tellGameScripts("onSpellGroupCooldown", group, milliseconds);
}

void ProtocolGame::parseMultiUseCooldown(const InputMessagePtr& msg)
{
    tellGameScripts("onMultiUseCooldown", msg->getU32());
}

void ProtocolGame::parseRestingAreaState(const InputMessagePtr& msg)
{
    const uint8_t zone = msg->getU8();
    const uint8_t state = msg->getU8();
    const std::string message = msg->getString();
    tellGameScripts("onRestingAreaState", zone, state, message);
}

void ProtocolGame::parseOpenPrivateChannel(const InputMessagePtr& msg)
{
    g_game.processOpenPrivateChannel(g_game.formatCreatureNameText(msg->getString()));
}

void ProtocolGame::parseRuleViolationChannel(const InputMessagePtr& msg)
{
    g_game.processRuleViolationChannel(msg->getU16());
}

void ProtocolGame::parseRuleViolationRemove(const InputMessagePtr& msg)
{
    // From client version 1200 the record is two u64 values, which are read and dropped. Nothing
    // reaches g_game.
    if (g_game.getClientVersion() >= 1200) {
        msg->getU64();
        msg->getU64();
        return;
    }
    g_game.processRuleViolationRemove(msg->getString());
}

void ProtocolGame::parseRuleViolationCancel(const InputMessagePtr& msg)
{
    g_game.processRuleViolationCancel(msg->getString());
}

void ProtocolGame::parseRuleViolationLock(const InputMessagePtr&) { g_game.processRuleViolationLock(); }

void ProtocolGame::parseCloseChannel(const InputMessagePtr& msg) { g_game.processCloseChannel(msg->getU16()); }

void ProtocolGame::parseUnjustifiedPoints(const InputMessagePtr& msg)
{
    // The seven bytes arrive in this exact order, each count followed by its remaining count, and
    // then the skull time.
    UnjustifiedPoints points;
    points.killsDay = msg->getU8();
    points.killsDayRemaining = msg->getU8();
    points.killsWeek = msg->getU8();
    points.killsWeekRemaining = msg->getU8();
    points.killsMonth = msg->getU8();
    points.killsMonthRemaining = msg->getU8();
    points.skullTime = msg->getU8();
    g_game.setUnjustifiedPoints(points);
}

void ProtocolGame::parseOpenPvpSituations(const InputMessagePtr& msg) { g_game.setOpenPvpSituations(msg->getU8()); }

void ProtocolGame::parseQuickLootContainers(const InputMessagePtr& msg)
{
    const bool filter = msg->getU8() != 0;
    const uint8_t count = msg->getU8();
    // An entry is a u8 category and a u16 item id, 3 bytes, plus a second u16 from client version
    // 1332, 5 bytes. That size and the count go to requireEntries before the vector is reserved.
    // Before 1332 the second item id is passed on as 0.
    const bool withSecondItem = g_game.getClientVersion() >= 1332;
    requireEntries(*msg, count, withSecondItem ? 5 : 3);
    std::vector<std::tuple<uint8_t, uint16_t, uint16_t>> containers;
    containers.reserve(count);
    for (int i = 0; i < count; ++i) {
        const uint8_t category = msg->getU8();
        const uint16_t itemId = msg->getU16();
        const uint16_t secondItemId = withSecondItem ? msg->getU16() : 0;
        containers.emplace_back(category, itemId, secondItemId);
    }
    tellGameScripts("onQuickLootContainers", filter, containers);
}

void ProtocolGame::parseSupplyTracker(const InputMessagePtr& msg) { tellGameScripts("onSupplyTracker", msg->getU16()); }

void ProtocolGame::parseLootStats(const InputMessagePtr& msg)
{
    const ItemPtr item = getItem(msg);
    const std::string name = msg->getString();
    tellGameScripts("onLootStats", item, name);
}

void ProtocolGame::parseVipState(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    // GameLoginPending comes from the shared feature list. Without it, no status byte is read.
    const uint32_t status = g_game.getFeature(GameLoginPending) ? msg->getU8() : VipOnline;
    g_game.processVipStateChange(id, status);
}

void ProtocolGame::parseTutorialHint(const InputMessagePtr& msg) { g_game.processTutorialHint(msg->getU8()); }

void ProtocolGame::parseAutomapFlag(const InputMessagePtr& msg)
{
    // From client version 1200 a subtype byte comes first. Any subtype other than 0 throws, and
    // the rest of the record is not read.
    if (g_game.getClientVersion() >= 1200) {
        const uint8_t subType = msg->getU8();
        if (subType != 0)
            throw stdext::exception("ProtocolGame::parseAutomapFlag: unhandled cyclopedia map data subtype {}",
                                    subType);
    }
    const Position position = getPosition(msg);
    const uint8_t icon = msg->getU8();
    const std::string description = msg->getString();
    // The && short-circuits: without GameMinimapRemove the remove byte is not read at all, and the
    // flag is added.
    const bool remove = g_game.getFeature(GameMinimapRemove) && msg->getU8() != 0;
    if (remove)
        g_game.processRemoveAutomapFlag(position, icon, description);
    else
        g_game.processAddAutomapFlag(position, icon, description);
}

void ProtocolGame::parseDailyRewardCollectionState(const InputMessagePtr& msg)
{
    tellGameScripts("onDailyRewardCollectionState", msg->getU8());
}

void ProtocolGame::parseStoreError(const InputMessagePtr& msg)
{
    const uint8_t type = msg->getU8();
    const std::string message = msg->getString();
    // On the wire the type comes before the message, but the script event receives the message
    // first.
    tellGameScripts("onParseStoreError", message, type);
}

void ProtocolGame::parsePreyFreeRerolls(const InputMessagePtr& msg)
{
    // With the wildcard feature the record is one u32, which is read and dropped, and no event is
    // raised.
    if (g_game.getFeature(GamePreyWildcardRecord)) {
        msg->getU32();
        return;
    }
    const uint8_t slot = msg->getU8();
    const uint16_t value = msg->getU16();
    tellGameScripts("onPreyFreeRerolls", slot, value);
}

void ProtocolGame::parsePreyTimeLeft(const InputMessagePtr& msg)
{
    const uint8_t slot = msg->getU8();
    const uint16_t timeLeft = msg->getU16();
    tellGameScripts("onPreyTimeLeft", slot, timeLeft);
}

void ProtocolGame::parsePreyRerollPrice(const InputMessagePtr& msg)
{
    const uint32_t price = msg->getU32();
    uint8_t first = 0;
    uint8_t second = 0;
    // Below protocol version 1230 both bytes are passed on as 0. From it, unless
    // GamePreyShortRerollPrice is on, ten more bytes follow: two u32 and two u8, all dropped.
    if (g_game.getProtocolVersion() >= 1230) {
        first = msg->getU8();
        second = msg->getU8();
        if (!g_game.getFeature(GamePreyShortRerollPrice)) {
            msg->getU32();
            msg->getU32();
            msg->getU8();
            msg->getU8();
        }
    }
    tellGameScripts("onPreyRerollPrice", price, first, second);
}

void ProtocolGame::parseStoreOfferDescription(const InputMessagePtr& msg)
{
    const uint32_t offerId = msg->getU32();
    const std::string description = msg->getString();
    tellGameScripts("onParseStoreOfferDescriptions", offerId, description);
}

void ProtocolGame::parseCloseImbuementWindow(const InputMessagePtr&) { tellGameScripts("onCloseImbuementWindow"); }

void ProtocolGame::parseServerError(const InputMessagePtr& msg)
{
    const uint8_t type = msg->getU8();
    const std::string message = msg->getString();
    tellGameScripts("onServerError", type, message);
}

void ProtocolGame::parseWorldTime(const InputMessagePtr& msg)
{
    const uint8_t hour = msg->getU8();
    const uint8_t minute = msg->getU8();
    tellGameScripts("onChangeWorldTime", hour, minute);
}

void ProtocolGame::parseStoreCoinBalance(const InputMessagePtr& msg)
{
    // Below client version 1291 the record is one byte, which is dropped.
    if (g_game.getClientVersion() < 1291) {
        msg->getU8();
        return;
    }
    // A zero first byte ends the record with no event. Otherwise two bytes are skipped, the two
    // balances are read, one u32 is dropped, and a fourth u32 is dropped under
    // GameExtendedCoinBalance.
    if (msg->getU8() == 0)
        return;
    msg->getU8();
    msg->getU8();
    const uint32_t coins = msg->getU32();
    const uint32_t transferableCoins = msg->getU32();
    msg->getU32();
    if (g_game.getFeature(GameExtendedCoinBalance))
        msg->getU32();
    tellGameScripts("onParseStoreGetCoin", coins, transferableCoins);
}

void ProtocolGame::parseChannelEvent(const InputMessagePtr& msg)
{
    const uint16_t channelId = msg->getU16();
    const std::string name = msg->getString();
    const uint8_t type = msg->getU8();
    tellGameScripts("onChannelEvent", channelId, name, type);
}
