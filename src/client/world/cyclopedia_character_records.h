// The records of the cyclopedia's character window and of the inspection window, as the game protocol reads
// them from the server's character-info and inspection messages, with their Lua tables (one push_luavalue
// overload each). Plain values: the parser fills one, the game hands it to a g_game event and drops it.
// The offence, defence and miscellaneous pages are described once, by field tables that both the parser and
// the Lua conversion walk. Lua thread only for the conversions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/world/outfit.h"

class Item;
using ItemPtr = std::shared_ptr<Item>;

// A description line of an inspection: label and value, in Lua {key, value}.
using DescriptionPair = std::pair<std::string, std::string>;
using DescriptionPairs = std::vector<DescriptionPair>;

struct CyclopediaCharacterGeneralStats
{
    uint64_t experience{0};
    uint16_t level{0};
    uint16_t levelPercent{0};
    uint16_t baseExpGain{0};
    uint16_t lowLevelExpBonus{0};
    uint16_t xpBoostPercent{0};
    uint16_t staminaExpBonus{0};
    uint16_t xpBoostBonusRemainingTime{0};
    uint8_t canBuyXpBoost{0};
    uint32_t health{0};
    uint32_t maxHealth{0};
    uint32_t mana{0};
    uint32_t maxMana{0};
    uint8_t soul{0};
    uint16_t staminaMinutes{0};
    uint16_t regenerationCondition{0};
    uint16_t offlineTrainingTime{0};
    uint16_t speed{0};
    uint16_t baseSpeed{0};
    uint32_t capacity{0};
    uint32_t baseCapacity{0};
    uint32_t freeCapacity{0};
    uint16_t magicLevel{0};
    uint16_t baseMagicLevel{0};
    uint16_t loyaltyMagicLevel{0};
    uint16_t magicLevelPercent{0};
};

struct CyclopediaCharacterCombatStats
{
    uint8_t weaponElement{0};
    uint16_t weaponMaxHitChance{0};
    uint8_t weaponElementDamage{0};
    uint8_t weaponElementType{0};
    uint16_t defense{0};
    uint16_t armor{0};
    uint8_t haveBlessings{0};
};

// The entries of the statistics pages' lists.
struct ElementValue
{
    uint8_t element{0};
    double value{0};
};
// A defence resistance: on the wire only the entries of the element kind carry (and keep) a value.
struct ResistanceEntry
{
    uint8_t element{0};
    double value{0};
};
struct AccuracyEntry
{
    uint8_t range{0};
    double chance{0};
};
struct TargetValue
{
    std::string name;
    double value{0};
};
struct SkillBonus
{
    uint8_t skillId{0};
    double valueA{0};
    double valueB{0};
};
// A concoction or an active food.
struct TimedEntry
{
    uint16_t id{0};
    uint32_t duration{0};
};
struct AugmentEntry
{
    uint16_t spellId{0};
    uint8_t type{0};
    double value{0};
};

// Values of a page that are read and dropped.
struct DroppedDouble
{
};
struct DroppedU16
{
};

// One field of a statistics page in wire order: its Lua key (null for a dropped value), what the record keeps
// it in (the member's type is the wire type; a list member names the list's layout), the first client version
// that sends it and a game feature it needs.
template<class Record>
struct StatsField
{
    using Member = std::variant<DroppedDouble, DroppedU16, double Record::*, uint8_t Record::*, uint16_t Record::*,
                                uint32_t Record::*, std::vector<uint16_t> Record::*,
                                std::vector<ElementValue> Record::*, std::vector<ResistanceEntry> Record::*,
                                std::vector<AccuracyEntry> Record::*, std::vector<TargetValue> Record::*,
                                std::vector<SkillBonus> Record::*, std::vector<TimedEntry> Record::*,
                                std::vector<AugmentEntry> Record::*>;
    static constexpr int NoFeature = -1;

    const char* key;
    Member member;
    uint16_t fromVersion{0};
    int feature{NoFeature};
};

struct CyclopediaCharacterOffenceStats
{
    double critChanceTotal{0};
    double critChanceEquipament{0};
    double critChanceFlat{0};
    double critChanceImbuement{0};
    double critChanceWheel{0};
    double critChanceConcoction{0};
    double critDamageTotal{0};
    double critDamageEquipament{0};
    double critDamageFlat{0};
    double critDamageImbuement{0};
    double critDamageWheel{0};
    double critDamageConcoction{0};
    double lifeLeechTotal{0};
    double lifeLeechEquipament{0};
    double lifeLeechImbuement{0};
    double lifeLeechWheel{0};
    double lifeLeechEventBonus{0};
    double manaLeechTotal{0};
    double manaLeechEquipament{0};
    double manaLeechImbuement{0};
    double manaLeechWheel{0};
    double manaLeechEventBonus{0};
    double onslaught{0};
    double onslaughtBase{0};
    double onslaughtBonus{0};
    double onslaughtEventBonus{0};
    double cleavePercent{0};
    // A fixed number of values: PerfectShotValues(client version).
    std::vector<uint16_t> perfectShotDamage;
    uint16_t flatDamage{0};
    uint16_t flatDamageBase{0};
    uint16_t flatDamageWheel{0};
    uint16_t weaponAttack{0};
    uint16_t weaponFlatModifier{0};
    uint16_t weaponDamage{0};
    uint8_t weaponSkillType{0};
    uint16_t weaponSkillLevel{0};
    uint16_t weaponSkillModifier{0};
    uint8_t weaponElement{0};
    double weaponElementDamage{0};
    uint8_t weaponElementType{0};
    std::vector<AccuracyEntry> weaponAccuracy;
    double damagePowerfulFoes{0};
    std::vector<TargetValue> damageSpecificTargets;
    std::vector<ElementValue> damageElements;
    double offensiveRuneDamage{0};
    double autoAttackDamage{0};
    std::vector<ElementValue> critDamageElements;
    double critDamageOffensiveRunes{0};
    double critDamageAutoAttack{0};
    uint16_t lifeGainHit{0};
    uint16_t manaGainHit{0};
    uint16_t lifeGainKill{0};
    uint16_t manaGainKill{0};
    std::vector<SkillBonus> extraDamageSkills;
    std::vector<SkillBonus> extraDamageSpells;
    std::vector<SkillBonus> extraHealingSpells;
    double damageHighHp{0};
    double damageLowHp{0};
    double armorPenetration{0};
    std::vector<ElementValue> elementalPierce;

    // The perfect-shot list's length: it is not on the wire.
    static constexpr size_t PerfectShotValues(uint16_t clientVersion) { return clientVersion >= 1510 ? 7 : 5; }
};

struct CyclopediaCharacterDefenceStats
{
    double dodgeTotal{0};
    double dodgeBase{0};
    double dodgeBonus{0};
    double dodgeWheel{0};
    uint32_t magicShieldCapacity{0};
    uint16_t magicShieldCapacityFlat{0};
    double magicShieldCapacityPercent{0};
    uint16_t reflectPhysical{0};
    uint16_t armor{0};
    uint16_t defense{0};
    uint16_t defenseEquipment{0};
    uint8_t defenseSkillType{0};
    uint16_t shieldingSkill{0};
    uint16_t defenseWheel{0};
    double mitigation{0};
    double mitigationBase{0};
    double mitigationEquipment{0};
    double mitigationShield{0};
    double mitigationWheel{0};
    double mitigationCombatTactics{0};
    std::vector<ResistanceEntry> resistances;
};

struct CyclopediaCharacterMiscStats
{
    double momentumTotal{0};
    double momentumBase{0};
    double momentumBonus{0};
    double momentumWheel{0};
    double dodgeTotal{0};
    double dodgeBase{0};
    double dodgeBonus{0};
    double dodgeWheel{0};
    double damageReflectionTotal{0};
    double damageReflectionBase{0};
    double damageReflectionBonus{0};
    uint8_t haveBlesses{0};
    uint8_t totalBlesses{0};
    std::vector<TimedEntry> concoctions;
    std::vector<TimedEntry> activeFoods;
    std::vector<AugmentEntry> weaponProficiencyAugments;
    std::vector<AugmentEntry> wheelAugments;
    std::vector<AugmentEntry> equippedAugments;
};

// The pages' layouts, in wire order (which is also the order of the Lua keys).
const std::vector<StatsField<CyclopediaCharacterOffenceStats>>& offenceStatsFields();
const std::vector<StatsField<CyclopediaCharacterDefenceStats>>& defenceStatsFields();
const std::vector<StatsField<CyclopediaCharacterMiscStats>>& miscStatsFields();

struct ItemSummaryEntry
{
    uint16_t itemId{0};
    uint8_t tier{0};
    uint32_t amount{0};
};

struct CyclopediaCharacterItemSummary
{
    std::vector<ItemSummaryEntry> inventory;
    std::vector<ItemSummaryEntry> store;
    std::vector<ItemSummaryEntry> stash;
    std::vector<ItemSummaryEntry> depot;
    std::vector<ItemSummaryEntry> inbox;
};

// The character's and its mount's colours.
struct LookColors
{
    uint8_t head{0};
    uint8_t body{0};
    uint8_t legs{0};
    uint8_t feet{0};
    uint8_t mountHead{0};
    uint8_t mountBody{0};
    uint8_t mountLegs{0};
    uint8_t mountFeet{0};
};

struct OutfitAddonEntry
{
    uint16_t lookType{0};
    std::string name;
    uint8_t addons{0};
    uint8_t type{0};
    uint32_t isCurrent{0};
};

struct MountEntry
{
    uint16_t mountId{0};
    std::string name;
    uint8_t type{0};
    uint32_t isCurrent{0};
};

struct OutfitEntry
{
    uint16_t lookType{0};
    std::string name;
    uint8_t type{0};
    uint32_t isCurrent{0};
};

struct RecentDeathEntry
{
    uint32_t timestamp{0};
    std::string cause;
};

struct RecentKillEntry
{
    uint32_t timestamp{0};
    std::string description;
    uint8_t status{0};
};

// What one inventory slot of an inspected character holds. The item is shared with the scripts.
struct InspectedItem
{
    uint8_t slot{0};
    std::string name;
    ItemPtr item;
    std::vector<uint16_t> imbuements;
    DescriptionPairs descriptions;
};

struct CharacterInspection
{
    static constexpr uint8_t CharacterInspectionType = 3;

    uint8_t inspectionType{CharacterInspectionType};
    uint32_t creatureId{0};
    std::vector<InspectedItem> inventoryItems;
    std::string playerName;
    Outfit outfit;
    DescriptionPairs playerDescriptions;
};

// The inspection of one object.
struct ItemDetail
{
    uint8_t inspectionType{0};
    uint32_t creatureId{0};
    std::string name;
    ItemPtr item;
    std::vector<uint16_t> imbuements;
    DescriptionPairs descriptions;
};

int push_luavalue(const CyclopediaCharacterGeneralStats& stats);
int push_luavalue(const CyclopediaCharacterCombatStats& stats);
int push_luavalue(const CyclopediaCharacterOffenceStats& stats);
int push_luavalue(const CyclopediaCharacterDefenceStats& stats);
int push_luavalue(const CyclopediaCharacterMiscStats& stats);
int push_luavalue(const ElementValue& entry);
int push_luavalue(const ResistanceEntry& entry);
int push_luavalue(const AccuracyEntry& entry);
int push_luavalue(const TargetValue& entry);
int push_luavalue(const SkillBonus& entry);
int push_luavalue(const TimedEntry& entry);
int push_luavalue(const AugmentEntry& entry);
int push_luavalue(const ItemSummaryEntry& entry);
int push_luavalue(const CyclopediaCharacterItemSummary& summary);
int push_luavalue(const LookColors& colors);
int push_luavalue(const OutfitAddonEntry& entry);
int push_luavalue(const MountEntry& entry);
int push_luavalue(const OutfitEntry& entry);
int push_luavalue(const RecentDeathEntry& entry);
int push_luavalue(const RecentKillEntry& entry);
int push_luavalue(const InspectedItem& entry);
int push_luavalue(const CharacterInspection& inspection);
int push_luavalue(const ItemDetail& detail);
