// The reward wall: its opening (0xE2), the rewards of each day (0xE4) and the reward history (0xE5), and the
// client messages that open the wall and the history and claim a reward.
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game_script_events.h"
#include "client/world/store_records.h"
#include "core/logger.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Client opcodes; each is sent alone with no payload except GetRewardDaily.
enum RewardOpcode : uint8_t
{
    OpenRewardWall = 0xD8,
    OpenRewardHistory = 0xD9,
    GetRewardDaily = 0xDA,
};

// A bundle is either a choice among weighted items or a fixed set of bundle items.
enum RedeemMode : uint8_t
{
    RedeemSelection = 1,
    RedeemBundle = 2,
};

enum BundleItemType : uint8_t
{
    BundleItem = 1,
    BundlePreyWildcards = 2,
    BundleXpBoost = 3,
};

// The claim's entry count is one byte.
constexpr size_t MaxClaimEntries = 255;

// Smallest wire sizes of list entries: a string is at least its u16 length.
constexpr uint64_t MinBundleSize = 1;
// Item id u16, an empty name's two length bytes, and a u32 weight: 8.
constexpr uint64_t MinSelectableItemSize = 8;
constexpr uint64_t MinBundleItemSize = 1;
// An empty name's two bytes plus the id byte: 3.
constexpr uint64_t MinBonusSize = 3;
// u32 time, flag byte, an empty description's two bytes and the u16 value: 9.
constexpr uint64_t MinHistoryEntrySize = 9;

using RewardHistoryEntry = std::tuple<uint32_t, bool, std::string, uint16_t>;

// The type byte decides which fields follow; an unknown type reads only that byte and yields an
// item with just bundleType set. Wildcards and XP boosts get fixed names instead of a wire string.
DailyRewardBundleItem readBundleItem(const InputMessagePtr& msg)
{
    DailyRewardBundleItem item;
    item.bundleType = msg->getU8();
    switch (item.bundleType) {
    case BundleItem:
        item.itemId = msg->getU16();
        item.name = msg->getString();
        item.count = msg->getU8();
        break;
    case BundlePreyWildcards:
        item.name = "Prey Wildcards";
        item.count = msg->getU8();
        break;
    case BundleXpBoost:
        item.itemId = msg->getU16();
        item.name = "XP Boost";
        break;
    default: break;
    }
    return item;
}

// An unknown redeem mode reads only the mode byte and returns a bundle with both lists empty.
DailyRewardBundle readBundle(const InputMessagePtr& msg)
{
    DailyRewardBundle bundle;
    bundle.redeemMode = msg->getU8();
    if (bundle.redeemMode == RedeemSelection) {
        bundle.itemsToSelect = msg->getU8();
        const uint8_t count = msg->getU8();
        requireEntries(*msg, count, MinSelectableItemSize);
        // Resized first and then filled in place, so the vector holds exactly count entries.
        bundle.selectableItems.resize(count);
        for (DailyRewardSelectableItem& item : bundle.selectableItems) {
            item.itemId = msg->getU16();
            item.name = msg->getString();
            item.weight = msg->getU32();
        }
    } else if (bundle.redeemMode == RedeemBundle) {
        const uint8_t count = msg->getU8();
        requireEntries(*msg, count, MinBundleItemSize);
        bundle.bundleItems.reserve(count);
        for (uint8_t i = 0; i < count; ++i)
            bundle.bundleItems.push_back(readBundleItem(msg));
    }
    return bundle;
}

} // namespace

void ProtocolGame::parseOpenRewardWall(const InputMessagePtr& msg)
{
    // The byte d selects between two layouts for the fields that follow; u16 i closes both.
    const uint8_t a = msg->getU8();
    const uint32_t b = msg->getU32();
    const uint8_t c = msg->getU8();
    const uint8_t d = msg->getU8();
    std::string s;
    uint16_t e = 0;
    uint8_t g = 0;
    uint32_t h = 0;
    if (d != 0) {
        s = msg->getString();
        // In the first layout a flag byte gates e; with the flag 0, e stays 0 and no u16 is read.
        if (msg->getU8() != 0)
            e = msg->getU16();
    } else {
        g = msg->getU8();
        h = msg->getU32();
        e = msg->getU16();
    }
    const uint16_t i = msg->getU16();
    // The script's arguments are not in wire order: g, read first in the second layout, is passed
    // last.
    tellGameScripts("onOpenRewardWall", a, b, c, d, s, e, h, i, g);
}

void ProtocolGame::parseDailyReward(const InputMessagePtr& msg)
{
    DailyRewardData data;
    data.days = msg->getU8();
    // Each day carries two bundles, free then premium, so 7 days are checked as 14 entries of at
    // least one byte.
    requireEntries(*msg, data.days * 2u, MinBundleSize);
    data.freeRewards.reserve(data.days);
    data.premiumRewards.reserve(data.days);
    for (uint8_t day = 0; day < data.days; ++day) {
        data.freeRewards.push_back(readBundle(msg));
        data.premiumRewards.push_back(readBundle(msg));
    }
    const uint8_t bonusCount = msg->getU8();
    requireEntries(*msg, bonusCount, MinBonusSize);
    data.bonuses.resize(bonusCount);
    for (DailyRewardBonus& bonus : data.bonuses) {
        bonus.name = msg->getString();
        bonus.id = msg->getU8();
    }
    // Read after both lists, so it depends on every bundle and bonus before it being consumed
    // exactly.
    data.maxUnlockableDragons = msg->getU8();
    tellGameScripts("onDailyReward", data);
}

void ProtocolGame::parseRewardHistory(const InputMessagePtr& msg)
{
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, MinHistoryEntrySize);
    std::vector<RewardHistoryEntry> entries;
    entries.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t time = msg->getU32();
        // Any non-zero byte counts as true.
        const bool flag = msg->getU8() != 0;
        std::string description = msg->getString();
        const uint16_t value = msg->getU16();
        entries.emplace_back(time, flag, std::move(description), value);
    }
    tellGameScripts("onRewardHistory", entries);
}

void ProtocolGame::sendOpenRewardWall()
{
    auto msg = OutputMessage::create();
    msg->addU8(OpenRewardWall);
    send(msg);
}

void ProtocolGame::sendOpenRewardHistory()
{
    auto msg = OutputMessage::create();
    msg->addU8(OpenRewardHistory);
    send(msg);
}

// Entries go out in the map's ascending key order, so when more than 255 are passed the truncation
// drops the highest item ids.
void ProtocolGame::sendGetRewardDaily(uint8_t bonusShrine, const std::map<uint16_t, uint8_t>& items)
{
    // A count byte that disagrees with the entries would leave the server reading past the claim.
    if (items.size() > MaxClaimEntries)
        g_logger.warning("ProtocolGame::sendGetRewardDaily: {} items claimed; only the {} lowest item ids are sent",
                         items.size(), MaxClaimEntries);
    const size_t count = std::min(items.size(), MaxClaimEntries);
    auto msg = OutputMessage::create();
    msg->addU8(GetRewardDaily);
    msg->addU8(bonusShrine);
    // count was clamped to 255 above, so it fits the count byte and matches the entries written.
    msg->addU8(static_cast<uint8_t>(count));
    auto it = items.begin();
    // The iterator advances with i, so exactly count pairs of u16 id and u8 amount follow.
    for (size_t i = 0; i < count; ++i, ++it) {
        msg->addU16(it->first);
        msg->addU8(it->second);
    }
    send(msg);
}
