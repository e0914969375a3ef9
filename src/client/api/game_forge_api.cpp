// g_game's forge and imbuing actions.
#include "client/api/client_api_parts.h"
#include "client/world/game.h"
#include "client/world/world_lua_values.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Binds the forge and imbuing actions onto the Lua singleton "g_game", each called on the g_game
// object. Unlike registerMap, this function does not call registerSingletonClass for its table
// first.
void registerGameForge()
{
    // Lua finds this action by the string alone. Renaming Game::forgeRequest means editing only
    // the member pointer here, while changing the string changes what scripts must call.
    g_lua.bindSingletonFunction("g_game", "forgeRequest", &Game::forgeRequest, &g_game);
    g_lua.bindSingletonFunction("g_game", "sendForgeBrowseHistoryRequest", &Game::sendForgeBrowseHistoryRequest,
                                &g_game);
    g_lua.bindSingletonFunction("g_game", "applyImbuement", &Game::applyImbuement, &g_game);
    g_lua.bindSingletonFunction("g_game", "clearImbuement", &Game::clearImbuement, &g_game);
    g_lua.bindSingletonFunction("g_game", "closeImbuingWindow", &Game::closeImbuingWindow, &g_game);
    g_lua.bindSingletonFunction("g_game", "selectImbuementItem", &Game::selectImbuementItem, &g_game);
    g_lua.bindSingletonFunction("g_game", "selectImbuementScroll", &Game::selectImbuementScroll, &g_game);
    g_lua.bindSingletonFunction("g_game", "imbuementDurations", &Game::imbuementDurations, &g_game);
}

} // namespace clientapi
