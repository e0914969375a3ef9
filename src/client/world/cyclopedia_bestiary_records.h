// The bestiary, charm and bosstiary records as the game protocol reads them, and their Lua tables. The
// protocol fills a record and hands it by value to the g_game event that receives it; nothing keeps one.
// The tables' keys are the scripts' interface and keep their spellings (`ocorrence`, `diffculty`,
// `asignedStatus`, `isTrackerActived`). Integers arrive with their full unsigned value. Lua thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One monster class of the bestiary: `race` is its 0-based place in the list the server sent.
struct BestiaryRaceEntry
{
    uint8_t race{0};
    std::string bestClass;
    uint16_t count{0};
    uint16_t unlockedCount{0};
};

// One race of a class: occurrence and animus bonus are 0 where the wire does not carry them.
struct BestiaryOverviewEntry
{
    uint16_t id{0};
    uint8_t currentLevel{0};
    uint8_t occurrence{0};
    uint16_t creatureAnimusMasteryBonus{0};
};

// An entry of a monster's loot; an entry without an item has an empty name and amount 0.
struct BestiaryLootItem
{
    uint16_t itemId{0};
    uint8_t difficulty{0};
    uint8_t specialEvent{0};
    std::string name;
    uint8_t amount{0};
};

// A monster page. The fields after `loot` are filled only at the levels that send them: the creature's
// statistics above level 1, `combat` and `location` above level 2.
struct BestiaryMonsterData
{
    uint16_t id{0};
    std::string className;
    uint8_t currentLevel{0};
    uint16_t animusMasteryBonus{0};
    uint16_t animusMasteryPoints{0};
    uint32_t killCounter{0};
    uint16_t thirdDifficulty{0};
    uint16_t secondUnlock{0};
    uint16_t lastProgressKillCount{0};
    uint8_t difficulty{0};
    uint8_t occurrence{0};
    std::vector<BestiaryLootItem> loot;
    uint16_t charmValue{0};
    uint8_t attackMode{0};
    uint32_t maxHealth{0};
    uint32_t experience{0};
    uint16_t speed{0};
    uint16_t armor{0};
    double mitigation{0};
    // Element number -> value; the table holds each value at element number + 1.
    std::map<uint8_t, uint16_t> combat;
    std::string location;
};

// One charm of the charm window; a field a client version does not send stays 0, empty or false.
struct CharmData
{
    uint8_t id{0};
    std::string name;
    std::string description;
    uint16_t unlockPrice{0};
    bool unlocked{false};
    bool asignedStatus{false};
    uint16_t raceId{0};
    uint32_t removeRuneCost{0};
    // Never on the wire.
    uint8_t availableCharmSlots{0};
    uint8_t tier{0};
};

struct BestiaryCharmsData
{
    uint64_t resetAllCharmsCost{0};
    uint8_t availableCharmSlots{0};
    uint32_t points{0};
    std::vector<CharmData> charms;
    // Race ids.
    std::vector<uint16_t> finishedMonsters;
};

struct BosstiaryEntry
{
    uint32_t raceId{0};
    uint8_t category{0};
    uint32_t kills{0};
    // A number for the scripts, not a boolean.
    uint8_t isTrackerActived{0};
};

struct BossCooldown
{
    uint32_t bossRaceId{0};
    uint64_t cooldownTime{0};
};

struct BosstiarySlotData
{
    uint8_t bossRace{0};
    uint32_t killCount{0};
    uint16_t lootBonus{0};
    uint8_t killBonus{0};
    uint8_t bossRaceRepeat{0};
    uint32_t removePrice{0};
    // A number for the scripts, not a boolean.
    uint8_t inactive{0};
};

// The boss slots: each slot's data is there only when the slot is unlocked and holds a boss.
struct BosstiarySlots
{
    uint32_t playerPoints{0};
    uint32_t totalPointsNextBonus{0};
    uint16_t currentBonus{0};
    uint16_t nextBonus{0};
    bool isSlotOneUnlocked{false};
    uint32_t bossIdSlotOne{0};
    std::optional<BosstiarySlotData> slotOneData;
    bool isSlotTwoUnlocked{false};
    uint32_t bossIdSlotTwo{0};
    std::optional<BosstiarySlotData> slotTwoData;
    bool isTodaySlotUnlocked{false};
    uint32_t boostedBossId{0};
    std::optional<BosstiarySlotData> todaySlotData;
    bool bossesUnlocked{false};
    // (boss id, boss race) in wire order.
    std::vector<std::pair<uint32_t, uint8_t>> bossesUnlockedData;
};

// Each pushes one new table and returns 1. Loot entries and unlocked bosses are pushed inline by their record.
int push_luavalue(const BestiaryRaceEntry& entry);
int push_luavalue(const BestiaryOverviewEntry& entry);
int push_luavalue(const BestiaryMonsterData& data);
int push_luavalue(const CharmData& charm);
int push_luavalue(const BestiaryCharmsData& data);
int push_luavalue(const BosstiaryEntry& entry);
int push_luavalue(const BossCooldown& cooldown);
int push_luavalue(const BosstiarySlotData& data);
int push_luavalue(const BosstiarySlots& slots);
