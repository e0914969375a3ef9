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

template<typename T>
void setField(const char* key, const T& value)
{
    push_luavalue(value);
    g_lua.setField(key);
}

void pushDescriptions(const DescriptionPairs& pairs)
{
    g_lua.createTable(static_cast<int>(pairs.size()), 0);
    int index = 0;
    for (const auto& [key, value] : pairs) {
        g_lua.createTable(0, 2);
        setField("key", key);
        setField("value", value);
        g_lua.rawSeti(++index);
    }
}

// Sets every keyed field of the page, also those the client version did not receive.
template<class Record>
void pushStatsFields(const Record& record, const std::vector<StatsField<Record>>& fields, int keyHint)
{
    g_lua.createTable(0, keyHint);
    for (const StatsField<Record>& field : fields) {
        if (!field.key)
            continue;
        std::visit(
            [&](const auto& member) {
                using Member = std::decay_t<decltype(member)>;
                if constexpr (std::is_member_object_pointer_v<Member>)
                    setField(field.key, record.*member);
            },
            field.member);
    }
}

using Offence = CyclopediaCharacterOffenceStats;
using Defence = CyclopediaCharacterDefenceStats;
using Misc = CyclopediaCharacterMiscStats;

} // namespace

const std::vector<StatsField<Offence>>& offenceStatsFields()
{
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
    return fields;
}

const std::vector<StatsField<Defence>>& defenceStatsFields()
{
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

int push_luavalue(const CyclopediaCharacterGeneralStats& stats)
{
    g_lua.createTable(0, 26);
    setField("xperiencee", stats.experience);
    setField("level", stats.level);
    setField("levelPercent", stats.levelPercent);
    setField("baseExpGain", stats.baseExpGain);
    setField("lowLevelExpBonus", stats.lowLevelExpBonus);
    setField("XpBoostPercent", stats.xpBoostPercent);
    setField("staminaExpBonus", stats.staminaExpBonus);
    setField("XpBoostBonusRemainingTime", stats.xpBoostBonusRemainingTime);
    setField("canBuyXpBoost", stats.canBuyXpBoost);
    setField("health", stats.health);
    setField("maxHealth", stats.maxHealth);
    setField("mana", stats.mana);
    setField("maxMana", stats.maxMana);
    setField("soul", stats.soul);
    setField("staminaMinutes", stats.staminaMinutes);
    setField("regenerationCondition", stats.regenerationCondition);
    setField("offlineTrainingTime", stats.offlineTrainingTime);
    setField("speed", stats.speed);
    setField("baseSpeed", stats.baseSpeed);
    setField("capacity", stats.capacity);
    setField("baseCapacity", stats.baseCapacity);
    setField("freeCapacity", stats.freeCapacity);
    setField("magicLevel", stats.magicLevel);
    setField("baseMagicLevel", stats.baseMagicLevel);
    setField("loyaltyMagicLevel", stats.loyaltyMagicLevel);
    setField("magicLevelPercent", stats.magicLevelPercent);
    return 1;
}

int push_luavalue(const CyclopediaCharacterCombatStats& stats)
{
    g_lua.createTable(0, 7);
    setField("weaponElement", stats.weaponElement);
    setField("weaponMaxHitChance", stats.weaponMaxHitChance);
    setField("weaponElementDamage", stats.weaponElementDamage);
    setField("weaponElementType", stats.weaponElementType);
    setField("defense", stats.defense);
    setField("armor", stats.armor);
    setField("haveBlessings", stats.haveBlessings);
    return 1;
}

int push_luavalue(const CyclopediaCharacterOffenceStats& stats)
{
    pushStatsFields(stats, offenceStatsFields(), 40);
    return 1;
}

int push_luavalue(const CyclopediaCharacterDefenceStats& stats)
{
    pushStatsFields(stats, defenceStatsFields(), 21);
    return 1;
}

int push_luavalue(const CyclopediaCharacterMiscStats& stats)
{
    pushStatsFields(stats, miscStatsFields(), 18);
    return 1;
}

int push_luavalue(const ElementValue& entry)
{
    g_lua.createTable(0, 2);
    setField("element", entry.element);
    setField("value", entry.value);
    return 1;
}

int push_luavalue(const ResistanceEntry& entry)
{
    g_lua.createTable(0, 2);
    setField("element", entry.element);
    setField("value", entry.value);
    return 1;
}

int push_luavalue(const AccuracyEntry& entry)
{
    g_lua.createTable(0, 2);
    setField("range", entry.range);
    setField("chance", entry.chance);
    return 1;
}

int push_luavalue(const TargetValue& entry)
{
    g_lua.createTable(0, 2);
    setField("name", entry.name);
    setField("value", entry.value);
    return 1;
}

int push_luavalue(const SkillBonus& entry)
{
    g_lua.createTable(0, 3);
    setField("skillId", entry.skillId);
    setField("valueA", entry.valueA);
    setField("valueB", entry.valueB);
    return 1;
}

int push_luavalue(const TimedEntry& entry)
{
    g_lua.createTable(0, 2);
    setField("id", entry.id);
    setField("duration", entry.duration);
    return 1;
}

int push_luavalue(const AugmentEntry& entry)
{
    g_lua.createTable(0, 3);
    setField("spellId", entry.spellId);
    setField("type", entry.type);
    setField("value", entry.value);
    return 1;
}

int push_luavalue(const ItemSummaryEntry& entry)
{
    g_lua.createTable(0, 3);
    setField("itemId", entry.itemId);
    setField("tier", entry.tier);
    setField("amount", entry.amount);
    return 1;
}

int push_luavalue(const CyclopediaCharacterItemSummary& summary)
{
    g_lua.createTable(0, 5);
    setField("inventory", summary.inventory);
    setField("store", summary.store);
    setField("stash", summary.stash);
    setField("depot", summary.depot);
    setField("inbox", summary.inbox);
    return 1;
}

int push_luavalue(const LookColors& colors)
{
    g_lua.createTable(0, 8);
    setField("lookHead", colors.head);
    setField("lookBody", colors.body);
    setField("lookLegs", colors.legs);
    setField("lookFeet", colors.feet);
    setField("lookMountHead", colors.mountHead);
    setField("lookMountBody", colors.mountBody);
    setField("lookMountLegs", colors.mountLegs);
    setField("lookMountFeet", colors.mountFeet);
    return 1;
}

int push_luavalue(const OutfitAddonEntry& entry)
{
    g_lua.createTable(0, 5);
    setField("lookType", entry.lookType);
    setField("name", entry.name);
    setField("addons", entry.addons);
    setField("type", entry.type);
    setField("isCurrent", entry.isCurrent);
    return 1;
}

int push_luavalue(const MountEntry& entry)
{
    g_lua.createTable(0, 4);
    setField("mountId", entry.mountId);
    setField("name", entry.name);
    setField("type", entry.type);
    setField("isCurrent", entry.isCurrent);
    return 1;
}

int push_luavalue(const OutfitEntry& entry)
{
    g_lua.createTable(0, 4);
    setField("lookType", entry.lookType);
    setField("name", entry.name);
    setField("type", entry.type);
    setField("isCurrent", entry.isCurrent);
    return 1;
}

int push_luavalue(const RecentDeathEntry& entry)
{
    g_lua.createTable(0, 2);
    setField("timestamp", entry.timestamp);
    setField("cause", entry.cause);
    return 1;
}

int push_luavalue(const RecentKillEntry& entry)
{
    g_lua.createTable(0, 3);
    setField("timestamp", entry.timestamp);
    setField("description", entry.description);
    setField("status", entry.status);
    return 1;
}

int push_luavalue(const InspectedItem& entry)
{
    g_lua.createTable(0, 5);
    setField("slot", entry.slot);
    setField("name", entry.name);
    setField("item", entry.item);
    setField("imbuements", entry.imbuements);
    pushDescriptions(entry.descriptions);
    g_lua.setField("descriptions");
    return 1;
}

int push_luavalue(const CharacterInspection& inspection)
{
    g_lua.createTable(0, 6);
    setField("inspectionType", inspection.inspectionType);
    setField("creatureId", inspection.creatureId);
    setField("inventoryItems", inspection.inventoryItems);
    setField("playerName", inspection.playerName);
    setField("outfit", inspection.outfit);
    pushDescriptions(inspection.playerDescriptions);
    g_lua.setField("playerDescriptions");
    return 1;
}

int push_luavalue(const ItemDetail& detail)
{
    g_lua.createTable(0, 6);
    setField("inspectionType", detail.inspectionType);
    setField("creatureId", detail.creatureId);
    setField("name", detail.name);
    setField("item", detail.item);
    setField("imbuements", detail.imbuements);
    pushDescriptions(detail.descriptions);
    g_lua.setField("descriptions");
    return 1;
}
