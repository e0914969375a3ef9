/*
 * Turns a revealed gem into a Lua table of its seven fields, leaving one table for the caller.
 */
#include "client/world/wheel_records.h"

#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

int push_luavalue(const GemInfo& gem)
{
    g_lua.createTable(0, 7);
    setTableField("gemID", gem.gemID);
    setTableField("locked", gem.locked);
    setTableField("gemDomain", gem.gemDomain);
    setTableField("gemType", gem.gemType);
    setTableField("lesserBonus", gem.lesserBonus);
    setTableField("regularBonus", gem.regularBonus);
    setTableField("supremeBonus", gem.supremeBonus);
    // The number of values pushed: just the table.
    return 1;
}
