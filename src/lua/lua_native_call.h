// What every native function runs inside when Lua calls it: g_lua pointed at the calling coroutine, the
// call depth counted, and a C++ exception turned into a Lua error carrying its traceback. Inline, so a typed
// binding's trampoline is one function; the failure path stays out of line. Internal to the engine; Lua
// thread only.
#pragma once

#include "lua/lua_interface.h"
#include "lua/lua_state_switch.h"

// Counts a native call for as long as it runs, also when an error leaves it.
class NativeCallDepth
{
public:
    explicit NativeCallDepth(int& depth) : m_depth(depth) { ++m_depth; }
    ~NativeCallDepth() { --m_depth; }
    NativeCallDepth(const NativeCallDepth&) = delete;
    NativeCallDepth& operator=(const NativeCallDepth&) = delete;

private:
    int& m_depth;
};

template<typename Call>
int LuaInterface::runNativeCall(lua_State* state, Call call)
{
    {
        const StateSwitch stateSwitch(state);
        try {
            const NativeCallDepth depth(g_lua.m_nativeCallDepth);
            return call();
        } catch (...) {
            keepNativeCallFailure();
        }
    }
    // Raised outside every catch block and with the previous state restored; destructors of the failed call
    // have already run.
    return raiseNativeCallFailure(state);
}
