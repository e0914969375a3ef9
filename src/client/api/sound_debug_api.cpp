// g_sounds.getDebugSnapshot: the client API's one function on the framework's g_sounds table.
#include "client/api/client_api_parts.h"
#include "client/api/sound_debug_lua_values.h"
#include "lua/lua_interface.h"
#include "sound/sound_manager.h"

namespace clientapi {

void registerSoundDebugSnapshot()
{
    g_lua.bindSingletonFunction("g_sounds", "getDebugSnapshot", &SoundManager::getDebugSnapshot, &g_sounds);
}

} // namespace clientapi
