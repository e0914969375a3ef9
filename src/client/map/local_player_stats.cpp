// The local player's statistics, skills, inventory and resources: the setters the protocol and the scripts
// call, each telling the player's Lua field of a change, and the queries over them.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "client/map/container.h"
#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/things/thing_type.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "core/logger.h"
#include "lua/lua_interface.h"

namespace {

// Inventory items with a duration count it down only while worn.
constexpr Vtr::GameFeature GameItemDuration = 88;
// The level percent arrives in hundredths.
constexpr Vtr::GameFeature GameLevelPercentHundredths = 131;
// A dead player may not walk on at once: the server still sends the steps it had taken.
constexpr int DeathWalkLockMs = 250;
// Bit of the condition set with which the server tells of a step it moved the player on.
constexpr uint64_t StatesStepUpdateBit = 0x20;

// Stores the value and gives back the one it replaced; nothing when they are equal.
template<typename T>
std::optional<T> replaced(T& field, T value)
{
    // Equal values leave the field untouched and answer nothing, so callers tell Lua only on a
    // real change.
    if (field == value)
        return std::nullopt;
    // std::exchange stores the new value and hands back the one it replaced, which callers pass to
    // Lua as the old value.
    return std::exchange(field, value);
}

// The same for two fields that change together: nothing when both are equal.
template<typename T>
std::optional<std::pair<T, T>> replaced(T& first, T& second, T firstValue, T secondValue)
{
    // Either field differing counts as a change, and both are then overwritten: health 100/200 set
    // to 100/250 answers {100, 200}.
    if (first == firstValue && second == secondValue)
        return std::nullopt;
    return std::pair<T, T>(std::exchange(first, firstValue), std::exchange(second, secondValue));
}

} // namespace

void LocalPlayer::setHealth(uint32_t health, uint32_t maxHealth)
{
    // old holds the health and maximum from before this call; equal values return here, so the
    // death handling below follows only a change.
    const auto old = replaced(m_health, m_maxHealth, health, maxHealth);
    if (!old)
        return;
    callLuaField("onHealthChange", health, maxHealth, old->first, old->second);

    // Lua hears of the change first; then, for a dead player, stopWalk runs when pre-walking and
    // walking locks, with lockWalk keeping any longer lock already set.
    if (isDead()) {
        if (isPreWalking())
            stopWalk();
        lockWalk(DeathWalkLockMs);
    }
}

void LocalPlayer::setMana(uint32_t mana, uint32_t maxMana)
{
    if (const auto old = replaced(m_mana, m_maxMana, mana, maxMana))
        callLuaField("onManaChange", mana, maxMana, old->first, old->second);
}

void LocalPlayer::setManaShield(uint32_t manaShield, uint32_t maxManaShield)
{
    if (const auto old = replaced(m_manaShield, m_maxManaShield, manaShield, maxManaShield))
        callLuaField("onManaShieldChange", manaShield, maxManaShield, old->first, old->second);
}

void LocalPlayer::setLevel(uint16_t level, uint16_t levelPercent)
{
    if (const auto old = replaced(m_level, m_levelPercent, level, levelPercent))
        callLuaField("onLevelChange", level, levelPercent, old->first, old->second);
}

void LocalPlayer::setMagicLevel(uint16_t magicLevel, uint16_t magicLevelPercent)
{
    if (const auto old = replaced(m_magicLevel, m_magicLevelPercent, magicLevel, magicLevelPercent))
        callLuaField("onMagicLevelChange", magicLevel, magicLevelPercent, old->first, old->second);
}

void LocalPlayer::setBaseMagicLevel(uint16_t baseMagicLevel)
{
    if (const auto old = replaced(m_baseMagicLevel, baseMagicLevel))
        callLuaField("onBaseMagicLevelChange", baseMagicLevel, *old);
}

void LocalPlayer::setSkill(Vtr::Skill skill, uint16_t level, uint16_t levelPercent)
{
    // The check guards the index into m_skills, which has LastSkill entries.
    if (skill >= Vtr::LastSkill) {
        g_logger.traceError("invalid skill");
        return;
    }
    SkillValues& values = m_skills[skill];
    if (level == values.level && levelPercent == values.levelPercent)
        return;
    // The old values are copied before the overwrite so onSkillChange gets both; the base level is
    // left as it was.
    const uint16_t oldLevel = values.level;
    const uint16_t oldLevelPercent = values.levelPercent;
    values.level = level;
    values.levelPercent = levelPercent;
    callLuaField("onSkillChange", skill, level, levelPercent, oldLevel, oldLevelPercent);
}

void LocalPlayer::setBaseSkill(Vtr::Skill skill, uint16_t baseLevel)
{
    if (skill >= Vtr::LastSkill) {
        g_logger.traceError("invalid skill");
        return;
    }
    // Only the base level is compared and written; level and percent stay.
    SkillValues& values = m_skills[skill];
    if (baseLevel == values.baseLevel)
        return;
    const uint16_t oldBaseLevel = values.baseLevel;
    values.baseLevel = baseLevel;
    callLuaField("onBaseSkillChange", skill, baseLevel, oldBaseLevel);
}

void LocalPlayer::setExperience(uint64_t experience)
{
    if (const auto old = replaced(m_experience, experience))
        callLuaField("onExperienceChange", experience, *old);
}

void LocalPlayer::setExperienceRate(uint8_t type, uint16_t rate)
{
    // A type not yet in the map is always a change, even for rate 0; operator[] then inserts it,
    // and Lua gets the new rate only, no old one.
    const auto it = m_experienceRates.find(type);
    if (it != m_experienceRates.end() && it->second == rate)
        return;
    m_experienceRates[type] = rate;
    callLuaField("onExperienceRateChange", type, rate);
}

void LocalPlayer::setFreeCapacity(uint32_t freeCapacity)
{
    if (const auto old = replaced(m_freeCapacity, freeCapacity))
        callLuaField("onFreeCapacityChange", freeCapacity, *old);
}

void LocalPlayer::setTotalCapacity(uint32_t totalCapacity)
{
    if (const auto old = replaced(m_totalCapacity, totalCapacity))
        callLuaField("onTotalCapacityChange", totalCapacity, *old);
}

void LocalPlayer::setBaseCapacity(uint32_t baseCapacity)
{
    if (baseCapacity == m_baseCapacity)
        return;
    m_baseCapacity = baseCapacity;
    callLuaField("onBaseCapacityChange", baseCapacity);
}

void LocalPlayer::setSoul(uint8_t soul)
{
    if (const auto old = replaced(m_soul, soul))
        callLuaField("onSoulChange", soul, *old);
}

void LocalPlayer::setStamina(uint16_t stamina)
{
    if (const auto old = replaced(m_stamina, stamina))
        callLuaField("onStaminaChange", stamina, *old);
}

void LocalPlayer::setRegenerationTime(uint16_t regenerationTime)
{
    if (const auto old = replaced(m_regenerationTime, regenerationTime))
        callLuaField("onRegenerationChange", regenerationTime, *old);
}

void LocalPlayer::setOfflineTrainingTime(uint16_t offlineTrainingTime)
{
    if (const auto old = replaced(m_offlineTrainingTime, offlineTrainingTime))
        callLuaField("onOfflineTrainingChange", offlineTrainingTime, *old);
}

void LocalPlayer::setStates(uint64_t states)
{
    // An unchanged state word returns before the walk check, so a repeated word with bit 0x20
    // never advances the walk.
    if (states == m_states)
        return;
    // The server moved the player on during its step: catch the animation up once, leaving the pending
    // update as it is.
    if ((states & StatesStepUpdateBit) != 0 && m_walking && m_serverWalking)
        advanceWalk();
    const uint64_t old = m_states;
    m_states = states;
    callLuaField("onStatesChange", states, old);
}

void LocalPlayer::setVocation(uint8_t vocation)
{
    if (const auto old = replaced(m_playerVocation, vocation))
        callLuaField("onVocationChange", vocation, *old);
}

void LocalPlayer::setPremium(bool premium)
{
    if (premium == m_premium)
        return;
    m_premium = premium;
    callLuaField("onPremiumChange", premium);
}

void LocalPlayer::setBlessings(uint16_t blessings, uint8_t blessingsExtra)
{
    // A change in either word counts; Lua gets the new and old blessings but only the new extra
    // value.
    if (blessings == m_blessings && blessingsExtra == m_blessingsExtra)
        return;
    const uint16_t oldBlessings = m_blessings;
    m_blessings = blessings;
    m_blessingsExtra = blessingsExtra;
    callLuaField("onBlessingsChange", blessings, oldBlessings, blessingsExtra);
}

void LocalPlayer::setSpells(const std::vector<uint16_t>& spells)
{
    // Vectors compare element by element in order: the same spells in another order are a change.
    if (spells == m_spells)
        return;
    // The previous list is taken out by exchange and passed to Lua after the new one.
    const std::vector<uint16_t> old = std::exchange(m_spells, spells);
    callLuaField("onSpellsChange", spells, old);
}

void LocalPlayer::setHarmony(uint8_t harmony)
{
    // No equality check: the old value is taken first, so a repeated harmony reaches Lua with old
    // equal to new.
    const uint8_t old = m_harmony;
    m_harmony = harmony;
    callLuaField("onHarmonyChange", harmony, old);
}

void LocalPlayer::setSerene(bool serene)
{
    const bool old = m_serene;
    m_serene = serene;
    callLuaField("onSereneChange", serene, old);
}

void LocalPlayer::setAttackInfo(uint16_t value, uint8_t kind)
{
    // Lua gets only the new pair, no previous values.
    if (value == m_attackInfo.value && kind == m_attackInfo.kind)
        return;
    m_attackInfo = {value, kind};
    callLuaField("onAttackInfoChange", value, kind);
}

void LocalPlayer::setConvertedDamage(double value, uint8_t kind)
{
    // The doubles compare exactly; a NaN never equals itself, so a NaN value is stored and told on
    // every call.
    if (value == m_convertedDamage.value && kind == m_convertedDamage.kind)
        return;
    m_convertedDamage = {value, kind};
    callLuaField("onConvertedDamageChange", value, kind);
}

void LocalPlayer::setDefenseInfo(const DefenseInfo& info)
{
    // The defaulted == compares all six members, so any one differing stores the whole info and
    // passes all six to Lua.
    if (info == m_defenseInfo)
        return;
    m_defenseInfo = info;
    callLuaField("onDefenseInfoChange", info.defense, info.armor, info.third, info.fourth, info.fifth, info.sixth);
}

void LocalPlayer::setFlatDamageHealing(uint16_t value)
{
    if (value == m_flatDamageHealing)
        return;
    m_flatDamageHealing = value;
    callLuaField("onFlatDamageHealingChange", value);
}

void LocalPlayer::setImbuements(const std::array<double, 5>& imbuements)
{
    if (imbuements == m_imbuements)
        return;
    m_imbuements = imbuements;
    const auto& v = imbuements;
    callLuaField("onImbuementsChange", v[0], v[1], v[2], v[3], v[4]);
}

void LocalPlayer::setForgeBonuses(const std::array<double, 3>& bonuses)
{
    if (bonuses == m_forgeBonuses)
        return;
    m_forgeBonuses = bonuses;
    callLuaField("onForgeBonusesChange", bonuses[0], bonuses[1], bonuses[2]);
}

void LocalPlayer::setCombatAbsorbValues(const std::map<uint8_t, double>& values)
{
    // Map == compares sizes, keys and values; the whole map then replaces the old one and goes to
    // Lua.
    if (values == m_combatAbsorbValues)
        return;
    m_combatAbsorbValues = values;
    callLuaField("onCombatAbsorbValuesChange", values);
}

void LocalPlayer::setInventoryItem(Vtr::InventorySlot slot, const ItemPtr& item)
{
    if (slot >= Vtr::LastInventorySlot) {
        g_logger.traceError("invalid slot");
        return;
    }
    // Pointers are compared, not items: setting the same object again does nothing, while another
    // object with the same id and count is a change.
    if (item == m_inventoryItems[slot])
        return;
    const ItemPtr previous = std::exchange(m_inventoryItems[slot], item);

    // An item with a duration wears out only while it sits in the slot it is worn in.
    if (item && g_game.getFeature(GameItemDuration) && item->getDurationTime() != 0 && item->getClothSlot() == slot) {
        const ThingType* type = item->getThingType();
        // Counting down starts only when the type expires or clock-expires; a type with neither,
        // or no type at all, stops it, keeping the whole seconds left.
        item->setCountingDown(type && (type->hasExpire() || type->hasClockExpire()));
    }
    // This runs after the counting state is set, so scripts see it; Lua also gets the item the
    // slot held before, possibly null.
    callLuaField("onInventoryChange", slot, item, previous);
}

void LocalPlayer::setResourceBalance(Vtr::ResourceTypes_t type, uint64_t amount)
{
    // old is read before the store: 0 for a type never set.
    const uint64_t old = getResourceBalance(type);
    const auto it = m_resourceBalances.find(type);
    // A type not yet in the map is always a change, so setting an unknown type to 0 still tells
    // the scripts, with old 0.
    if (it != m_resourceBalances.end() && it->second == amount)
        return;
    m_resourceBalances[type] = amount;
    tellGameScripts("onResourcesBalanceChange", amount, old, type);
}

void LocalPlayer::onTakeScreenshot(uint8_t type) { callLuaField("onTakeScreenshot", type); }

uint16_t LocalPlayer::getSkillLevel(Vtr::Skill skill) const
{
    // Outside 0..LastSkill-1 the answer is 0, the same as a skill never set.
    return skill < Vtr::LastSkill ? m_skills[skill].level : 0;
}

uint16_t LocalPlayer::getSkillBaseLevel(Vtr::Skill skill) const
{
    return skill < Vtr::LastSkill ? m_skills[skill].baseLevel : 0;
}

uint16_t LocalPlayer::getSkillLevelPercent(Vtr::Skill skill) const
{
    return skill < Vtr::LastSkill ? m_skills[skill].levelPercent : 0;
}

uint64_t LocalPlayer::getResourceBalance(Vtr::ResourceTypes_t type) const
{
    const auto it = m_resourceBalances.find(type);
    return it == m_resourceBalances.end() ? 0 : it->second;
}

// An unset type adds 0: 500 in type 0 and nothing in type 1 give 500.
uint64_t LocalPlayer::getTotalMoney() const { return getResourceBalance(0) + getResourceBalance(1); }

uint16_t LocalPlayer::getLevelPercent() const
{
    // Integer division truncates: 4567 hundredths answer 45.
    return g_game.getFeature(GameLevelPercentHundredths) ? m_levelPercent / 100 : m_levelPercent;
}

ItemPtr LocalPlayer::getInventoryItem(Vtr::InventorySlot slot) const
{
    return slot < Vtr::LastInventorySlot ? m_inventoryItems[slot] : nullptr;
}

bool LocalPlayer::hasEquippedItemId(uint16_t itemId, uint8_t tier) const
{
    // Id 0 answers false at once; otherwise any non-null slot with the same id and tier answers
    // true.
    if (itemId == 0)
        return false;
    return std::ranges::any_of(m_inventoryItems, [&](const ItemPtr& item) {
        return item && item->getId() == itemId && item->getTier() == tier;
    });
}

uint32_t LocalPlayer::getInventoryCount(uint16_t itemId, uint8_t tier) const
{
    if (itemId == 0)
        return 0;
    // A count the server reported wins, even 0; only a pair it never reported falls back to
    // counting what is carried.
    if (const auto it = m_inventoryCountCache.find({itemId, tier}); it != m_inventoryCountCache.end())
        return it->second;
    return countCarried(itemId, tier);
}

uint32_t LocalPlayer::countCarried(uint16_t itemId, uint8_t tier) const
{
    // Summed in 64 bits so many large stacks cannot wrap before the clamp below.
    uint64_t count = 0;
    // Null entries are skipped and a negative count adds 0.
    const auto add = [&](const ItemPtr& item) {
        if (item && item->getId() == itemId && item->getTier() == tier)
            count += static_cast<uint64_t>(std::max(item->getCount(), 0));
    };
    // Inventory slots first, then the items directly inside each open container the game lists,
    // null containers skipped: a slot stack of 1 and two container stacks of 100 give 201.
    std::ranges::for_each(m_inventoryItems, add);
    for (const auto& [id, container] : g_game.getContainers()) {
        if (container)
            std::ranges::for_each(container->getItems(), add);
    }
    // Totals above the uint32 range answer its maximum, 4294967295.
    return static_cast<uint32_t>(std::min<uint64_t>(count, std::numeric_limits<uint32_t>::max()));
}

bool LocalPlayer::hasSight(const Position& position) const
{
    const AwareRange& range = g_map.getAwareRange();
    // Reads m_position directly rather than getPosition(), which answers the last pre-walk; only
    // left and top of the range count, each less one, on both sides: with left 8, x may differ by
    // up to 7.
    return position.z == m_position.z && std::abs(position.x - m_position.x) <= range.left - 1 &&
        std::abs(position.y - m_position.y) <= range.top - 1;
}

std::optional<PlayerBars> LocalPlayer::getPlayerBars() const
{
    // Always a value: mana and shield as doubles, with harmony, serene and the vocation
    // setVocation stored.
    return PlayerBars{static_cast<double>(m_mana),       static_cast<double>(m_maxMana),
                      static_cast<double>(m_manaShield), static_cast<double>(m_maxManaShield),
                      m_harmony,                         m_serene,
                      m_playerVocation};
}
