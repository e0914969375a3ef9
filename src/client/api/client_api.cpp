#include "client/api/client.h"
#include "client/api/client_api_parts.h"

// Scripts see the tables come into being in this order; tables of subsystems that are not built yet take
// their place in it when they land (marked below).
void Client::registerLuaFunctions()
{
    using namespace clientapi;
    registerThings();
    registerSprites();
    registerSpriteAppearances();
    // setDrawViewportEdge, isDrawingViewportEdge
    registerMap();
    // g_minimap, g_satelliteMap
    registerGame();
    registerGameConfig();
    registerClientObject();
    registerAttachedEffects();
    // g_paperdolls, getOutfitColor, getAngleFromPos, getDirectionFromPos
    // ProtocolGame, Container
    registerAttachableObjectClass();
    registerThingClass();
    // Creature
    registerThingTypeClass();
    registerItemClass();
    registerEffectClass();
    registerMissileClass();
    registerAttachedEffectClass();
    // Paperdoll
    registerStaticTextClass();
    registerAnimatedTextClass();
    // the rest of the game classes and widgets
}
