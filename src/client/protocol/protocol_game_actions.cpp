// The player's actions on the wire: using, moving, looking, equipping, browsing, combat targets, the map's
// aware range, quick loot, the stash, training, teleporting and useful things; and the server's answers that
// end an attack (0xA3) or set the combat modes (0xA7).
#include <algorithm>
#include <vector>

#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "net/output_message.h"

namespace {

// Local feature ids, checked through g_game.getFeature either to drop a whole message or to add or
// skip a field in it.
constexpr Vtr::GameFeature GameMapAwareRange = 30;
constexpr Vtr::GameFeature GameAttackSeq = 32;
constexpr Vtr::GameFeature GameBrowseField = 58;

// sendQuickLoot writes the variant byte only when the client version is at or above this value.
constexpr uint16_t QuickLootVariantVersion = 1332;
// Variant 2 names a square only.
constexpr uint8_t QuickLootSquareOnly = 2;
// sendStashStow appends the four-byte count only for this action value.
constexpr uint8_t StashStowCount = 0;
// The action byte that sendStashWithdraw always writes, so callers can't choose it.
constexpr uint8_t StashWithdraw = 3;
// Highest skill byte sendStartOfflineTraining will send. With a value of 6, skill 7 sends nothing
// and skills 0 to 6 go out.
constexpr uint8_t LastTrainingSkill = 6;
// A fixed byte that sendRequestUsefulThings writes before the caller's value.
constexpr uint8_t UsefulThingsRequest = 3;

// Each value is the first byte that startMessage writes. ClientEquipItem and ClientStashAction are
// each shared by two senders, whose bodies differ.
enum ClientOpcode : uint8_t
{
    ClientStashAction = 0x28,
    ClientChangeMapAwareRange = 0x33,
    ClientGmTeleport = 0x73,
    ClientOfflineTraining = 0x74,
    ClientEquipItem = 0x77,
    ClientMove = 0x78,
    ClientUseItem = 0x82,
    ClientUseItemWith = 0x83,
    ClientUseOnCreature = 0x84,
    ClientRotateItem = 0x85,
    ClientWrap = 0x8B,
    ClientLook = 0x8C,
    ClientLookCreature = 0x8D,
    ClientQuickLoot = 0x8F,
    ClientOpenContainerQuickLoot = 0x90,
    ClientQuickLootBlackWhiteList = 0x91,
    ClientAttack = 0xA1,
    ClientFollow = 0xA2,
    ClientCancelAttackAndFollow = 0xBE,
    ClientBrowseField = 0xCB,
    ClientSeekInContainer = 0xCC,
    ClientRequestUsefulThings = 0xFB,
};

// A position takes five bytes: x and y as two bytes each, then z as one byte.
void addPosition(const OutputMessagePtr& msg, const Position& position)
{
    msg->addU16(static_cast<uint16_t>(position.x));
    msg->addU16(static_cast<uint16_t>(position.y));
    msg->addU8(position.z);
}

// The width depends on GameCountU16. Without it only the low byte goes out, so a count of 300 is
// sent as 44.
void addCount(const OutputMessagePtr& msg, uint16_t count)
{
    if (g_game.getFeature(GameCountU16))
        msg->addU16(count);
    else
        msg->addU8(static_cast<uint8_t>(count));
}

// Every sender starts here, so the opcode is always the first byte of the message.
OutputMessagePtr startMessage(uint8_t opcode)
{
    auto msg = OutputMessage::create();
    msg->addU8(opcode);
    return msg;
}

// Rotate, wrap and look name a thing by its square, id and stack position alone.
OutputMessagePtr thingAtPositionMessage(uint8_t opcode, const Position& position, uint16_t thingId, uint8_t stackPos)
{
    // Gives opcode, position, id and stack position, nine bytes in all.
    auto msg = startMessage(opcode);
    addPosition(msg, position);
    msg->addU16(thingId);
    msg->addU8(stackPos);
    return msg;
}

} // namespace

void ProtocolGame::sendUseItem(const Position& position, uint16_t itemId, uint8_t stackPos, uint8_t index)
{
    const auto msg = startMessage(ClientUseItem);
    addPosition(msg, position);
    msg->addU16(itemId);
    msg->addU8(stackPos);
    // The index byte comes after the stack position. The server reads the fields in this order.
    msg->addU8(index);
    send(msg);
}

void ProtocolGame::sendUseItemWith(const Position& fromPos, uint16_t itemId, uint8_t fromStackPos,
                                   const Position& toPos, uint16_t toThingId, uint8_t toStackPos)
{
    // The source triple (position, id, stack position) goes first and the target triple second.
    // Swapping them would make the server use the items the other way round.
    const auto msg = startMessage(ClientUseItemWith);
    addPosition(msg, fromPos);
    msg->addU16(itemId);
    msg->addU8(fromStackPos);
    addPosition(msg, toPos);
    msg->addU16(toThingId);
    msg->addU8(toStackPos);
    send(msg);
}

void ProtocolGame::sendUseOnCreature(const Position& position, uint16_t itemId, uint8_t stackPos, uint32_t creatureId)
{
    const auto msg = startMessage(ClientUseOnCreature);
    addPosition(msg, position);
    msg->addU16(itemId);
    msg->addU8(stackPos);
    // The creature is named by its four-byte id, not by a position.
    msg->addU32(creatureId);
    send(msg);
}

void ProtocolGame::sendRotateItem(const Position& position, uint16_t thingId, uint8_t stackPos)
{
    send(thingAtPositionMessage(ClientRotateItem, position, thingId, stackPos));
}

void ProtocolGame::sendWrap(const Position& position, uint16_t thingId, uint8_t stackPos)
{
    send(thingAtPositionMessage(ClientWrap, position, thingId, stackPos));
}

void ProtocolGame::sendLook(const Position& position, uint16_t thingId, uint8_t stackPos)
{
    send(thingAtPositionMessage(ClientLook, position, thingId, stackPos));
}

void ProtocolGame::sendLookCreature(uint32_t creatureId)
{
    const auto msg = startMessage(ClientLookCreature);
    msg->addU32(creatureId);
    send(msg);
}

void ProtocolGame::sendMove(const Position& fromPos, uint16_t thingId, uint8_t stackPos, const Position& toPos,
                            uint16_t count)
{
    const auto msg = startMessage(ClientMove);
    addPosition(msg, fromPos);
    msg->addU16(thingId);
    msg->addU8(stackPos);
    addPosition(msg, toPos);
    // The only variable-width field. Its size follows GameCountU16 through addCount.
    addCount(msg, count);
    send(msg);
}

void ProtocolGame::sendEquipItemWithCount(uint16_t itemId, uint16_t count)
{
    // This shares its opcode with sendEquipItemWithTier. Here the second field is a count whose
    // width depends on the feature, so the caller must pick the layout the server reads.
    const auto msg = startMessage(ClientEquipItem);
    msg->addU16(itemId);
    addCount(msg, count);
    send(msg);
}

void ProtocolGame::sendEquipItemWithTier(uint16_t itemId, uint8_t tier)
{
    const auto msg = startMessage(ClientEquipItem);
    msg->addU16(itemId);
    // The tier is always one byte, whatever GameCountU16 says.
    msg->addU8(tier);
    send(msg);
}

void ProtocolGame::sendBrowseField(const Position& position)
{
    // If the server lacks the feature, nothing is sent and the caller gets no sign of it.
    if (!g_game.getFeature(GameBrowseField))
        return;
    const auto msg = startMessage(ClientBrowseField);
    addPosition(msg, position);
    send(msg);
}

void ProtocolGame::sendSeekInContainer(uint8_t containerId, uint16_t index)
{
    // Without pagination the seek request is dropped silently.
    if (!g_game.getFeature(GameContainerPagination))
        return;
    const auto msg = startMessage(ClientSeekInContainer);
    msg->addU8(containerId);
    msg->addU16(index);
    // With filtering on, a zero filter byte follows the index. The message is then six bytes
    // instead of five.
    if (g_game.getFeature(GameContainerFilter))
        msg->addU8(0);
    send(msg);
}

void ProtocolGame::sendAttack(uint32_t creatureId, uint32_t sequence)
{
    const auto msg = startMessage(ClientAttack);
    msg->addU32(creatureId);
    // The sequence is appended only with GameAttackSeq. Otherwise the argument is ignored.
    // parseAttackCancel reads the sequence under the same feature, so both directions agree.
    if (g_game.getFeature(GameAttackSeq))
        msg->addU32(sequence);
    send(msg);
}

void ProtocolGame::sendFollow(uint32_t creatureId, uint32_t sequence)
{
    const auto msg = startMessage(ClientFollow);
    msg->addU32(creatureId);
    if (g_game.getFeature(GameAttackSeq))
        msg->addU32(sequence);
    send(msg);
}

// Only the opcode is sent, a single byte.
void ProtocolGame::sendCancelAttackAndFollow() { send(startMessage(ClientCancelAttackAndFollow)); }

void ProtocolGame::sendChangeMapAwareRange(uint8_t xrange, uint8_t yrange)
{
    // Both ranges are dropped if the server can't change the aware range.
    if (!g_game.getFeature(GameMapAwareRange))
        return;
    const auto msg = startMessage(ClientChangeMapAwareRange);
    msg->addU8(xrange);
    msg->addU8(yrange);
    send(msg);
}

void ProtocolGame::sendQuickLoot(uint8_t variant, const Position& position, uint16_t itemId, uint8_t stackPos)
{
    const auto msg = startMessage(ClientQuickLoot);
    // At or above the version threshold, variant 2 sends opcode, variant and position (seven
    // bytes). Any other variant adds the item id and stack position (three more bytes).
    if (g_game.getClientVersion() >= QuickLootVariantVersion)
        msg->addU8(variant);
    addPosition(msg, position);
    // Older servers read no variant, yet the variant still decides whether the item follows.
    if (variant != QuickLootSquareOnly) {
        msg->addU16(itemId);
        msg->addU8(stackPos);
    }
    send(msg);
}

void ProtocolGame::sendOpenContainerQuickLoot(uint8_t action, uint8_t category, const Position& position,
                                              uint16_t itemId, uint8_t stackPos, bool useMainAsFallback)
{
    const auto msg = startMessage(ClientOpenContainerQuickLoot);
    msg->addU8(action);
    // The fields after the action byte depend on the action. Actions 0 and 4 carry category,
    // position, item and stack position. Action 3 carries only the fallback flag. Actions 1, 2, 5
    // and 6 carry only the category. Any other action sends the action byte alone.
    switch (action) {
    case 0:
    case 4:
        msg->addU8(category);
        addPosition(msg, position);
        msg->addU16(itemId);
        msg->addU8(stackPos);
        break;
    case 3:
        msg->addU8(useMainAsFallback ? 1 : 0);
        break;
    case 1:
    case 2:
    case 5:
    case 6:
        msg->addU8(category);
        break;
    default:
        break;
    }
    send(msg);
}

void ProtocolGame::sendQuickLootBlackWhiteList(uint8_t filter, uint16_t count, const std::vector<uint16_t>& itemIds)
{
    const auto msg = startMessage(ClientQuickLootBlackWhiteList);
    msg->addU8(filter);
    // The count is written as passed and isn't taken from itemIds. Every id in the vector then
    // follows as two bytes.
    msg->addU16(count);
    for (const uint16_t itemId : itemIds)
        msg->addU16(itemId);
    send(msg);
}

void ProtocolGame::sendStashStow(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos,
                                 uint8_t action)
{
    const auto msg = startMessage(ClientStashAction);
    msg->addU8(action);
    addPosition(msg, position);
    msg->addU16(itemId);
    msg->addU8(stackPos);
    // Any other action leaves out the count, so the message ends after the stack position.
    if (action == StashStowCount)
        msg->addU32(count);
    send(msg);
}

void ProtocolGame::sendStashWithdraw(uint16_t itemId, uint32_t count, uint8_t stackPos)
{
    const auto msg = startMessage(ClientStashAction);
    // Withdraw has no position, and its count comes before the stack position, unlike stow.
    msg->addU8(StashWithdraw);
    msg->addU16(itemId);
    msg->addU32(count);
    msg->addU8(stackPos);
    send(msg);
}

void ProtocolGame::sendStartOfflineTraining(uint8_t skill)
{
    if (skill > LastTrainingSkill)
        return;
    const auto msg = startMessage(ClientOfflineTraining);
    msg->addU8(skill);
    send(msg);
}

void ProtocolGame::sendGmTeleport(const Position& position)
{
    const auto msg = startMessage(ClientGmTeleport);
    // The message holds only the opcode and the five-byte target position.
    addPosition(msg, position);
    send(msg);
}

void ProtocolGame::sendRequestUsefulThings(uint8_t value)
{
    const auto msg = startMessage(ClientRequestUsefulThings);
    // The value follows this fixed byte, so the message is always three bytes.
    msg->addU8(UsefulThingsRequest);
    msg->addU8(value);
    send(msg);
}

void ProtocolGame::parseAttackCancel(const InputMessagePtr& msg)
{
    // Without GameAttackSeq nothing is read, and a sequence of 0 is passed on.
    const uint32_t sequence = g_game.getFeature(GameAttackSeq) ? msg->getU32() : 0;
    g_game.processAttackCancel(sequence);
}

void ProtocolGame::parsePlayerModes(const InputMessagePtr& msg)
{
    // Servers with this feature send no fight mode. The client keeps its current one and reads
    // just three bytes: chase, safe fight and PvP.
    if (g_game.getFeature(GameNoFightModeOnChange)) {
        const auto chaseMode = static_cast<Vtr::ChaseModes>(msg->getU8());
        // Any nonzero byte means safe fight is on.
        const bool safeFight = msg->getU8() != 0;
        const auto pvpMode = static_cast<Vtr::PVPModes>(msg->getU8());
        g_game.processPlayerModes(g_game.getFightMode(), chaseMode, safeFight, pvpMode);
        return;
    }
    // The fields are read in the order the server writes them, since each getU8 consumes a byte.
    // The fight mode comes first here.
    const auto fightMode = static_cast<Vtr::FightModes>(msg->getU8());
    const auto chaseMode = static_cast<Vtr::ChaseModes>(msg->getU8());
    const bool safeFight = msg->getU8() != 0;
    // The PvP byte is present only with GamePVPMode. Without it the mode is taken as 0 and no
    // fourth byte is consumed.
    const auto pvpMode = static_cast<Vtr::PVPModes>(g_game.getFeature(GamePVPMode) ? msg->getU8() : 0);
    g_game.processPlayerModes(fightMode, chaseMode, safeFight, pvpMode);
}
