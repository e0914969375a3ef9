/*
 * Converts the bestiary, charm and bosstiary records into Lua tables. Each push_luavalue creates
 * one table, fills it by key and returns 1. The loot, combat and unlocked-boss lists are built
 * inline as arrays. The monster page adds keys by its level, and slot data that is absent sets no
 * key, so scripts read nil there.
 */
#include "client/world/cyclopedia_bestiary_records.h"

#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

namespace {

// Key-count hints of the record tables; they change nothing scripts can see.
constexpr int MonsterPageKeys = 16;
// 15 is every key a BosstiarySlots table can get: 12 always present, plus the three slot-data keys
// when present.
constexpr int BosstiarySlotsKeys = 15;

void pushLoot(const std::vector<BestiaryLootItem>& loot)
{
    // One {itemId, diffculty, specialEvent, name, amount} table per entry at indices 1..n in
    // vector order; empty loot gives an empty table.
    g_lua.createTable(static_cast<int>(loot.size()), 0);
    int index = 0;
    for (const BestiaryLootItem& item : loot) {
        g_lua.createTable(0, 5);
        setTableField("itemId", item.itemId);
        setTableField("diffculty", item.difficulty);
        setTableField("specialEvent", item.specialEvent);
        setTableField("name", item.name);
        setTableField("amount", item.amount);
        g_lua.rawSeti(++index);
    }
}

// Element e's value at index e + 1: elements 0..n-1 make an array, missing ones leave holes.
void pushCombat(const std::map<uint8_t, uint16_t>& combat)
{
    // Worked example: {0:10, 1:20, 3:40} gives t[1]=10, t[2]=20, t[4]=40 with t[3] nil. The key is
    // widened to int before adding 1, so element 255 lands at 256.
    g_lua.createTable(static_cast<int>(combat.size()), 0);
    for (const auto& [element, value] : combat) {
        // The value is pushed, then rawSeti pops it into the table.
        push_luavalue(value);
        g_lua.rawSeti(element + 1);
    }
}

void setSlotData(const char* key, const std::optional<BosstiarySlotData>& data)
{
    // An empty optional leaves the key unset rather than storing a placeholder.
    if (data)
        setTableField(key, *data);
}

} // namespace

int push_luavalue(const BestiaryRaceEntry& entry)
{
    g_lua.createTable(0, 4);
    setTableField("race", entry.race);
    setTableField("bestClass", entry.bestClass);
    setTableField("count", entry.count);
    setTableField("unlockedCount", entry.unlockedCount);
    return 1;
}

int push_luavalue(const BestiaryOverviewEntry& entry)
{
    g_lua.createTable(0, 4);
    setTableField("id", entry.id);
    setTableField("currentLevel", entry.currentLevel);
    setTableField("occurrence", entry.occurrence);
    setTableField("creatureAnimusMasteryBonus", entry.creatureAnimusMasteryBonus);
    return 1;
}

int push_luavalue(const BestiaryMonsterData& data)
{
    g_lua.createTable(0, MonsterPageKeys);
    setTableField("id", data.id);
    // The script key is "class", though the field is className.
    setTableField("class", data.className);
    setTableField("currentLevel", data.currentLevel);
    setTableField("AnimusMasteryPoints", data.animusMasteryPoints);
    setTableField("AnimusMasteryBonus", data.animusMasteryBonus);
    setTableField("killCounter", data.killCounter);
    setTableField("thirdDifficulty", data.thirdDifficulty);
    setTableField("secondUnlock", data.secondUnlock);
    setTableField("lastProgressKillCount", data.lastProgressKillCount);
    setTableField("difficulty", data.difficulty);
    setTableField("ocorrence", data.occurrence);
    pushLoot(data.loot);
    g_lua.setField("loot");
    // Level 1 and below stop after loot (12 keys). Level 2 adds these seven statistics (19 keys),
    // and level 3 and above also add combat and location (21 keys).
    if (data.currentLevel > 1) {
        setTableField("charmValue", data.charmValue);
        setTableField("attackMode", data.attackMode);
        setTableField("maxHealth", data.maxHealth);
        setTableField("experience", data.experience);
        setTableField("speed", data.speed);
        setTableField("armor", data.armor);
        setTableField("mitigation", data.mitigation);
    }
    if (data.currentLevel > 2) {
        // The combat table is pushed and then popped into the page under "combat".
        pushCombat(data.combat);
        g_lua.setField("combat");
        setTableField("location", data.location);
    }
    return 1;
}

int push_luavalue(const CharmData& charm)
{
    // All ten fields are pushed, availableCharmSlots included, so scripts read 0 there unless the
    // record was given a value.
    g_lua.createTable(0, 10);
    setTableField("id", charm.id);
    setTableField("name", charm.name);
    setTableField("description", charm.description);
    setTableField("unlockPrice", charm.unlockPrice);
    setTableField("unlocked", charm.unlocked);
    setTableField("asignedStatus", charm.asignedStatus);
    setTableField("raceId", charm.raceId);
    setTableField("removeRuneCost", charm.removeRuneCost);
    setTableField("availableCharmSlots", charm.availableCharmSlots);
    setTableField("tier", charm.tier);
    return 1;
}

int push_luavalue(const BestiaryCharmsData& data)
{
    g_lua.createTable(0, 5);
    setTableField("points", data.points);
    setTableField("resetAllCharmsCost", data.resetAllCharmsCost);
    setTableField("availableCharmSlots", data.availableCharmSlots);
    setTableField("charms", data.charms);
    setTableField("finishedMonsters", data.finishedMonsters);
    return 1;
}

int push_luavalue(const BosstiaryEntry& entry)
{
    g_lua.createTable(0, 4);
    setTableField("raceId", entry.raceId);
    setTableField("category", entry.category);
    setTableField("kills", entry.kills);
    // Stored as the uint8_t number, so scripts compare it with numbers, not true/false.
    setTableField("isTrackerActived", entry.isTrackerActived);
    return 1;
}

int push_luavalue(const BossCooldown& cooldown)
{
    g_lua.createTable(0, 2);
    setTableField("bossRaceId", cooldown.bossRaceId);
    setTableField("cooldownTime", cooldown.cooldownTime);
    return 1;
}

int push_luavalue(const BosstiarySlotData& data)
{
    g_lua.createTable(0, 7);
    setTableField("bossRace", data.bossRace);
    setTableField("killCount", data.killCount);
    setTableField("lootBonus", data.lootBonus);
    setTableField("killBonus", data.killBonus);
    setTableField("bossRaceRepeat", data.bossRaceRepeat);
    setTableField("removePrice", data.removePrice);
    setTableField("inactive", data.inactive);
    return 1;
}

int push_luavalue(const BosstiarySlots& slots)
{
    g_lua.createTable(0, BosstiarySlotsKeys);
    setTableField("playerPoints", slots.playerPoints);
    setTableField("totalPointsNextBonus", slots.totalPointsNextBonus);
    setTableField("currentBonus", slots.currentBonus);
    setTableField("nextBonus", slots.nextBonus);
    setTableField("isSlotOneUnlocked", slots.isSlotOneUnlocked);
    setTableField("bossIdSlotOne", slots.bossIdSlotOne);
    setSlotData("slotOneData", slots.slotOneData);
    setTableField("isSlotTwoUnlocked", slots.isSlotTwoUnlocked);
    setTableField("bossIdSlotTwo", slots.bossIdSlotTwo);
    setSlotData("slotTwoData", slots.slotTwoData);
    setTableField("isTodaySlotUnlocked", slots.isTodaySlotUnlocked);
    setTableField("boostedBossId", slots.boostedBossId);
    setSlotData("todaySlotData", slots.todaySlotData);
    setTableField("bossesUnlocked", slots.bossesUnlocked);
    // Each (boss id, boss race) pair becomes a {bossId, bossRace} table at indices 1..n in vector
    // order.
    g_lua.createTable(static_cast<int>(slots.bossesUnlockedData.size()), 0);
    int index = 0;
    for (const auto& [bossId, bossRace] : slots.bossesUnlockedData) {
        g_lua.createTable(0, 2);
        setTableField("bossId", bossId);
        setTableField("bossRace", bossRace);
        g_lua.rawSeti(++index);
    }
    // Pops the array into the slots table; the slots table is the value left for the caller.
    g_lua.setField("bossesUnlockedData");
    return 1;
}
