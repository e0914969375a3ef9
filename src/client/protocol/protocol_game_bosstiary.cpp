// The bosstiary: boss kills, the boss slots and the boss cooldowns, and the requests of the bosstiary window.
#include <optional>
#include <vector>

#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/cyclopedia_bestiary_records.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Opcode bytes for the three bosstiary requests below.
enum BosstiaryOpcode : uint8_t
{
    RequestBosstiaryInfo = 0xAE,
    RequestBossSlotInfo = 0xAF,
    RequestBossSlotAction = 0xB0,
};

// From this version each bosstiary entry carries one more byte, the tracker flag.
constexpr uint16_t BosstiaryTrackerFlagVersion = 1320;

// u32 race id, u8 category, u32 kills, u8 dropped; the tracker flag adds one.
constexpr uint64_t BosstiaryEntrySize = 10;
// 5 bytes: u32 boss id plus u8 race.
constexpr uint64_t UnlockedBossSize = 5;
// 12 bytes: u32 race id plus u64 cooldown time.
constexpr uint64_t BossCooldownSize = 12;

// Reads 14 bytes in a fixed order (1+4+2+1+1+4+1). The field order must match the wire, since
// nothing on the wire marks the fields.
BosstiarySlotData readSlotData(InputMessage& msg)
{
    BosstiarySlotData data;
    data.bossRace = msg.getU8();
    data.killCount = msg.getU32();
    data.lootBonus = msg.getU16();
    data.killBonus = msg.getU8();
    data.bossRaceRepeat = msg.getU8();
    data.removePrice = msg.getU32();
    data.inactive = msg.getU8();
    return data;
}

// A slot's flag and boss id; its data follows only for an unlocked slot that holds a boss.
void readSlot(InputMessage& msg, bool& unlocked, uint32_t& bossId, std::optional<BosstiarySlotData>& data)
{
    // Any nonzero byte counts as unlocked.
    unlocked = msg.getU8() != 0;
    bossId = msg.getU32();
    // A locked slot, or an unlocked slot with boss id 0, has no data block, and the optional stays
    // empty. Such a slot is 5 bytes.
    if (unlocked && bossId != 0)
        data = readSlotData(msg);
}

} // namespace

// Each entry is 10 bytes, or 11 with the tracker flag. The byte after the kills is read and
// dropped to keep the reader in step.
void ProtocolGame::parseBosstiaryInfo(const InputMessagePtr& msg)
{
    const bool withTrackerFlag = g_game.getClientVersion() >= BosstiaryTrackerFlagVersion;
    const uint16_t count = msg->getU16();
    // The minimum entry size grows by one when the tracker flag is present.
    requireEntries(*msg, count, BosstiaryEntrySize + (withTrackerFlag ? 1 : 0));
    std::vector<BosstiaryEntry> entries(count);
    for (BosstiaryEntry& entry : entries) {
        entry.raceId = msg->getU32();
        entry.category = msg->getU8();
        entry.kills = msg->getU32();
        msg->getU8();
        if (withTrackerFlag)
            entry.isTrackerActived = msg->getU8();
    }
    g_game.processBosstiaryInfo(entries);
}

// Four header values come first, then three slots in fixed order. The third slot's boss id is
// stored as boostedBossId.
void ProtocolGame::parseBosstiarySlots(const InputMessagePtr& msg)
{
    BosstiarySlots slots;
    slots.playerPoints = msg->getU32();
    slots.totalPointsNextBonus = msg->getU32();
    slots.currentBonus = msg->getU16();
    slots.nextBonus = msg->getU16();
    readSlot(*msg, slots.isSlotOneUnlocked, slots.bossIdSlotOne, slots.slotOneData);
    readSlot(*msg, slots.isSlotTwoUnlocked, slots.bossIdSlotTwo, slots.slotTwoData);
    readSlot(*msg, slots.isTodaySlotUnlocked, slots.boostedBossId, slots.todaySlotData);
    // The unlocked boss list is on the wire only when this flag is nonzero; otherwise the list
    // stays empty.
    slots.bossesUnlocked = msg->getU8() != 0;
    if (slots.bossesUnlocked) {
        const uint16_t count = msg->getU16();
        requireEntries(*msg, count, UnlockedBossSize);
        slots.bossesUnlockedData.reserve(count);
        for (uint16_t i = 0; i < count; ++i) {
            // The id is read into a local first because the evaluation order of function arguments
            // is unspecified, and both reads must happen in wire order.
            const uint32_t bossId = msg->getU32();
            const uint8_t bossRace = msg->getU8();
            slots.bossesUnlockedData.emplace_back(bossId, bossRace);
        }
    }
    g_game.processBosstiarySlots(slots);
}

// The cooldowns go to scripts, not to the game object. Each u64 time is passed on as received.
void ProtocolGame::parseBossCooldown(const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    requireEntries(*msg, count, BossCooldownSize);
    std::vector<BossCooldown> cooldowns(count);
    for (BossCooldown& cooldown : cooldowns) {
        cooldown.bossRaceId = msg->getU32();
        cooldown.cooldownTime = msg->getU64();
    }
    tellGameScripts("onBossCooldown", cooldowns);
}

void ProtocolGame::sendRequestBosstiaryInfo()
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestBosstiaryInfo);
    send(msg);
}

void ProtocolGame::sendRequestBossSlotInfo()
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestBossSlotInfo);
    send(msg);
}

// Six bytes: opcode, action and u32 boss id.
void ProtocolGame::sendRequestBossSlotAction(uint8_t action, uint32_t bossId)
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestBossSlotAction);
    msg->addU8(action);
    msg->addU32(bossId);
    send(msg);
}
