// The bestiary: monster classes, the races of a class, monster pages, charms and the cyclopedia tracker,
// and the requests of the bestiary window.
#include <string>
#include <tuple>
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

// Opcode bytes that open each outgoing bestiary request. Each send method writes one of them first
// and then its own fields.
enum BestiaryOpcode : uint8_t
{
    StatusTrackerBestiary = 0x2A,
    RequestBestiary = 0xE1,
    RequestBestiaryOverview = 0xE2,
    RequestBestiarySearch = 0xE3,
    BuyCharmRune = 0xE4,
};

// Animus mastery values and the overview's closing value come with this version.
constexpr uint16_t AnimusMasteryVersion = 1340;
// Charms are sent by id and tier, finished monsters as u32, and monster pages lose their trailing flag group.
constexpr uint16_t CompactCharmsVersion = 1410;
// From this client version the tracker message starts with a kind byte. Older versions read no
// such byte and report kind 0.
constexpr uint16_t CyclopediaTrackerKindVersion = 1320;

// Smallest wire sizes of the list entries: a string is at least its u16 length.
constexpr uint64_t ClassEntrySize = 6;
// 3 bytes: the u16 race id plus the u8 level. The occurrence byte and the animus value are
// optional, so they are not counted.
constexpr uint64_t RaceEntrySize = 3;
// 4 bytes: u16 item id, u8 difficulty and u8 event byte. The name and amount follow only for a
// nonzero id, so they are left out.
constexpr uint64_t LootEntrySize = 4;
// 3 bytes: a u8 element followed by its u16 value.
constexpr uint64_t CombatEntrySize = 3;
// 10 bytes for the shortest legacy entry, a locked charm with empty strings: u8 id, two 2-byte
// string lengths, u8, u16 price, u8 unlocked flag and the trailing u8 (1+2+2+1+2+1+1).
constexpr uint64_t LegacyCharmSize = 10;
// 3 bytes: id, tier and unlocked flag. The race id and cost follow only for an unlocked charm.
constexpr uint64_t CompactCharmSize = 3;
// 13 bytes: u16 + u32 + three u16 + u8 (2+4+2+2+2+1). Tracker entries have no optional parts.
constexpr uint64_t TrackerEntrySize = 13;

} // namespace

// Reads the class list. Each class's window position is its index in the list, not a value from
// the wire.
void ProtocolGame::parseBestiaryRaces(const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    // The count is passed with the 6-byte minimum (2-byte string length plus two u16) before the
    // vector of count entries is created.
    requireEntries(*msg, count, ClassEntrySize);
    std::vector<BestiaryRaceEntry> classes(count);
    for (uint16_t i = 0; i < count; ++i) {
        BestiaryRaceEntry& entry = classes[i];
        // The position counted in one byte, as the window expects.
        entry.race = static_cast<uint8_t>(i);
        entry.bestClass = msg->getString();
        entry.count = msg->getU16();
        entry.unlockedCount = msg->getU16();
    }
    g_game.processParseBestiaryRaces(classes);
}

// Reads one class's races. Each entry's length depends on its level and on the client version.
void ProtocolGame::parseBestiaryOverview(const InputMessagePtr& msg)
{
    // From version 1340 every race carries an extra u16, and one more u16 closes the list.
    const bool withAnimus = g_game.getClientVersion() >= AnimusMasteryVersion;
    const std::string className = msg->getString();
    const uint16_t count = msg->getU16();
    requireEntries(*msg, count, RaceEntrySize);
    std::vector<BestiaryOverviewEntry> races(count);
    for (BestiaryOverviewEntry& entry : races) {
        entry.id = msg->getU16();
        entry.currentLevel = msg->getU8();
        // A race at level 0 sends no occurrence byte and keeps the default. Such an entry is 2+1
        // bytes, or 5 with the animus value.
        if (entry.currentLevel != 0)
            entry.occurrence = msg->getU8();
        if (withAnimus)
            entry.creatureAnimusMasteryBonus = msg->getU16();
    }
    // The closing value comes after all entries. Older versions pass 0 instead.
    const uint16_t value = withAnimus ? msg->getU16() : 0;
    g_game.processParseBestiaryOverview(className, races, value);
}

// Fields arrive in a fixed order. Each level above 1 adds a further block, so currentLevel decides
// how many bytes the page has.
void ProtocolGame::parseBestiaryMonsterData(const InputMessagePtr& msg)
{
    const uint16_t version = g_game.getClientVersion();
    BestiaryMonsterData data;
    data.id = msg->getU16();
    data.className = msg->getString();
    data.currentLevel = msg->getU8();
    // The two animus values sit between the level and the kill counter, and only from version 1340
    // on.
    if (version >= AnimusMasteryVersion) {
        data.animusMasteryBonus = msg->getU16();
        data.animusMasteryPoints = msg->getU16();
    }
    data.killCounter = msg->getU32();
    data.thirdDifficulty = msg->getU16();
    data.secondUnlock = msg->getU16();
    data.lastProgressKillCount = msg->getU16();
    data.difficulty = msg->getU8();
    data.occurrence = msg->getU8();

    // The loot count is one byte, so a page holds at most 255 loot entries.
    const uint8_t lootCount = msg->getU8();
    requireEntries(*msg, lootCount, LootEntrySize);
    data.loot.resize(lootCount);
    for (BestiaryLootItem& item : data.loot) {
        item.itemId = msg->getU16();
        item.difficulty = msg->getU8();
        item.specialEvent = msg->getU8();
        // An item id of 0 has no name or amount on the wire; that entry keeps their defaults.
        if (item.itemId != 0) {
            item.name = msg->getString();
            item.amount = msg->getU8();
        }
    }

    // From level 2 the stats block follows. The byte read after the attack mode is discarded only
    // to keep the reader in step.
    if (data.currentLevel > 1) {
        data.charmValue = msg->getU16();
        data.attackMode = msg->getU8();
        msg->getU8();
        data.maxHealth = msg->getU32();
        data.experience = msg->getU32();
        data.speed = msg->getU16();
        data.armor = msg->getU16();
        data.mitigation = msg->getDouble();
    }
    // From level 3 the element list and the location follow.
    if (data.currentLevel > 2) {
        const uint8_t elementCount = msg->getU8();
        requireEntries(*msg, elementCount, CombatEntrySize);
        for (uint8_t i = 0; i < elementCount; ++i) {
            const uint8_t element = msg->getU8();
            // A repeated element id overwrites the earlier value, so the later one is kept.
            data.combat[element] = msg->getU16();
        }
        // The u16 is only a presence test. The location string follows when it is nonzero, and the
        // number itself is not stored.
        if (msg->getU16() != 0)
            data.location = msg->getString();
    }
    // Before 1410, pages from level 4 end with a flag group that is consumed and dropped. A
    // nonzero flag is followed by u8 and u32 (6 bytes in all), a zero flag by one u8 (2 bytes).
    if (version < CompactCharmsVersion && data.currentLevel > 3) {
        if (msg->getU8() != 0) {
            msg->getU8();
            msg->getU32();
        } else {
            msg->getU8();
        }
    }
    g_game.processUpdateBestiaryMonsterData(data);
}

// Two layouts, chosen by version 1410. The compact one sends ids and tiers; the legacy one sends
// names, descriptions and prices.
void ProtocolGame::parseBestiaryCharmsData(const InputMessagePtr& msg)
{
    const bool compact = g_game.getClientVersion() >= CompactCharmsVersion;
    BestiaryCharmsData data;
    // The compact layout opens with a u64 reset cost, the legacy one with u32 charm points.
    if (compact)
        data.resetAllCharmsCost = msg->getU64();
    else
        data.points = msg->getU32();

    const uint8_t charmCount = msg->getU8();
    requireEntries(*msg, charmCount, compact ? CompactCharmSize : LegacyCharmSize);
    data.charms.resize(charmCount);
    for (CharmData& charm : data.charms) {
        charm.id = msg->getU8();
        if (compact) {
            charm.tier = msg->getU8();
            // Only a byte equal to 1 counts as unlocked; any other value leaves the charm locked.
            charm.unlocked = msg->getU8() == 1;
            if (charm.unlocked) {
                // An unlocked compact charm is always marked assigned and always carries a race id
                // and a removal cost.
                charm.asignedStatus = true;
                charm.raceId = msg->getU16();
                charm.removeRuneCost = msg->getU32();
            }
            continue;
        }
        charm.name = msg->getString();
        charm.description = msg->getString();
        msg->getU8();
        charm.unlockPrice = msg->getU16();
        charm.unlocked = msg->getU8() == 1;
        // The legacy layout has no tier byte, so the tier is derived: 1 when unlocked, 0 when
        // locked.
        charm.tier = charm.unlocked ? 1 : 0;
        // A locked legacy charm ends with a single byte, which is read and dropped.
        if (!charm.unlocked) {
            msg->getU8();
            continue;
        }
        // An unlocked legacy charm has an assignment flag. The race id and cost follow only when
        // the flag is nonzero.
        if (msg->getU8() != 0) {
            charm.asignedStatus = true;
            charm.raceId = msg->getU16();
            charm.removeRuneCost = msg->getU32();
        }
    }

    // The byte after the charms is the slot count in the compact layout and is dropped in the
    // legacy one.
    if (compact)
        data.availableCharmSlots = msg->getU8();
    else
        msg->getU8();

    const uint16_t finishedCount = msg->getU16();
    // Finished monsters take 4 bytes each in the compact layout and 2 in the legacy one, matching
    // the u32 and u16 reads below.
    requireEntries(*msg, finishedCount, compact ? 4 : 2);
    data.finishedMonsters.reserve(finishedCount);
    for (uint16_t i = 0; i < finishedCount; ++i)
        data.finishedMonsters.push_back(compact ? static_cast<uint16_t>(msg->getU32()) : msg->getU16());
    g_game.processUpdateBestiaryCharmsData(data);
}

void ProtocolGame::parseCyclopediaTracker(const InputMessagePtr& msg)
{
    // The kind byte exists only from version 1320.
    const uint8_t kind = g_game.getClientVersion() >= CyclopediaTrackerKindVersion ? msg->getU8() : 0;
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, TrackerEntrySize);
    // Tuple fields follow wire order. The entries go to scripts unnamed, as six positional values.
    std::vector<std::tuple<uint16_t, uint32_t, uint16_t, uint16_t, uint16_t, uint8_t>> entries;
    entries.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint16_t first = msg->getU16();
        const uint32_t second = msg->getU32();
        const uint16_t third = msg->getU16();
        const uint16_t fourth = msg->getU16();
        const uint16_t fifth = msg->getU16();
        const uint8_t sixth = msg->getU8();
        entries.emplace_back(first, second, third, fourth, fifth, sixth);
    }
    tellGameScripts("onParseCyclopediaTracker", kind, entries);
}

// Bodyless request: only the opcode byte is sent.
void ProtocolGame::sendRequestBestiary()
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestBestiary);
    send(msg);
}

// The flag byte picks the body: a race id list when searching, otherwise the class name. For
// example, a search for races 5 and 9 sends opcode, 1, count 2, 5, 9, which is 8 bytes.
void ProtocolGame::sendRequestBestiaryOverview(const std::string& className, bool search,
                                               const std::vector<uint16_t>& raceIds)
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestBestiaryOverview);
    msg->addU8(search ? 1 : 0);
    if (search) {
        // A list too long for its u16 count is too long for the message: the writer refuses it first.
        msg->addU16(static_cast<uint16_t>(raceIds.size()));
        for (const uint16_t raceId : raceIds)
            msg->addU16(raceId);
    } else {
        msg->addString(className);
    }
    send(msg);
}

void ProtocolGame::sendRequestBestiarySearch(uint16_t raceId)
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestBestiarySearch);
    msg->addU16(raceId);
    send(msg);
}

// Five bytes: opcode, action, charm id and u16 race id.
void ProtocolGame::sendBuyCharmRune(uint8_t action, uint8_t charmId, uint16_t raceId)
{
    auto msg = OutputMessage::create();
    msg->addU8(BuyCharmRune);
    msg->addU8(action);
    msg->addU8(charmId);
    msg->addU16(raceId);
    send(msg);
}

// The status goes out as 0 or 1 after the u16 race id.
void ProtocolGame::sendStatusTrackerBestiary(uint16_t raceId, bool status)
{
    auto msg = OutputMessage::create();
    msg->addU8(StatusTrackerBestiary);
    msg->addU16(raceId);
    msg->addU8(status ? 1 : 0);
    send(msg);
}
