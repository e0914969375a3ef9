// g_game's blessing, item-information and tutorial requests.
#include "client/api/client_api_parts.h"
#include "client/map/item.h"
#include "client/world/game.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Binds three requests onto "g_game", each called on the g_game object under its Game member's
// name: item information, blessings and the tutorial vocation change.
void registerGameSessionMessages()
{
    g_lua.bindSingletonFunction("g_game", "requestItemInfo", &Game::requestItemInfo, &g_game);
    g_lua.bindSingletonFunction("g_game", "requestBless", &Game::requestBless, &g_game);
    g_lua.bindSingletonFunction("g_game", "sendTutorialChangeVocation", &Game::sendTutorialChangeVocation, &g_game);
}

} // namespace clientapi
