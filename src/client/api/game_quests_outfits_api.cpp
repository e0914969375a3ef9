// g_game's quest and outfit window requests.
#include "client/api/client_api_parts.h"
#include "client/world/game.h"
#include "client/world/outfit.h"
#include "client/world/world_lua_values.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Binds two outfit calls, mount and three quest-log requests onto "g_game", each under its Game
// member's name.
void registerGameQuestsAndOutfits()
{
    g_lua.bindSingletonFunction("g_game", "requestOutfit", &Game::requestOutfit, &g_game);
    g_lua.bindSingletonFunction("g_game", "changeOutfit", &Game::changeOutfit, &g_game);
    g_lua.bindSingletonFunction("g_game", "requestQuestLog", &Game::requestQuestLog, &g_game);
    g_lua.bindSingletonFunction("g_game", "requestQuestLine", &Game::requestQuestLine, &g_game);
    g_lua.bindSingletonFunction("g_game", "mount", &Game::mount, &g_game);
    // The tracker quest-log request keeps its send prefix as its Lua name.
    g_lua.bindSingletonFunction("g_game", "sendRequestTrackerQuestLog", &Game::sendRequestTrackerQuestLog, &g_game);
}

} // namespace clientapi
