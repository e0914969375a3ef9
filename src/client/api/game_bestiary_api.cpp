// g_game's bestiary, charm and bosstiary requests.
#include "client/api/client_api_parts.h"
#include "client/world/game.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Adds bestiary, charm and bosstiary calls to the g_game singleton that registerGame registers;
// each passes the address of the global g_game, and the quoted string, not the C++ name, is what
// scripts call.
void registerGameBestiary()
{
    g_lua.bindSingletonFunction("g_game", "requestBestiary", &Game::requestBestiary, &g_game);
    g_lua.bindSingletonFunction("g_game", "requestBestiaryOverview", &Game::requestBestiaryOverview, &g_game);
    g_lua.bindSingletonFunction("g_game", "requestBestiarySearch", &Game::requestBestiarySearch, &g_game);
    // BuyCharmRune keeps its capital initial in the script name as well, unlike the other entries
    // in this step.
    g_lua.bindSingletonFunction("g_game", "BuyCharmRune", &Game::BuyCharmRune, &g_game);
    g_lua.bindSingletonFunction("g_game", "requestBosstiaryInfo", &Game::requestBosstiaryInfo, &g_game);
    g_lua.bindSingletonFunction("g_game", "requestBossSlootInfo", &Game::requestBossSlootInfo, &g_game);
    g_lua.bindSingletonFunction("g_game", "requestBossSlotAction", &Game::requestBossSlotAction, &g_game);
    g_lua.bindSingletonFunction("g_game", "sendStatusTrackerBestiary", &Game::sendStatusTrackerBestiary, &g_game);
}

} // namespace clientapi
