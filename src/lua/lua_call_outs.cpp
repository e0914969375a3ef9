#include "lua/lua_interface.h"

#include "core/logger.h"

bool LuaInterface::pushGlobalFieldCall(std::string_view global, std::string_view field)
{
    try {
        // A strict metatable on the globals or on the global itself may raise here.
        getGlobalField(global, field);
    } catch (const stdext::exception& e) {
        g_logger.error("Protected lua call failed: {}", e.what());
        return false;
    }
    if (isNil()) {
        pop();
        return false;
    }
    return true;
}

void LuaInterface::warnGlobalCallOutsideLuaThread(std::string_view global, std::string_view field)
{
    g_logger.warning("CallGlobalField({}, {}) is being called outside the context of the lua call.", global, field);
}
