// The thing types' records as Lua tables: light {color, intensity}, market data {category, name,
// requiredLevel, restrictVocation, showAs, tradeAs}, NPC trade data (an array of {name, location,
// salePrice, buyPrice, currencyObjectTypeId, currencyQuestFlagDisplayName}) and races {raceId, name, outfit,
// category, hasCategory, boss}. Lua thread only.
#pragma once

#include "client/map/path_find.h"
#include "client/things/race_type.h"
#include "client/things/thing_type_values.h"
#include "client/world/position.h"
#include "client/world/world_lua_values.h"
#include "lua/lua_interface.h"

int push_luavalue(const Light& light);
// Only a table reads as a light; missing keys read as 0.
bool luavalue_cast(int index, Light& out);
int push_luavalue(const MarketData& market);
int push_luavalue(const NPCData& data);
int push_luavalue(const RaceType& race);
// {cost, steps, direction, predecessor key}.
int push_luavalue(const EveryPathEntry& entry);
