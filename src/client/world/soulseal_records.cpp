/*
 * Leaves one six-key table for a soulseal entry on the Lua stack and returns 1 for that table.
 */
#include "client/world/soulseal_records.h"

#include "client/world/world_lua_values.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

int push_luavalue(const SoulsealEntry& entry)
{
    g_lua.createTable(0, 6);
    setTableField("name", entry.name);
    setTableField("raceId", entry.raceId);
    setTableField("soulsealPoints", entry.soulsealPoints);
    setTableField("category", entry.category);
    setTableField("done", entry.done);
    setTableField("outfit", entry.outfit);
    return 1;
}
