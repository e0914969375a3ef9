#include "app/garbage_collection.h"

#include "core/timer.h"
#include "lua/lua_interface.h"

namespace {

// Started at static initialisation; owned by the thread that polls the collector.
Timer luaTimer;

} // namespace

void GarbageCollection::poll()
{
    collectLua();
}

void GarbageCollection::collectLua()
{
    if (luaTimer.ticksElapsed() < LuaIntervalMillis)
        return;
    luaTimer.restart();
    g_lua.collectGarbage();
}
