// Points g_lua at the state of the coroutine that called into native code, and back when the scope ends
// (also when a Lua error unwinds through it). Internal to the engine; Lua thread only.
#pragma once

#include "lua/lua_interface.h"

class StateSwitch
{
public:
    explicit StateSwitch(lua_State* state) : m_saved(g_lua.L) { g_lua.L = state; }
    ~StateSwitch() { g_lua.L = m_saved; }
    StateSwitch(const StateSwitch&) = delete;
    StateSwitch& operator=(const StateSwitch&) = delete;

private:
    lua_State* m_saved;
};
