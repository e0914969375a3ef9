/*
 * Starts and stops the client's subsystems. init registers the script API first, then loads the
 * game config, initialises map and minimap, resets game state, releases the shader program,
 * reserves sprite sheets and resets thing types; terminate drops the map panel, resets and
 * disconnects the session, then clears map, things, sprites, shaders, paperdolls and fonts.
 */
#include "client/api/client.h"

#include "client/map/map.h"
#include "client/map/minimap.h"
#include "client/map/paperdoll_manager.h"
#include "client/things/sprite_appearances.h"
#include "client/things/sprite_manager.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "graphics/shader_manager.h"
#include "graphics/shader_program.h"

void Client::init()
{
    registerLuaFunctions();
    g_gameConfig.load();
    g_map.init();
    g_minimap.init();
    g_game.resetGameStates();
    ShaderProgram::release();
    g_spriteAppearances.reserveSheets();
    g_things.resetThingTypes();
}

void Client::terminate()
{
    g_client.dropMapPanel();
    g_game.resetGameStates();
    // Offline after the reset: this only closes and drops the session's protocol.
    g_game.processDisconnect();
    g_map.clean();
    g_minimap.clean();
    g_things.clearCategories();
    g_sprites.unload();
    g_spriteAppearances.unload();
    g_shaders.clear();
    g_paperdolls.clear();
    g_gameConfig.releaseFonts();
}
