/*
 * Turns the cyclopedia character records and the inspection records into Lua tables. Each
 * push_luavalue creates one new table on the Lua stack, fills it with setTableField and returns 1
 * for that table. The general and combat pages and the small list entries set their keys one by
 * one. The offence, defence and misc pages are instead walked through the same field tables the
 * parser reads them by, so adding a field there adds its Lua key too. Inspection description lists
 * are built separately by pushDescriptions and then attached under a key with g_lua.setField.
 */
#include "client/world/cyclopedia_character_records.h"

#include <type_traits>

#include "client/map/item.h"
#include "client/world/world_lua_values.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

namespace {

// Game features of the pages' layouts.
constexpr int GameDefenceExtraValue = 130;
// The offence page's flat-crit fields, longer perfect-shot list and its last blocks.
constexpr uint16_t OffenceFlatCritVersion = 1510;
constexpr uint16_t OffenceHpBlockVersion = 1521;

// Leaves one new array table on the stack, holding one {key, value} table per pair in the vector's
// order. The caller must attach it at once with g_lua.setField, as the inspection overloads do. An
// empty vector gives an empty array.
void pushDescriptions(const DescriptionPairs& pairs)
{
    // The array part is presized to the pair count; the hash part is left empty.
    g_lua.createTable(static_cast<int>(pairs.size()), 0);
    // The counter is pre-incremented before each store, so Lua indices start at 1.
    int index = 0;
    for (const auto& [key, value] : pairs) {
        // Each pair gets its own two-key table, and the two setTableField calls fill it while it
        // is on top.
        g_lua.createTable(0, 2);
        setTableField("key", key);
        setTableField("value", value);
        // Stores the pair table into the outer array under the next index, so three pairs land at
        // 1, 2 and 3.
        g_lua.rawSeti(++index);
    }
}

// Sets every keyed field of the page, also those the client version did not receive.
template<class Record>
void pushStatsFields(const Record& record, const std::vector<StatsField<Record>>& fields, int keyHint)
{
    // keyHint only presizes the hash part, and the table still grows if more keys are set.
    g_lua.createTable(0, keyHint);
    for (const StatsField<Record>& field : fields) {
        // Entries without a key are values the parser reads and drops to stay aligned with the
        // wire, so the Lua table never gets them.
        if (!field.key)
            continue;
        // Only the alternative actually held by the variant is visited, and its member pointer
        // reads the matching member of the record.
        std::visit(
            [&](const auto& member) {
                using Member = std::decay_t<decltype(member)>;
                // The dropped markers are empty structs, not member pointers, so without this
                // check record.*member would not compile for them. Every member-pointer
                // alternative, lists included, goes to setTableField.
                if constexpr (std::is_member_object_pointer_v<Member>)
                    setTableField(field.key, record.*member);
            },
            field.member);
    }
}

using Offence = CyclopediaCharacterOffenceStats;
using Defence = CyclopediaCharacterDefenceStats;
using Misc = CyclopediaCharacterMiscStats;

} // namespace

// The offence page in wire order. An entry with a third value is sent only from that client
// version on, and older versions leave those members at their zero or empty defaults, which are
// still pushed to Lua.
const std::vector<StatsField<Offence>>& offenceStatsFields()
{
    // The function-local static is built once, on the first call, and every later call returns the
    // same vector.
    static const std::vector<StatsField<Offence>> fields = {
        {"critChanceTotal", &Offence::critChanceTotal},
        {"critChanceEquipament", &Offence::critChanceEquipament},
        {"critChanceFlat", &Offence::critChanceFlat, OffenceFlatCritVersion},
        {"critChanceImbuement", &Offence::critChanceImbuement},
        {"critChanceWheel", &Offence::critChanceWheel},
        {"critChanceConcoction", &Offence::critChanceConcoction},
        {"critDamageTotal", &Offence::critDamageTotal},
        {"critDamageEquipament", &Offence::critDamageEquipament},
        {"critDamageFlat", &Offence::critDamageFlat, OffenceFlatCritVersion},
        {"critDamageImbuement", &Offence::critDamageImbuement},
        {"critDamageWheel", &Offence::critDamageWheel},
        {"critDamageConcoction", &Offence::critDamageConcoction},
        {"lifeLeechTotal", &Offence::lifeLeechTotal},
        {"lifeLeechEquipament", &Offence::lifeLeechEquipament},
        {"lifeLeechImbuement", &Offence::lifeLeechImbuement},
        {"lifeLeechWheel", &Offence::lifeLeechWheel},
        {"lifeLeechEventBonus", &Offence::lifeLeechEventBonus},
        {"manaLeechTotal", &Offence::manaLeechTotal},
        {"manaLeechEquipament", &Offence::manaLeechEquipament},
        {"manaLeechImbuement", &Offence::manaLeechImbuement},
        {"manaLeechWheel", &Offence::manaLeechWheel},
        {"manaLeechEventBonus", &Offence::manaLeechEventBonus},
        {"onslaught", &Offence::onslaught},
        {"onslaughtBase", &Offence::onslaughtBase},
        {"onslaughtBonus", &Offence::onslaughtBonus},
        {"onslaughtEventBonus", &Offence::onslaughtEventBonus},
        {"cleavePercent", &Offence::cleavePercent},
        {"perfectShotDamage", &Offence::perfectShotDamage},
        {"flatDamage", &Offence::flatDamage},
        {"flatDamageBase", &Offence::flatDamageBase},
        {"flatDamageWheel", &Offence::flatDamageWheel},
        {"weaponAttack", &Offence::weaponAttack},
        {"weaponFlatModifier", &Offence::weaponFlatModifier},
        {"weaponDamage", &Offence::weaponDamage},
        {"weaponSkillType", &Offence::weaponSkillType},
        {"weaponSkillLevel", &Offence::weaponSkillLevel},
        {"weaponSkillModifier", &Offence::weaponSkillModifier},
        {"weaponElement", &Offence::weaponElement},
        {"weaponElementDamage", &Offence::weaponElementDamage},
        {"weaponElementType", &Offence::weaponElementType},
        {"weaponAccuracy", &Offence::weaponAccuracy},
        {"damagePowerfulFoes", &Offence::damagePowerfulFoes, OffenceFlatCritVersion},
        {"damageSpecificTargets", &Offence::damageSpecificTargets, OffenceFlatCritVersion},
        {"damageElements", &Offence::damageElements, OffenceFlatCritVersion},
        {"offensiveRuneDamage", &Offence::offensiveRuneDamage, OffenceFlatCritVersion},
        {"autoAttackDamage", &Offence::autoAttackDamage, OffenceFlatCritVersion},
        {"critDamageElements", &Offence::critDamageElements, OffenceFlatCritVersion},
        {"critDamageOffensiveRunes", &Offence::critDamageOffensiveRunes, OffenceFlatCritVersion},
        {"critDamageAutoAttack", &Offence::critDamageAutoAttack, OffenceFlatCritVersion},
        {"lifeGainHit", &Offence::lifeGainHit, OffenceFlatCritVersion},
        {"manaGainHit", &Offence::manaGainHit, OffenceFlatCritVersion},
        {"lifeGainKill", &Offence::lifeGainKill, OffenceFlatCritVersion},
        {"manaGainKill", &Offence::manaGainKill, OffenceFlatCritVersion},
        {"extraDamageSkills", &Offence::extraDamageSkills, OffenceFlatCritVersion},
        {"extraDamageSpells", &Offence::extraDamageSpells, OffenceFlatCritVersion},
        {"extraHealingSpells", &Offence::extraHealingSpells, OffenceFlatCritVersion},
        {"damageHighHp", &Offence::damageHighHp, OffenceHpBlockVersion},
        {"damageLowHp", &Offence::damageLowHp, OffenceHpBlockVersion},
        {"armorPenetration", &Offence::armorPenetration, OffenceHpBlockVersion},
        {"elementalPierce", &Offence::elementalPierce, OffenceHpBlockVersion},
    };
    // The returned reference stays valid for the whole program, since the vector is a static.
    return fields;
}

// The defence page in wire order. The keyless entries keep the parser's read position: a double
// between dodgeBonus and dodgeWheel, a uint16 after armor that is read only when game feature
// GameDefenceExtraValue is on, and a uint16 after defenseWheel.
const std::vector<StatsField<Defence>>& defenceStatsFields()
{
    // Moving or removing a keyless entry shifts every later field's wire position.
    static const std::vector<StatsField<Defence>> fields = {
        {"dodgeTotal", &Defence::dodgeTotal},
        {"dodgeBase", &Defence::dodgeBase},
        {"dodgeBonus", &Defence::dodgeBonus},
        {nullptr, DroppedDouble{}},
        {"dodgeWheel", &Defence::dodgeWheel},
        {"magicShieldCapacity", &Defence::magicShieldCapacity},
        {"magicShieldCapacityFlat", &Defence::magicShieldCapacityFlat},
        {"magicShieldCapacityPercent", &Defence::magicShieldCapacityPercent},
        {"reflectPhysical", &Defence::reflectPhysical},
        {"armor", &Defence::armor},
        {nullptr, DroppedU16{}, 0, GameDefenceExtraValue},
        {"defense", &Defence::defense},
        {"defenseEquipment", &Defence::defenseEquipment},
        {"defenseSkillType", &Defence::defenseSkillType},
        {"shieldingSkill", &Defence::shieldingSkill},
        {"defenseWheel", &Defence::defenseWheel},
        {nullptr, DroppedU16{}},
        {"mitigation", &Defence::mitigation},
        {"mitigationBase", &Defence::mitigationBase},
        {"mitigationEquipment", &Defence::mitigationEquipment},
        {"mitigationShield", &Defence::mitigationShield},
        {"mitigationWheel", &Defence::mitigationWheel},
        {"mitigationCombatTactics", &Defence::mitigationCombatTactics},
        {"resistances", &Defence::resistances},
    };
    return fields;
}

// The misc page in wire order. Its single keyless double sits between momentumWheel and
// dodgeTotal.
const std::vector<StatsField<Misc>>& miscStatsFields()
{
    static const std::vector<StatsField<Misc>> fields = {
        {"momentumTotal", &Misc::momentumTotal},
        {"momentumBase", &Misc::momentumBase},
        {"momentumBonus", &Misc::momentumBonus},
        {"momentumWheel", &Misc::momentumWheel},
        {nullptr, DroppedDouble{}},
        {"dodgeTotal", &Misc::dodgeTotal},
        {"dodgeBase", &Misc::dodgeBase},
        {"dodgeBonus", &Misc::dodgeBonus},
        {"dodgeWheel", &Misc::dodgeWheel},
        {"damageReflectionTotal", &Misc::damageReflectionTotal},
        {"damageReflectionBase", &Misc::damageReflectionBase},
        {"damageReflectionBonus", &Misc::damageReflectionBonus},
        {"haveBlesses", &Misc::haveBlesses},
        {"totalBlesses", &Misc::totalBlesses},
        {"concoctions", &Misc::concoctions},
        {"activeFoods", &Misc::activeFoods},
        {"weaponProficiencyAugments", &Misc::weaponProficiencyAugments},
        {"wheelAugments", &Misc::wheelAugments},
        {"equippedAugments", &Misc::equippedAugments},
    };
    return fields;
}

// General page, with each key set by hand rather than through a field table.
int push_luavalue(const CyclopediaCharacterGeneralStats& stats)
{
    // Presized for 26 keys, which matches the 26 setTableField calls below.
    g_lua.createTable(0, 26);
    // Scripts look these keys up by exactly these spellings, including the capitalised XpBoost
    // ones. A renamed key makes the script read nil.
    setTableField("xperiencee", stats.experience);
    setTableField("level", stats.level);
    setTableField("levelPercent", stats.levelPercent);
    setTableField("baseExpGain", stats.baseExpGain);
    setTableField("lowLevelExpBonus", stats.lowLevelExpBonus);
    setTableField("XpBoostPercent", stats.xpBoostPercent);
    setTableField("staminaExpBonus", stats.staminaExpBonus);
    setTableField("XpBoostBonusRemainingTime", stats.xpBoostBonusRemainingTime);
    setTableField("canBuyXpBoost", stats.canBuyXpBoost);
    setTableField("health", stats.health);
    setTableField("maxHealth", stats.maxHealth);
    setTableField("mana", stats.mana);
    setTableField("maxMana", stats.maxMana);
    setTableField("soul", stats.soul);
    setTableField("staminaMinutes", stats.staminaMinutes);
    setTableField("regenerationCondition", stats.regenerationCondition);
    setTableField("offlineTrainingTime", stats.offlineTrainingTime);
    setTableField("speed", stats.speed);
    setTableField("baseSpeed", stats.baseSpeed);
    setTableField("capacity", stats.capacity);
    setTableField("baseCapacity", stats.baseCapacity);
    setTableField("freeCapacity", stats.freeCapacity);
    setTableField("magicLevel", stats.magicLevel);
    setTableField("baseMagicLevel", stats.baseMagicLevel);
    setTableField("loyaltyMagicLevel", stats.loyaltyMagicLevel);
    setTableField("magicLevelPercent", stats.magicLevelPercent);
    return 1;
}

// Combat page, with seven keys set by hand.
int push_luavalue(const CyclopediaCharacterCombatStats& stats)
{
    g_lua.createTable(0, 7);
    setTableField("weaponElement", stats.weaponElement);
    setTableField("weaponMaxHitChance", stats.weaponMaxHitChance);
    setTableField("weaponElementDamage", stats.weaponElementDamage);
    setTableField("weaponElementType", stats.weaponElementType);
    setTableField("defense", stats.defense);
    setTableField("armor", stats.armor);
    setTableField("haveBlessings", stats.haveBlessings);
    return 1;
}

int push_luavalue(const CyclopediaCharacterOffenceStats& stats)
{
    // The field table decides the keys; 40 is only a size hint for the table.
    pushStatsFields(stats, offenceStatsFields(), 40);
    return 1;
}

int push_luavalue(const CyclopediaCharacterDefenceStats& stats)
{
    // The defence resistances list goes through the ResistanceEntry overload below.
    pushStatsFields(stats, defenceStatsFields(), 21);
    return 1;
}

int push_luavalue(const CyclopediaCharacterMiscStats& stats)
{
    // Misc page lists go through the TimedEntry and AugmentEntry overloads.
    pushStatsFields(stats, miscStatsFields(), 18);
    return 1;
}

// ElementValue and ResistanceEntry give the same {element, value} shape, so scripts can read both
// alike.
int push_luavalue(const ElementValue& entry)
{
    g_lua.createTable(0, 2);
    setTableField("element", entry.element);
    setTableField("value", entry.value);
    return 1;
}

int push_luavalue(const ResistanceEntry& entry)
{
    g_lua.createTable(0, 2);
    setTableField("element", entry.element);
    setTableField("value", entry.value);
    return 1;
}

// One weapon accuracy entry becomes {range, chance}.
int push_luavalue(const AccuracyEntry& entry)
{
    g_lua.createTable(0, 2);
    setTableField("range", entry.range);
    setTableField("chance", entry.chance);
    return 1;
}

int push_luavalue(const TargetValue& entry)
{
    g_lua.createTable(0, 2);
    setTableField("name", entry.name);
    setTableField("value", entry.value);
    return 1;
}

// Skill-bonus lists of the offence page; both values are passed as doubles.
int push_luavalue(const SkillBonus& entry)
{
    g_lua.createTable(0, 3);
    setTableField("skillId", entry.skillId);
    setTableField("valueA", entry.valueA);
    setTableField("valueB", entry.valueB);
    return 1;
}

// Used for both concoctions and active foods.
int push_luavalue(const TimedEntry& entry)
{
    g_lua.createTable(0, 2);
    setTableField("id", entry.id);
    setTableField("duration", entry.duration);
    return 1;
}

int push_luavalue(const AugmentEntry& entry)
{
    g_lua.createTable(0, 3);
    setTableField("spellId", entry.spellId);
    setTableField("type", entry.type);
    setTableField("value", entry.value);
    return 1;
}

int push_luavalue(const ItemSummaryEntry& entry)
{
    g_lua.createTable(0, 3);
    setTableField("itemId", entry.itemId);
    setTableField("tier", entry.tier);
    setTableField("amount", entry.amount);
    return 1;
}

// Each of the five lists becomes a nested array of {itemId, tier, amount} tables.
int push_luavalue(const CyclopediaCharacterItemSummary& summary)
{
    g_lua.createTable(0, 5);
    setTableField("inventory", summary.inventory);
    setTableField("store", summary.store);
    setTableField("stash", summary.stash);
    setTableField("depot", summary.depot);
    setTableField("inbox", summary.inbox);
    return 1;
}

// The Lua keys carry a look prefix that the members do not have, e.g. head is set as lookHead.
int push_luavalue(const LookColors& colors)
{
    g_lua.createTable(0, 8);
    setTableField("lookHead", colors.head);
    setTableField("lookBody", colors.body);
    setTableField("lookLegs", colors.legs);
    setTableField("lookFeet", colors.feet);
    setTableField("lookMountHead", colors.mountHead);
    setTableField("lookMountBody", colors.mountBody);
    setTableField("lookMountLegs", colors.mountLegs);
    setTableField("lookMountFeet", colors.mountFeet);
    return 1;
}

// isCurrent is passed through as the uint32 read from the record, not converted to a boolean.
int push_luavalue(const OutfitAddonEntry& entry)
{
    g_lua.createTable(0, 5);
    setTableField("lookType", entry.lookType);
    setTableField("name", entry.name);
    setTableField("addons", entry.addons);
    setTableField("type", entry.type);
    setTableField("isCurrent", entry.isCurrent);
    return 1;
}

int push_luavalue(const MountEntry& entry)
{
    g_lua.createTable(0, 4);
    setTableField("mountId", entry.mountId);
    setTableField("name", entry.name);
    setTableField("type", entry.type);
    setTableField("isCurrent", entry.isCurrent);
    return 1;
}

int push_luavalue(const OutfitEntry& entry)
{
    g_lua.createTable(0, 4);
    setTableField("lookType", entry.lookType);
    setTableField("name", entry.name);
    setTableField("type", entry.type);
    setTableField("isCurrent", entry.isCurrent);
    return 1;
}

int push_luavalue(const RecentDeathEntry& entry)
{
    g_lua.createTable(0, 2);
    setTableField("timestamp", entry.timestamp);
    setTableField("cause", entry.cause);
    return 1;
}

int push_luavalue(const RecentKillEntry& entry)
{
    g_lua.createTable(0, 3);
    setTableField("timestamp", entry.timestamp);
    setTableField("description", entry.description);
    setTableField("status", entry.status);
    return 1;
}

// The item pointer is handed to setTableField, so the script sees the same shared item.
int push_luavalue(const InspectedItem& entry)
{
    g_lua.createTable(0, 5);
    setTableField("slot", entry.slot);
    setTableField("name", entry.name);
    setTableField("item", entry.item);
    setTableField("imbuements", entry.imbuements);
    // pushDescriptions leaves its array on top of the item table, and the next setField stores it
    // under "descriptions". Nothing may be pushed between these two calls.
    pushDescriptions(entry.descriptions);
    g_lua.setField("descriptions");
    return 1;
}

// inspectionType defaults to CharacterInspectionType (3) in the record unless the parser overwrote
// it.
int push_luavalue(const CharacterInspection& inspection)
{
    g_lua.createTable(0, 6);
    setTableField("inspectionType", inspection.inspectionType);
    setTableField("creatureId", inspection.creatureId);
    setTableField("inventoryItems", inspection.inventoryItems);
    setTableField("playerName", inspection.playerName);
    setTableField("outfit", inspection.outfit);
    // Same push-then-setField pairing as for the item, here keyed "playerDescriptions".
    pushDescriptions(inspection.playerDescriptions);
    g_lua.setField("playerDescriptions");
    return 1;
}

// One inspected object, with the same descriptions pairing as InspectedItem.
int push_luavalue(const ItemDetail& detail)
{
    g_lua.createTable(0, 6);
    setTableField("inspectionType", detail.inspectionType);
    setTableField("creatureId", detail.creatureId);
    setTableField("name", detail.name);
    setTableField("item", detail.item);
    setTableField("imbuements", detail.imbuements);
    pushDescriptions(detail.descriptions);
    g_lua.setField("descriptions");
    return 1;
}
