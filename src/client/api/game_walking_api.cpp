// g_game's walking actions: step, automatic walk, forced step, turn and stop.
#include <vector>

#include "client/api/client_api_parts.h"
#include "client/world/game.h"
#include "client/world/world_lua_values.h"
#include "lua/lua_interface.h"

namespace clientapi {

void registerGameWalking()
{
    g_lua.bindSingletonFunction("g_game", "walk", &Game::walk, &g_game);
    g_lua.bindSingletonFunction("g_game", "autoWalk", &Game::autoWalk, &g_game);
    g_lua.bindSingletonFunction("g_game", "forceWalk", &Game::forceWalk, &g_game);
    g_lua.bindSingletonFunction("g_game", "turn", &Game::turn, &g_game);
    g_lua.bindSingletonFunction("g_game", "stop", &Game::stop, &g_game);
}

} // namespace clientapi
