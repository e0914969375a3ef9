// The records that change one property of a known creature, and the map's aware range. A creature the map
// does not know gets a debug line; its record is still read whole.
#include "client/map/creature.h"
#include "client/map/map.h"
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "core/color.h"
#include "core/logger.h"

namespace {

// Returns an owning pointer, so the creature stays alive across the caller's whole use; a miss
// logs and returns null.
CreaturePtr creatureFor(uint32_t id, std::string_view record)
{
    CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature)
        g_logger.debug("ProtocolGame::{}: could not get creature with id {}", record, id);
    return creature;
}

// The records sent for every hit and step take no reference: the map's known creatures own the creature, and
// a setter keeps it alive while its own handler runs. Where a second handler follows a first one that may
// drop the creature, the record pins it.
[[gnu::cold, gnu::noinline]] void reportUnknownCreature(uint32_t id, std::string_view record)
{
    // Kept out of line and marked cold so the common lookup stays small.
    g_logger.debug("ProtocolGame::{}: could not get creature with id {}", record, id);
}

// Inline, with its rare report out of line: asked once per record.
inline Creature* peekCreatureFor(uint32_t id, std::string_view record)
{
    // Returns a raw pointer that owns nothing; the caller relies on the map keeping the creature
    // alive for the call.
    Creature* creature = g_map.peekCreatureById(id);
    if (!creature) [[unlikely]]
        reportUnknownCreature(id, record);
    return creature;
}

// Turns a raw creature into an owning pointer through its Lua object, so it outlives removal from
// the map while held.
CreaturePtr pin(Creature& creature) { return std::static_pointer_cast<Creature>(creature.asLuaObject()); }

} // namespace

void ProtocolGame::parseDetachEffect(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint16_t effectId = msg->getU16();
    if (const auto creature = creatureFor(id, "parseDetachEffect"))
        creature->detachEffectById(effectId);
}

void ProtocolGame::parseCreatureShader(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const std::string shader = msg->getString();
    if (const auto creature = creatureFor(id, "parseCreatureShader"))
        creature->setShader(shader);
}

void ProtocolGame::parseCreatureTyping(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const bool typing = msg->getU8() != 0;
    if (const auto creature = creatureFor(id, "parseCreatureTyping"))
        creature->setTyping(typing);
}

void ProtocolGame::parseCreatureMark(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t color = msg->getU8();
    if (const auto creature = creatureFor(id, "parseCreatureMark"))
        creature->addTimedSquare(color);
}

void ProtocolGame::parseCreatureHealth(const InputMessagePtr& msg)
{
    // Fields are read in template order: the u32 id, then the one-byte percent.
    const auto [id, percent] = msg->getFields<uint32_t, uint8_t>();
    Creature* creature = peekCreatureFor(id, "parseCreatureHealth");
    if (!creature)
        return;
    // At 0, "onDeath" follows "onHealthPercentChange".
    const CreaturePtr pinned = percent == 0 ? pin(*creature) : nullptr;
    // The pin taken when percent is 0 is held until the method returns, covering both handlers
    // this setter fires.
    creature->setHealthPercent(percent);
}

void ProtocolGame::parseCreatureLight(const InputMessagePtr& msg)
{
    uint32_t id = 0;
    Light light;
    // Wire order is id, intensity, colour, assigned straight into the light.
    std::tie(id, light.intensity, light.color) = msg->getFields<uint32_t, uint8_t, uint8_t>();
    if (Creature* creature = peekCreatureFor(id, "parseCreatureLight"))
        creature->setLight(light);
}

void ProtocolGame::parseCreatureSpeed(const InputMessagePtr& msg)
{
    uint32_t id = 0;
    uint16_t baseSpeed = 0;
    uint16_t speed = 0;
    // From 1059 a base speed precedes the speed; older versions leave baseSpeed at 0, which below
    // means no base-speed update and no pin.
    if (g_game.getClientVersion() >= 1059)
        std::tie(id, baseSpeed, speed) = msg->getFields<uint32_t, uint16_t, uint16_t>();
    else
        std::tie(id, speed) = msg->getFields<uint32_t, uint16_t>();
    if (Creature* creature = peekCreatureFor(id, "parseCreatureSpeed")) {
        // Each setter may call a handler.
        const CreaturePtr pinned = baseSpeed != 0 ? pin(*creature) : nullptr;
        // With a base speed, two setters run back to back, so the creature is pinned to survive
        // the first one's handler.
        creature->setSpeed(speed);
        if (baseSpeed != 0)
            creature->setBaseSpeed(baseSpeed);
    }
}

void ProtocolGame::parseCreatureSkulls(const InputMessagePtr& msg)
{
    const auto [id, skull] = msg->getFields<uint32_t, uint8_t>();
    if (Creature* creature = peekCreatureFor(id, "parseCreatureSkulls"))
        creature->setSkull(skull);
}

void ProtocolGame::parseCreatureShields(const InputMessagePtr& msg)
{
    const auto [id, shield] = msg->getFields<uint32_t, uint8_t>();
    if (Creature* creature = peekCreatureFor(id, "parseCreatureShields"))
        creature->setShield(shield);
}

void ProtocolGame::parseCreatureUnpass(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const bool unpassable = msg->getU8() != 0;
    if (Creature* creature = peekCreatureFor(id, "parseCreatureUnpass"))
        creature->setPassable(!unpassable);
}

void ProtocolGame::parseCreaturesMark(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    // Before 1076 the record is only a colour and always adds a timed square.
    if (g_game.getClientVersion() < 1076) {
        const uint8_t color = msg->getU8();
        if (const auto creature = creatureFor(id, "parseCreaturesMark"))
            creature->addTimedSquare(color);
        return;
    }
    const uint8_t type = msg->getU8();
    const uint8_t color = msg->getU8();
    const auto creature = creatureFor(id, "parseCreaturesMark");
    if (!creature)
        return;
    // Type 0 clears both squares, type 2 shows a static square, and every other type adds a timed
    // square in the given colour.
    if (type == 0) {
        creature->hideStaticSquare();
        creature->hideTimedSquare();
    } else if (type == 2)
        creature->showStaticSquare(Color::fromCube216(color == 0 ? 1 : color));
    else
        creature->addTimedSquare(color);
}

void ProtocolGame::parseCreatureType(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t type = msg->getU8();
    if (Creature* creature = peekCreatureFor(id, "parseCreatureType"))
        creature->setType(type);
}

void ProtocolGame::parseMapAwareRange(const InputMessagePtr& msg)
{
    const uint8_t width = msg->getU8();
    const uint8_t height = msg->getU8();
    AwareRange range;
    // An even size puts the extra tile on the right or bottom: width 15 gives left 7, right 7;
    // width 14 gives left 7 - 1 = 6, right 7.
    range.left = static_cast<uint8_t>(width / 2 - (width - 1) % 2);
    range.right = static_cast<uint8_t>(width / 2);
    range.top = static_cast<uint8_t>(height / 2 - (height - 1) % 2);
    range.bottom = static_cast<uint8_t>(height / 2);
    g_map.setAwareRange(range);
    // Scripts get the raw width and height, not the split range.
    tellGameScripts("onMapChangeAwareRange", static_cast<int>(width), static_cast<int>(height));
}
