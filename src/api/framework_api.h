// The framework half of the scripting API: global functions, singleton tables and classes bound into the one
// Lua state. Call registerFrameworkLuaFunctions once, on the main thread, right after g_lua.init() and before
// any script runs; nothing is ever unbound (closing the state drops it all).
#pragma once

void registerFrameworkLuaFunctions();
