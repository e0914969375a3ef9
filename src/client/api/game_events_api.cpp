// g_game's readers of the state that server events keep: the kill statistics, the open PvP situations and
// the VIP map.
#include "client/api/client_api_parts.h"
#include "client/world/game.h"
#include "lua/lua_interface.h"

namespace clientapi {

void registerGameEventState()
{
    g_lua.bindSingletonFunction("g_game", "getUnjustifiedPoints", &Game::getUnjustifiedPoints, &g_game);
    g_lua.bindSingletonFunction("g_game", "getOpenPvpSituations", &Game::getOpenPvpSituations, &g_game);
    g_lua.bindSingletonFunction("g_game", "getVips", &Game::getVips, &g_game);
}

} // namespace clientapi
