#include "client/world/cyclopedia_bestiary_records.h"

#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

namespace {

// Key-count hints of the record tables; they change nothing scripts can see.
constexpr int MonsterPageKeys = 16;
constexpr int BosstiarySlotsKeys = 15;

template<typename T>
void setKey(const char* key, const T& value)
{
    push_luavalue(value);
    g_lua.setField(key);
}

void pushLoot(const std::vector<BestiaryLootItem>& loot)
{
    g_lua.createTable(static_cast<int>(loot.size()), 0);
    int index = 0;
    for (const BestiaryLootItem& item : loot) {
        g_lua.createTable(0, 5);
        setKey("itemId", item.itemId);
        setKey("diffculty", item.difficulty);
        setKey("specialEvent", item.specialEvent);
        setKey("name", item.name);
        setKey("amount", item.amount);
        g_lua.rawSeti(++index);
    }
}

// Element e's value at index e + 1: elements 0..n-1 make an array, missing ones leave holes.
void pushCombat(const std::map<uint8_t, uint16_t>& combat)
{
    g_lua.createTable(static_cast<int>(combat.size()), 0);
    for (const auto& [element, value] : combat) {
        push_luavalue(value);
        g_lua.rawSeti(element + 1);
    }
}

void setSlotData(const char* key, const std::optional<BosstiarySlotData>& data)
{
    if (data)
        setKey(key, *data);
}

} // namespace

int push_luavalue(const BestiaryRaceEntry& entry)
{
    g_lua.createTable(0, 4);
    setKey("race", entry.race);
    setKey("bestClass", entry.bestClass);
    setKey("count", entry.count);
    setKey("unlockedCount", entry.unlockedCount);
    return 1;
}

int push_luavalue(const BestiaryOverviewEntry& entry)
{
    g_lua.createTable(0, 4);
    setKey("id", entry.id);
    setKey("currentLevel", entry.currentLevel);
    setKey("occurrence", entry.occurrence);
    setKey("creatureAnimusMasteryBonus", entry.creatureAnimusMasteryBonus);
    return 1;
}

int push_luavalue(const BestiaryMonsterData& data)
{
    g_lua.createTable(0, MonsterPageKeys);
    setKey("id", data.id);
    setKey("class", data.className);
    setKey("currentLevel", data.currentLevel);
    setKey("AnimusMasteryPoints", data.animusMasteryPoints);
    setKey("AnimusMasteryBonus", data.animusMasteryBonus);
    setKey("killCounter", data.killCounter);
    setKey("thirdDifficulty", data.thirdDifficulty);
    setKey("secondUnlock", data.secondUnlock);
    setKey("lastProgressKillCount", data.lastProgressKillCount);
    setKey("difficulty", data.difficulty);
    setKey("ocorrence", data.occurrence);
    pushLoot(data.loot);
    g_lua.setField("loot");
    if (data.currentLevel > 1) {
        setKey("charmValue", data.charmValue);
        setKey("attackMode", data.attackMode);
        setKey("maxHealth", data.maxHealth);
        setKey("experience", data.experience);
        setKey("speed", data.speed);
        setKey("armor", data.armor);
        setKey("mitigation", data.mitigation);
    }
    if (data.currentLevel > 2) {
        pushCombat(data.combat);
        g_lua.setField("combat");
        setKey("location", data.location);
    }
    return 1;
}

int push_luavalue(const CharmData& charm)
{
    g_lua.createTable(0, 10);
    setKey("id", charm.id);
    setKey("name", charm.name);
    setKey("description", charm.description);
    setKey("unlockPrice", charm.unlockPrice);
    setKey("unlocked", charm.unlocked);
    setKey("asignedStatus", charm.asignedStatus);
    setKey("raceId", charm.raceId);
    setKey("removeRuneCost", charm.removeRuneCost);
    setKey("availableCharmSlots", charm.availableCharmSlots);
    setKey("tier", charm.tier);
    return 1;
}

int push_luavalue(const BestiaryCharmsData& data)
{
    g_lua.createTable(0, 5);
    setKey("points", data.points);
    setKey("resetAllCharmsCost", data.resetAllCharmsCost);
    setKey("availableCharmSlots", data.availableCharmSlots);
    setKey("charms", data.charms);
    setKey("finishedMonsters", data.finishedMonsters);
    return 1;
}

int push_luavalue(const BosstiaryEntry& entry)
{
    g_lua.createTable(0, 4);
    setKey("raceId", entry.raceId);
    setKey("category", entry.category);
    setKey("kills", entry.kills);
    setKey("isTrackerActived", entry.isTrackerActived);
    return 1;
}

int push_luavalue(const BossCooldown& cooldown)
{
    g_lua.createTable(0, 2);
    setKey("bossRaceId", cooldown.bossRaceId);
    setKey("cooldownTime", cooldown.cooldownTime);
    return 1;
}

int push_luavalue(const BosstiarySlotData& data)
{
    g_lua.createTable(0, 7);
    setKey("bossRace", data.bossRace);
    setKey("killCount", data.killCount);
    setKey("lootBonus", data.lootBonus);
    setKey("killBonus", data.killBonus);
    setKey("bossRaceRepeat", data.bossRaceRepeat);
    setKey("removePrice", data.removePrice);
    setKey("inactive", data.inactive);
    return 1;
}

int push_luavalue(const BosstiarySlots& slots)
{
    g_lua.createTable(0, BosstiarySlotsKeys);
    setKey("playerPoints", slots.playerPoints);
    setKey("totalPointsNextBonus", slots.totalPointsNextBonus);
    setKey("currentBonus", slots.currentBonus);
    setKey("nextBonus", slots.nextBonus);
    setKey("isSlotOneUnlocked", slots.isSlotOneUnlocked);
    setKey("bossIdSlotOne", slots.bossIdSlotOne);
    setSlotData("slotOneData", slots.slotOneData);
    setKey("isSlotTwoUnlocked", slots.isSlotTwoUnlocked);
    setKey("bossIdSlotTwo", slots.bossIdSlotTwo);
    setSlotData("slotTwoData", slots.slotTwoData);
    setKey("isTodaySlotUnlocked", slots.isTodaySlotUnlocked);
    setKey("boostedBossId", slots.boostedBossId);
    setSlotData("todaySlotData", slots.todaySlotData);
    setKey("bossesUnlocked", slots.bossesUnlocked);
    g_lua.createTable(static_cast<int>(slots.bossesUnlockedData.size()), 0);
    int index = 0;
    for (const auto& [bossId, bossRace] : slots.bossesUnlockedData) {
        g_lua.createTable(0, 2);
        setKey("bossId", bossId);
        setKey("bossRace", bossRace);
        g_lua.rawSeti(++index);
    }
    g_lua.setField("bossesUnlockedData");
    return 1;
}
