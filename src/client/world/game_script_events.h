// Calls g_game's Lua field `event` with the arguments. Before the Lua state exists (start-up, tools) there is
// no script to tell, and nothing happens. Logic thread.
#pragma once

#include <string_view>

#include "core/exception.h"
#include "lua/lua_interface.h"

template<typename... T>
void tellGameScripts(std::string_view event, const T&... args)
{
    if (g_lua.hasState())
        g_lua.callGlobalField("g_game", event, args...);
}

// Whether a handler may see what tellGameScripts(event, ...) would pass: false when g_game has no such field,
// so a record can skip building tables nobody reads. The call itself is still made, for its thread check.
inline bool gameScriptsListen(std::string_view event)
{
    if (!g_lua.hasState() || !LuaInterface::isInLuaThread())
        return false;
    try {
        g_lua.getGlobalField("g_game", event);
    } catch (const stdext::exception&) {
        // The call will raise and log the same error.
        return true;
    }
    const bool listening = !g_lua.isNil();
    g_lua.pop();
    return listening;
}
