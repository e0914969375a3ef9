/*
 * Builds the message of script exceptions: "LUA ERROR:" followed by a traceback from the given
 * level, or by the bare error on a new line when the level is negative.
 */
#include "lua/lua_exception.h"

#include <fmt/format.h>

#include "lua/lua_interface.h"

LuaException::LuaException(std::string_view error, int traceLevel)
{
    g_lua.clearStack();
    generateLuaErrorMessage(error, traceLevel);
}

void LuaException::generateLuaErrorMessage(std::string_view error, int traceLevel)
{
    if (traceLevel >= 0)
        m_message = fmt::format("LUA ERROR: {}", g_lua.traceback(error, traceLevel));
    else
        m_message = fmt::format("LUA ERROR:\n{}", error);
}

LuaBadValueCastException::LuaBadValueCastException(std::string_view luaTypeName, std::string_view cppTypeName)
{
    // Level 0 starts the traceback at the running function.
    generateLuaErrorMessage(fmt::format("attempt to cast a '{}' lua value to '{}'", luaTypeName, cppTypeName), 0);
}
