#include "client/world/wheel_records.h"

#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

int push_luavalue(const GemInfo& gem)
{
    g_lua.createTable(0, 7);
    ::push_luavalue(gem.gemID);
    g_lua.setField("gemID");
    ::push_luavalue(gem.locked);
    g_lua.setField("locked");
    ::push_luavalue(gem.gemDomain);
    g_lua.setField("gemDomain");
    ::push_luavalue(gem.gemType);
    g_lua.setField("gemType");
    ::push_luavalue(gem.lesserBonus);
    g_lua.setField("lesserBonus");
    ::push_luavalue(gem.regularBonus);
    g_lua.setField("regularBonus");
    ::push_luavalue(gem.supremeBonus);
    g_lua.setField("supremeBonus");
    return 1;
}
