/*
 * Converts the kill statistics into a Lua table with seven integer fields and leaves that table on
 * the Lua stack.
 */
#include "client/world/unjustified_points.h"

#include "lua/lua_interface.h"

int push_luavalue(const UnjustifiedPoints& points)
{
    g_lua.createTable(0, 7);
    // Each field pushes its value and then stores it under its key in the table just created.
    const auto set = [](const char* key, uint8_t value) {
        g_lua.pushInteger(value);
        g_lua.setField(key);
    };
    set("killsDay", points.killsDay);
    set("killsDayRemaining", points.killsDayRemaining);
    set("killsWeek", points.killsWeek);
    set("killsWeekRemaining", points.killsWeekRemaining);
    set("killsMonth", points.killsMonth);
    set("killsMonthRemaining", points.killsMonthRemaining);
    set("skullTime", points.skullTime);
    return 1;
}
