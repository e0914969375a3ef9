// The Lua classes the world's objects are pushed as: script events look their handlers up on them, so a test
// that makes things or creatures registers their classes first.
#pragma once

#include "client/map/attached_effect.h"
#include "client/map/creature.h"
#include "client/map/effect.h"
#include "client/map/item.h"
#include "client/map/missile.h"
#include "lua/lua_interface.h"

inline void registerThingLuaClasses()
{
    g_lua.registerClass<AttachedEffect>();
    g_lua.registerClass<AttachableObject>();
    g_lua.registerClass<Thing, AttachableObject>();
    g_lua.registerClass<Item, Thing>();
    g_lua.registerClass<Effect, Thing>();
    g_lua.registerClass<Missile, Thing>();
}

inline void registerCreatureLuaClasses()
{
    g_lua.registerClass<Creature, Thing>();
    g_lua.registerClass<Player, Creature>();
    g_lua.registerClass<Npc, Creature>();
    g_lua.registerClass<Monster, Creature>();
}
