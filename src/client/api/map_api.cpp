// g_map, g_minimap, g_satelliteMap and the classes StaticText and AnimatedText.
#include <memory>

#include "client/api/client_api_parts.h"
#include "client/api/game_lua_values.h"
#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/map/map.h"
#include "client/map/minimap.h"
#include "client/map/satellite_map.h"
#include "client/map/tile.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Creates the "g_map" singleton with registerSingletonClass before binding anything to it, then
// binds thirty-five Map members called on g_map.
void registerMap()
{
    g_lua.registerSingletonClass("g_map");
    g_lua.bindSingletonFunction("g_map", "isLookPossible", &Map::isLookPossible, &g_map);
    // The thing calls come first: adding things and both kinds of text, then getThing and the
    // removal and colour calls.
    g_lua.bindSingletonFunction("g_map", "addThing", &Map::addThing, &g_map);
    g_lua.bindSingletonFunction("g_map", "addStaticText", &Map::addStaticText, &g_map);
    g_lua.bindSingletonFunction("g_map", "addAnimatedText", &Map::addAnimatedText, &g_map);
    g_lua.bindSingletonFunction("g_map", "getThing", &Map::getThing, &g_map);
    g_lua.bindSingletonFunction("g_map", "removeThingByPos", &Map::removeThingByPos, &g_map);
    g_lua.bindSingletonFunction("g_map", "removeThing", &Map::removeThing, &g_map);
    g_lua.bindSingletonFunction("g_map", "removeThingColor", &Map::removeThingColor, &g_map);
    g_lua.bindSingletonFunction("g_map", "colorizeThing", &Map::colorizeThing, &g_map);
    g_lua.bindSingletonFunction("g_map", "clean", &Map::clean, &g_map);
    g_lua.bindSingletonFunction("g_map", "cleanTile", &Map::cleanTile, &g_map);
    g_lua.bindSingletonFunction("g_map", "cleanTexts", &Map::cleanTexts, &g_map);
    g_lua.bindSingletonFunction("g_map", "getTile", &Map::getTile, &g_map);
    g_lua.bindSingletonFunction("g_map", "getTiles", &Map::getTiles, &g_map);
    g_lua.bindSingletonFunction("g_map", "setCentralPosition", &Map::setCentralPosition, &g_map);
    g_lua.bindSingletonFunction("g_map", "getCentralPosition", &Map::getCentralPosition, &g_map);
    g_lua.bindSingletonFunction("g_map", "getCreatureById", &Map::getCreatureById, &g_map);
    g_lua.bindSingletonFunction("g_map", "removeCreatureById", &Map::removeCreatureById, &g_map);
    // Three spectator queries are bound here; a fourth, getSpectatorsByPattern, comes at the end
    // of the list.
    g_lua.bindSingletonFunction("g_map", "getSpectators", &Map::getSpectators, &g_map);
    g_lua.bindSingletonFunction("g_map", "getSpectatorsInRange", &Map::getSpectatorsInRange, &g_map);
    g_lua.bindSingletonFunction("g_map", "getSpectatorsInRangeEx", &Map::getSpectatorsInRangeEx, &g_map);
    g_lua.bindSingletonFunction("g_map", "findPath", &Map::findPath, &g_map);
    g_lua.bindSingletonFunction("g_map", "createTile", &Map::createTile, &g_map);
    g_lua.bindSingletonFunction("g_map", "setWidth", &Map::setWidth, &g_map);
    g_lua.bindSingletonFunction("g_map", "setHeight", &Map::setHeight, &g_map);
    g_lua.bindSingletonFunction("g_map", "getSize", &Map::getSize, &g_map);
    // beginGhostMode and endGhostMode are bound as two separate functions, so each is a call of
    // its own from Lua.
    g_lua.bindSingletonFunction("g_map", "beginGhostMode", &Map::beginGhostMode, &g_map);
    g_lua.bindSingletonFunction("g_map", "endGhostMode", &Map::endGhostMode, &g_map);
    g_lua.bindSingletonFunction("g_map", "findItemsById", &Map::findItemsById, &g_map);
    g_lua.bindSingletonFunction("g_map", "setFloatingEffect", &Map::setFloatingEffect, &g_map);
    g_lua.bindSingletonFunction("g_map", "isDrawingFloatingEffects", &Map::isDrawingFloatingEffects, &g_map);
    g_lua.bindSingletonFunction("g_map", "getMinimapColor", &Map::getMinimapColor, &g_map);
    g_lua.bindSingletonFunction("g_map", "isSightClear", &Map::isSightClear, &g_map);
    // This file includes game_lua_values.h, which makes its push_luavalue overloads, such as the
    // one for EveryPathEntry, visible to every binding here.
    g_lua.bindSingletonFunction("g_map", "findEveryPath", &Map::findEveryPath, &g_map);
    g_lua.bindSingletonFunction("g_map", "getSpectatorsByPattern", &Map::getSpectatorsByPattern, &g_map);
}

// Creates the "g_minimap" singleton and binds five Minimap members on g_minimap: clean, loadImage
// and saveImage, and loadVtmm and saveVtmm.
void registerMinimap()
{
    g_lua.registerSingletonClass("g_minimap");
    g_lua.bindSingletonFunction("g_minimap", "clean", &Minimap::clean, &g_minimap);
    g_lua.bindSingletonFunction("g_minimap", "loadImage", &Minimap::loadImage, &g_minimap);
    g_lua.bindSingletonFunction("g_minimap", "saveImage", &Minimap::saveImage, &g_minimap);
    g_lua.bindSingletonFunction("g_minimap", "loadVtmm", &Minimap::loadVtmm, &g_minimap);
    g_lua.bindSingletonFunction("g_minimap", "saveVtmm", &Minimap::saveVtmm, &g_minimap);
}

// Creates the "g_satelliteMap" singleton and binds loadDirectory, loadFloors, clear and three has*
// queries, each called on g_satelliteMap.
void registerSatelliteMap()
{
    g_lua.registerSingletonClass("g_satelliteMap");
    g_lua.bindSingletonFunction("g_satelliteMap", "loadDirectory", &SatelliteMap::loadDirectory, &g_satelliteMap);
    g_lua.bindSingletonFunction("g_satelliteMap", "loadFloors", &SatelliteMap::loadFloors, &g_satelliteMap);
    g_lua.bindSingletonFunction("g_satelliteMap", "clear", &SatelliteMap::clear, &g_satelliteMap);
    g_lua.bindSingletonFunction("g_satelliteMap", "hasChunksForFloor", &SatelliteMap::hasChunksForFloor,
                                &g_satelliteMap);
    g_lua.bindSingletonFunction("g_satelliteMap", "hasChunksForView", &SatelliteMap::hasChunksForView,
                                &g_satelliteMap);
    g_lua.bindSingletonFunction("g_satelliteMap", "hasMinimapChunksForFloor",
                                &SatelliteMap::hasMinimapChunksForFloor, &g_satelliteMap);
}

// StaticText is registered without a base class. Its Lua create function makes a new
// default-constructed StaticText through std::make_shared; text, font and colour are then set with
// the bound setters.
void registerStaticTextClass()
{
    g_lua.registerClass<StaticText>();
    g_lua.bindClassStaticFunction<StaticText>("create", [] { return std::make_shared<StaticText>(); });
    g_lua.bindClassMemberFunction<StaticText>("addMessage", &StaticText::addMessage);
    g_lua.bindClassMemberFunction<StaticText>("setText", &StaticText::setText);
    g_lua.bindClassMemberFunction<StaticText>("setFont", &StaticText::setFont);
    g_lua.bindClassMemberFunction<StaticText>("setColor", &StaticText::setColor);
    g_lua.bindClassMemberFunction<StaticText>("getColor", &StaticText::getColor);
}

// AnimatedText gets no create function, so Lua can only call the three getters on an AnimatedText
// it already holds.
void registerAnimatedTextClass()
{
    g_lua.registerClass<AnimatedText>();
    g_lua.bindClassMemberFunction<AnimatedText>("getText", &AnimatedText::getText);
    g_lua.bindClassMemberFunction<AnimatedText>("getOffset", &AnimatedText::getOffset);
    g_lua.bindClassMemberFunction<AnimatedText>("getColor", &AnimatedText::getColor);
}

} // namespace clientapi
