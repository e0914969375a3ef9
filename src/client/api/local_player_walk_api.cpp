// The LocalPlayer class's walking members: walk locks, pre-walks and the automatic walk.
#include "client/api/client_api_parts.h"
#include "client/map/local_player.h"
#include "client/world/world_lua_values.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Binds ten LocalPlayer walking members directly. They get none of the nil checks or index mapping
// that registerLocalPlayerStateMembers wraps around its skill and slot members.
void registerLocalPlayerWalking()
{
    g_lua.bindClassMemberFunction<LocalPlayer>("unlockWalk", &LocalPlayer::unlockWalk);
    g_lua.bindClassMemberFunction<LocalPlayer>("lockWalk", &LocalPlayer::lockWalk);
    g_lua.bindClassMemberFunction<LocalPlayer>("isWalkLocked", &LocalPlayer::isWalkLocked);
    g_lua.bindClassMemberFunction<LocalPlayer>("canWalk", &LocalPlayer::canWalk);
    g_lua.bindClassMemberFunction<LocalPlayer>("preWalk", &LocalPlayer::preWalk);
    g_lua.bindClassMemberFunction<LocalPlayer>("isAutoWalking", &LocalPlayer::isAutoWalking);
    g_lua.bindClassMemberFunction<LocalPlayer>("stopAutoWalk", &LocalPlayer::stopAutoWalk);
    g_lua.bindClassMemberFunction<LocalPlayer>("isServerWalking", &LocalPlayer::isServerWalking);
    g_lua.bindClassMemberFunction<LocalPlayer>("isPreWalking", &LocalPlayer::isPreWalking);
    // This is the player method player:autoWalk, which calls LocalPlayer::autoWalk. It is a
    // separate binding from g_game.autoWalk, which calls Game::autoWalk.
    g_lua.bindClassMemberFunction<LocalPlayer>("autoWalk", &LocalPlayer::autoWalk);
}

} // namespace clientapi
