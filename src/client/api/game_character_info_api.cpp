// g_game's highscore, inspection and cyclopedia character-window requests.
#include "client/api/client_api_parts.h"
#include "client/world/game.h"
#include "client/world/world_lua_values.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Adds highscore, inspection and character-info requests to the g_game singleton that registerGame
// registers; each passes the address of the global g_game, and scripts call them by the quoted
// names, which here match the Game member names.
void registerGameCharacterInfo()
{
    g_lua.bindSingletonFunction("g_game", "requestHighscore", &Game::requestHighscore, &g_game);
    g_lua.bindSingletonFunction("g_game", "inspectionNormalObject", &Game::inspectionNormalObject, &g_game);
    g_lua.bindSingletonFunction("g_game", "inspectionObject", &Game::inspectionObject, &g_game);
    g_lua.bindSingletonFunction("g_game", "inspectCharacter", &Game::inspectCharacter, &g_game);
    g_lua.bindSingletonFunction("g_game", "requestCharacterInfo", &Game::requestCharacterInfo, &g_game);
    g_lua.bindSingletonFunction("g_game", "sendCyclopediaHouseAuction", &Game::sendCyclopediaHouseAuction, &g_game);
}

} // namespace clientapi
