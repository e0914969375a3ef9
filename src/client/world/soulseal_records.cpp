#include "client/world/soulseal_records.h"

#include "client/world/world_lua_values.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

int push_luavalue(const SoulsealEntry& entry)
{
    g_lua.createTable(0, 6);
    ::push_luavalue(entry.name);
    g_lua.setField("name");
    ::push_luavalue(entry.raceId);
    g_lua.setField("raceId");
    ::push_luavalue(entry.soulsealPoints);
    g_lua.setField("soulsealPoints");
    ::push_luavalue(entry.category);
    g_lua.setField("category");
    ::push_luavalue(entry.done);
    g_lua.setField("done");
    ::push_luavalue(entry.outfit);
    g_lua.setField("outfit");
    return 1;
}
