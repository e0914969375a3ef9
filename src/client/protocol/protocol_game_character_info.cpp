// The cyclopedia's character-info message (one page of the character window per message, its first byte naming
// the page), the page request and the house-auction actions.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/things/thing_type.h"
#include "client/things/thing_type_manager.h"
#include "client/world/cyclopedia_character_records.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "core/logger.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Features and a version that switch optional fields of the character-info pages on or off.
constexpr Vtr::GameFeature GameCombatSkills = 76;
constexpr Vtr::GameFeature GameCharacterInfoExtraByte = 92;
constexpr Vtr::GameFeature GameCombatFatalSkills = 109;
constexpr Vtr::GameFeature GameCombatSkillsExtended = 126;
constexpr Vtr::GameFeature GameLevelPercentU16 = 131;
constexpr Vtr::GameFeature GameStoreSummaryFlag = 134;
// From this version the extended skill list has one more entry.
constexpr uint16_t FourthExtendedSkillVersion = 1332;

enum CharacterInfoOpcode : uint8_t
{
    CyclopediaHouseAuction = 0xAD,
    RequestCharacterInfo = 0xE5,
};

// The page kind sent as the first byte of each character-info message. Values above
// LastCharacterInfoType are treated as unknown.
enum CharacterInfoType : uint8_t
{
    BasicInformation = 0,
    GeneralStats = 1,
    CombatStats = 2,
    RecentDeaths = 3,
    RecentPvpKills = 4,
    Achievements = 5,
    ItemSummary = 6,
    OutfitsAndMounts = 7,
    StoreSummary = 8,
    Inspection = 9,
    Badges = 10,
    Titles = 11,
    WheelOfDestiny = 12,
    OffenceStats = 13,
    DefenceStats = 14,
    MiscStats = 15,
    LastCharacterInfoType = MiscStats,
};

// Actions that fix the body of a house-auction request. Each action up to LastSingleIdAction that
// is not listed sends one u32 id.
enum HouseAuctionAction : uint8_t
{
    HouseAuctionText = 0,
    HouseAuctionValue = 1,
    HouseAuctionPair = 2,
    HouseAuctionFull = 3,
    LastSingleIdAction = 7,
};

// The general stats page always carries seven skill rows.
constexpr int GeneralStatsSkills = 7;
// Combat skill ids run from 7 to 12. Ids 10 and 12 are present only with the fatal-skills feature.
constexpr uint8_t FirstCombatSkill = 7;
constexpr uint8_t LastCombatSkill = 12;
// Extended skill ids run from 13 to 15, or to 16 from version 1332.
constexpr uint8_t FirstExtendedSkill = 13;
constexpr uint8_t LastExtendedSkill = 15;
constexpr uint8_t FatalSkill = 10;
constexpr uint8_t LastFatalSkill = 12;
// Skill percentages arrive multiplied by 100. For example, 4550 becomes 45 after integer division.
constexpr uint16_t SkillPercentScale = 100;
// The store summary's list H arrives as offsets from this value.
constexpr uint16_t StoreSummaryIdBase = 1000;

// Smallest wire entries.
constexpr uint64_t BytePairSize = 3;
constexpr uint64_t WordPairSize = 4;
constexpr uint64_t DeathSize = 6;
constexpr uint64_t KillSize = 7;
constexpr uint64_t SummaryEntrySize = 6;
constexpr uint64_t OutfitSize = 10;
constexpr uint64_t MountSize = 9;
constexpr uint64_t FamiliarSize = 9;
constexpr uint64_t NamedByteSize = 3;
constexpr uint64_t StoreEntrySize = 5;
constexpr uint64_t BadgeSize = 6;
constexpr uint64_t TitleSize = 6;

// The count is one byte, at most 255 pairs. Each first value is read into a local so the reads
// keep wire order.
std::vector<std::tuple<uint8_t, uint16_t>> readBytePairs(InputMessage& msg)
{
    const uint8_t count = msg.getU8();
    requireEntries(msg, count, BytePairSize);
    std::vector<std::tuple<uint8_t, uint16_t>> pairs;
    pairs.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t first = msg.getU8();
        pairs.emplace_back(first, msg.getU16());
    }
    return pairs;
}

std::vector<std::tuple<uint16_t, uint16_t>> readWordPairs(InputMessage& msg)
{
    const uint8_t count = msg.getU8();
    requireEntries(msg, count, WordPairSize);
    std::vector<std::tuple<uint16_t, uint16_t>> pairs;
    pairs.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint16_t first = msg.getU16();
        pairs.emplace_back(first, msg.getU16());
    }
    return pairs;
}

// Consumes the whole basic information page and passes nothing on. The optional byte must still be
// read when the feature is set, or the final string would be read from the wrong place.
void skipBasicInformation(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    msg->getString();
    msg->getString();
    msg->getU16();
    protocol.getOutfit(msg, false);
    msg->getU8();
    if (g_game.getFeature(GameCharacterInfoExtraByte))
        msg->getU8();
    msg->getString();
}

void parseGeneralStats(InputMessage& msg)
{
    CyclopediaCharacterGeneralStats stats;
    stats.experience = msg.getU64();
    stats.level = msg.getU16();
    // With the feature the percent is a u16 scaled by 100 (7300 gives 73); without it, a u8 taken
    // as is.
    stats.levelPercent = g_game.getFeature(GameLevelPercentU16) ? msg.getU16() / SkillPercentScale : msg.getU8();
    stats.baseExpGain = msg.getU16();
    // With the extra-byte feature a u32 sits here. It is read and dropped.
    if (g_game.getFeature(GameCharacterInfoExtraByte))
        msg.getU32();
    stats.lowLevelExpBonus = msg.getU16();
    stats.xpBoostPercent = msg.getU16();
    stats.staminaExpBonus = msg.getU16();
    stats.xpBoostBonusRemainingTime = msg.getU16();
    stats.canBuyXpBoost = msg.getU8();
    stats.health = msg.getU32();
    stats.maxHealth = msg.getU32();
    stats.mana = msg.getU32();
    stats.maxMana = msg.getU32();
    stats.soul = msg.getU8();
    stats.staminaMinutes = msg.getU16();
    stats.regenerationCondition = msg.getU16();
    stats.offlineTrainingTime = msg.getU16();
    stats.speed = msg.getU16();
    stats.baseSpeed = msg.getU16();
    stats.capacity = msg.getU32();
    stats.baseCapacity = msg.getU32();
    stats.freeCapacity = msg.getU32();
    // Two bytes that are dropped, between free capacity and magic level.
    msg.getU8();
    msg.getU8();
    stats.magicLevel = msg.getU16();
    stats.baseMagicLevel = msg.getU16();
    stats.loyaltyMagicLevel = msg.getU16();
    stats.magicLevelPercent = msg.getU16();

    Game::U16Rows skills;
    skills.reserve(GeneralStatsSkills);
    // Each skill row is 9 bytes: a dropped u8, level, base level, a dropped u16, and the percent
    // divided by 100.
    for (int i = 0; i < GeneralStatsSkills; ++i) {
        msg.getU8();
        const uint16_t level = msg.getU16();
        const uint16_t baseLevel = msg.getU16();
        msg.getU16();
        const uint16_t percent = msg.getU16() / SkillPercentScale;
        skills.push_back({level, baseLevel, percent});
    }
    const auto pairs = readBytePairs(msg);
    g_game.processCyclopediaCharacterGeneralStats(stats, skills, pairs);
}

void parseCombatStats(InputMessage& msg)
{
    // Each skill sends its value and a second u16, which is dropped. The row pairs the skill id
    // with the value.
    const auto readSkill = [&msg](Game::U16Rows& rows, uint8_t skill) {
        const uint16_t value = msg.getU16();
        msg.getU16();
        rows.push_back({skill, value});
    };
    Game::U16Rows skills;
    if (g_game.getFeature(GameCombatSkills)) {
        const bool fatal = g_game.getFeature(GameCombatFatalSkills);
        // With combat skills but without fatal skills, ids 7, 8, 9 and 11 are read (4 rows). With
        // both features, all 6 ids are read.
        for (uint8_t skill = FirstCombatSkill; skill <= LastCombatSkill; ++skill) {
            if (!fatal && (skill == FatalSkill || skill == LastFatalSkill))
                continue;
            readSkill(skills, skill);
        }
    }
    Game::U16Rows moreSkills;
    if (g_game.getFeature(GameCombatSkillsExtended)) {
        // Version 1332 or later reads ids 13 to 16 (4 rows); earlier versions read 13 to 15.
        const uint8_t last =
            g_game.getClientVersion() >= FourthExtendedSkillVersion ? LastExtendedSkill + 1 : LastExtendedSkill;
        for (uint8_t skill = FirstExtendedSkill; skill <= last; ++skill)
            readSkill(moreSkills, skill);
    }
    // Three u16 are dropped, five are kept in order, and one more is dropped before the blessings
    // byte.
    for (int i = 0; i < 3; ++i)
        msg.getU16();
    std::vector<uint16_t> values;
    for (int i = 0; i < 5; ++i)
        values.push_back(msg.getU16());
    msg.getU16();

    CyclopediaCharacterCombatStats stats;
    stats.haveBlessings = msg.getU8();
    msg.getU8();
    stats.weaponMaxHitChance = msg.getU16();
    stats.weaponElement = msg.getU8();
    stats.weaponElementDamage = msg.getU8();
    stats.weaponElementType = msg.getU8();
    stats.armor = msg.getU16();
    stats.defense = msg.getU16();
    // This double sits between defense and the two pair lists and is passed on as a separate
    // argument.
    const double value = msg.getDouble();
    const auto bytePairs = readBytePairs(msg);
    const auto wordPairs = readWordPairs(msg);
    g_game.processCyclopediaCharacterCombatStats(stats, value, skills, moreSkills, values, bytePairs, wordPairs);
}

void parseRecentDeaths(InputMessage& msg)
{
    // Two leading u16 are dropped before the death count.
    msg.getU16();
    msg.getU16();
    const uint16_t count = msg.getU16();
    requireEntries(msg, count, DeathSize);
    std::vector<RecentDeathEntry> deaths(count);
    for (RecentDeathEntry& death : deaths) {
        death.timestamp = msg.getU32();
        death.cause = msg.getString();
    }
    g_game.processCyclopediaCharacterRecentDeaths(deaths);
}

void parseRecentKills(InputMessage& msg)
{
    // Two leading u16 are dropped before the kill count.
    msg.getU16();
    msg.getU16();
    const uint16_t count = msg.getU16();
    requireEntries(msg, count, KillSize);
    std::vector<RecentKillEntry> kills(count);
    for (RecentKillEntry& kill : kills) {
        kill.timestamp = msg.getU32();
        kill.description = msg.getString();
        kill.status = msg.getU8();
    }
    g_game.processCyclopediaCharacterRecentKills(kills);
}

// Unknown ids have no tier byte; the stash drops their entries.
std::vector<ItemSummaryEntry> readItemSummaryList(InputMessage& msg, bool dropUnknownItems)
{
    const uint16_t count = msg.getU16();
    requireEntries(msg, count, SummaryEntrySize);
    std::vector<ItemSummaryEntry> entries;
    entries.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        ItemSummaryEntry entry;
        entry.itemId = msg.getU16();
        // The local item type decides the layout. Only a known item with a nonzero classification
        // has a tier byte.
        const ThingTypePtr& type = g_things.getThingType(entry.itemId, ThingCategoryItem);
        const bool known = type && !type->isNull();
        if (known && type->getClassification() != 0)
            entry.tier = msg.getU8();
        entry.amount = msg.getU32();
        // An entry's bytes are always consumed, even when it is dropped, so the next entry is read
        // from the right place.
        if (known || !dropUnknownItems)
            entries.push_back(entry);
    }
    return entries;
}

void parseItemSummary(InputMessage& msg)
{
    CyclopediaCharacterItemSummary summary;
    summary.inventory = readItemSummaryList(msg, false);
    summary.store = readItemSummaryList(msg, false);
    // Only the stash list drops entries for unknown items.
    summary.stash = readItemSummaryList(msg, true);
    summary.depot = readItemSummaryList(msg, false);
    summary.inbox = readItemSummaryList(msg, false);
    g_game.processCyclopediaCharacterItemSummary(summary);
}

void parseAppearances(InputMessage& msg)
{
    LookColors colors;
    const uint16_t outfitCount = msg.getU16();
    requireEntries(msg, outfitCount, OutfitSize);
    std::vector<OutfitAddonEntry> outfits(outfitCount);
    for (OutfitAddonEntry& outfit : outfits) {
        outfit.lookType = msg.getU16();
        outfit.name = msg.getString();
        outfit.addons = msg.getU8();
        outfit.type = msg.getU8();
        outfit.isCurrent = msg.getU32();
    }
    // The four outfit colors follow only a nonempty outfit list. With zero outfits, the colors
    // keep their defaults.
    if (outfitCount > 0) {
        colors.head = msg.getU8();
        colors.body = msg.getU8();
        colors.legs = msg.getU8();
        colors.feet = msg.getU8();
    }
    const uint16_t mountCount = msg.getU16();
    requireEntries(msg, mountCount, MountSize);
    std::vector<MountEntry> mounts(mountCount);
    for (MountEntry& mount : mounts) {
        mount.mountId = msg.getU16();
        mount.name = msg.getString();
        mount.type = msg.getU8();
        mount.isCurrent = msg.getU32();
    }
    // Mount colors likewise follow only a nonempty mount list. Familiars carry no colors.
    if (mountCount > 0) {
        colors.mountHead = msg.getU8();
        colors.mountBody = msg.getU8();
        colors.mountLegs = msg.getU8();
        colors.mountFeet = msg.getU8();
    }
    const uint16_t familiarCount = msg.getU16();
    requireEntries(msg, familiarCount, FamiliarSize);
    std::vector<OutfitEntry> familiars(familiarCount);
    for (OutfitEntry& familiar : familiars) {
        familiar.lookType = msg.getU16();
        familiar.name = msg.getString();
        familiar.type = msg.getU8();
        familiar.isCurrent = msg.getU32();
    }
    g_game.processCyclopediaCharacterAppearances(colors, outfits, mounts, familiars);
}

// Everything goes to scripts as unnamed positional values, in wire order.
void parseStoreSummary(InputMessage& msg)
{
    const uint32_t first = msg.getU32();
    const uint32_t second = msg.getU32();
    const uint8_t namedCount = msg.getU8();
    requireEntries(msg, namedCount, NamedByteSize);
    std::vector<std::tuple<std::string, uint8_t>> named;
    named.reserve(namedCount);
    for (uint8_t i = 0; i < namedCount; ++i) {
        std::string name = msg.getString();
        named.emplace_back(std::move(name), msg.getU8());
    }
    const uint8_t a = msg.getU8();
    const uint8_t b = msg.getU8();
    // Without the feature no byte is read, because && short-circuits, and c is false.
    const bool c = g_game.getFeature(GameStoreSummaryFlag) && msg.getU8() != 0;
    const uint8_t d = msg.getU8();
    const bool e = msg.getU8() != 0;
    const uint8_t g = msg.getU8();
    const uint8_t idCount = msg.getU8();
    requireEntries(msg, idCount, 1);
    std::vector<uint16_t> ids;
    ids.reserve(idCount);
    for (uint8_t i = 0; i < idCount; ++i)
        ids.push_back(static_cast<uint16_t>(msg.getU8() + StoreSummaryIdBase));
    // The second byte list is skipped whole, one byte per entry.
    const uint8_t droppedCount = msg.getU8();
    requireEntries(msg, droppedCount, 1);
    msg.skipBytes(droppedCount);
    const uint16_t entryCount = msg.getU16();
    requireEntries(msg, entryCount, StoreEntrySize);
    std::vector<std::tuple<uint16_t, std::string, uint8_t>> entries;
    entries.reserve(entryCount);
    for (uint16_t i = 0; i < entryCount; ++i) {
        const uint16_t id = msg.getU16();
        std::string name = msg.getString();
        entries.emplace_back(id, std::move(name), msg.getU8());
    }
    // The two u32 values are converted to double before being handed to scripts.
    tellGameScripts("onParseCyclopediaStoreSummary", static_cast<double>(first), static_cast<double>(second), named,
                    a, b, c, d, e, g, ids, entries);
}

// Three bytes and a text come first, then a badge list of u32 id and name.
void parseBadges(InputMessage& msg)
{
    const uint8_t first = msg.getU8();
    const uint8_t second = msg.getU8();
    const uint8_t third = msg.getU8();
    const std::string text = msg.getString();
    const uint8_t count = msg.getU8();
    requireEntries(msg, count, BadgeSize);
    std::vector<std::tuple<uint32_t, std::string>> badges;
    badges.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t id = msg.getU32();
        badges.emplace_back(id, msg.getString());
    }
    g_game.processCyclopediaCharacterGeneralStatsBadge(first, second, third, text, badges);
}

// Consumes the titles page, one byte plus each entry's two strings and two bytes, and passes
// nothing on.
void skipTitles(InputMessage& msg)
{
    msg.getU8();
    const uint8_t count = msg.getU8();
    requireEntries(msg, count, TitleSize);
    for (uint8_t i = 0; i < count; ++i) {
        msg.getString();
        msg.getString();
        msg.getU8();
        msg.getU8();
    }
}

} // namespace

void ProtocolGame::parseCyclopediaCharacterInfo(const InputMessagePtr& msg)
{
    const uint8_t type = msg->getU8();
    const uint8_t errorCode = msg->getU8();
    // A page kind above 15 has no known layout. A warning is logged and every unread byte is
    // skipped.
    if (type > LastCharacterInfoType) {
        // The page's layout is unknown: its bytes must not be read as records.
        const int unread = std::max(msg->getUnreadSize(), 0);
        g_logger.warning("ProtocolGame::parseCyclopediaCharacterInfo: unknown info type {}; {} bytes skipped", type,
                         unread);
        msg->skipBytes(static_cast<uint32_t>(unread));
        return;
    }
    // A nonzero error code means no page body is read.
    if (errorCode != 0)
        return;

    switch (type) {
    case BasicInformation: skipBasicInformation(*this, msg); break;
    case GeneralStats: parseGeneralStats(*msg); break;
    case CombatStats: parseCombatStats(*msg); break;
    case RecentDeaths: parseRecentDeaths(*msg); break;
    case RecentPvpKills: parseRecentKills(*msg); break;
    case ItemSummary: parseItemSummary(*msg); break;
    case OutfitsAndMounts: parseAppearances(*msg); break;
    case StoreSummary: parseStoreSummary(*msg); break;
    // The inspection page reuses getInspectionItem with a second argument of 0.
    case Inspection: g_game.processCyclopediaCharacterInspection(getInspectionItem(msg, 0)); break;
    case Badges: parseBadges(*msg); break;
    case Titles: skipTitles(*msg); break;
    case OffenceStats: parseCyclopediaOffenceStats(msg); break;
    case DefenceStats: parseCyclopediaDefenceStats(msg); break;
    case MiscStats: parseCyclopediaMiscStats(msg); break;
    // These pages, and any kind with no case, read nothing past the two header bytes.
    case Achievements:
    case WheelOfDestiny:
    default: break;
    }
}

// Paging fields are sent only for the deaths and kills pages. For example, deaths page 2 at 20 per
// page is 1+4+1+2+2 = 10 bytes.
void ProtocolGame::sendRequestCharacterInfo(uint32_t playerId, uint8_t infoType, uint16_t entriesPerPage,
                                            uint16_t page)
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestCharacterInfo);
    msg->addU32(playerId);
    msg->addU8(infoType);
    if (infoType == RecentDeaths || infoType == RecentPvpKills) {
        msg->addU16(entriesPerPage);
        msg->addU16(page);
    }
    send(msg);
}

// The action decides which arguments are written. The others are ignored.
void ProtocolGame::sendCyclopediaHouseAuction(uint8_t action, uint32_t first, uint32_t second, uint64_t value,
                                              const std::string& text)
{
    auto msg = OutputMessage::create();
    msg->addU8(CyclopediaHouseAuction);
    msg->addU8(action);
    switch (action) {
    case HouseAuctionText:
        msg->addString(text);
        break;
    case HouseAuctionValue:
        msg->addU32(first);
        msg->addU64(value);
        break;
    case HouseAuctionPair:
        msg->addU32(first);
        msg->addU32(second);
        break;
    case HouseAuctionFull:
        msg->addU32(first);
        msg->addU32(second);
        msg->addString(text);
        msg->addU64(value);
        break;
    default:
        // Actions 4 to 7 write only the first id. Actions above 7 send only the opcode and the
        // action, for example 2 bytes for action 9.
        if (action <= LastSingleIdAction)
            msg->addU32(first);
        break;
    }
    send(msg);
}
