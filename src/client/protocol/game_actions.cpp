// The player's actions: `Game` operations (client/world/game.h) that check the action guard, keep the
// attacked and followed creature and the combat modes, tell the scripts and call the game protocol's senders.
#include <algorithm>
#include <limits>

#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "client/world/world_lua_values.h"
#include "core/logger.h"

namespace {

// equipItem and equipItemId check this feature to choose between sending a tier and sending a
// count.
constexpr Vtr::GameFeature GameThingUpgradeClassification = 86;

// From this version the attack sequence is the target's id instead of a counter.
constexpr uint16_t TargetIdSequenceVersion = 963;
// From this version a creature picked in the battle list is looked at by its id.
constexpr uint16_t LookCreatureByIdVersion = 961;
// Below this version an inventory item used on something is first looked for among the carried items.
constexpr uint16_t CarriedItemLookupVersion = 780;
// Creatures go out with this thing id.
constexpr uint16_t CreatureThingId = 99;
// The floor that names the container holding a thing.
constexpr uint8_t ParentContainerFloor = 254;

// usePosition sends this for a thing at the default position, and the inventory item uses send it
// because they name no square.
const Position NoMapPosition(0xFFFF, 0, 0);

// A creature always goes out as CreatureThingId, whatever its own id. Any other thing's id is
// narrowed to the 16 bits the senders take.
uint16_t wireId(const ThingPtr& thing)
{
    return thing->isCreature() ? CreatureThingId : static_cast<uint16_t>(thing->getId());
}

// Look, move, rotate, wrap and the uses send this one-byte stack position beside wireId.
uint8_t wireStackPos(const ThingPtr& thing) { return static_cast<uint8_t>(thing->getStackPos()); }

// A thing without a position goes out at (65535, 0, 0).
Position usePosition(const ThingPtr& thing)
{
    const Position position = thing->getPosition();
    // Only an exact default Position is replaced. Any other position, whatever its floor, is sent
    // as it is.
    return position == Position() ? NoMapPosition : position;
}

} // namespace

// Like every action here, this sends nothing when canPerformGameAction refuses or the thing is
// null.
void Game::look(const ThingPtr& thing, bool isBattleList)
{
    if (!canPerformGameAction() || !thing)
        return;
    // A creature on the map, or any creature below LookCreatureByIdVersion, is looked at by
    // square, wire id and stack position instead.
    if (thing->isCreature() && isBattleList && m_protocolVersion >= LookCreatureByIdVersion)
        m_protocolGame->sendLookCreature(thing->getId());
    else
        m_protocolGame->sendLook(thing->getPosition(), wireId(thing), wireStackPos(thing));
}

void Game::move(const ThingPtr& thing, const Position& toPosition, int count)
{
    // Moving a thing onto its own position sends nothing.
    if (!canPerformGameAction() || !thing || thing->getPosition() == toPosition)
        return;
    // The count is kept within 1..65535 before it is narrowed: 0 or a negative count becomes 1,
    // and 70000 becomes 65535.
    const int sent = std::clamp(count, 1, static_cast<int>(std::numeric_limits<uint16_t>::max()));
    m_protocolGame->sendMove(thing->getPosition(), wireId(thing), wireStackPos(thing), toPosition,
                             static_cast<uint16_t>(sent));
}

void Game::moveToParentContainer(const ThingPtr& thing, int count)
{
    // A count of zero or less stops here, although move itself would raise it to 1.
    if (!canPerformGameAction() || !thing || count <= 0)
        return;
    Position parent = thing->getPosition();
    // x and y are kept, so the target is the thing's own position with only the floor changed.
    parent.z = ParentContainerFloor;
    // Goes through move, so the guard and the same-position check run again, and the count is
    // clamped there.
    move(thing, parent, count);
}

void Game::rotate(const ThingPtr& thing)
{
    if (!canPerformGameAction() || !thing)
        return;
    m_protocolGame->sendRotateItem(thing->getPosition(), wireId(thing), wireStackPos(thing));
}

void Game::wrap(const ThingPtr& thing)
{
    if (!canPerformGameAction() || !thing)
        return;
    m_protocolGame->sendWrap(thing->getPosition(), wireId(thing), wireStackPos(thing));
}

void Game::use(const ThingPtr& thing)
{
    if (!canPerformGameAction() || !thing)
        return;
    const Position position = usePosition(thing);
    const uint16_t id = wireId(thing);
    const uint8_t stackPos = wireStackPos(thing);
    // The last value is findFreeContainerId's result, cast to a byte.
    m_protocolGame->sendUseItem(position, id, stackPos, static_cast<uint8_t>(findFreeContainerId()));
    // Scripts are told after the send, with the same position, id and stack position, and 0 as the
    // last value.
    tellGameScripts("onUse", position, static_cast<int>(id), static_cast<int>(stackPos), 0);
}

void Game::useWith(const ItemPtr& item, const ThingPtr& toThing)
{
    if (!canPerformGameAction() || !item || !toThing)
        return;
    const Position position = usePosition(item);
    const auto itemId = static_cast<uint16_t>(item->getId());
    const uint8_t stackPos = wireStackPos(item);
    // A creature target goes by its id alone. Any other target goes by its position, wire id and
    // stack position.
    if (toThing->isCreature())
        m_protocolGame->sendUseOnCreature(position, itemId, stackPos, toThing->getId());
    else
        m_protocolGame->sendUseItemWith(position, itemId, stackPos, toThing->getPosition(), wireId(toThing),
                                        wireStackPos(toThing));
    // Unlike onUse, the scripts get the target thing itself, and the stack position comes last.
    tellGameScripts("onUseWith", position, static_cast<int>(itemId), toThing, static_cast<int>(stackPos));
}

void Game::useInventoryItem(uint16_t itemId)
{
    // Id 0 and ids past the loaded item types send nothing. With 5000 item types, 5000 is refused
    // and 4999 goes out.
    if (!canPerformGameAction() || itemId == 0 || itemId >= g_things.getThingTypes(ThingCategoryItem).size())
        return;
    // Stack position 0 and container id 0 go out, because no square holds the item.
    m_protocolGame->sendUseItem(NoMapPosition, itemId, 0, 0);
    tellGameScripts("onUse", NoMapPosition, static_cast<int>(itemId), 0, 0);
}

void Game::useInventoryItemWith(uint16_t itemId, const ThingPtr& toThing)
{
    if (!canPerformGameAction() || !toThing)
        return;
    // Below CarriedItemLookupVersion, a carried item found by id is used through useWith, so it
    // goes out with its own position and stack position. Otherwise, or when none is found, the
    // item goes by id alone.
    if (m_clientVersion < CarriedItemLookupVersion) {
        if (const ItemPtr item = findCarriedItem(itemId)) {
            useWith(item, toThing);
            return;
        }
    }
    if (toThing->isCreature())
        m_protocolGame->sendUseOnCreature(NoMapPosition, itemId, 0, toThing->getId());
    else
        m_protocolGame->sendUseItemWith(NoMapPosition, itemId, 0, toThing->getPosition(), wireId(toThing),
                                        wireStackPos(toThing));
    tellGameScripts("onUseWith", NoMapPosition, static_cast<int>(itemId), toThing, 0);
}

ItemPtr Game::findCarriedItem(uint16_t itemId)
{
    // Slot 0 holds no item of the inventory.
    for (Vtr::InventorySlot slot = 1; slot < Vtr::LastInventorySlot; ++slot) {
        const ItemPtr item = m_localPlayer->getInventoryItem(slot);
        if (item && item->getId() == itemId)
            return item;
    }
    // When no slot holds the id, the result of findItemInContainers is returned as it is, null
    // included.
    return findItemInContainers(itemId, -1, 0);
}

void Game::attack(CreaturePtr creature)
{
    // The local player can never be its own target. A null creature is allowed and ends the
    // attack.
    if (!canPerformGameAction() || (creature && creature->isLocalPlayer()))
        return;
    // Attacking the target again ends the attack.
    if (creature == m_attackingCreature)
        creature = nullptr;
    // Attacking and following exclude each other. A live followed creature is dropped through
    // follow(nullptr), which sends its own follow request before the attack goes out.
    if (creature && m_followingCreature && !m_followingCreature->isRemoved())
        follow(nullptr);

    changeAttackedCreature(creature);
    m_localPlayer->stopAutoWalk();
    // Old versions count every attack and follow request. Newer ones send the target's id, and a
    // cancel keeps the last one. For example, on version 963 attacking creature 1234 sends id 1234
    // with sequence 1234, and cancelling then sends 0 with 1234.
    if (m_protocolVersion < TargetIdSequenceVersion)
        ++m_attackSequence;
    else if (creature)
        m_attackSequence = creature->getId();
    m_protocolGame->sendAttack(creature ? creature->getId() : 0, m_attackSequence);
}

void Game::follow(CreaturePtr creature)
{
    if (!canPerformGameAction() || (creature && creature->isLocalPlayer()))
        return;
    // Following the creature already followed stops following.
    if (creature == m_followingCreature)
        creature = nullptr;
    // This mirrors attack: picking a live target to follow ends the attack first.
    if (creature && m_attackingCreature && !m_attackingCreature->isRemoved())
        attack(nullptr);

    changeFollowedCreature(creature);
    m_localPlayer->stopAutoWalk();
    // follow shares m_attackSequence with attack, so on old versions both kinds of request advance
    // one counter.
    if (m_protocolVersion < TargetIdSequenceVersion)
        ++m_attackSequence;
    else if (creature)
        m_attackSequence = creature->getId();
    m_protocolGame->sendFollow(creature ? creature->getId() : 0, m_attackSequence);
}

void Game::cancelAttackAndFollow()
{
    if (!canPerformGameAction())
        return;
    // Removed creatures are left in place here; isAttacking and isFollowing already treat them as
    // none.
    if (m_followingCreature && !m_followingCreature->isRemoved())
        changeFollowedCreature(nullptr);
    if (m_attackingCreature && !m_attackingCreature->isRemoved())
        changeAttackedCreature(nullptr);
    m_localPlayer->stopAutoWalk();
    // The cancel is sent even when nothing was being attacked or followed.
    m_protocolGame->sendCancelAttackAndFollow();
    tellGameScripts("onCancelAttackAndFollow");
}

void Game::changeAttackedCreature(const CreaturePtr& creature)
{
    // Scripts hear only of a real change, with the new creature first and the old one second.
    if (creature == m_attackingCreature)
        return;
    const CreaturePtr previous = std::exchange(m_attackingCreature, creature);
    tellGameScripts("onAttackingCreatureChange", creature, previous);
}

void Game::changeFollowedCreature(const CreaturePtr& creature)
{
    if (creature == m_followingCreature)
        return;
    const CreaturePtr previous = std::exchange(m_followingCreature, creature);
    tellGameScripts("onFollowingCreatureChange", creature, previous);
}

// A removed creature that is still held counts as no target.
bool Game::isAttacking() const { return m_attackingCreature && !m_attackingCreature->isRemoved(); }

bool Game::isFollowing() const { return m_followingCreature && !m_followingCreature->isRemoved(); }

// The four modes always go out together, so each setter also sends the other three's current
// values.
void Game::sendFightModes() { m_protocolGame->sendChangeFightModes(m_fightMode, m_chaseMode, m_safeFight, m_pvpMode); }

void Game::setChaseMode(Vtr::ChaseModes chaseMode)
{
    // An unchanged mode sends nothing and tells no script.
    if (!canPerformGameAction() || chaseMode == m_chaseMode)
        return;
    m_chaseMode = chaseMode;
    sendFightModes();
    tellGameScripts("onChaseModeChange", static_cast<int>(chaseMode));
}

void Game::setFightMode(Vtr::FightModes fightMode)
{
    if (!canPerformGameAction() || fightMode == m_fightMode)
        return;
    m_fightMode = fightMode;
    sendFightModes();
    tellGameScripts("onFightModeChange", static_cast<int>(fightMode));
}

void Game::setPVPMode(Vtr::PVPModes pvpMode)
{
    // Without the GamePVPMode feature, the PvP mode is never changed or sent.
    if (!canPerformGameAction() || !getFeature(GamePVPMode) || pvpMode == m_pvpMode)
        return;
    m_pvpMode = pvpMode;
    sendFightModes();
    tellGameScripts("onPVPModeChange", static_cast<int>(pvpMode));
}

void Game::setSafeFight(bool on)
{
    if (!canPerformGameAction() || on == m_safeFight)
        return;
    m_safeFight = on;
    sendFightModes();
    tellGameScripts("onSafeFightChange", on);
}

void Game::equipItem(const ItemPtr& item)
{
    if (!canPerformGameAction() || !item)
        return;
    const auto itemId = static_cast<uint16_t>(item->getId());
    // With the classification feature, an item with a nonzero classification is equipped by tier.
    // Any other item is equipped by its count or subtype.
    if (getFeature(GameThingUpgradeClassification) && item->getClassification() != 0)
        m_protocolGame->sendEquipItemWithTier(itemId, item->getTier());
    else
        m_protocolGame->sendEquipItemWithCount(itemId, item->getCountOrSubType());
}

void Game::equipItemId(uint16_t itemId, uint8_t tierOrCount)
{
    if (!canPerformGameAction())
        return;
    // The one byte is read as a tier or a count, depending on the catalogue type's classification.
    // An unknown id, or the feature being off, sends it as a count.
    if (getFeature(GameThingUpgradeClassification)) {
        const ThingType* type = g_things.getRawThingType(itemId, ThingCategoryItem);
        if (type && type->getClassification() != 0) {
            m_protocolGame->sendEquipItemWithTier(itemId, tierOrCount);
            return;
        }
    }
    m_protocolGame->sendEquipItemWithCount(itemId, tierOrCount);
}

void Game::changeMapAwareRange(uint8_t xrange, uint8_t yrange)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendChangeMapAwareRange(xrange, yrange);
}

void Game::browseField(const Position& position)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendBrowseField(position);
}

void Game::seekInContainer(uint8_t containerId, uint16_t index)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendSeekInContainer(containerId, index);
}

void Game::sendRequestUsefulThings(uint8_t value)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestUsefulThings(value);
}

void Game::stashWithdraw(uint16_t itemId, uint32_t count, uint8_t stackPos)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendStashWithdraw(itemId, count, stackPos);
}

void Game::stashStowItem(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos, uint8_t action)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendStashStow(position, itemId, count, stackPos, action);
}

void Game::sendQuickLoot(uint8_t variant, const ItemPtr& item)
{
    if (!canPerformGameAction())
        return;
    if (!item) {
        // With no item, the position, id and stack position all go out as zero.
        m_protocolGame->sendQuickLoot(variant, Position(0, 0, 0), 0, 0);
        return;
    }
    // Only the thing's own "no position" means none: an item in a container is sent where it lies.
    const Position position = item->getPosition() == Position() ? Position(0, 0, 0) : item->getPosition();
    m_protocolGame->sendQuickLoot(variant, position, static_cast<uint16_t>(item->getId()), wireStackPos(item));
}

void Game::requestQuickLootBlackWhiteList(uint8_t filter, uint16_t size, const std::vector<uint16_t>& itemIds)
{
    if (!canPerformGameAction())
        return;
    // The count on the wire must match the ids that follow it, or the server reads past the list.
    const size_t count = std::min<size_t>(itemIds.size(), std::numeric_limits<uint16_t>::max());
    // The size argument is only compared and logged. What goes out is the list's own length,
    // capped at 65535.
    if (size != itemIds.size())
        g_logger.warning("requestQuickLootBlackWhiteList: count {} differs from the list's {} ids; sending {}", size,
                         itemIds.size(), count);
    // Most lists are sent as they are. Only a list of more than 65535 ids is copied and cut, so
    // 70000 ids send the first 65535.
    if (count == itemIds.size()) {
        m_protocolGame->sendQuickLootBlackWhiteList(filter, static_cast<uint16_t>(count), itemIds);
        return;
    }
    const std::vector<uint16_t> sent(itemIds.begin(), itemIds.begin() + static_cast<std::ptrdiff_t>(count));
    m_protocolGame->sendQuickLootBlackWhiteList(filter, static_cast<uint16_t>(count), sent);
}

void Game::openContainerQuickLoot(uint8_t action, uint8_t category, const Position& position, uint16_t itemId,
                                  uint8_t stackPos, bool useMainAsFallback)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendOpenContainerQuickLoot(action, category, position, itemId, stackPos, useMainAsFallback);
}

void Game::sendGmTeleport(const Position& position)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendGmTeleport(position);
}

void Game::sendStartOfflineTraining(uint8_t skill)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendStartOfflineTraining(skill);
}

void Game::processAttackCancel(uint32_t sequence)
{
    // A sequence of 0, or the last one sent, ends the current attack, and a cancel for an older
    // request is ignored. attack(nullptr) then sends an attack request for id 0.
    if (isAttacking() && (sequence == 0 || sequence == m_attackSequence))
        attack(nullptr);
}

void Game::processPlayerModes(Vtr::FightModes fightMode, Vtr::ChaseModes chaseMode, bool safeFight,
                              Vtr::PVPModes pvpMode)
{
    // The server's modes are taken with no guard and no change check. Every script hears all four,
    // even unchanged ones, and nothing is sent back.
    m_fightMode = fightMode;
    m_chaseMode = chaseMode;
    m_safeFight = safeFight;
    m_pvpMode = pvpMode;
    tellGameScripts("onFightModeChange", static_cast<int>(fightMode));
    tellGameScripts("onChaseModeChange", static_cast<int>(chaseMode));
    tellGameScripts("onSafeFightChange", safeFight);
    tellGameScripts("onPVPModeChange", static_cast<int>(pvpMode));
}
