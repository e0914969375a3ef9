// The inspection window: what a character wears or what an object is, the reader of inspected characters that
// the character window shares, and the client's inspection requests.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "client/map/item.h"
#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/cyclopedia_character_records.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Opcodes of the two inspection requests that this file writes.
enum InspectionOpcode : uint8_t
{
    InspectionObject = 0xCD,
    InspectCharacter = 0xCE,
};

// The inspection message's kind of a character; every other kind is an object.
constexpr uint8_t InspectedCharacter = 1;
// The object request's kind for a square of the map.
constexpr uint8_t InspectMapObject = 0;
// The object kinds the server takes by id.
constexpr std::array<uint8_t, 3> InspectObjectKindsById = {1, 3, 4};

// u8 slot, an empty name, an item id, no imbuements, no descriptions.
constexpr uint64_t MinInspectedItemSize = 7;
// Each imbuement is a u16 id.
constexpr uint64_t ImbuementSize = 2;

// Reads a u8 count and then that many u16 imbuement ids.
std::vector<uint16_t> readImbuementIds(InputMessage& msg)
{
    const uint8_t count = msg.getU8();
    requireEntries(msg, count, ImbuementSize);
    std::vector<uint16_t> imbuements;
    imbuements.reserve(count);
    for (uint8_t i = 0; i < count; ++i)
        imbuements.push_back(msg.getU16());
    return imbuements;
}

} // namespace

// The creature id is supplied by the caller rather than read here. Items come first, each being a
// slot, a name, an item, imbuement ids and description pairs, then the name, the outfit and the
// player's descriptions.
CharacterInspection ProtocolGame::getInspectionItem(const InputMessagePtr& msg, uint32_t creatureId)
{
    CharacterInspection inspection;
    inspection.creatureId = creatureId;
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, MinInspectedItemSize);
    // The list is resized to the checked count and filled in place, one entry per wire item.
    inspection.inventoryItems.resize(count);
    for (InspectedItem& entry : inspection.inventoryItems) {
        entry.slot = msg->getU8();
        entry.name = msg->getString();
        entry.item = getItem(msg);
        entry.imbuements = readImbuementIds(*msg);
        // The description count byte is read as an argument, so it is consumed before
        // getDescriptionPairs reads the pairs.
        getDescriptionPairs(msg, msg->getU8(), entry.descriptions);
    }
    inspection.playerName = msg->getString();
    inspection.outfit = getOutfit(msg, false);
    // Wings, auras, effects and a shader string follow the outfit only when this feature is on.
    if (g_game.getFeature(GameWingsAurasEffectsShader)) {
        inspection.outfit.wings = msg->getU16();
        inspection.outfit.auras = msg->getU16();
        inspection.outfit.effects = msg->getU16();
        inspection.outfit.shaders = msg->getString();
    }
    getDescriptionPairs(msg, msg->getU8(), inspection.playerDescriptions);
    return inspection;
}

// All inspections share the header of a kind, an object type and a u32 id. Only kind 1 is parsed
// as a character; every other kind is read as one object.
void ProtocolGame::parseInspection(const InputMessagePtr& msg)
{
    const uint8_t kind = msg->getU8();
    const uint8_t objectType = msg->getU8();
    const uint32_t id = msg->getU32();
    if (kind == InspectedCharacter) {
        tellGameScripts("onParseCharacterInspection", getInspectionItem(msg, id));
        return;
    }
    ItemDetail detail;
    detail.inspectionType = objectType;
    detail.creatureId = id;
    // This byte before the object's name is dropped.
    msg->getU8();
    detail.name = msg->getString();
    detail.item = getItem(msg);
    detail.imbuements = readImbuementIds(*msg);
    getDescriptionPairs(msg, msg->getU8(), detail.descriptions);
    g_game.processItemDetail(detail);
}

void ProtocolGame::sendInspectCharacter(uint32_t creatureId, uint8_t kind)
{
    // A creature id of 0 sends nothing.
    if (creatureId == 0)
        return;
    auto msg = OutputMessage::create();
    msg->addU8(InspectCharacter);
    msg->addU8(kind);
    msg->addU32(creatureId);
    send(msg);
}

void ProtocolGame::sendInspectionNormalObject(const Position& position)
{
    auto msg = OutputMessage::create();
    msg->addU8(InspectionObject);
    msg->addU8(InspectMapObject);
    // Map squares use request kind 0, with x and y as u16 and z as u8.
    msg->addU16(static_cast<uint16_t>(position.x));
    msg->addU16(static_cast<uint16_t>(position.y));
    msg->addU8(position.z);
    send(msg);
}

void ProtocolGame::sendInspectionObject(uint8_t kind, uint16_t id, uint8_t count)
{
    // Only kinds 1, 3 and 4 are sent with an id and a count. Map squares go through
    // sendInspectionNormalObject instead.
    if (std::ranges::find(InspectObjectKindsById, kind) == InspectObjectKindsById.end())
        return;
    auto msg = OutputMessage::create();
    msg->addU8(InspectionObject);
    msg->addU8(kind);
    msg->addU16(id);
    msg->addU8(count);
    send(msg);
}
