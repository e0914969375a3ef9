// What any reader owes the scripts for an event the protocol must tell them: looking up g_game's handler, in
// plain Lua calls on the client's state. The benchmarks run without handlers, so nothing is ever called.
// Benchmarks only, main thread.
#pragma once

#include <lua.hpp>

#include "lua/lua_interface.h"

inline bool referenceScriptsHandle(const char* event)
{
    lua_State* L = g_lua.binderState();
    lua_getglobal(L, "g_game");
    if (!lua_istable(L, -1) && !lua_isuserdata(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    lua_getfield(L, -1, event);
    const bool handled = !lua_isnil(L, -1);
    lua_pop(L, 2);
    return handled;
}
