// The creature the user plays. Beyond a `Player` it walks ahead of the server: steps asked for show at
// once as pre-walks and are later confirmed or dropped. `Game` creates it at login and owns it; the
// protocol marks it known once the server described it. Logic thread only.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/map/creature.h"
#include "client/world/game_enums.h"

class Item;
using ItemPtr = std::shared_ptr<Item>;
#include "client/map/path_find.h"

class LocalPlayer : public Player
{
public:
    static std::shared_ptr<LocalPlayer> create() { return std::make_shared<LocalPlayer>(); }

    bool isLocalPlayer() const override { return true; }
    // The last pre-walked position while steps wait for the server, else the position.
    Position getPosition() const override;

    // Set by the protocol once the server has described the player.
    void setKnown(bool known) { m_known = known; }
    bool isKnown() const { return m_known; }
    // Set and cleared by `Game` while a session is pending.
    void setPending(bool pending) { m_pending = pending; }
    bool isPending() const { return m_pending; }

    // Walking is locked until the clock's milliseconds pass the expiration; 0 = not locked.
    void lockWalk(int milliseconds);
    void unlockWalk() { m_walkLockExpiration = 0; }
    bool isWalkLocked() const;

    // The automatic walk's target; invalid when none.
    bool isAutoWalking() const { return m_autoWalkDestination.isValid(); }
    const Position& getAutoWalkDestination() const { return m_autoWalkDestination; }
    // Forgets the target and the continuation point and cancels a pending retry or continuation.
    void stopAutoWalk();

    bool isPreWalking() const { return !m_preWalks.empty(); }
    const std::deque<Position>& getPreWalks() const { return m_preWalks; }
    // Drops the steps still waiting for the server: it has just described where the player stands.
    void resetPreWalk() { m_preWalks.clear(); }

    // Statistics, skills, inventory and resources (local_player_stats.cpp). Each setter stores the value and
    // tells the player's Lua field of the change; an unchanged value does nothing, except harmony and serene,
    // which always tell.
    struct SkillValues
    {
        uint16_t level{0};
        uint16_t baseLevel{0};
        uint16_t levelPercent{0};
    };
    struct AttackInfo
    {
        uint16_t value{0};
        uint8_t kind{0};
    };
    struct ConvertedDamage
    {
        double value{0};
        uint8_t kind{0};
    };
    // In the order the server sends them: defence, armor, then four more values.
    struct DefenseInfo
    {
        uint16_t defense{0};
        uint16_t armor{0};
        uint16_t third{0};
        double fourth{0};
        double fifth{0};
        uint16_t sixth{0};
        bool operator==(const DefenseInfo&) const = default;
    };
    // Keyed by (item id, tier).
    using InventoryCounts = std::map<std::pair<uint16_t, uint8_t>, uint32_t>;

    // A health percent of 0 also stops a pre-walk and locks walking for 250 ms.
    void setHealth(uint32_t health, uint32_t maxHealth);
    void setMana(uint32_t mana, uint32_t maxMana);
    void setManaShield(uint32_t manaShield, uint32_t maxManaShield);
    void setLevel(uint16_t level, uint16_t levelPercent);
    void setMagicLevel(uint16_t magicLevel, uint16_t magicLevelPercent);
    void setBaseMagicLevel(uint16_t baseMagicLevel);
    // Skills of 17 and more are logged with the call trace and change nothing.
    void setSkill(Vtr::Skill skill, uint16_t level, uint16_t levelPercent);
    void setBaseSkill(Vtr::Skill skill, uint16_t baseLevel);
    void setExperience(uint64_t experience);
    void setExperienceRate(uint8_t type, uint16_t rate);
    void setFreeCapacity(uint32_t freeCapacity);
    void setTotalCapacity(uint32_t totalCapacity);
    void setBaseCapacity(uint32_t baseCapacity);
    void setSoul(uint8_t soul);
    void setStamina(uint16_t stamina);
    void setRegenerationTime(uint16_t regenerationTime);
    void setOfflineTrainingTime(uint16_t offlineTrainingTime);
    // Bit 0x20 during a server step brings the step's position and offset up to date first.
    void setStates(uint64_t states);
    // The vocation the server's player data sends; the creature's own vocation is another field.
    void setVocation(uint8_t vocation);
    void setPremium(bool premium);
    void setBlessings(uint16_t blessings, uint8_t blessingsExtra);
    void setSpells(const std::vector<uint16_t>& spells);
    void setHarmony(uint8_t harmony);
    void setSerene(bool serene);
    void setAttackInfo(uint16_t value, uint8_t kind);
    void setConvertedDamage(double value, uint8_t kind);
    void setDefenseInfo(const DefenseInfo& info);
    void setFlatDamageHealing(uint16_t value);
    void setImbuements(const std::array<double, 5>& imbuements);
    void setForgeBonuses(const std::array<double, 3>& bonuses);
    void setCombatAbsorbValues(const std::map<uint8_t, double>& values);
    // Slots of 16 and more are logged with the call trace and change nothing.
    void setInventoryItem(Vtr::InventorySlot slot, const ItemPtr& item);
    // Tells g_game.onResourcesBalanceChange instead of a field of the player.
    void setResourceBalance(Vtr::ResourceTypes_t type, uint64_t amount);
    void setXpBoostTime(uint16_t time) { m_storeExpBoostTime = time; }
    void setSupplyStashAvailable(bool available) { m_supplyStashAvailable = available; }
    // Replaces the counts the server reported as a whole.
    void setInventoryCountCache(InventoryCounts counts) { m_inventoryCountCache = std::move(counts); }
    // The server asks for a screenshot of this type.
    void onTakeScreenshot(uint8_t type);

    uint8_t getVocation() const { return m_playerVocation; }
    bool isPremium() const { return m_premium; }
    bool isSerene() const { return m_serene; }
    bool isSupplyStashAvailable() const { return m_supplyStashAvailable; }
    // Skills outside 0..16 answer 0.
    uint16_t getSkillLevel(Vtr::Skill skill) const;
    uint16_t getSkillBaseLevel(Vtr::Skill skill) const;
    uint16_t getSkillLevelPercent(Vtr::Skill skill) const;
    const std::vector<uint16_t>& getSpells() const { return m_spells; }
    // 0 for a type never set.
    uint64_t getResourceBalance(Vtr::ResourceTypes_t type) const;
    // Resource types 0 and 1 together.
    uint64_t getTotalMoney() const;
    const std::map<uint8_t, double>& getCombatAbsorbValues() const { return m_combatAbsorbValues; }
    const std::map<uint8_t, uint16_t>& getExperienceRates() const { return m_experienceRates; }
    const InventoryCounts& getInventoryCountCache() const { return m_inventoryCountCache; }
    uint64_t getStates() const { return m_states; }
    uint16_t getBlessings() const { return m_blessings; }
    uint8_t getBlessingsExtra() const { return m_blessingsExtra; }
    uint32_t getFreeCapacity() const { return m_freeCapacity; }
    uint32_t getTotalCapacity() const { return m_totalCapacity; }
    uint32_t getBaseCapacity() const { return m_baseCapacity; }
    uint32_t getHealth() const { return m_health; }
    uint32_t getMaxHealth() const { return m_maxHealth; }
    uint64_t getExperience() const { return m_experience; }
    uint16_t getLevel() const { return m_level; }
    // With game feature 131 the server sends hundredths: whole percents are answered.
    uint16_t getLevelPercent() const;
    uint32_t getMana() const { return m_mana; }
    uint32_t getMaxMana() const { return m_maxMana; }
    uint32_t getManaShield() const { return m_manaShield; }
    uint32_t getMaxManaShield() const { return m_maxManaShield; }
    uint16_t getMagicLevel() const { return m_magicLevel; }
    uint16_t getMagicLevelPercent() const { return m_magicLevelPercent; }
    uint16_t getBaseMagicLevel() const { return m_baseMagicLevel; }
    uint8_t getSoul() const { return m_soul; }
    uint16_t getStamina() const { return m_stamina; }
    uint16_t getRegenerationTime() const { return m_regenerationTime; }
    uint16_t getOfflineTrainingTime() const { return m_offlineTrainingTime; }
    uint16_t getStoreExpBoostTime() const { return m_storeExpBoostTime; }
    const AttackInfo& getAttackInfo() const { return m_attackInfo; }
    const ConvertedDamage& getConvertedDamage() const { return m_convertedDamage; }
    uint8_t getHarmony() const { return m_harmony; }
    uint16_t getFlatDamageHealing() const { return m_flatDamageHealing; }
    const DefenseInfo& getDefenseInfo() const { return m_defenseInfo; }
    const std::array<double, 5>& getImbuements() const { return m_imbuements; }
    const std::array<double, 3>& getForgeBonuses() const { return m_forgeBonuses; }
    // Null for an empty slot and for slots outside 0..15.
    ItemPtr getInventoryItem(Vtr::InventorySlot slot) const;
    // False for id 0.
    bool hasEquippedItemId(uint16_t itemId, uint8_t tier) const;
    // 0 for id 0; the server's count when it reported one, else what the player carries.
    uint32_t getInventoryCount(uint16_t itemId, uint8_t tier) const;
    // On the player's floor and inside the aware range less its outer ring.
    bool hasSight(const Position& position) const;
    std::optional<PlayerBars> getPlayerBars() const override;
    // Walking ahead of the server and the automatic walk (local_player_walking.cpp)
    // Whether a step may start now; a dead player never walks, whatever ignoreLock says.
    bool canWalk(bool ignoreLock = false);
    // Shows a step at once, before the server confirms it.
    void preWalk(Vtr::Direction direction);
    // The server refused a step: the pre-walks go, walking locks for a moment, an automatic walk retries.
    void cancelWalk(Vtr::Direction direction = Vtr::InvalidDirection);
    // Starts the path search to the destination; always true.
    bool autoWalk(const Position& destination, bool retry = false);
    // Searches the automatic walk's path again a little later; false when there is none or it gave up.
    bool retryAutoWalk();
    // Pre-walks the server has not confirmed by then are dropped.
    void registerAdjustInvalidPosEvent();
    bool isServerWalking() const { return m_serverWalking; }
    uint8_t getAutoWalkRetries() const { return m_autoWalkRetries; }
    const Position& getLastAutoWalkPosition() const { return m_lastAutoWalkPosition; }
    // A server step: confirms the oldest pre-walk or replaces them all.
    void walk(const Position& from, const Position& to) override;
    void terminateWalk() override;
    // Cancels a pre-walk into a square another creature is walking into.
    void onWalking() override;
    void onPositionChange(const Position& newPosition, const Position& oldPosition) override;
    // Paths longer than this are walked in parts.
    static constexpr size_t MaxAutoWalkSteps = 127;
    static constexpr int WalkLockAfterCancelMs = 250;
    static constexpr uint8_t MaxAutoWalkRetries = 3;

protected:
    Position m_lastAutoWalkPosition;
    Position m_autoWalkDestination;
    std::shared_ptr<ScheduledEvent> m_autoWalkContinueEvent;
    int64_t m_walkLockExpiration{0};
    // Destinations of steps shown before the server confirmed them, oldest first.
    std::deque<Position> m_preWalks;

private:
    bool m_known{false};
    bool m_pending{false};

    // Statistics, skills, inventory and resources (local_player_stats.cpp).
    // The stack counts of the items with this id and tier in the inventory slots and the open containers.
    uint32_t countCarried(uint16_t itemId, uint8_t tier) const;

    uint8_t m_playerVocation{0};
    bool m_premium{false};
    bool m_serene{false};
    bool m_supplyStashAvailable{false};
    std::array<ItemPtr, Vtr::LastInventorySlot> m_inventoryItems;
    std::array<SkillValues, Vtr::LastSkill> m_skills{};
    std::vector<uint16_t> m_spells;
    std::unordered_map<uint8_t, uint64_t> m_resourceBalances;
    std::map<uint8_t, double> m_combatAbsorbValues;
    std::map<uint8_t, uint16_t> m_experienceRates;
    InventoryCounts m_inventoryCountCache;
    uint64_t m_states{0};
    uint16_t m_blessings{0};
    uint8_t m_blessingsExtra{0};
    uint32_t m_freeCapacity{0};
    uint32_t m_totalCapacity{0};
    uint32_t m_baseCapacity{0};
    uint32_t m_health{0};
    uint32_t m_maxHealth{0};
    uint64_t m_experience{0};
    uint16_t m_level{0};
    uint16_t m_levelPercent{0};
    uint32_t m_mana{0};
    uint32_t m_maxMana{0};
    uint32_t m_manaShield{0};
    uint32_t m_maxManaShield{0};
    uint16_t m_magicLevel{0};
    uint16_t m_magicLevelPercent{0};
    uint16_t m_baseMagicLevel{0};
    uint8_t m_soul{0};
    uint16_t m_stamina{0};
    uint16_t m_regenerationTime{0};
    uint16_t m_offlineTrainingTime{0};
    uint16_t m_storeExpBoostTime{0};
    AttackInfo m_attackInfo;
    ConvertedDamage m_convertedDamage;
    uint8_t m_harmony{0};
    uint16_t m_flatDamageHealing{0};
    DefenseInfo m_defenseInfo;
    std::array<double, 5> m_imbuements{};
    std::array<double, 3> m_forgeBonuses{};
    // Walking ahead of the server and the automatic walk (local_player_walking.cpp)
    void onAutoWalkPath(const PathFindResult& result);
    // A failed search: a retry in progress tries again later, else the scripts hear "onAutoWalkFail".
    void failAutoWalk(Vtr::PathFindResult status);
    void scheduleAutoWalk(const Position& destination, int delay);
    std::shared_ptr<LocalPlayer> selfPlayer() { return std::static_pointer_cast<LocalPlayer>(asLuaObject()); }
    // Held weakly like the creature's own events: the event holds the player.
    std::weak_ptr<Event> m_adjustInvalidPosEvent;
    uint8_t m_autoWalkRetries{0};
    bool m_serverWalking{false};
};

using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;
