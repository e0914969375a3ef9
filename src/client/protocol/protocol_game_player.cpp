// The local player's own state as the server reports it: statistics (0xA0), skills and combat values
// (0xA1), basic information (0x9F), item counts (0xF5), sellable goods (0x7B), and the short records for
// inventory slots, blessings, states, harmony, resources, the supply stash and the offline-training dialog.
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/things/thing_type.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "core/clamped_cast.h"
#include "core/exception.h"
#include "core/logger.h"

namespace {

// Decodes the server's records about the local player and applies them to a LocalPlayer, choosing
// each field's width and presence from the client version and the game feature flags declared
// here. Most parsers get their target through sessionPlayer, which throws when no player exists.
// Some values move between records by version: before 1281 the statistics record carries the magic
// level and total capacity, and from 1281 the skills record and its combat block carry them. The
// inventory count parser builds a table and hands it to the player, while slot and goods records
// are passed on to the game object.
constexpr Vtr::GameFeature GameDoubleFreeCapacity = 6;
constexpr Vtr::GameFeature GameDoubleExperience = 7;
constexpr Vtr::GameFeature GameTotalCapacity = 8;
constexpr Vtr::GameFeature GameSkillsBase = 9;
constexpr Vtr::GameFeature GamePlayerRegenerationTime = 10;
constexpr Vtr::GameFeature GameOfflineTrainingTime = 20;
constexpr Vtr::GameFeature GameDoubleHealth = 28;
constexpr Vtr::GameFeature GameDoubleSkills = 29;
constexpr Vtr::GameFeature GamePlayerStamina = 43;
constexpr Vtr::GameFeature GamePlayerStateU16 = 48;
constexpr Vtr::GameFeature GameBaseSkillU16 = 53;
constexpr Vtr::GameFeature GamePremiumExpiration = 57;
constexpr Vtr::GameFeature GameExperienceBonus = 66;
constexpr Vtr::GameFeature GameAdditionalSkills = 76;
constexpr Vtr::GameFeature GameDoubleLevel = 78;
constexpr Vtr::GameFeature GameSoul = 79;
constexpr Vtr::GameFeature GamePlayerInfoExtraByte = 82;
constexpr Vtr::GameFeature GameDoubleSpellId = 91;
constexpr Vtr::GameFeature GameSkillsExtraByte = 94;
constexpr Vtr::GameFeature GameDoublePlayerGoodsMoney = 98;
constexpr Vtr::GameFeature GamePlayerStatesExtraByte = 108;
constexpr Vtr::GameFeature GameAllSpecialSkills = 109;
constexpr Vtr::GameFeature GameFurtherSkills = 126;
constexpr Vtr::GameFeature GameCombatStats = 127;
constexpr Vtr::GameFeature GameDefenseInfoThirdValue = 130;
constexpr Vtr::GameFeature GameLevelPercentHundredths = 131;

// A larger count table is refused whole: the server sends no such inventory.
constexpr uint16_t MaxInventoryCountEntries = 10000;
// Resource types whose balance is a 32-bit value on the wire; every other type is 64-bit.
bool hasShortBalance(uint8_t type)
{
    return type == 30 || type == 31 || type == 32 || type == 33 || type == 86 || type == 87;
}

// Health, mana and mana shield values.
uint32_t readPointValue(const InputMessagePtr& msg)
{
    // Health, mana and mana shield all follow the one GameDoubleHealth flag, so a wrong flag
    // shifts every field read after the first value.
    return g_game.getFeature(GameDoubleHealth) ? msg->getU32() : msg->getU16();
}

// The amount of an inventory count entry from protocol version 1500: the first byte says how long it is.
uint32_t readVariableAmount(const InputMessagePtr& msg)
{
    // The first byte picks the encoding. Below 64 it is the amount itself, 0 to 63. From 64 to 127
    // it is the high part of a two-byte amount, so 65 then 10 gives 1*256+10 = 266, and the
    // largest is 63*256+255 = 16383.
    const uint8_t first = msg->getU8();
    if (first < 64)
        return first;
    if (first < 128)
        return (first - 64) * 256u + msg->getU8();
    // From 128 up, the first byte only marks the long form, and the next three bytes form a
    // big-endian value: 0x01 0x02 0x03 gives 65536+512+3 = 66051.
    const uint32_t high = msg->getU8();
    const uint32_t middle = msg->getU8();
    const uint32_t low = msg->getU8();
    return high * 65536 + middle * 256 + low;
}

} // namespace

LocalPlayer& ProtocolGame::sessionPlayer() const
{
    // A player set on this protocol object takes precedence; otherwise the game's local player is
    // used.
    const LocalPlayerPtr& player = m_localPlayer ? m_localPlayer : g_game.getLocalPlayer();
    // Throwing here stops the parser before it reads any field, so no value is written to a
    // missing player.
    if (!player)
        throw stdext::exception("ProtocolGame: no local player to apply the record to");
    return *player;
}

// Reads the statistics record in wire order. Most values are kept in locals and applied together
// at the end, while the experience rates, the magic level and the boost time are set as they are
// read.
void ProtocolGame::parsePlayerStats(const InputMessagePtr& msg)
{
    LocalPlayer& player = sessionPlayer();
    const uint16_t version = g_game.getClientVersion();
    const uint32_t health = readPointValue(msg);
    const uint32_t maxHealth = readPointValue(msg);

    uint32_t freeCapacity = g_game.getFeature(GameDoubleFreeCapacity) ? msg->getU32() : msg->getU16();
    // From 773 free capacity comes in hundredths, and integer division drops the remainder, so
    // 12345 becomes 123.
    if (version >= 773)
        freeCapacity /= 100;
    std::optional<uint32_t> totalCapacity;
    // Before 1281 total capacity is always applied, as 0 when the feature is off. From 1281 the
    // optional stays empty, so the setter below is skipped.
    if (version < 1281) {
        totalCapacity = 0;
        // This value is also in hundredths; it is divided as a float and truncated, so 45050
        // becomes 450.
        if (g_game.getFeature(GameTotalCapacity))
            totalCapacity = static_cast<uint32_t>(static_cast<float>(msg->getU32()) / 100.0f);
    }

    const uint64_t experience = g_game.getFeature(GameDoubleExperience) ? msg->getU64() : msg->getU32();
    const uint16_t level = g_game.getFeature(GameDoubleLevel) ? msg->getU16() : msg->getU8();
    // Either width lands in the same variable and is passed to setLevel without scaling.
    const uint16_t levelPercent = g_game.getFeature(GameLevelPercentHundredths) ? msg->getU16() : msg->getU8();

    if (g_game.getFeature(GameExperienceBonus)) {
        // Up to 1096 only rate slot 0 is sent, as a double: 1.5 becomes 150, and slots 1 to 4 keep
        // their values.
        if (version <= 1096) {
            // In hundredths; a rate beyond what 16 bits hold takes the nearest end.
            player.setExperienceRate(0, stdext::clampedCast<uint16_t>(msg->getDouble() * 100));
        } else {
            // From 1097 the rates are u16 values. Slot 1 is present only before 1281, so newer
            // versions read four values and leave slot 1 as it was.
            player.setExperienceRate(0, msg->getU16());
            if (version < 1281)
                player.setExperienceRate(1, msg->getU16());
            player.setExperienceRate(2, msg->getU16());
            player.setExperienceRate(3, msg->getU16());
            player.setExperienceRate(4, msg->getU16());
        }
    }

    const uint32_t mana = readPointValue(msg);
    const uint32_t maxMana = readPointValue(msg);

    // From 1281 the magic level comes in the skills record instead. Without GameSkillsBase the
    // base level equals the current one.
    if (version < 1281) {
        const uint8_t magicLevel = msg->getU8();
        const uint8_t baseMagicLevel = g_game.getFeature(GameSkillsBase) ? msg->getU8() : magicLevel;
        const uint8_t magicLevelPercent = msg->getU8();
        player.setMagicLevel(magicLevel, magicLevelPercent);
        player.setBaseMagicLevel(baseMagicLevel);
    }

    // A field that is absent becomes 0, and that 0 still overwrites the player's value below.
    const uint8_t soul = g_game.getFeature(GameSoul) ? msg->getU8() : 0;
    const uint16_t stamina = g_game.getFeature(GamePlayerStamina) ? msg->getU16() : 0;
    const uint16_t baseSpeed = g_game.getFeature(GameSkillsBase) ? msg->getU16() : 0;
    const uint16_t regeneration = g_game.getFeature(GamePlayerRegenerationTime) ? msg->getU16() : 0;
    const uint16_t offlineTraining = g_game.getFeature(GameOfflineTrainingTime) ? msg->getU16() : 0;

    // The boost time is applied at once, and the byte after it is read only to keep later fields
    // aligned.
    if (version >= 1097) {
        player.setXpBoostTime(msg->getU16());
        msg->getU8();
    }

    uint32_t manaShield = 0;
    uint32_t maxManaShield = 0;
    // Before 1281 the mana shield is set to 0 of 0.
    if (version >= 1281) {
        manaShield = readPointValue(msg);
        maxManaShield = readPointValue(msg);
    }

    // The values still held in locals are applied only after the last field has been read.
    player.setHealth(health, maxHealth);
    player.setFreeCapacity(freeCapacity);
    // From 1281 the skills message carries the total capacity; this one leaves it as it was.
    if (totalCapacity)
        player.setTotalCapacity(*totalCapacity);
    player.setExperience(experience);
    player.setLevel(level, levelPercent);
    player.setMana(mana, maxMana);
    player.setManaShield(manaShield, maxManaShield);
    player.setStamina(stamina);
    player.setSoul(soul);
    player.setBaseSpeed(baseSpeed);
    player.setRegenerationTime(regeneration);
    player.setOfflineTrainingTime(offlineTraining);
}

// Reads skills 0 to 6, then the optional extra and further skill groups, then the optional combat
// block, in that fixed order.
void ProtocolGame::parsePlayerSkills(const InputMessagePtr& msg)
{
    LocalPlayer& player = sessionPlayer();
    const uint16_t version = g_game.getClientVersion();
    if (version >= 1281) {
        // From 1281 the magic level leads the record. The u16 after the base level is skipped, and
        // the hundredths percent is cut to whole percent: 4550 gives 45.
        const uint16_t magicLevel = msg->getU16();
        const uint16_t baseMagicLevel = msg->getU16();
        msg->getU16();
        const uint16_t percent = msg->getU16();
        player.setMagicLevel(magicLevel, static_cast<uint8_t>(percent / 100));
        player.setBaseMagicLevel(baseMagicLevel);
    }

    for (Vtr::Skill skill = 0; skill <= 6; ++skill) {
        // Without GameSkillsBase the base level repeats the current level, so no byte is read for
        // it.
        const uint16_t level = g_game.getFeature(GameDoubleSkills) ? msg->getU16() : msg->getU8();
        uint16_t baseLevel = level;
        if (g_game.getFeature(GameSkillsBase))
            baseLevel = g_game.getFeature(GameBaseSkillU16) ? msg->getU16() : msg->getU8();
        uint16_t percent = 0;
        // From 1281 each skill carries an unused u16, then a percent in hundredths that is cut the
        // same way; older versions send the percent as one byte.
        if (version >= 1281) {
            msg->getU16();
            percent = msg->getU16() / 100;
        } else {
            percent = msg->getU8();
        }
        player.setSkill(skill, level, percent);
        player.setBaseSkill(skill, baseLevel);
    }

    // Additional skills are two u16 values, level then base, and their percent is always set to 0.
    const auto readSkillPair = [&](Vtr::Skill skill) {
        const uint16_t level = msg->getU16();
        const uint16_t baseLevel = msg->getU16();
        player.setSkill(skill, level, 0);
        player.setBaseSkill(skill, baseLevel);
    };
    if (g_game.getFeature(GameAdditionalSkills)) {
        // Without the full set, skills 10 and 12 are not on the wire.
        const bool all = g_game.getFeature(GameAllSpecialSkills);
        // With the full set all six pairs, 7 to 12, are read; otherwise only 7, 8, 9 and 11.
        for (Vtr::Skill skill = 7; skill <= 12; ++skill) {
            if (all || (skill != 10 && skill != 12))
                readSkillPair(skill);
        }
    }
    if (g_game.getFeature(GameSkillsExtraByte))
        msg->getU8();

    if (g_game.getFeature(GameFurtherSkills)) {
        // Skills 13 to 15 are read, plus 16 from 1332, followed by the total capacity as read and
        // a u32 that is skipped.
        const Vtr::Skill last = version >= 1332 ? 16 : 15;
        for (Vtr::Skill skill = 13; skill <= last; ++skill)
            readSkillPair(skill);
        const uint32_t totalCapacity = msg->getU32();
        msg->getU32();
        player.setTotalCapacity(totalCapacity);
    }

    // When both features are on, the combat block sets the total capacity again and replaces the
    // value set just above.
    if (g_game.getFeature(GameCombatStats))
        readCombatStats(msg);
}

// Continues the skills record, so it must run right after the skill fields of the same message.
void ProtocolGame::readCombatStats(const InputMessagePtr& msg)
{
    LocalPlayer& player = sessionPlayer();
    // Both capacities are in hundredths: 30000 becomes 300. Base capacity is set before total
    // capacity.
    const uint32_t totalCapacity = msg->getU32() / 100;
    const uint32_t baseCapacity = msg->getU32() / 100;
    player.setBaseCapacity(baseCapacity);
    player.setTotalCapacity(totalCapacity);

    player.setFlatDamageHealing(msg->getU16());

    const uint16_t attackValue = msg->getU16();
    const uint8_t attackElement = msg->getU8();
    player.setAttackInfo(attackValue, attackElement);

    const double convertedDamage = msg->getDouble();
    const uint8_t convertedElement = msg->getU8();
    player.setConvertedDamage(convertedDamage, convertedElement);

    // Exactly five doubles are read, in array order.
    std::array<double, 5> imbuements{};
    for (double& value : imbuements)
        value = msg->getDouble();
    player.setImbuements(imbuements);

    LocalPlayer::DefenseInfo defense;
    defense.defense = msg->getU16();
    defense.armor = msg->getU16();
    // The third defense value is on the wire only with its feature; otherwise it is stored as 0.
    defense.third = g_game.getFeature(GameDefenseInfoThirdValue) ? msg->getU16() : 0;
    defense.fourth = msg->getDouble();
    defense.fifth = msg->getDouble();
    defense.sixth = msg->getU16();
    player.setDefenseInfo(defense);

    const uint8_t absorbCount = msg->getU8();
    std::map<uint8_t, double> absorbValues;
    // A repeated element keeps the last value read. A count of 0 gives an empty map, which still
    // replaces the player's values.
    for (int i = 0; i < absorbCount; ++i) {
        const uint8_t element = msg->getU8();
        absorbValues[element] = msg->getDouble();
    }
    player.setCombatAbsorbValues(absorbValues);

    // Three doubles follow the absorb list.
    std::array<double, 3> forgeBonuses{};
    for (double& value : forgeBonuses)
        value = msg->getDouble();
    player.setForgeBonuses(forgeBonuses);
}

void ProtocolGame::parsePlayerInfo(const InputMessagePtr& msg)
{
    LocalPlayer& player = sessionPlayer();
    // Any nonzero byte counts as premium. The expiration u32 is read only to keep the fields
    // aligned.
    const bool premium = msg->getU8() != 0;
    if (g_game.getFeature(GamePremiumExpiration))
        msg->getU32();
    const uint8_t vocation = msg->getU8();
    if (g_game.getFeature(GamePlayerInfoExtraByte))
        msg->getU8();

    const uint16_t spellCount = msg->getU16();
    const bool wideIds = g_game.getFeature(GameDoubleSpellId);
    // The entry size passed here, 2 or 1, must match the id width read in the loop below.
    requireEntries(*msg, spellCount, wideIds ? 2 : 1);
    std::vector<uint16_t> spells;
    spells.reserve(spellCount);
    for (int i = 0; i < spellCount; ++i)
        spells.push_back(wideIds ? msg->getU16() : msg->getU8());
    // From 1281 a trailing byte is consumed. The player is updated only after the whole record has
    // been read.
    if (g_game.getClientVersion() >= 1281)
        msg->getU8();

    player.setPremium(premium);
    player.setVocation(vocation);
    player.setSpells(spells);
}

void ProtocolGame::parsePlayerInventory(const InputMessagePtr& msg)
{
    // Builds a table of item counts keyed by item id and tier, and replaces the player's cache
    // with it.
    const uint16_t count = msg->getU16();
    // An oversized table is still read to its end, so the records after it stay in step.
    const bool refused = count > MaxInventoryCountEntries;
    if (refused)
        g_logger.warning("[game_actionBar][parsePlayerInventory]: inventory size {} exceeds maximum allowed {}", count,
                         MaxInventoryCountEntries);
    const bool variableAmounts = g_game.getProtocolVersion() >= 1500;
    // An entry is a u16 id, a u8 tier and an amount. From protocol 1500 the amount takes at least
    // one byte, so an entry is at least 4 bytes; before that the amount is a u16, so an entry is
    // 5.
    requireEntries(*msg, count, variableAmounts ? 4 : 5);

    LocalPlayer::InventoryCounts counts;
    for (int i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        uint8_t tier = msg->getU8();
        const uint32_t amount = variableAmounts ? readVariableAmount(msg) : msg->getU16();
        // A refused table's entries are consumed but not stored.
        if (refused)
            continue;
        const ThingTypePtr& type = g_things.getThingType(itemId, ThingCategoryItem);
        // Unknown items and items of classification 0 are folded to tier 0, so their tiered and
        // untiered entries add into one count.
        if (!type || type->isNull() || type->getClassification() == 0)
            tier = 0;
        // Duplicate keys are summed and saturate at the 32-bit maximum: 4294967000 plus 500 stays
        // at 4294967295.
        uint32_t& total = counts[{itemId, tier}];
        total = static_cast<uint32_t>(
            std::min<uint64_t>(static_cast<uint64_t>(total) + amount, std::numeric_limits<uint32_t>::max()));
    }
    if (refused)
        return;

    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    // Without a local player the table is discarded and no script event is raised.
    if (!player)
        return;
    player->setInventoryCountCache(std::move(counts));
    // Scripts are told only after the cache has been replaced.
    tellGameScripts("updateInventoryItems");
}

void ProtocolGame::parsePlayerGoods(const InputMessagePtr& msg)
{
    LocalPlayer& player = sessionPlayer();
    const uint16_t version = g_game.getClientVersion();
    uint64_t money = 0;
    // From 1281 the record carries no money; it is the sum of the player's balances for resource
    // types 0 and 1, so the value is only as current as the last balance records.
    if (version >= 1281)
        money = player.getResourceBalance(0) + player.getResourceBalance(1);
    else
        money = g_game.getFeature(GameDoublePlayerGoodsMoney) ? msg->getU64() : msg->getU32();

    // From 1334 the count is a u16; before that it is one byte, so at most 255 goods.
    const uint16_t count = version >= 1334 ? msg->getU16() : msg->getU8();
    const bool wideCounts = g_game.getFeature(GameDoubleShopSellAmount);
    // The entry size of 4 or 3 must match the u16 id plus the amount width read below.
    requireEntries(*msg, count, wideCounts ? 4 : 3);
    std::vector<Game::GoodsEntry> goods;
    goods.reserve(count);
    for (int i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        const uint16_t amount = wideCounts ? msg->getU16() : msg->getU8();
        // Each entry gets a new item created from its id, paired with its sellable amount.
        goods.push_back({Item::create(itemId), amount});
    }
    g_game.processPlayerGoods(money, goods);
}

void ProtocolGame::parseMultiOfflineTrainingDialog(const InputMessagePtr&)
{
    LocalPlayer& player = sessionPlayer();
    // The record carries no payload; the player's Lua field is called directly.
    player.callLuaField("onMultiOfflineTrainingDialog");
}

void ProtocolGame::parseSupplyStash(const InputMessagePtr& msg)
{
    LocalPlayer& player = sessionPlayer();
    // Any nonzero byte marks the stash as available. From protocol 1220 a second byte is read and
    // dropped.
    player.setSupplyStashAvailable(msg->getU8() != 0);
    if (g_game.getProtocolVersion() >= 1220)
        msg->getU8();
}

void ProtocolGame::parseInventorySlotSet(const InputMessagePtr& msg)
{
    // A slot byte is followed by a full item, which getItem reads.
    const uint8_t slot = msg->getU8();
    const ItemPtr item = getItem(msg);
    g_game.processInventoryChange(slot, item);
}

void ProtocolGame::parseInventorySlotClear(const InputMessagePtr& msg)
{
    // A null item tells the game that the slot is now empty.
    g_game.processInventoryChange(msg->getU8(), nullptr);
}

void ProtocolGame::parseBlessings(const InputMessagePtr& msg)
{
    LocalPlayer& player = sessionPlayer();
    const uint16_t blessings = msg->getU16();
    // Before client version 1200 there is no extra byte and 0 is passed.
    const uint8_t extra = g_game.getClientVersion() >= 1200 ? msg->getU8() : 0;
    player.setBlessings(blessings, extra);
}

void ProtocolGame::parsePlayerStates(const InputMessagePtr& msg)
{
    LocalPlayer& player = sessionPlayer();
    const uint16_t version = g_game.getClientVersion();
    uint64_t states = 0;
    // The width of the state bits depends on the version: u32 from 1281, u64 from 1405, and before
    // 1281 a u8 or u16 by feature. Each is widened into the 64-bit value.
    if (version >= 1281) {
        states = version >= 1405 ? msg->getU64() : msg->getU32();
        if (g_game.getFeature(GamePlayerStatesExtraByte))
            msg->getU8();
    } else {
        states = g_game.getFeature(GamePlayerStateU16) ? msg->getU16() : msg->getU8();
    }
    player.setStates(states);
}

void ProtocolGame::parseHarmony(const InputMessagePtr& msg)
{
    LocalPlayer& player = sessionPlayer();
    // Subtype 0 sets the harmony value and 1 sets the serene flag. Subtype 2 is a counted list of
    // 2-byte entries that is skipped unread. Any other subtype reads only this byte.
    switch (msg->getU8()) {
    case 0: player.setHarmony(msg->getU8()); break;
    case 1: player.setSerene(msg->getU8() != 0); break;
    case 2: {
        const uint8_t count = msg->getU8();
        requireEntries(*msg, count, 2);
        msg->skipBytes(count * 2u);
        break;
    }
    default: break;
    }
}

void ProtocolGame::parseResourceBalance(const InputMessagePtr& msg)
{
    LocalPlayer& player = sessionPlayer();
    const uint8_t type = msg->getU8();
    // Only the listed types use a u32; every other type is read as u64. Balances 0 and 1 also feed
    // the money shown in the goods record.
    const uint64_t value = hasShortBalance(type) ? msg->getU32() : msg->getU64();
    player.setResourceBalance(type, value);
}
