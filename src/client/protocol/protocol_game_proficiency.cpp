// Weapon proficiency: the experience and chosen perks of one weapon, and the requests that act on them.
#include <algorithm>
#include <tuple>
#include <vector>

#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "core/logger.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Parses the weapon proficiency record and builds the requests sent under opcode 0xB3. The parser
// reads an item id, an experience value and a byte-counted list of two-byte perks, then reports
// them to the scripts together with the item's market category, which is looked up locally.
// Actions carry the item id only for actions 0 and 2, while the apply request always carries it,
// followed by the perk pairs.
constexpr uint8_t WeaponProficiency = 0xB3;
constexpr uint8_t ProficiencyApplyAction = 3;
constexpr uint64_t PerkSize = 2;
// What an item without market data counts as.
constexpr uint8_t UnknownWeaponCategory = 32;

bool actionCarriesItem(uint8_t action) { return action == 0 || action == 2; }

uint8_t weaponCategoryOf(uint16_t itemId)
{
    // Ids of 0 or past the end of the item table get the fallback category without a type lookup.
    if (itemId < 1 || itemId >= g_things.getThingTypes(ThingCategoryItem).size())
        return UnknownWeaponCategory;
    const ThingTypePtr& type = g_things.getThingType(itemId, ThingCategoryItem);
    // A type that is missing, null or without a market name also gets the fallback.
    if (!type || type->isNull() || type->getMarketData().name.empty())
        return UnknownWeaponCategory;
    return type->getMarketData().category;
}

} // namespace

void ProtocolGame::parseWeaponProficiency(const InputMessagePtr& msg)
{
    const uint16_t itemId = msg->getU16();
    const uint32_t experience = msg->getU32();
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, PerkSize);
    std::vector<std::tuple<uint8_t, uint8_t>> perks;
    perks.reserve(count);
    // Perks keep their wire order as (first, second) pairs.
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t first = msg->getU8();
        const uint8_t second = msg->getU8();
        perks.emplace_back(first, second);
    }
    tellGameScripts("onWeaponProficiency", itemId, experience, perks, weaponCategoryOf(itemId));
}

void ProtocolGame::sendWeaponProficiencyAction(uint8_t action, uint16_t itemId)
{
    auto msg = OutputMessage::create();
    msg->addU8(WeaponProficiency);
    msg->addU8(action);
    if (actionCarriesItem(action))
        msg->addU16(itemId);
    send(msg);
}

void ProtocolGame::sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& firstBytes,
                                              const std::vector<uint8_t>& secondBytes)
{
    // Vectors of unequal length are paired only up to the shorter one: sizes 5 and 3 give 3 pairs.
    const size_t pairs = std::min(firstBytes.size(), secondBytes.size());
    // The count is a u8: more pairs could not be read back by the server.
    const size_t count = std::min(pairs, MaxProficiencyPairs);
    if (count < pairs)
        g_logger.warning("sendWeaponProficiencyApply: {} pairs for item {} are cut to {}", pairs, itemId, count);
    auto msg = OutputMessage::create();
    msg->addU8(WeaponProficiency);
    msg->addU8(ProficiencyApplyAction);
    msg->addU16(itemId);
    // The count byte is written from the capped count, so it always matches the pairs that follow.
    msg->addU8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        msg->addU8(firstBytes[i]);
        msg->addU8(secondBytes[i]);
    }
    send(msg);
}
