// g_game's player and NPC trade actions.
#include "client/api/client_api_parts.h"
#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/world/game.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Binds the four NPC trade calls first (inspect, buy, sell, close), then the four player trade
// calls (request, inspect, accept, reject) onto "g_game".
void registerGameTrade()
{
    g_lua.bindSingletonFunction("g_game", "inspectNpcTrade", &Game::inspectNpcTrade, &g_game);
    g_lua.bindSingletonFunction("g_game", "buyItem", &Game::buyItem, &g_game);
    g_lua.bindSingletonFunction("g_game", "sellItem", &Game::sellItem, &g_game);
    g_lua.bindSingletonFunction("g_game", "closeNpcTrade", &Game::closeNpcTrade, &g_game);
    // The player trade calls start here. inspectTrade and inspectNpcTrade are separate functions,
    // one for each kind of trade.
    g_lua.bindSingletonFunction("g_game", "requestTrade", &Game::requestTrade, &g_game);
    g_lua.bindSingletonFunction("g_game", "inspectTrade", &Game::inspectTrade, &g_game);
    g_lua.bindSingletonFunction("g_game", "acceptTrade", &Game::acceptTrade, &g_game);
    g_lua.bindSingletonFunction("g_game", "rejectTrade", &Game::rejectTrade, &g_game);
}

} // namespace clientapi
