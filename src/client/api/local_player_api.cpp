// The class LocalPlayer's members for the player's state: statistics, skills, inventory, resources and flags.
// The walking members are bound with the walking code.
#include <cstdint>
#include <memory>

#include "client/api/client_api_parts.h"
#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/world/world_lua_values.h"
#include "lua/lua_binder.h"
#include "lua/lua_interface.h"

namespace {

// Lua numbers are wider than the tables' indices: a number outside them must not wrap onto a valid one.
constexpr int OutOfRangeIndex = 255;

// Returns skill unchanged when 0 <= skill < Vtr::LastSkill and OutOfRangeIndex otherwise. For
// example, -1 and 1000 both give 255, whereas a bare uint8_t cast would turn 1000 into 232. The
// sentinel stays out of range only while Vtr::LastSkill is at most 255.
uint8_t skillIndex(int64_t skill) { return skill >= 0 && skill < Vtr::LastSkill ? static_cast<uint8_t>(skill) : OutOfRangeIndex; }

// Same mapping for inventory slots, bounded by Vtr::LastInventorySlot. A negative or too-large
// slot becomes 255, so the player method never receives a wrapped number.
uint8_t slotIndex(int64_t slot)
{
    return slot >= 0 && slot < Vtr::LastInventorySlot ? static_cast<uint8_t>(slot) : OutOfRangeIndex;
}

// Binds `query` (player, index) as a member that answers 0 for a nil player.
template<typename F>
void bindSkillQuery(std::string_view name, F query)
{
    // The binding is a static function taking the player as its first argument, so the lambda can
    // check for nil and map the index before query runs. query is captured by copy, so it stays
    // alive after bindSkillQuery returns.
    g_lua.bindClassStaticFunction<LocalPlayer>(name, [query](const LocalPlayerPtr& player, int64_t skill) -> uint16_t {
        // A nil player gives a warning and 0, which Lua cannot tell apart from a real level of 0.
        if (!player) {
            luabinder::warn_nil_object();
            return 0;
        }
        // query always receives a non-nil player and either a valid skill index or 255. Its result
        // is converted to the lambda's uint16_t return type.
        return query(*player, skillIndex(skill));
    });
}

} // namespace

namespace clientapi {

// Binds the player's state members. Six of them (setSkill, setInventoryItem, getInventoryItem and
// the three getSkill* queries) go through lambdas that reject a nil player and map the Lua number
// with skillIndex or slotIndex. All the others are bound directly as member functions.
void registerLocalPlayerStateMembers()
{
    g_lua.bindClassMemberFunction<LocalPlayer>("setStates", &LocalPlayer::setStates);
    g_lua.bindClassStaticFunction<LocalPlayer>(
        "setSkill", [](const LocalPlayerPtr& player, int64_t skill, uint16_t level, uint16_t levelPercent) {
            // This return compiles only while warn_nil_object yields void. The other path falls
            // off the end, so the lambda's deduced return type must be void.
            if (!player)
                return luabinder::warn_nil_object();
            // Only skill is mapped; level and levelPercent reach setSkill as the uint16_t values
            // the binder produced.
            player->setSkill(skillIndex(skill), level, levelPercent);
        });
    g_lua.bindClassMemberFunction<LocalPlayer>("setHealth", &LocalPlayer::setHealth);
    g_lua.bindClassMemberFunction<LocalPlayer>("setTotalCapacity", &LocalPlayer::setTotalCapacity);
    g_lua.bindClassMemberFunction<LocalPlayer>("setFreeCapacity", &LocalPlayer::setFreeCapacity);
    g_lua.bindClassMemberFunction<LocalPlayer>("setExperience", &LocalPlayer::setExperience);
    g_lua.bindClassMemberFunction<LocalPlayer>("setLevel", &LocalPlayer::setLevel);
    g_lua.bindClassMemberFunction<LocalPlayer>("setMana", &LocalPlayer::setMana);
    g_lua.bindClassMemberFunction<LocalPlayer>("setManaShield", &LocalPlayer::setManaShield);
    g_lua.bindClassMemberFunction<LocalPlayer>("setMagicLevel", &LocalPlayer::setMagicLevel);
    g_lua.bindClassMemberFunction<LocalPlayer>("setSoul", &LocalPlayer::setSoul);
    g_lua.bindClassMemberFunction<LocalPlayer>("setStamina", &LocalPlayer::setStamina);
    g_lua.bindClassMemberFunction<LocalPlayer>("setKnown", &LocalPlayer::setKnown);
    g_lua.bindClassStaticFunction<LocalPlayer>(
        "setInventoryItem", [](const LocalPlayerPtr& player, int64_t slot, const ItemPtr& item) {
            if (!player)
                return luabinder::warn_nil_object();
            // slot goes through slotIndex, and item is passed on as received from Lua.
            player->setInventoryItem(slotIndex(slot), item);
        });
    g_lua.bindClassMemberFunction<LocalPlayer>("getStates", &LocalPlayer::getStates);
    // For example, getSkillLevel(player, -1) asks the player for skill 255, not for a wrapped
    // index.
    bindSkillQuery("getSkillLevel", [](const LocalPlayer& player, uint8_t skill) { return player.getSkillLevel(skill); });
    bindSkillQuery("getSkillBaseLevel",
                   [](const LocalPlayer& player, uint8_t skill) { return player.getSkillBaseLevel(skill); });
    bindSkillQuery("getSkillLevelPercent",
                   [](const LocalPlayer& player, uint8_t skill) { return player.getSkillLevelPercent(skill); });
    // The plain getters from here on are member bindings, so they get neither the lambdas' nil
    // check nor any index mapping.
    g_lua.bindClassMemberFunction<LocalPlayer>("getHealth", &LocalPlayer::getHealth);
    g_lua.bindClassMemberFunction<LocalPlayer>("getMaxHealth", &LocalPlayer::getMaxHealth);
    g_lua.bindClassMemberFunction<LocalPlayer>("getFreeCapacity", &LocalPlayer::getFreeCapacity);
    g_lua.bindClassMemberFunction<LocalPlayer>("getExperience", &LocalPlayer::getExperience);
    g_lua.bindClassMemberFunction<LocalPlayer>("getLevel", &LocalPlayer::getLevel);
    g_lua.bindClassMemberFunction<LocalPlayer>("getLevelPercent", &LocalPlayer::getLevelPercent);
    g_lua.bindClassMemberFunction<LocalPlayer>("getMana", &LocalPlayer::getMana);
    g_lua.bindClassMemberFunction<LocalPlayer>("getMaxMana", &LocalPlayer::getMaxMana);
    g_lua.bindClassMemberFunction<LocalPlayer>("getManaShield", &LocalPlayer::getManaShield);
    g_lua.bindClassMemberFunction<LocalPlayer>("getMaxManaShield", &LocalPlayer::getMaxManaShield);
    g_lua.bindClassMemberFunction<LocalPlayer>("getMagicLevel", &LocalPlayer::getMagicLevel);
    g_lua.bindClassMemberFunction<LocalPlayer>("getMagicLevelPercent", &LocalPlayer::getMagicLevelPercent);
    g_lua.bindClassMemberFunction<LocalPlayer>("getSoul", &LocalPlayer::getSoul);
    g_lua.bindClassMemberFunction<LocalPlayer>("getStamina", &LocalPlayer::getStamina);
    g_lua.bindClassMemberFunction<LocalPlayer>("getOfflineTrainingTime", &LocalPlayer::getOfflineTrainingTime);
    g_lua.bindClassMemberFunction<LocalPlayer>("getStoreExpBoostTime", &LocalPlayer::getStoreExpBoostTime);
    g_lua.bindClassMemberFunction<LocalPlayer>("getRegenerationTime", &LocalPlayer::getRegenerationTime);
    g_lua.bindClassMemberFunction<LocalPlayer>("getBaseMagicLevel", &LocalPlayer::getBaseMagicLevel);
    g_lua.bindClassMemberFunction<LocalPlayer>("getTotalCapacity", &LocalPlayer::getTotalCapacity);
    g_lua.bindClassMemberFunction<LocalPlayer>("getBaseCapacity", &LocalPlayer::getBaseCapacity);
    // Both returns must have the same type for the lambda's return type to be deduced, so
    // getInventoryItem has to keep returning ItemPtr. A nil player yields an empty ItemPtr after
    // the warning.
    g_lua.bindClassStaticFunction<LocalPlayer>("getInventoryItem", [](const LocalPlayerPtr& player, int64_t slot) {
        if (!player) {
            luabinder::warn_nil_object();
            return ItemPtr();
        }
        return player->getInventoryItem(slotIndex(slot));
    });
    // hasEquippedItemId and getInventoryCount are bound directly, so whatever arguments they take
    // reach the player without slotIndex.
    g_lua.bindClassMemberFunction<LocalPlayer>("hasEquippedItemId", &LocalPlayer::hasEquippedItemId);
    g_lua.bindClassMemberFunction<LocalPlayer>("getInventoryCount", &LocalPlayer::getInventoryCount);
    g_lua.bindClassMemberFunction<LocalPlayer>("getVocation", &LocalPlayer::getVocation);
    g_lua.bindClassMemberFunction<LocalPlayer>("getBlessings", &LocalPlayer::getBlessings);
    g_lua.bindClassMemberFunction<LocalPlayer>("isPremium", &LocalPlayer::isPremium);
    g_lua.bindClassMemberFunction<LocalPlayer>("isKnown", &LocalPlayer::isKnown);
    g_lua.bindClassMemberFunction<LocalPlayer>("hasSight", &LocalPlayer::hasSight);
    g_lua.bindClassMemberFunction<LocalPlayer>("isSupplyStashAvailable", &LocalPlayer::isSupplyStashAvailable);
    g_lua.bindClassMemberFunction<LocalPlayer>("getResourceBalance", &LocalPlayer::getResourceBalance);
    g_lua.bindClassMemberFunction<LocalPlayer>("setResourceBalance", &LocalPlayer::setResourceBalance);
    g_lua.bindClassMemberFunction<LocalPlayer>("getTotalMoney", &LocalPlayer::getTotalMoney);
    g_lua.bindClassMemberFunction<LocalPlayer>("getHarmony", &LocalPlayer::getHarmony);
    g_lua.bindClassMemberFunction<LocalPlayer>("isSerene", &LocalPlayer::isSerene);
}

} // namespace clientapi
