// g_game's VIP list actions.
#include "client/api/client_api_parts.h"
#include "client/world/game.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Binds four VIP list actions onto "g_game", each called on the g_game object: adding, removing
// and editing an entry, and editing VIP groups.
void registerGameVip()
{
    g_lua.bindSingletonFunction("g_game", "addVip", &Game::addVip, &g_game);
    g_lua.bindSingletonFunction("g_game", "removeVip", &Game::removeVip, &g_game);
    g_lua.bindSingletonFunction("g_game", "editVip", &Game::editVip, &g_game);
    g_lua.bindSingletonFunction("g_game", "editVipGroups", &Game::editVipGroups, &g_game);
}

} // namespace clientapi
