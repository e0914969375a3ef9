// g_game's party actions and party analyzer requests.
#include "client/api/client_api_parts.h"
#include "client/world/game.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Binds six party membership actions and then three party analyzer requests onto "g_game". Each
// uses the same name as its Game member and is called on g_game.
void registerGameParty()
{
    g_lua.bindSingletonFunction("g_game", "partyInvite", &Game::partyInvite, &g_game);
    g_lua.bindSingletonFunction("g_game", "partyJoin", &Game::partyJoin, &g_game);
    g_lua.bindSingletonFunction("g_game", "partyRevokeInvitation", &Game::partyRevokeInvitation, &g_game);
    g_lua.bindSingletonFunction("g_game", "partyPassLeadership", &Game::partyPassLeadership, &g_game);
    g_lua.bindSingletonFunction("g_game", "partyLeave", &Game::partyLeave, &g_game);
    g_lua.bindSingletonFunction("g_game", "partyShareExperience", &Game::partyShareExperience, &g_game);
    // The analyzer bindings keep the send prefix of their Game members, so Lua calls them as
    // g_game.sendPartyAnalyzerReset and so on, not under shorter names.
    g_lua.bindSingletonFunction("g_game", "sendPartyAnalyzerReset", &Game::sendPartyAnalyzerReset, &g_game);
    g_lua.bindSingletonFunction("g_game", "sendPartyAnalyzerPriceType", &Game::sendPartyAnalyzerPriceType, &g_game);
    g_lua.bindSingletonFunction("g_game", "sendPartyAnalyzerPriceValue", &Game::sendPartyAnalyzerPriceValue,
                                &g_game);
}

} // namespace clientapi
