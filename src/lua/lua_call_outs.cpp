#include "lua/lua_interface.h"

#include "core/logger.h"

bool LuaInterface::pushGlobalFieldCall(std::string_view global, std::string_view field)
{
    getGlobalField(global, field);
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
