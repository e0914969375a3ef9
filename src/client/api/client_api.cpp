/*
 * Defines Client::registerLuaFunctions, which Client::init calls before any other start-up step,
 * running each clientapi registration step one after another: thing, sprite, map and game
 * singletons and globals, then the script classes, then mostly widget steps.
 */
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
    registerViewportEdgeGlobals();
    registerMap();
    registerMinimap();
    registerSatelliteMap();
    // registerGame registers the g_game singleton; the shown steps after it for actions, event
    // state, containers, bestiary, channels and character info bind more functions under that same
    // name, so they follow it.
    registerGame();
    registerGameActions();
    registerGameEventState();
    registerGameWalking();
    registerGameContainers();
    registerGameQuestsAndOutfits();
    registerGameVip();
    registerGameParty();
    registerGameStore();
    registerGameBestiary();
    registerGameChannels();
    registerGameMarket();
    registerGameTrade();
    registerGameSessionMessages();
    registerGameCharacterInfo();
    registerGamePreyWheel();
    registerGameForge();
    // registerGameConfig registers a separate singleton, g_gameConfig, and Client::init calls
    // g_gameConfig.load only after this whole sequence returns.
    registerGameConfig();
    registerClientObject();
    registerAttachedEffects();
    registerPaperdolls();
    registerWorldGlobals();
    registerProtocolGameClass();
    registerContainerClass();
    registerAttachableObjectClass();
    registerThingClass();
    registerCreatureClass();
    registerThingTypeClass();
    registerItemClass();
    registerEffectClass();
    registerMissileClass();
    registerAttachedEffectClass();
    registerPaperdollClass();
    registerStaticTextClass();
    registerAnimatedTextClass();
    registerPlayerClasses();
    registerLocalPlayerStateMembers();
    registerLocalPlayerWalking();
    // LocalPlayer
    registerTileClass();
    registerThingWidgetClasses();
    registerUIMapClass();
    // This step binds a g_sounds function rather than a widget class, placed between the widget
    // steps.
    registerSoundDebugSnapshot();
    registerGameWidgetClasses();
}
