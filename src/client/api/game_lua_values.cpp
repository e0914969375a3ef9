/*
 * Turns the client's light, market, NPC, race and path-entry records into Lua tables on the g_lua
 * stack, and reads a light back from a table. Each push_luavalue creates one table, pushes every
 * member and stores it by name with setField or by position with rawSeti. It then returns 1 for
 * the one table it leaves on the stack.
 */
#include "client/api/game_lua_values.h"

int push_luavalue(const Light& light)
{
    g_lua.createTable(0, 2);
    g_lua.pushInteger(light.color);
    g_lua.setField("color");
    g_lua.pushInteger(light.intensity);
    g_lua.setField("intensity");
    return 1;
}

// Reads intensity, then color. Each popInteger result is narrowed to uint8_t, so a stored 300
// becomes 44 (300 mod 256).
bool luavalue_cast(int index, Light& out)
{
    // On a non-table, out keeps whatever values it had.
    if (!g_lua.isTable(index))
        return false;
    // Each field is popped before the next getField, so a relative index such as -1 still names
    // the same table on the second read.
    g_lua.getField("intensity", index);
    out.intensity = static_cast<uint8_t>(g_lua.popInteger());
    g_lua.getField("color", index);
    out.color = static_cast<uint8_t>(g_lua.popInteger());
    return true;
}

int push_luavalue(const MarketData& market)
{
    g_lua.createTable(0, 6);
    g_lua.pushInteger(market.category);
    g_lua.setField("category");
    g_lua.pushString(market.name);
    g_lua.setField("name");
    g_lua.pushInteger(market.requiredLevel);
    g_lua.setField("requiredLevel");
    g_lua.pushInteger(market.restrictVocation);
    g_lua.setField("restrictVocation");
    g_lua.pushInteger(market.showAs);
    g_lua.setField("showAs");
    g_lua.pushInteger(market.tradeAs);
    g_lua.setField("tradeAs");
    return 1;
}

int push_luavalue(const NPCData& data)
{
    g_lua.createTable(0, 6);
    g_lua.pushString(data.name);
    g_lua.setField("name");
    g_lua.pushString(data.location);
    g_lua.setField("location");
    g_lua.pushInteger(data.salePrice);
    g_lua.setField("salePrice");
    g_lua.pushInteger(data.buyPrice);
    g_lua.setField("buyPrice");
    g_lua.pushInteger(data.currencyObjectTypeId);
    g_lua.setField("currencyObjectTypeId");
    g_lua.pushString(data.currencyQuestFlagDisplayName);
    g_lua.setField("currencyQuestFlagDisplayName");
    return 1;
}

int push_luavalue(const RaceType& race)
{
    g_lua.createTable(0, 6);
    g_lua.pushInteger(race.raceId);
    g_lua.setField("raceId");
    g_lua.pushString(race.name);
    g_lua.setField("name");
    // The outfit is pushed by its own push_luavalue overload and stored under "outfit" the same
    // way as the scalar fields.
    push_luavalue(race.outfit);
    g_lua.setField("outfit");
    g_lua.pushInteger(race.category);
    g_lua.setField("category");
    g_lua.pushBoolean(race.hasCategory);
    g_lua.setField("hasCategory");
    g_lua.pushBoolean(race.boss);
    g_lua.setField("boss");
    return 1;
}

// Unlike the other records, this is an array. createTable(4, 0) sizes four array slots and rawSeti
// puts cost, steps, direction and predecessor at 1 to 4, so Lua reads entry[1] for the cost.
int push_luavalue(const EveryPathEntry& entry)
{
    g_lua.createTable(4, 0);
    g_lua.pushInteger(entry.cost);
    g_lua.rawSeti(1);
    g_lua.pushInteger(entry.steps);
    g_lua.rawSeti(2);
    g_lua.pushInteger(entry.direction);
    g_lua.rawSeti(3);
    g_lua.pushString(entry.predecessor);
    g_lua.rawSeti(4);
    return 1;
}
