// The map records of ProtocolGame: the tile protocol (descriptions of the whole aware area, one floor, a
// row or column after a step, single tiles), things added, transformed and removed on tiles, creature moves,
// floor changes, creature data and outfits, the world light and the animated text.
#include "client/protocol/protocol_game.h"
#include "client/world/game_script_events.h"

#include <fmt/format.h>

#include "client/map/animated_text.h"
#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/protocol/wire_counts.h"
#include "client/things/thing_type.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "client/world/world_lua_values.h"
#include "core/color.h"
#include "core/event_dispatcher.h"
#include "core/exception.h"
#include "core/logger.h"
#include "lua/lua_interface.h"

namespace {

// Feature numbers as tested in this file.
constexpr Vtr::GameFeature GameEnvironmentEffect = 13;
constexpr Vtr::GameFeature GameMapMovePosition = 31;
constexpr Vtr::GameFeature GameTileAddThingStackPos = 124;

// A u16 at or above this ends a tile; its low byte counts the empty squares that follow.
constexpr uint16_t TileEndMarker = 0xFF00;
// The most entries tried per tile. If no end marker appears within 256, setTileDescription returns
// 0.
constexpr int MaxTileEntries = 256;
// Data type 0 carries a full creature record.
constexpr uint8_t CreatureDataRecord = 0;
constexpr uint8_t CreatureDataIcons = 14;

// The world light as scripts see it from the client API: {intensity, color}.
struct LightArgument
{
    // Wrapping Light selects this file's push_luavalue overload.
    Light light;
};

// Pushes one table with color and intensity fields and returns 1, the number of values pushed.
int push_luavalue(const LightArgument& argument)
{
    g_lua.createTable(0, 2);
    g_lua.pushInteger(argument.light.color);
    g_lua.setField("color");
    g_lua.pushInteger(argument.light.intensity);
    g_lua.setField("intensity");
    return 1;
}

// Width and height of the area a full description covers; the aware range's sums wrap at 256 like the wire's.
int awareWidth(const AwareRange& range) { return (range.left + range.right + 1) % 256; }
// Worked number: top 6 and bottom 7 give height 14. A sum of 255 gives 0, so no rows are
// described.
int awareHeight(const AwareRange& range) { return (range.top + range.bottom + 1) % 256; }

// A floor number computed from wire values may fall outside 0..255: such squares belong to no tile.
Position squareAt(int x, int y, int z) { return {x, y, static_cast<uint8_t>(z >= 0 && z <= 255 ? z : 255)}; }

// A centre outside the map's floors would describe squares of no floor and move the view off the map.
void requireMapFloor(const Position& position, std::string_view record)
{
    // Floors above getMapMaxZ throw, naming the record that carried the position.
    if (position.z > g_gameConfig.getMapMaxZ())
        throw stdext::exception(fmt::format("ProtocolGame::{}: floor {} is outside the map", record, position.z));
}

void postGameEvent(std::string_view field)
{
    // The script call is handed to g_dispatcher as an event rather than made inline.
    g_dispatcher.addEvent([field] {
        tellGameScripts(field);
    });
}

void callTeleport(const Position& newPosition, const Position& oldPosition)
{
    // onTeleport gets the local player, the new position and the old one.
    tellGameScripts("onTeleport", g_game.getLocalPlayer(), newPosition, oldPosition);
}

} // namespace

// Returns the low byte of the end marker: the number of empty squares after this tile. For
// example, 0xFF03 returns 3, and the floor reader then cleans three squares without reading
// anything.
int ProtocolGame::setTileDescription(const InputMessagePtr& msg, const Position& position)
{
    Map::TileDescription tile(g_map, position);
    const bool hasEnvironmentEffect = g_game.getFeature(GameEnvironmentEffect);
    const int maxThings = g_gameConfig.getTileMaxThings();
    bool gotEffect = false;
    for (int stackPos = 0; stackPos < MaxTileEntries; ++stackPos) {
        // The marker is peeked, so readers that read it themselves still find it.
        const uint16_t marker = msg->peekU16();
        if (marker >= TileEndMarker) {
            msg->getU16();
            return marker & 0xFF;
        }
        // With GameEnvironmentEffect, the first u16 of a tile is consumed and ignored. The
        // continue still advances stackPos, so things then start at 1.
        if (hasEnvironmentEffect && !gotEffect) {
            msg->getU16();
            gotEffect = true;
            continue;
        }
        // Too many things is only logged; the thing is still read and added.
        if (stackPos > maxThings)
            g_logger.error("ProtocolGame::setTileDescription: too many things, pos={}, stackpos={}",
                           position.toString(), stackPos);
        // An item may reuse one the square's clean dropped; creatures and bad ids take the general reader.
        if (marker != 0 && !isCreatureOpcode(marker)) {
            // The peeked id is consumed here, because makeItem and readItemFields take it as an
            // argument.
            msg->getU16();
            ItemPtr item = tile.makeItem(marker);
            readItemFields(msg, *item, marker, ItemPatterns::OnPlacement);
            tile.addThing(std::move(item), stackPos);
            continue;
        }
        // getThing reads its own marker, covering creatures and ids of 0.
        ThingPtr thing = getThing(msg);
        // A local player placed by a description drops its pre-walk state.
        if (thing && thing->isLocalPlayer())
            std::static_pointer_cast<LocalPlayer>(thing)->resetPreWalk();
        tile.addThing(std::move(thing), stackPos);
    }
    return 0;
}

// Squares are walked with x outer and y inner, and offset is added to both coordinates. A skip
// count carries across squares and is returned to the next floor. Worked number: skip 3 cleans the
// next three squares and reads nothing for them.
int ProtocolGame::setFloorDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height,
                                      int offset, int skip)
{
    for (int nx = 0; nx < width; ++nx) {
        for (int ny = 0; ny < height; ++ny) {
            const Position position = squareAt(x + nx + offset, y + ny + offset, z);
            if (skip > 0) {
                g_map.cleanTile(position);
                --skip;
            } else
                skip = setTileDescription(msg, position);
        }
    }
    return skip;
}

// Underground centres describe floors z minus range through z plus range, capped at getMapMaxZ.
// Others describe the sea floor down to 0. Each floor gets the offset z minus nz; for example,
// with a sea floor of 7 and z 7, floor 5 is shifted by 2.
void ProtocolGame::setMapDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height)
{
    const int seaFloor = g_gameConfig.getMapSeaFloor();
    const int range = g_gameConfig.getMapAwareUndergroundFloorRange();
    int skip = 0;
    if (z > seaFloor) {
        const int lastFloor = std::min(z + range, static_cast<int>(g_gameConfig.getMapMaxZ()));
        for (int nz = z - range; nz <= lastFloor; ++nz)
            skip = setFloorDescription(msg, x, y, nz, width, height, z - nz, skip);
    } else {
        for (int nz = seaFloor; nz >= 0; --nz)
            skip = setFloorDescription(msg, x, y, nz, width, height, z - nz, skip);
    }
}

Position ProtocolGame::beginCentralDescription(const Position& center)
{
    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    // The player's position override already answers with the last pre-walked square.
    const Position oldPosition = player ? player->getPosition() : Position();
    // The player is placed only while the map is unknown. Later descriptions move just the map
    // centre.
    if (!m_mapKnown && player)
        player->setPosition(center);
    g_map.setCentralPosition(center);
    return oldPosition;
}

void ProtocolGame::endCentralDescription(const Position& center, const Position& oldPosition)
{
    // onMapKnown is posted once per protocol object, then onMapDescription and the teleport on
    // every central description.
    if (!m_mapKnown) {
        postGameEvent("onMapKnown");
        m_mapKnown = true;
    }
    postGameEvent("onMapDescription");
    callTeleport(center, oldPosition);
}

void ProtocolGame::parseMapDescription(const InputMessagePtr& msg)
{
    // The floor is checked before any central state changes or tiles are read.
    const Position center = getPosition(msg);
    requireMapFloor(center, "parseMapDescription");
    const Position oldPosition = beginCentralDescription(center);
    const AwareRange& range = g_map.getAwareRange();
    setMapDescription(msg, center.x - range.left, center.y - range.top, center.z, awareWidth(range),
                      awareHeight(range));
    endCentralDescription(center, oldPosition);
}

void ProtocolGame::parseFloorDescription(const InputMessagePtr& msg)
{
    const Position center = getPosition(msg);
    const uint8_t floor = msg->getU8();
    requireMapFloor(center, "parseFloorDescription");
    // Only a description of the centre's own floor updates the centre and fires the events, and it
    // does so before that floor's tiles are read.
    if (floor == center.z)
        endCentralDescription(center, beginCentralDescription(center));
    // The offset is the centre's floor minus the described floor, as in setMapDescription.
    const AwareRange& range = g_map.getAwareRange();
    // A skip count left at the end belongs to no further floor.
    setFloorDescription(msg, center.x - range.left, center.y - range.top, floor, awareWidth(range),
                        awareHeight(range), center.z - floor, 0);
}

namespace {

enum class MapMove
{
    North,
    East,
    South,
    West,
};

// The position comes from the wire with GameMapMovePosition, otherwise from the current centre. It
// steps one square, then one new edge row or column is described. For example, with range right 9
// and x 100, East steps to 101 and reads column 110.
void parseMapMove(ProtocolGame& protocol, const InputMessagePtr& msg, MapMove move)
{
    Position position =
        g_game.getFeature(GameMapMovePosition) ? protocol.getPosition(msg) : g_map.getCentralPosition();
    requireMapFloor(position, "parseMapMove");
    const AwareRange& range = g_map.getAwareRange();
    const int width = awareWidth(range);
    const int height = awareHeight(range);
    switch (move) {
    case MapMove::North:
        --position.y;
        protocol.setMapDescription(msg, position.x - range.left, position.y - range.top, position.z, width, 1);
        break;
    case MapMove::East:
        ++position.x;
        protocol.setMapDescription(msg, position.x + range.right, position.y - range.top, position.z, 1, height);
        break;
    case MapMove::South:
        ++position.y;
        protocol.setMapDescription(msg, position.x - range.left, position.y + range.bottom, position.z, width, 1);
        break;
    case MapMove::West:
        --position.x;
        protocol.setMapDescription(msg, position.x - range.left, position.y - range.top, position.z, 1, height);
        break;
    }
    // The centre moves only after the edge is read, so a throwing read leaves it unchanged.
    g_map.setCentralPosition(position);
}

} // namespace

void ProtocolGame::parseMapMoveNorth(const InputMessagePtr& msg) { parseMapMove(*this, msg, MapMove::North); }
void ProtocolGame::parseMapMoveEast(const InputMessagePtr& msg) { parseMapMove(*this, msg, MapMove::East); }
void ProtocolGame::parseMapMoveSouth(const InputMessagePtr& msg) { parseMapMove(*this, msg, MapMove::South); }
void ProtocolGame::parseMapMoveWest(const InputMessagePtr& msg) { parseMapMove(*this, msg, MapMove::West); }

// Floor 0 throws. Reaching the sea floor re-reads every floor from the sea floor minus the range
// down to 0, one deeper floor reads a single floor at newZ minus the range, and floors above the
// sea floor read nothing.
void ProtocolGame::parseFloorChangeUp(const InputMessagePtr& msg)
{
    const Position position =
        g_game.getFeature(GameMapMovePosition) ? getPosition(msg) : g_map.getCentralPosition();
    requireMapFloor(position, "parseFloorChangeUp");
    if (position.z == 0)
        throw stdext::exception("ProtocolGame::parseFloorChangeUp: no floor above floor 0");
    const int newZ = position.z - 1;
    const int seaFloor = g_gameConfig.getMapSeaFloor();
    const int floorRange = g_gameConfig.getMapAwareUndergroundFloorRange();
    const AwareRange& range = g_map.getAwareRange();
    const int x = position.x - range.left;
    const int y = position.y - range.top;
    if (newZ == seaFloor) {
        int skip = 0;
        for (int nz = seaFloor - floorRange; nz >= 0; --nz)
            skip = setFloorDescription(msg, x, y, nz, awareWidth(range), awareHeight(range), 8 - nz, skip);
    } else if (newZ > seaFloor)
        setFloorDescription(msg, x, y, newZ - floorRange, awareWidth(range), awareHeight(range), 3, 0);

    // The centre shifts one square on both axes. The old position given to the teleport keeps the
    // unshifted x and y but already carries newZ.
    const Position center(position.x + 1, position.y + 1, static_cast<uint8_t>(newZ));
    g_map.setCentralPosition(center);
    callTeleport(center, Position(position.x, position.y, static_cast<uint8_t>(newZ)));
}

// getMapMaxZ or deeper throws. Reaching the underground floor reads that floor and the next range
// floors. Deeper steps read one floor at newZ plus the range, only while newZ is below the max
// floor minus 1.
void ProtocolGame::parseFloorChangeDown(const InputMessagePtr& msg)
{
    const Position position =
        g_game.getFeature(GameMapMovePosition) ? getPosition(msg) : g_map.getCentralPosition();
    requireMapFloor(position, "parseFloorChangeDown");
    const int maxZ = g_gameConfig.getMapMaxZ();
    if (position.z >= maxZ)
        throw stdext::exception(fmt::format("ProtocolGame::parseFloorChangeDown: no floor below floor {}", position.z));
    const int newZ = position.z + 1;
    const int undergroundFloor = g_gameConfig.getMapUndergroundFloor();
    const int floorRange = g_gameConfig.getMapAwareUndergroundFloorRange();
    const AwareRange& range = g_map.getAwareRange();
    const int x = position.x - range.left;
    const int y = position.y - range.top;
    if (newZ == undergroundFloor) {
        int skip = 0;
        for (int k = 0; k <= floorRange; ++k)
            skip = setFloorDescription(msg, x, y, newZ + k, awareWidth(range), awareHeight(range), -1 - k, skip);
    } else if (newZ > undergroundFloor && newZ < maxZ - 1)
        setFloorDescription(msg, x, y, newZ + floorRange, awareWidth(range), awareHeight(range), -3, 0);

    // The centre shifts one square back on both axes, mirroring parseFloorChangeUp.
    const Position center(position.x - 1, position.y - 1, static_cast<uint8_t>(newZ));
    g_map.setCentralPosition(center);
    callTeleport(center, Position(position.x, position.y, static_cast<uint8_t>(newZ)));
}

void ProtocolGame::parseUpdateTile(const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    // The returned skip count is ignored, since a single tile has no following squares to clean.
    setTileDescription(msg, position);
}

void ProtocolGame::parseTileAddThing(const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    // Without GameTileAddThingStackPos, -1 is passed and the stack position is left to
    // g_map.addThing.
    const int stackPos = g_game.getFeature(GameTileAddThingStackPos) ? msg->getU8() : -1;
    const ThingPtr thing = getThing(msg);
    g_map.addThing(thing, position, stackPos);
}

void ProtocolGame::parseTileTransformThing(const InputMessagePtr& msg)
{
    // Both things are read before the check, so the record is fully consumed even when the old
    // thing is missing.
    const ThingPtr oldThing = getMappedThing(msg);
    const ThingPtr newThing = getThing(msg);
    if (!oldThing) {
        g_logger.error("ProtocolGame::parseTileTransformThing: no thing");
        return;
    }
    const Position position = oldThing->getPosition();
    const int stackPos = oldThing->getStackPos();
    // The new thing takes the old one's position and stack position, and only when removal
    // succeeds.
    if (!g_map.removeThing(oldThing)) {
        g_logger.error("ProtocolGame::parseTileTransformThing: unable to remove thing");
        return;
    }
    g_map.addThing(newThing, position, stackPos);
}

void ProtocolGame::parseTileRemoveThing(const InputMessagePtr& msg)
{
    const ThingPtr thing = getMappedThing(msg);
    if (!thing) {
        g_logger.error("ProtocolGame::parseTileRemoveThing: no thing");
        return;
    }
    if (!g_map.removeThing(thing))
        g_logger.error("ProtocolGame::parseTileRemoveThing: unable to remove thing");
}

void ProtocolGame::parseCreatureMove(const InputMessagePtr& msg)
{
    // The mapped thing is read before the position, in wire order.
    const ThingPtr thing = getMappedThing(msg);
    const Position newPosition = getPosition(msg);
    // Before the creature leaves its square: a floor off the map has no tile to take it.
    requireMapFloor(newPosition, "parseCreatureMove");
    if (!thing || !thing->isCreature()) {
        g_logger.error("ProtocolGame::parseCreatureMove: no creature found to move");
        return;
    }
    if (!g_map.removeThing(thing)) {
        g_logger.error("ProtocolGame::parseCreatureMove: unable to remove creature");
        return;
    }
    const auto creature = std::static_pointer_cast<Creature>(thing);
    // allowAppearWalk is called before the creature is placed again.
    creature->allowAppearWalk();
    g_map.addThing(creature, newPosition, -1);
}

void ProtocolGame::parseWorldLight(const InputMessagePtr& msg)
{
    Light light;
    // Intensity is read first, then color.
    std::tie(light.intensity, light.color) = msg->getFields<uint8_t, uint8_t>();
    const Light previous = g_map.getLight();
    g_map.setLight(light);
    // Scripts hear only of a change, and get both the new and the previous light.
    if (light.intensity != previous.intensity || light.color != previous.color)
        tellGameScripts("onWorldLightChange", LightArgument{light}, LightArgument{previous});
}

void ProtocolGame::parseAnimatedText(const InputMessagePtr& msg)
{
    const Position position = getPosition(msg);
    const uint8_t color = msg->getU8();
    const std::string text = msg->getString();
    // The color byte is turned into a colour by Color::fromCube216.
    g_map.addAnimatedText(std::make_shared<AnimatedText>(text, Color::fromCube216(color)), position);
}

void ProtocolGame::skipRecord85(const InputMessagePtr& msg)
{
    // A first byte of 2 or less is followed by a u16; larger values end the record.
    if (msg->getU8() <= 2)
        msg->getU16();
}

// The body is read according to the data type even when the creature is missing, so the record is
// always consumed.
void ProtocolGame::parseCreatureData(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t dataType = msg->getU8();
    const CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature)
        g_logger.debug("ProtocolGame::parseCreatureData: could not get creature with id {}", id);
    switch (dataType) {
    case CreatureDataRecord:
        // The full creature record is read and its result discarded.
        getCreature(msg);
        break;
    // These three types each carry one vocation byte, applied only when the creature exists.
    case 11:
    case 12:
    case 13: {
        const uint8_t vocation = msg->getU8();
        if (creature)
            creature->setVocation(vocation);
        break;
    }
    case CreatureDataIcons:
        addCreatureIcon(msg, id);
        break;
    // Other data types read nothing more.
    default:
        break;
    }
}

void ProtocolGame::parseCreatureOutfit(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    // The outfit is read before the lookup, so it is consumed even when the creature is missing.
    const Outfit outfit = getOutfit(msg);
    const CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature) {
        g_logger.debug("ProtocolGame::parseCreatureOutfit: could not get creature with id {}", id);
        return;
    }
    creature->setOutfit(outfit);
}

// Reads and discards a counted list. Worked number: from 1281 an entry is at least a u16 and a
// u64, 10 bytes; before 1281 it is a u16 and a u32, 6 bytes.
void ProtocolGame::skipRecordCD(const InputMessagePtr& msg)
{
    const bool from1281 = g_game.getClientVersion() >= 1281;
    const uint16_t count = msg->getU16();
    // An entry is at least the item id and the u64 (from 1281) or the u32.
    requireEntries(*msg, count, from1281 ? 10 : 6);
    // Item types decide only whether a classification byte follows the id. Ids outside the table,
    // or with a null type, read no such byte.
    const auto& itemTypes = g_things.getThingTypes(ThingCategoryItem);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        if (from1281) {
            if (itemId < itemTypes.size() && itemTypes[itemId] && itemTypes[itemId]->getClassification() != 0)
                msg->getU8();
            msg->getU64();
        } else
            msg->getU32();
    }
}
