// Calls g_game's Lua field `event` with the arguments. Before the Lua state exists (start-up, tools) there is
// no script to tell, and nothing happens. Logic thread.
#pragma once

#include <string_view>

#include "lua/lua_interface.h"

template<typename... T>
void tellGameScripts(std::string_view event, const T&... args)
{
    if (g_lua.hasState())
        g_lua.callGlobalField("g_game", event, args...);
}
