// Magic effects, missiles, attached effects, paperdolls and the map shader.
#include <fmt/format.h>

#include "client/map/attached_effect_manager.h"
#include "client/map/creature.h"
#include "client/map/effect.h"
#include "client/map/map.h"
#include "client/map/missile.h"
#include "client/map/paperdoll_manager.h"
#include "client/map/tile.h"
#include "client/protocol/protocol_game.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "core/logger.h"
#include "net/input_message.h"
#include "sound/sound_manager.h"

namespace {

// Reads the server records that place visual and sound effects on the map or on creatures, and
// applies them through g_map, g_sounds and the creature objects. Effect and missile ids are one or
// two bytes depending on a game feature. Each id is checked against g_things' type list, then
// turned into a map thing by showEffect or showMissile. The magic effect record is either one id
// or, from EffectListVersion, a list of typed entries ended by a zero byte, all anchored at one
// position. Attached effects and paperdolls are cloned from registered prototypes before they are
// given to a creature.
constexpr Vtr::GameFeature GameMagicEffectU16 = 16;
constexpr Vtr::GameFeature GameDistanceEffectU16 = 77;
constexpr Vtr::GameFeature GameEffectU16 = 105;
constexpr Vtr::GameFeature GameEffectSourceClass = 132;

// From this protocol version 0x83 carries a list of typed entries.
constexpr uint16_t EffectListVersion = 1203;
// Up to this client version the effect id on the wire is one less than the effect's.
constexpr uint16_t LastShiftedEffectVersion = 750;
// A paperdoll record carrying this priority byte leaves the prototype's priority as it is.
constexpr uint8_t KeepPriority = 255;

// Type bytes of the entries in a list-form magic effect record; each entry's fields follow its
// type byte.
enum MagicEffectEntry : uint8_t
{
    EntryEnd = 0,
    // This type and the next are each followed by one byte, which is read and dropped.
    EntryIgnoredByte1 = 1,
    EntryIgnoredByte2 = 2,
    EntryEffect = 3,
    EntryMissileFromPosition = 4,
    EntryMissileToPosition = 5,
    EntrySound = 6,
    EntrySecondarySound = 7,
};

// Id 0 is rejected, and so is any id at or past the end of the category's type list. For example,
// with 10 types listed, only ids 1 to 9 pass.
bool isValidId(uint16_t id, ThingCategory category)
{
    return id > 0 && id < g_things.getThingTypes(category).size();
}

// With the feature on, the id is read as a u16; otherwise it is one byte widened to u16.
uint16_t readEffectId(InputMessage& msg, Vtr::GameFeature wideIds)
{
    return g_game.getFeature(wideIds) ? msg.getU16() : msg.getU8();
}

void showEffect(uint16_t id, uint8_t sourceClass, const Position& position)
{
    // The id is checked before the position, so an invalid id is logged as an error even when the
    // position is also invalid.
    if (!isValidId(id, ThingCategoryEffect)) {
        g_logger.error("invalid effect id {}", id);
        return;
    }
    if (!position.isValid()) {
        g_logger.debug("effect {} skipped: invalid position {}", id, position.toString());
        return;
    }
    auto effect = std::make_shared<Effect>();
    effect->setId(id);
    effect->setAlphaKind(sourceClass);
    g_map.addThing(effect, position, -1);
}

// A missile whose ends are not both valid squares is skipped: it could not fly. It is placed where its flight starts:
// the map moves a thing to the square it is placed on, and a reversed missile placed at its target would fly away from
// it.
void showMissile(uint16_t id, uint8_t sourceClass, const Position& from, const Position& to)
{
    if (!from.isValid() || !to.isValid()) {
        g_logger.debug("missile {} skipped: invalid path {} to {}", id, from.toString(), to.toString());
        return;
    }
    auto missile = std::make_shared<Missile>();
    missile->setId(id);
    missile->setAlphaKind(sourceClass);
    missile->setPath(from, to);
    g_map.addThing(missile, from, -1);
}

} // namespace

// Every field of every entry is read even when the entry is rejected, so the next entry's type
// byte is read from the right place.
void ProtocolGame::parseMagicEffect(const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    if (g_game.getProtocolVersion() < EffectListVersion) {
        uint16_t id = readEffectId(*msg, GameMagicEffectU16);
        // For example, on an old client a wire id of 4 is shown as effect 5.
        if (g_game.getClientVersion() <= LastShiftedEffectVersion)
            ++id;
        showEffect(id, 0, position);
        return;
    }

    const bool sourceClasses = g_game.getFeature(GameEffectSourceClass);
    // Called once per list-form record, before any of its sound entries is played.
    g_sounds.beginGameSoundMessage();
    // The loop ends only on an EntryEnd byte. Any type byte not named in the switch consumes
    // nothing more, so the byte after it is read as the next type.
    for (uint8_t type = msg->getU8(); type != EntryEnd; type = msg->getU8()) {
        switch (type) {
        case EntryEffect: {
            const uint16_t id = readEffectId(*msg, GameEffectU16);
            const uint8_t sourceClass = sourceClasses ? msg->getU8() : 0;
            showEffect(id, sourceClass, position);
            break;
        }
        case EntryMissileFromPosition:
        case EntryMissileToPosition: {
            const uint16_t id = readEffectId(*msg, GameEffectU16);
            // The offsets are signed bytes. For example, 0xFE and 0x03 at position (100, 50) give
            // (98, 53) on the same floor.
            const int8_t offsetX = static_cast<int8_t>(msg->getU8());
            const int8_t offsetY = static_cast<int8_t>(msg->getU8());
            const uint8_t sourceClass = sourceClasses ? msg->getU8() : 0;
            if (!isValidId(id, ThingCategoryMissile)) {
                // Like an invalid effect: the entries after it still count.
                g_logger.error("invalid missile id {}", id);
                break;
            }
            const Position moved(position.x + offsetX, position.y + offsetY, position.z);
            // A from-position entry flies out from the record's position; a to-position entry
            // flies in from the offset square to it.
            if (type == EntryMissileFromPosition)
                showMissile(id, sourceClass, position, moved);
            else
                showMissile(id, sourceClass, moved, position);
            break;
        }
        case EntrySound: {
            const uint8_t source = msg->getU8();
            const uint16_t soundEffectId = msg->getU16();
            g_sounds.playProtocolSoundEffect(source, soundEffectId, position);
            break;
        }
        case EntrySecondarySound: {
            const uint8_t source = msg->getU8();
            const uint8_t kind = msg->getU8();
            const uint16_t soundEffectId = msg->getU16();
            g_sounds.playSecondaryProtocolSoundEffect(source, kind, soundEffectId, position);
            break;
        }
        case EntryIgnoredByte1:
        case EntryIgnoredByte2:
            msg->getU8();
            break;
        default:
            break;
        }
    }
}

void ProtocolGame::parseRemoveMagicEffect(const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    // The id width follows GameEffectU16, the same feature as list-form effect entries.
    const uint16_t id = readEffectId(*msg, GameEffectU16);
    if (!isValidId(id, ThingCategoryEffect)) {
        g_logger.warning("[ProtocolGame::parseRemoveMagicEffect] - Invalid effectId type {}", id);
        return;
    }
    // A missing tile, or a tile without an effect of this id, leaves the map unchanged. At most
    // the one effect that getEffectById returns is removed.
    if (const TilePtr tile = g_map.getTile(position)) {
        if (const EffectPtr effect = tile->getEffectById(id))
            g_map.removeThing(effect);
    }
}

void ProtocolGame::parseDistanceMissile(const InputMessagePtr& msg)
{
    const Position from = getPosition(msg);
    const Position to = getPosition(msg);
    // Unlike list entries, the id width here follows GameDistanceEffectU16, and the missile has no
    // source class.
    const uint16_t id = readEffectId(*msg, GameDistanceEffectU16);
    if (!isValidId(id, ThingCategoryMissile)) {
        g_logger.error("invalid missile id {}", id);
        return;
    }
    showMissile(id, 0, from, to);
}

void ProtocolGame::parseAttachedEffect(const InputMessagePtr& msg)
{
    const uint32_t creatureId = msg->getU32();
    // Both fields are read before the creature lookup, so an unknown creature still consumes the
    // whole record.
    const uint16_t effectId = msg->getU16();
    const CreaturePtr creature = g_map.getCreatureById(creatureId);
    if (!creature) {
        g_logger.debug("ProtocolGame::parseAttachedEffect: could not get creature with id {}", creatureId);
        return;
    }
    // An unknown effect id is ignored without logging. The creature gets a clone, not the
    // registered prototype.
    if (const AttachedEffectPtr prototype = g_attachedEffects.getById(effectId))
        creature->attachEffect(prototype->clone());
}

// The whole record, including the shader string, is read before the prototype lookup, so an
// unknown id still leaves the message aligned and returns null. A zero colour byte, an empty
// shader or priority KeepPriority keeps the prototype's value. For example, priority 255, head 0
// and body 5 change only the body colour, to 5.
PaperdollPtr ProtocolGame::getPaperdoll(const InputMessagePtr& msg)
{
    const uint16_t id = msg->getU16();
    const uint8_t priority = msg->getU8();
    const uint8_t allParts = msg->getU8();
    const uint8_t head = msg->getU8();
    const uint8_t body = msg->getU8();
    const uint8_t legs = msg->getU8();
    const uint8_t feet = msg->getU8();
    const std::string shader = msg->getString();

    const PaperdollPtr prototype = g_paperdolls.getById(id);
    if (!prototype)
        return nullptr;
    PaperdollPtr paperdoll = prototype->clone();
    if (priority != KeepPriority)
        paperdoll->setPriority(priority);
    if (allParts != 0)
        paperdoll->setColor(allParts);
    if (head != 0)
        paperdoll->setHeadColor(head);
    if (body != 0)
        paperdoll->setBodyColor(body);
    if (legs != 0)
        paperdoll->setLegsColor(legs);
    if (feet != 0)
        paperdoll->setFeetColor(feet);
    if (!shader.empty())
        paperdoll->setShader(shader);
    return paperdoll;
}

void ProtocolGame::parseAttachPaperdoll(const InputMessagePtr& msg)
{
    const uint32_t creatureId = msg->getU32();
    // The paperdoll is read before the creature lookup, so its bytes are consumed even when the
    // creature is unknown.
    const PaperdollPtr paperdoll = getPaperdoll(msg);
    const CreaturePtr creature = g_map.getCreatureById(creatureId);
    if (!creature) {
        g_logger.error("could not get creature with id {}", creatureId);
        return;
    }
    // An unknown paperdoll id, or one the creature already carries, changes nothing.
    if (!paperdoll || creature->hasPaperdoll(paperdoll->getId()))
        return;
    creature->attachPaperdoll(paperdoll);
}

void ProtocolGame::parseDetachPaperdoll(const InputMessagePtr& msg)
{
    const uint32_t creatureId = msg->getU32();
    const uint8_t mode = msg->getU8();
    const uint16_t value = msg->getU16();
    const CreaturePtr creature = g_map.getCreatureById(creatureId);
    if (!creature) {
        g_logger.error("could not get creature with id {}", creatureId);
        return;
    }
    // Mode 0 detaches by id; any other mode detaches by slot.
    if (mode == 0)
        creature->detachPaperdollById(value);
    else if (value <= UINT8_MAX) // priorities are bytes: a larger value matches none
        creature->detachPaperdollBySlot(static_cast<uint8_t>(value));
}

// The first map view takes the shader at once; without a view the name is dropped.
void ProtocolGame::parseMapShader(const InputMessagePtr& msg)
{
    const std::string name = msg->getString();
    const auto& views = g_map.getMapViews();
    if (!views.empty())
        views.front()->setShader(name, 0.0f, 0.0f);
}
