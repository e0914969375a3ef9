// The task board on the wire: bounty tasks, weekly tasks and the hunting shop in one server message with a
// sub-type, and every task-board action in one client message. The scripts get field maps (name to number)
// and text maps (name to text) built here.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/map/local_player.h"
#include "client/protocol/protocol_game.h"
#include "client/protocol/task_board_values.h"
#include "client/protocol/wire_counts.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "core/exception.h"
#include "core/logger.h"
#include "core/time_utils.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

using FieldMap = std::map<std::string, uint32_t>;
using TextMap = std::map<std::string, std::string>;

// LastTaskBoardAction is the highest action byte that sendTaskBoardAction will send.
constexpr uint8_t TaskBoardActionOpcode = 0x5F;
constexpr uint8_t LastTaskBoardAction = 16;

// The first byte of the server message picks which of the three parsers reads the rest.
enum TaskBoardSubtype : uint8_t
{
    BountyTasks = 0,
    WeeklyTasks = 1,
    HuntingShop = 2,
};

// The talisman block has no count on the wire; exactly this many entries always follow the bounty
// difficulty byte.
constexpr int TalismanPathCount = 4;
constexpr uint8_t MaxBountyRarity = 2;
// Bounty states 1 and 2 both count as active, and 3 counts as completed. Any other state value
// sets neither flag.
constexpr uint8_t BountyActiveState = 1;
constexpr uint8_t BountyClaimableState = 2;
constexpr uint8_t BountyCompletedState = 3;
// The extra-slot byte of the weekly summary picks 9 slots when it is non-zero and 6 otherwise.
constexpr uint32_t WeeklyTaskSlots = 6;
constexpr uint32_t WeeklyTaskSlotsWithExtra = 9;
constexpr uint8_t HuntingShopBoughtStatus = 4;

// The purchase counter (4) uses a short layout with no strings. Every other type starts with a
// title and a description.
enum HuntingShopOfferType : uint8_t
{
    ShopOutfit = 1,
    ShopOutfitWithAddons = 2,
    ShopItemWithExtra = 3,
    ShopPurchaseCounter = 4,
};

// Smallest entries, for the count checks.
// u8 index, u16 race, u16 total, u32 experience, u8 points, u16 kills, u8 state, u8 rarity.
constexpr uint64_t BountyTaskSize = 14;
// u8 lock, u16 preferred, u16 unwanted.
constexpr uint64_t PreferredSlotSize = 5;
// u16 race, u16 total, u16 current.
constexpr uint64_t WeeklyKillTaskSize = 6;
// u8 index, u16 item, u8, u8, u32 total, u32 current, u8 claimed.
constexpr uint64_t WeeklyRewardSlotSize = 14;
// The purchase counter: u8 type, u16 purchases, u32 price, u8 status.
constexpr uint64_t MinHuntingShopOfferSize = 8;

uint32_t flag(bool value) { return value ? 1 : 0; }

// A difficulty byte of the wire as the scripts number it: plus one in 8 bits, kept to 1..4.
uint32_t scriptDifficulty(uint8_t wire)
{
    // The wire value is shifted by one and kept within 1..4. For example, 0 becomes 1 and 2
    // becomes 3, 5 becomes 6 and is clamped to 4, and 255 wraps to 0 and is clamped to 1.
    return std::clamp<uint32_t>(static_cast<uint8_t>(wire + 1), 1, 4);
}

// Collects every non-boss race whose id fits in 1..65535. Ids outside that range are left out
// rather than truncated. The sort comes first because std::unique removes only adjacent
// duplicates.
std::vector<uint16_t> bountyRaceList()
{
    std::vector<uint16_t> races;
    for (const RaceType& race : g_things.getRaces()) {
        if (!race.boss && race.raceId >= 1 && race.raceId <= UINT16_MAX)
            races.push_back(static_cast<uint16_t>(race.raceId));
    }
    std::ranges::sort(races);
    races.erase(std::unique(races.begin(), races.end()), races.end());
    return races;
}

std::string text(uint64_t value) { return std::to_string(value); }

// An offer's fields after its type, read as parseTaskHuntingShopData reads them.
void skipHuntingShopOffer(InputMessage& msg, uint8_t type)
{
    // This must consume exactly the bytes that the keep branch of parseTaskHuntingShopData reads
    // for the same type, or every later offer is read misaligned. The counter type takes 7 bytes
    // after the type byte.
    if (type == ShopPurchaseCounter) {
        msg.getU16();
        msg.getU32();
        msg.getU8();
        return;
    }
    msg.skipString();
    msg.skipString();
    msg.getU32();
    if (type == ShopOutfitWithAddons)
        msg.getU8();
    else if (type == ShopItemWithExtra)
        msg.getU32();
    msg.getU32();
    msg.getU8();
}

} // namespace

void ProtocolGame::parseTaskBoardData(const InputMessagePtr& msg)
{
    const uint8_t subtype = msg->getU8();
    switch (subtype) {
    case BountyTasks:
        parseBountyTaskData(msg);
        break;
    case WeeklyTasks:
        parseWeeklyTaskData(msg);
        break;
    case HuntingShop:
        parseTaskHuntingShopData(msg);
        break;
    default:
        // An unknown subtype throws before any further bytes are read.
        throw stdext::exception(fmt::format("[ProtocolGame::parseTaskBoardData] Unknown subtype {}", subtype));
    }
}

void ProtocolGame::parseBountyTaskData(const InputMessagePtr& msg)
{
    // The tables are built only for a handler; the first one may set the second.
    const bool keepTasks = gameScriptsListen("onBountyTaskData");
    const bool keepSlots = keepTasks || gameScriptsListen("onBountyPreferredData");
    const uint8_t taskCount = msg->getU8();
    // The count is checked against the smallest entry size before the loop, so a count larger than
    // the remaining message is rejected up front.
    requireEntries(*msg, taskCount, BountyTaskSize);
    std::vector<FieldMap> tasks;
    tasks.reserve(keepTasks ? taskCount : 0);
    // Every field is read even when no handler listens, so that the reader lands on the general
    // block at the right offset.
    for (uint8_t i = 0; i < taskCount; ++i) {
        const uint8_t index = msg->getU8();
        const uint16_t raceId = msg->getU16();
        const uint16_t totalKills = msg->getU16();
        const uint32_t rewardXp = msg->getU32();
        const uint8_t rewardPoints = msg->getU8();
        const uint16_t currentKills = msg->getU16();
        const uint8_t state = msg->getU8();
        const uint8_t rarity = msg->getU8();
        if (!keepTasks)
            continue;
        FieldMap task;
        task["taskIndex"] = index;
        task["raceId"] = raceId;
        task["totalKills"] = totalKills;
        task["rewardXp"] = rewardXp;
        task["rewardPoints"] = rewardPoints;
        task["currentKills"] = currentKills;
        // Rarity above 2 is capped to 2, and rewardReroll is always 1.
        task["rarity"] = std::min(rarity, MaxBountyRarity);
        task["rewardReroll"] = 1;
        task["isActive"] = flag(state == BountyActiveState || state == BountyClaimableState);
        task["isCompleted"] = flag(state == BountyCompletedState);
        tasks.push_back(std::move(task));
    }

    FieldMap general;
    const uint8_t rerollPoints = msg->getU8();
    const uint8_t claimDaily = msg->getU8();
    const uint8_t difficulty = msg->getU8();
    if (keepTasks) {
        general["rerollPoints"] = rerollPoints;
        // The wire byte is inverted: 0 on the wire becomes claimDaily 1, and any non-zero value
        // becomes 0.
        general["claimDaily"] = flag(claimDaily == 0);
        general["difficulty"] = scriptDifficulty(difficulty);
    }

    std::vector<FieldMap> talismans;
    talismans.reserve(keepTasks ? TalismanPathCount : 0);
    for (uint8_t path = 0; path < TalismanPathCount; ++path) {
        const uint8_t level = msg->getU8();
        // The second byte of each talisman entry is read and dropped.
        msg->getU8();
        const uint8_t activeUpgrade = msg->getU8();
        const uint16_t upgradeCost = msg->getU16();
        if (!keepTasks)
            continue;
        FieldMap talisman;
        talisman["currentValue"] = talismanValue(level, path);
        // nextValue is 0 at the path's maximum level or when the upgrade cost is 0. For example,
        // at level 3 below the maximum with a cost of 500, it is talismanValue(4, path).
        talisman["nextValue"] = level < talismanMaxLevel(path) && upgradeCost != 0 ? talismanValue(level + 1, path) : 0;
        talisman["upgradeCost"] = upgradeCost;
        talisman["isActiveUpgrade"] = activeUpgrade;
        talismans.push_back(std::move(talisman));
    }

    const uint8_t slotCount = msg->getU8();
    requireEntries(*msg, slotCount, PreferredSlotSize);
    std::vector<FieldMap> slots;
    slots.reserve(keepSlots ? slotCount : 0);
    for (uint8_t i = 0; i < slotCount; ++i) {
        const uint8_t unlocked = msg->getU8();
        const uint16_t preferred = msg->getU16();
        const uint16_t unwanted = msg->getU16();
        if (!keepSlots)
            continue;
        FieldMap slot;
        // Slots are numbered from 1 in message order, and the price is always 0.
        slot["slot"] = i + 1u;
        slot["locked"] = flag(unlocked == 0);
        slot["preferred"] = preferred;
        slot["unwanted"] = unwanted;
        slot["price"] = 0;
        slots.push_back(std::move(slot));
    }

    tellGameScripts("onBountyTaskData", general, tasks, talismans);
    // Both events are sent every time. The race list is built only when a preferred-slot table is
    // kept and is empty otherwise.
    tellGameScripts("onBountyPreferredData", slots, 0, keepSlots ? bountyRaceList() : std::vector<uint16_t>{});
}

void ProtocolGame::parseWeeklyTaskData(const InputMessagePtr& msg)
{
    const bool keep = gameScriptsListen("onWeeklyTaskData");
    const uint16_t anyCreatureGoal = msg->getU16();
    const uint16_t anyCreatureCount = msg->getU16();
    const uint8_t killTaskCount = msg->getU8();
    requireEntries(*msg, killTaskCount, WeeklyKillTaskSize);
    std::vector<FieldMap> killTasks;
    killTasks.reserve(keep ? killTaskCount + 1u : 0);
    const auto addKillTask = [&](uint16_t raceId, uint16_t total, uint16_t current) {
        if (!keep)
            return;
        FieldMap task;
        task.emplace("raceId", raceId);
        task.emplace("current", current);
        task.emplace("total", total);
        // A task is done once current reaches a non-zero total. For example, 50 of 50 gives 1,
        // while a total of 0 never gives 1.
        task.emplace("state", flag(total != 0 && current >= total));
        killTasks.push_back(std::move(task));
    };
    // The any-creature task is added first, with race id 0, and only when its goal or count is
    // non-zero; the reserve leaves one extra place for it.
    if (anyCreatureGoal != 0 || anyCreatureCount != 0)
        addKillTask(0, anyCreatureGoal, anyCreatureCount);
    for (uint8_t i = 0; i < killTaskCount; ++i) {
        const uint16_t raceId = msg->getU16();
        const uint16_t total = msg->getU16();
        const uint16_t current = msg->getU16();
        addKillTask(raceId, total, current);
    }

    const uint8_t rewardSlotCount = msg->getU8();
    requireEntries(*msg, rewardSlotCount, WeeklyRewardSlotSize);
    std::vector<FieldMap> rewardSlots;
    rewardSlots.reserve(keep ? rewardSlotCount : 0);
    for (uint8_t i = 0; i < rewardSlotCount; ++i) {
        const uint8_t slotIndex = msg->getU8();
        const uint16_t itemId = msg->getU16();
        // Two bytes between the item id and the totals are read and dropped.
        msg->getU8();
        msg->getU8();
        const uint32_t total = msg->getU32();
        const uint32_t current = msg->getU32();
        const uint8_t claimed = msg->getU8();
        if (!keep)
            continue;
        FieldMap slot;
        slot["slotIndex"] = slotIndex;
        slot["itemId"] = itemId;
        slot["total"] = total;
        slot["current"] = current;
        slot["claimed"] = claimed;
        // A reward slot counts as done when it is claimed or when its current value reaches a
        // non-zero total.
        slot["state"] = flag(claimed != 0 || (total != 0 && current >= total));
        rewardSlots.push_back(std::move(slot));
    }

    const uint8_t difficulty = msg->getU8();
    FieldMap summary;
    // Each statement reads one field in wire order, so the summary assignments must keep this
    // sequence.
    summary["maxExperience"] = msg->getU32();
    summary["maxDeliveryExperience"] = msg->getU32();
    summary["completedKillTasks"] = msg->getU8();
    summary["completedDeliveryTasks"] = msg->getU8();
    const uint8_t progressFinished = msg->getU8();
    summary["weeklyProgressFinished"] = progressFinished;
    summary["unlockedDifficulty"] = scriptDifficulty(msg->getU8());
    const uint32_t endTime = msg->getU32();
    const uint8_t extraSlot = msg->getU8();
    summary["pointsEarned"] = msg->getU32();
    summary["soulsealsEarned"] = msg->getU32();

    const bool carriesNothing = anyCreatureGoal == 0 && anyCreatureCount == 0 && killTaskCount == 0 &&
                                rewardSlotCount == 0 && progressFinished == 0;
    // With no tasks, no reward slots and no finished progress, difficulty is reported as 0. The
    // mapped value could never be 0, since scriptDifficulty returns at least 1.
    summary["difficulty"] = carriesNothing ? 0 : scriptDifficulty(difficulty);
    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    // Without a local player, the level is reported as 0.
    summary["currentPlayerLevel"] = player ? player->getLevel() : 0;
    summary["remainingDays"] = weeklyRemainingDays(endTime, static_cast<uint32_t>(stdext::time()));
    summary["totalTaskSlots"] = extraSlot != 0 ? WeeklyTaskSlotsWithExtra : WeeklyTaskSlots;
    summary["extraSlot"] = flag(extraSlot != 0);

    tellGameScripts("onWeeklyTaskData", summary, killTasks, rewardSlots);
}

void ProtocolGame::parseTaskHuntingShopData(const InputMessagePtr& msg)
{
    const bool keep = gameScriptsListen("onTaskHuntingShopData");
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, MinHuntingShopOfferSize);
    std::vector<TextMap> offers;
    offers.reserve(keep ? count : 0);
    // The id is the offer's position in the message, counted from 0.
    for (uint8_t id = 0; id < count; ++id) {
        const uint8_t type = msg->getU8();
        if (!keep) {
            skipHuntingShopOffer(*msg, type);
            continue;
        }
        // Each entry is set once, to its final value.
        TextMap offer;
        offer.emplace("id", text(id));
        offer.emplace("offerType", text(type));
        offer.emplace("maxPurchases", "0");
        if (type == ShopPurchaseCounter) {
            const uint16_t purchases = msg->getU16();
            const uint32_t price = msg->getU32();
            const uint8_t status = msg->getU8();
            offer.emplace("title", "");
            offer.emplace("description", "");
            offer.emplace("lookType", "0");
            offer.emplace("lookAddons", "0");
            offer.emplace("itemId", "0");
            offer.emplace("price", text(price));
            // A counter offer counts as bought when the status is 4 or the price is 0.
            // currentPurchases is the wire count minus one, floored at 0: 3 gives 2, and 0 gives
            // 0.
            offer.emplace("bought", status == HuntingShopBoughtStatus || price == 0 ? "1" : "0");
            offer.emplace("currentPurchases", text(purchases == 0 ? 0 : purchases - 1));
            offer.emplace("nextCost", text(price));
        } else {
            offer.emplace("title", msg->getString());
            offer.emplace("description", msg->getString());
            const uint32_t value = msg->getU32();
            uint8_t addons = 0;
            if (type == ShopOutfitWithAddons)
                addons = msg->getU8();
            else if (type == ShopItemWithExtra)
                msg->getU32();
            // The u32 value is a look type for outfit types 1 and 2 and an item id otherwise. The
            // extra u32 of type 3 is read and dropped.
            const bool isOutfit = type == ShopOutfit || type == ShopOutfitWithAddons;
            offer.emplace("lookType", isOutfit ? text(value) : "0");
            offer.emplace("itemId", isOutfit ? "0" : text(value));
            offer.emplace("lookAddons", text(addons));
            const uint32_t price = msg->getU32();
            const uint8_t status = msg->getU8();
            offer.emplace("price", text(price));
            offer.emplace("bought", status == HuntingShopBoughtStatus ? "1" : "0");
            offer.emplace("currentPurchases", "0");
            offer.emplace("nextCost", "0");
        }
        offers.push_back(std::move(offer));
    }
    tellGameScripts("onTaskHuntingShopData", offers);
}

void ProtocolGame::sendTaskBoardAction(uint8_t action, uint16_t firstValue, uint16_t secondValue)
{
    // Action bytes above 16 are logged and nothing is sent.
    if (action > LastTaskBoardAction) {
        g_logger.error("Unknown task board action option {}", action);
        return;
    }
    // Values that go out as a single byte saturate instead of wrapping. For example, 300 is sent
    // as 255.
    const auto byteOf = [](uint16_t value) { return static_cast<uint8_t>(std::min<uint16_t>(value, UINT8_MAX)); };
    auto msg = OutputMessage::create();
    msg->addU8(TaskBoardActionOpcode);
    msg->addU8(action);
    // The payload depends on the action: one byte for 2, 5, 7, 8 and 9; two bytes for 11; one u16
    // for 12 to 14; two u16 for 15 and 16. Any other action sends only the opcode and action byte.
    // secondValue is used only by 11, 15 and 16.
    switch (action) {
    case 2:
    case 5:
    case 7:
    case 8:
    case 9:
        msg->addU8(byteOf(firstValue));
        break;
    case 11:
        msg->addU8(byteOf(firstValue));
        msg->addU8(byteOf(secondValue));
        break;
    case 12:
    case 13:
    case 14:
        msg->addU16(firstValue);
        break;
    case 15:
    case 16:
        msg->addU16(firstValue);
        msg->addU16(secondValue);
        break;
    default:
        break;
    }
    send(msg);
}
