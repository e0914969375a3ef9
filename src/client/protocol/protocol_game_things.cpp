// The world records of ProtocolGame: positions, thing, item, outfit and creature records, mapped thing
// references and creature icons. The item type's flags and the client version and features decide which
// fields a record carries.
#include "client/protocol/protocol_game.h"

#include <fmt/format.h>

#include "client/map/attached_effect.h"
#include "client/map/attached_effect_manager.h"
#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/protocol/game_features.h"
#include "client/protocol/wire_counts.h"
#include "client/things/thing_type.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "core/color.h"
#include "core/exception.h"
#include "core/logger.h"

namespace {

// Each number goes to g_game.getFeature, and each feature gate below adds or drops bytes in a
// record, so a wrong number shifts every later read of the message.
constexpr Vtr::GameFeature GameCreatureEmblems = 14;
constexpr Vtr::GameFeature GameItemAnimationPhase = 15;
constexpr Vtr::GameFeature GameThingMarks = 41;
constexpr Vtr::GameFeature GameCreatureIcons = 54;
constexpr Vtr::GameFeature GameContainerQuickLoot = 83;
constexpr Vtr::GameFeature GameContainerObtain = 84;
constexpr Vtr::GameFeature GameItemPodium = 85;
constexpr Vtr::GameFeature GameItemCharges = 87;
constexpr Vtr::GameFeature GameItemDuration = 88;
constexpr Vtr::GameFeature GamePodiumItemLook = 89;
constexpr Vtr::GameFeature GameCreatureShader = 102;
constexpr Vtr::GameFeature GameCreatureAttachedEffects = 103;
constexpr Vtr::GameFeature GameContainerKinds = 106;
constexpr Vtr::GameFeature GameItemAttributeValue = 112;
constexpr Vtr::GameFeature GameItemTooltip = 117;
constexpr Vtr::GameFeature GameCreaturePaperdolls = 128;

// getThing and getCreature compare a record's leading u16 against these three values. 0x61 carries
// a remove id, an id, a type and a name. 0x62 carries only an id of a creature already on the map.
// 0x63 is a turn that returns before the common creature fields.
constexpr uint16_t UnknownCreatureOpcode = 0x61;
constexpr uint16_t KnownCreatureOpcode = 0x62;
constexpr uint16_t CreatureTurnOpcode = 0x63;
// The item type attribute bit whose items carry one more u16.
constexpr int ItemValueAttributeBit = 45;
// Container kind 4 shows this effect on the item.
constexpr uint16_t ContainerKindEffect = 252;
// A creature mark byte with this value hides the static square. Any other value is turned into a
// colour with Color::fromCube216.
constexpr uint8_t HiddenStaticSquare = 255;
// An effect-category outfit draws this effect.
constexpr uint16_t EmptyOutfitEffect = 13;
// A creature icon entry: u8, u8, u16. The smallest paperdoll record: u16 id, six u8 and an empty string.
constexpr uint64_t CreatureIconSize = 4;
// Given to requireEntries as the per-entry size, with the paperdoll count read from the message.
constexpr uint64_t MinPaperdollSize = 10;

// Values come from the wire byte or from creatureTypeOfId. readCreatureFields calls setType only
// for a non-zero type, so Player there leaves the creature's earlier type in place.
enum CreatureType : uint8_t
{
    CreatureTypePlayer = 0,
    CreatureTypeMonster = 1,
    CreatureTypeNpc = 2,
    CreatureTypeSummonOwn = 3,
    CreatureTypeSummonOther = 4,
    CreatureTypeHidden = 5,
};

// Below version 910 the server sends no type: the id's range tells it.
uint8_t creatureTypeOfId(uint32_t id)
{
    // Worked cases: 0x0FFFFFFF gives NPC, 0x10000000 gives Player, 0x40000000 gives Monster, and
    // 0x80000000 or above gives NPC again.
    if (id < 0x10000000)
        return CreatureTypeNpc;
    if (id < 0x40000000)
        return CreatureTypePlayer;
    if (id < 0x80000000)
        return CreatureTypeMonster;
    return CreatureTypeNpc;
}

// Gives 0 when there is no local player. Any non-zero master id then differs from it and turns an
// own summon into another's summon.
uint32_t localPlayerId()
{
    const auto& player = g_game.getLocalPlayer();
    return player ? player->getId() : 0;
}

} // namespace

// Consumes five bytes: x and y as u16, then z as u8.
Position ProtocolGame::getPosition(const InputMessagePtr& msg)
{
    const uint16_t x = msg->getU16();
    const uint16_t y = msg->getU16();
    const uint8_t z = msg->getU8();
    return {x, y, z};
}

// The first u16 is consumed here and handed on. Creature parsing gets it as the opcode, and
// getItem gets it as the item id, so neither reads it again. A zero aborts the whole message.
ThingPtr ProtocolGame::getThing(const InputMessagePtr& msg)
{
    const uint16_t id = msg->getU16();
    if (id == 0)
        throw stdext::exception("ProtocolGame::getThing: invalid thing id");
    if (isCreatureOpcode(id))
        return getCreature(msg, id);
    return getItem(msg, id);
}

// Only these three values count as creatures. Any other non-zero value, such as 0x64, is read as
// an item id.
bool ProtocolGame::isCreatureOpcode(uint16_t id)
{
    return id == UnknownCreatureOpcode || id == KnownCreatureOpcode || id == CreatureTurnOpcode;
}

// A zero id means the caller has not consumed the id yet, so it is read here. getThing never
// passes zero, because it throws on that first.
ItemPtr ProtocolGame::getItem(const InputMessagePtr& msg, uint16_t itemId)
{
    if (itemId == 0)
        itemId = msg->getU16();
    return readItem(msg, Item::create(itemId), itemId);
}

// Always uses ItemPatterns::Now, so a count read for the item is applied with setCount at once.
ItemPtr ProtocolGame::readItem(const InputMessagePtr& msg, ItemPtr item, uint16_t itemId)
{
    readItemFields(msg, *item, itemId, ItemPatterns::Now);
    return item;
}

// Reads follow wire order. Each field exists only when its feature and the type's flags say so, so
// one skipped or extra read misaligns everything after it. A created item whose id is still 0
// aborts the message with an exception.
void ProtocolGame::readItemFields(const InputMessagePtr& msg, Item& item, uint16_t itemId, ItemPatterns patterns)
{
    if (item.getId() == 0)
        throw stdext::exception(fmt::format("ProtocolGame::getItem: unable to create item with invalid id {}", itemId));
    const ThingType* type = item.getThingType();
    const uint16_t version = g_game.getClientVersion();

    // Before 1281, with thing marks on, one mark byte precedes the item fields and is dropped.
    if (version < 1281 && g_game.getFeature(GameThingMarks))
        msg->getU8();
    // The count is a u16 with GameCountU16, otherwise a u8. Any pattern other than Now keeps it
    // through setCountBeforePlacing instead of applying it.
    if (type->isStackable() || type->isFluidContainer() || type->isSplash() || type->isChargeable()) {
        const uint16_t count = g_game.getFeature(GameCountU16) ? msg->getU16() : msg->getU8();
        if (patterns == ItemPatterns::Now)
            item.setCount(count);
        else
            item.setCountBeforePlacing(count);
    }
    // The phase byte exists only for types with more than one animation phase, and it is dropped.
    if (g_game.getFeature(GameItemAnimationPhase) && type->getAnimationPhases() > 1)
        msg->getU8();
    if (type->isContainer())
        readItemContainerData(msg, item);
    if (g_game.getFeature(GameItemPodium) && type->isPodium())
        skipPodiumLook(msg);
    // Any non-zero classification means one tier byte follows.
    if (type->getClassification() != 0)
        item.setTier(msg->getU8());
    // Both the duration block and the charges block below are a u32 value followed by one dropped
    // byte.
    if (g_game.getFeature(GameItemDuration) && (type->hasClockExpire() || type->hasExpire() || type->hasExpireStop())) {
        item.setDurationTime(msg->getU32());
        msg->getU8();
    }
    if (g_game.getFeature(GameItemCharges) && type->hasWearOut()) {
        item.setCharges(msg->getU32());
        msg->getU8();
    }
    // When bit 45 of the type's flags is set, a u16 follows and is dropped.
    if (g_game.getFeature(GameItemAttributeValue) && ((type->getFlags() >> ItemValueAttributeBit) & 1))
        msg->getU16();
    // With both features on, the tooltip string comes after the shader string.
    if (g_game.getFeature(GameItemShader))
        item.setShader(msg->getString());
    if (g_game.getFeature(GameItemTooltip))
        item.setTooltip(msg->getString());
}

// Without container kinds, each of two optional flag bytes brings a u32 when non-zero. With kinds,
// the kind byte decides how many u32 follow. Kinds 1, 2 and 8 carry one. Kind 3 carries two. Kind
// 9 carries one, or two from 1332. Kind 11 carries two, or three from 1332. Kind 4 carries none
// and gets an effect, and other kinds carry none. Example: kind 11 at 1332 consumes 1 + 12 bytes.
void ProtocolGame::readItemContainerData(const InputMessagePtr& msg, Item& item)
{
    if (!g_game.getFeature(GameContainerKinds)) {
        if (g_game.getFeature(GameContainerQuickLoot) && msg->getU8() != 0)
            msg->getU32();
        if (g_game.getFeature(GameContainerObtain) && msg->getU8() != 0)
            msg->getU32();
        return;
    }
    const bool from1332 = g_game.getClientVersion() >= 1332;
    switch (msg->getU8()) {
    case 1:
    case 2:
    case 8:
        msg->getU32();
        break;
    case 3:
        msg->getU32();
        msg->getU32();
        break;
    case 9:
        msg->getU32();
        if (from1332)
            msg->getU32();
        break;
    case 11:
        msg->getU32();
        msg->getU32();
        if (from1332)
            msg->getU32();
        break;
    case 4: {
        // Kind 4 carries no further bytes, so a null effect only skips the decoration and leaves
        // the message aligned.
        const auto effect = AttachedEffect::create(ContainerKindEffect, ThingCategoryEffect);
        if (!effect)
            break;
        effect->setPermanent(true);
        effect->setOnTop(true);
        effect->setDrawOrder(4);
        item.attachEffect(effect);
        break;
    }
    default:
        break;
    }
}

// Two u16 fields are each followed by extra bytes only when non-zero, then two trailing bytes, and
// all of it is dropped. Example: first u16 is 0 with GamePodiumItemLook on, and the second is 7.
// That reads 2 + 2 + 2 + 4 + 2 = 12 bytes.
void ProtocolGame::skipPodiumLook(const InputMessagePtr& msg)
{
    if (msg->getU16() != 0) {
        for (int i = 0; i < 5; ++i)
            msg->getU8();
    } else if (g_game.getFeature(GamePodiumItemLook))
        msg->getU16();
    if (msg->getU16() != 0) {
        for (int i = 0; i < 4; ++i)
            msg->getU8();
    }
    msg->getU8();
    msg->getU8();
}

// A non-zero look type makes a creature outfit with four colour bytes, plus addons with
// GamePlayerAddons. A zero look type is followed by a u16 item look. That item look picks the item
// category when non-zero, or the effect category with EmptyOutfitEffect when zero. With parseMount
// false, no mount, wings, auras, effects or shader bytes are read at all.
Outfit ProtocolGame::getOutfit(const InputMessagePtr& msg, bool parseMount)
{
    Outfit outfit;
    uint16_t lookType = g_game.getFeature(GameLooktypeU16) ? msg->getU16() : msg->getU8();
    if (lookType != 0) {
        outfit.category = ThingCategoryCreature;
        const uint8_t head = msg->getU8();
        const uint8_t body = msg->getU8();
        const uint8_t legs = msg->getU8();
        const uint8_t feet = msg->getU8();
        const uint8_t addons = g_game.getFeature(GamePlayerAddons) ? msg->getU8() : 0;
        // The colour and addon bytes are already consumed, so an out-of-range look type is reset
        // to 0 without misaligning the message. The same holds for the item look below.
        if (lookType >= g_things.getThingTypes(ThingCategoryCreature).size()) {
            g_logger.error("invalid outfit looktype {}", lookType);
            lookType = 0;
        }
        outfit.type = lookType;
        outfit.setHead(head);
        outfit.setBody(body);
        outfit.setLegs(legs);
        outfit.setFeet(feet);
        outfit.addons = addons;
    } else {
        uint16_t lookTypeEx = msg->getU16();
        if (lookTypeEx != 0) {
            outfit.category = ThingCategoryItem;
            if (lookTypeEx >= g_things.getThingTypes(ThingCategoryItem).size()) {
                g_logger.error("invalid outfit looktypeex {}", lookTypeEx);
                lookTypeEx = 0;
            }
            outfit.auxType = lookTypeEx;
        } else {
            outfit.category = ThingCategoryEffect;
            outfit.auxType = EmptyOutfitEffect;
        }
    }

    if (g_game.getFeature(GamePlayerMounts) && parseMount) {
        outfit.mount = msg->getU16();
        // From 1281 a non-zero mount brings four more bytes, which are dropped.
        if (g_game.getClientVersion() >= 1281 && outfit.mount != 0) {
            for (int i = 0; i < 4; ++i)
                msg->getU8();
        }
    }
    if (g_game.getFeature(GameWingsAurasEffectsShader) && parseMount) {
        outfit.wings = msg->getU16();
        outfit.auras = msg->getU16();
        outfit.effects = msg->getU16();
        outfit.shaders = msg->getString();
    }
    return outfit;
}

// An opcode of 0 means it is read from the message first. The turn record returns early. The known
// and unknown records both end in readCreatureFields. Any other opcode throws.
CreaturePtr ProtocolGame::getCreature(const InputMessagePtr& msg, uint16_t creatureOpcode)
{
    if (creatureOpcode == 0)
        creatureOpcode = msg->getU16();

    if (creatureOpcode == CreatureTurnOpcode) {
        const uint32_t id = msg->getU32();
        const CreaturePtr creature = g_map.getCreatureById(id);
        // A missing creature is only logged. The direction byte and the passability byte from 953
        // are still consumed.
        if (!creature)
            g_logger.error("ProtocolGame::getCreature: invalid creature");
        const auto direction = static_cast<Vtr::Direction>(msg->getU8());
        if (creature)
            creature->turnTo(direction);
        if (g_game.getClientVersion() >= 953) {
            const bool unpassable = msg->getU8() != 0;
            if (creature)
                creature->setPassable(!unpassable);
        }
        return creature;
    }

    CreaturePtr creature;
    if (creatureOpcode == KnownCreatureOpcode) {
        const uint32_t id = msg->getU32();
        creature = g_map.getCreatureById(id);
        if (!creature)
            g_logger.error("ProtocolGame::getCreature: server said that a creature is known, but it's not");
    } else if (creatureOpcode == UnknownCreatureOpcode) {
        // When removeId equals id, the existing creature is reused. Otherwise the creature with
        // removeId is removed and the lookup below starts from no creature.
        const uint32_t removeId = msg->getU32();
        const uint32_t id = msg->getU32();
        if (removeId == id)
            creature = g_map.getCreatureById(id);
        else
            g_map.removeCreatureById(removeId);

        // From 910 the server sends the type byte. Before that, the id's range decides the type.
        uint8_t type = g_game.getClientVersion() >= 910 ? msg->getU8() : creatureTypeOfId(id);
        uint32_t masterId = 0;
        // From 1281 an own summon carries its master's id. Example: the local player is 0x10000005
        // and the master is 0x10000009, so the type becomes SummonOther.
        if (g_game.getClientVersion() >= 1281 && type == CreatureTypeSummonOwn) {
            masterId = msg->getU32();
            if (masterId != localPlayerId())
                type = CreatureTypeSummonOther;
        }
        const std::string name = g_game.formatCreatureNameText(msg->getString());

        // No creature yet: the local player object is reused when it matches. Otherwise one is
        // built by type. An unknown type leaves it null, but the rest of the record is still read
        // below.
        if (!creature) {
            const LocalPlayerPtr& localPlayer = g_game.getLocalPlayer();
            // Before the login answer gives the player an id, the character's own record is known by name.
            const bool isLocalPlayer =
                localPlayer && (id == localPlayer->getId() || (type == CreatureTypePlayer &&
                                                               localPlayer->getId() == 0 &&
                                                               localPlayer->getName() == name));
            if (isLocalPlayer)
                creature = localPlayer;
            else {
                switch (type) {
                case CreatureTypePlayer: creature = std::make_shared<Player>(); break;
                case CreatureTypeNpc: creature = std::make_shared<Npc>(); break;
                case CreatureTypeMonster:
                case CreatureTypeSummonOwn:
                case CreatureTypeSummonOther:
                case CreatureTypeHidden: creature = std::make_shared<Monster>(); break;
                default: g_logger.error("ProtocolGame::getCreature: creature type is invalid"); break;
                }
                if (creature)
                    creature->onCreate();
            }
        }
        if (creature) {
            // The id, name and master id are set before the creature is added to the map.
            creature->setId(id);
            creature->setName(name);
            creature->setMasterId(masterId);
            g_map.addCreature(creature);
        }
    } else
        throw stdext::exception("ProtocolGame::getCreature: invalid creature opcode");

    // Runs even with a null creature, so the record's remaining bytes are always consumed.
    readCreatureFields(msg, creature, creatureOpcode);
    return creature;
}

// Every field is read into locals first and applied only at the end. A null creature returns after
// the last read, which keeps the message aligned.
void ProtocolGame::readCreatureFields(const InputMessagePtr& msg, const CreaturePtr& creature,
                                      uint16_t creatureOpcode)
{
    const uint16_t version = g_game.getClientVersion();
    const uint8_t healthPercent = msg->getU8();
    const auto direction = static_cast<Vtr::Direction>(msg->getU8());
    const Outfit outfit = getOutfit(msg);
    Light light;
    light.intensity = msg->getU8();
    light.color = msg->getU8();
    const uint16_t speed = msg->getU16();
    // From 1281 the icon list follows the speed. With no creature, id 0 is passed.
    if (version >= 1281)
        addCreatureIcon(msg, creature ? creature->getId() : 0);
    const uint8_t skull = msg->getU8();
    const uint8_t shield = msg->getU8();
    // The emblem byte is present only in the unknown-creature record.
    const uint8_t emblem =
        g_game.getFeature(GameCreatureEmblems) && creatureOpcode == UnknownCreatureOpcode ? msg->getU8() : 0;

    // The type byte exists only with GameThingMarks. From 1281, an own summon adds a u32 master id
    // and a player adds a vocation byte.
    uint8_t type = g_game.getFeature(GameThingMarks) ? msg->getU8() : 0;
    uint32_t masterId = 0;
    if (version >= 1281) {
        if (type == CreatureTypeSummonOwn) {
            masterId = msg->getU32();
            if (masterId != localPlayerId())
                type = CreatureTypeSummonOther;
        } else if (type == CreatureTypePlayer) {
            const uint8_t vocation = msg->getU8();
            if (creature)
                creature->setVocation(vocation);
        }
    }
    const uint8_t icon = g_game.getFeature(GameCreatureIcons) ? msg->getU8() : 0;
    if (g_game.getFeature(GameThingMarks)) {
        const uint8_t mark = msg->getU8();
        if (creature) {
            if (mark == HiddenStaticSquare)
                creature->hideStaticSquare();
            else
                creature->showStaticSquare(Color::fromCube216(mark));
        }
        // Before 1281 a u16 follows the mark and is dropped.
        if (version < 1281)
            msg->getU16();
    }
    // From 1281 one more byte is dropped. From 854 the next byte is the unpassable flag.
    if (version >= 1281)
        msg->getU8();
    bool unpassable = false;
    if (version >= 854)
        unpassable = msg->getU8() != 0;
    std::vector<PaperdollPtr> paperdolls;
    if (g_game.getFeature(GameCreaturePaperdolls)) {
        const uint8_t count = msg->getU8();
        requireEntries(*msg, count, MinPaperdollSize);
        for (uint8_t i = 0; i < count; ++i) {
            // Null paperdolls are not kept, but their bytes are read by getPaperdoll either way.
            if (PaperdollPtr paperdoll = getPaperdoll(msg))
                paperdolls.push_back(std::move(paperdoll));
        }
    }
    std::string shader;
    if (g_game.getFeature(GameCreatureShader))
        shader = msg->getString();
    std::vector<uint16_t> attachedEffects;
    if (g_game.getFeature(GameCreatureAttachedEffects)) {
        const uint8_t count = msg->getU8();
        requireEntries(*msg, count, 2);
        attachedEffects.reserve(count);
        for (uint8_t i = 0; i < count; ++i)
            attachedEffects.push_back(msg->getU16());
    }

    if (!creature)
        return;
    creature->setHealthPercent(healthPercent);
    creature->turnTo(direction);
    creature->setOutfit(outfit);
    creature->setSpeed(speed);
    creature->setSkull(skull);
    creature->setShield(shield);
    creature->setPassable(!unpassable);
    creature->setLight(light);
    creature->setMasterId(masterId);
    creature->setShader(shader);
    // Ids the creature already has, and ids the manager does not return, are skipped. The others
    // are attached as non-permanent.
    creature->clearTemporaryAttachedEffects();
    for (const uint16_t effectId : attachedEffects) {
        if (creature->getAttachedEffectById(effectId))
            continue;
        // The manager hands out a copy of the registered effect.
        if (const auto effect = g_attachedEffects.getById(effectId)) {
            effect->setPermanent(false);
            creature->attachEffect(effect);
        }
    }
    // A record repeated for a known creature must not stack its paperdolls twice.
    for (const PaperdollPtr& paperdoll : paperdolls) {
        if (!creature->hasPaperdoll(paperdoll->getId()))
            creature->attachPaperdoll(paperdoll);
    }
    // Emblem, type and icon are applied only when non-zero, so a zero keeps the earlier value.
    if (emblem != 0)
        creature->setEmblem(emblem);
    if (type != 0)
        creature->setType(type);
    if (icon != 0)
        creature->setIcon(icon);
    // The first record that reaches the local player marks it known.
    if (creature->isLocalPlayer()) {
        const auto player = std::static_pointer_cast<LocalPlayer>(creature);
        if (!player->isKnown())
            player->setKnown(true);
    }
}

// An x of 0xFFFF is followed by a u32 creature id. Otherwise y, z and a stack position follow.
// Both layouts take six bytes after x. A failed lookup is logged and returns null.
ThingPtr ProtocolGame::getMappedThing(const InputMessagePtr& msg)
{
    const uint16_t x = msg->getU16();
    if (x == 0xFFFF) {
        const uint32_t id = msg->getU32();
        ThingPtr creature = g_map.getCreatureById(id);
        if (!creature)
            g_logger.error("ProtocolGame::getMappedThing: no creature with id {}", id);
        return creature;
    }
    const uint16_t y = msg->getU16();
    const uint8_t z = msg->getU8();
    const uint8_t stackPos = msg->getU8();
    const Position position(x, y, z);
    ThingPtr thing = g_map.getThing(position, stackPos);
    if (!thing)
        g_logger.error("no thing at pos:{}, stackpos:{}", position.toString(), stackPos);
    return thing;
}

// The count byte is followed by entries of four bytes, and all of them are read before the lookup.
// That keeps a missing creature from misaligning the message. The whole list goes to setIcons.
void ProtocolGame::addCreatureIcon(const InputMessagePtr& msg, uint32_t creatureId)
{
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, CreatureIconSize);
    std::vector<CreatureIcon> icons;
    icons.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        CreatureIcon icon;
        icon.icon = msg->getU8();
        icon.category = msg->getU8();
        icon.count = msg->getU16();
        icons.push_back(icon);
    }
    const CreaturePtr creature = g_map.getCreatureById(creatureId);
    if (!creature) {
        g_logger.debug("ProtocolGame::addCreatureIcon: could not get creature with id {}", creatureId);
        return;
    }
    creature->setIcons(icons);
}
