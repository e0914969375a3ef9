// g_game's prey, wheel, exiva-option, weapon-proficiency and soulseal actions.
#include "client/api/client_api_parts.h"
#include "client/world/game.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Binds ten actions onto "g_game", all called on the g_game object: exiva options, prey, soulseal,
// portable forge, wheel, gem and weapon proficiency.
void registerGamePreyWheel()
{
    g_lua.bindSingletonFunction("g_game", "sendExivaOptions", &Game::sendExivaOptions, &g_game);
    g_lua.bindSingletonFunction("g_game", "preyAction", &Game::preyAction, &g_game);
    g_lua.bindSingletonFunction("g_game", "preyRequest", &Game::preyRequest, &g_game);
    g_lua.bindSingletonFunction("g_game", "soulsealFightAction", &Game::soulsealFightAction, &g_game);
    // openPortableForgeRequest is bound in this function, not in registerGameForge, so a change to
    // the forge bindings has to look in both places.
    g_lua.bindSingletonFunction("g_game", "openPortableForgeRequest", &Game::openPortableForgeRequest, &g_game);
    g_lua.bindSingletonFunction("g_game", "openWheel", &Game::openWheel, &g_game);
    g_lua.bindSingletonFunction("g_game", "sendApplyWheelPoints", &Game::sendApplyWheelPoints, &g_game);
    g_lua.bindSingletonFunction("g_game", "gemAction", &Game::gemAction, &g_game);
    g_lua.bindSingletonFunction("g_game", "sendWeaponProficiencyAction", &Game::sendWeaponProficiencyAction,
                                &g_game);
    g_lua.bindSingletonFunction("g_game", "sendWeaponProficiencyApply", &Game::sendWeaponProficiencyApply,
                                &g_game);
}

} // namespace clientapi
