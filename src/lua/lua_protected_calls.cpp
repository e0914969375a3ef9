// Protected calls into Lua, signal calls to event handlers, and tracebacks.
#include "lua/lua_interface.h"

#include <lua.h>

#include "core/logger.h"
#include "lua/lua_state_switch.h"

int LuaInterface::safeCall(int numArgs, int numRets)
{
    const int previousTop = stackSize();
    const int handlerIndex = previousTop - numArgs; // the function's slot; it moves up by one
    pushCFunction(&LuaInterface::luaErrorHandler);
    insert(handlerIndex);

    const int status = lua_pcall(L, numArgs, LUA_MULTRET, handlerIndex);
    remove(handlerIndex);

    if (status != 0) {
        const std::string error = popString();
        g_logger.error("Lua exception: {}", error);
        throw LuaException(error);
    }

    int numResults = stackSize() - (handlerIndex - 1);
    if (numRets != -1) {
        for (; numResults < numRets; ++numResults)
            pushNil();
        if (numResults > numRets) {
            pop(numResults - numRets);
            numResults = numRets;
        }
    }
    return numResults;
}

int LuaInterface::signalCall(int numArgs, int numRets)
{
    int numResults = 0;
    try {
        const int callee = stackSize() - numArgs;
        if (isFunction(callee)) {
            numResults = safeCall(numArgs);
            if (numRets != -1 && numResults != numRets)
                throw LuaException("function call didn't return the expected number of results", 0);
        } else if (isTable(callee)) {
            bool handled = false;
            pushNil();
            while (next(callee)) {
                if (!isFunction())
                    throw LuaException("attempt to call a non function", 0);
                for (int i = 1; i <= numArgs; ++i)
                    pushValue(callee + i);
                const int returned = safeCall(numArgs);
                if (returned == 1) {
                    const bool answer = popBoolean();
                    if (answer) {
                        handled = true;
                        pop(); // the traversal key
                        break;
                    }
                } else if (returned > 1) {
                    throw LuaException("function call didn't return the expected number of results", 0);
                }
            }
            pop(numArgs + 1);
            if (numRets == -1 || numRets == 1) {
                pushBoolean(handled);
                numResults = 1;
            }
        } else if (isNil(callee)) {
            pop(numArgs + 1);
        } else {
            throw LuaException("attempt to call a non function value", 0);
        }
    } catch (const stdext::exception& e) {
        // Making the exception emptied the frame: nothing of the call is left.
        numResults = 0;
        g_logger.error("Protected lua call failed: {}", e.what());
    }

    if (numRets != -1) {
        for (; numResults < numRets; ++numResults)
            pushNil();
    }
    return numResults;
}

int LuaInterface::luaErrorHandler(lua_State* state)
{
    const StateSwitch stateSwitch(state);
    std::string error = g_lua.popString();
    // An error that passed through a native function already carries its traceback.
    if (error.find("stack traceback:") == std::string::npos)
        error = g_lua.traceback(error, 1);
    g_lua.pushString(error);
    return 1;
}

namespace {

// Pushes debug.traceback, or nil when `debug` cannot be indexed; run protected, since a strict metatable on
// the globals or on `debug` may raise.
int lookUpTraceback(lua_State* state)
{
    lua_getfield(state, LUA_GLOBALSINDEX, "debug");
    const int type = lua_type(state, -1);
    if (type != LUA_TTABLE && type != LUA_TUSERDATA) {
        lua_pushnil(state);
        return 1;
    }
    lua_getfield(state, -1, "traceback");
    return 1;
}

} // namespace

std::string LuaInterface::traceback(std::string_view message, int level)
{
    if (!L)
        return std::string(message);

    // A script may have removed or replaced debug.traceback: then the message stands alone. This runs inside
    // error handlers and exceptions, so it never throws and never touches the rest of the stack.
    pushCFunction(&lookUpTraceback);
    if (lua_pcall(L, 0, 1, 0) != 0 || !isFunction()) {
        pop();
        return std::string(message);
    }
    pushString(message);
    pushInteger(level);
    if (lua_pcall(L, 2, 1, 0) != 0) {
        pop();
        return std::string(message);
    }
    return popString();
}
