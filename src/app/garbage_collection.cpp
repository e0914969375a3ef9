#include "app/garbage_collection.h"

#include "core/timer.h"
#include "graphics/texture_manager.h"
#include "lua/lua_interface.h"

namespace {

// Started at static initialisation; owned by the thread that polls the collector.
Timer luaTimer;
Timer textureTimer;

} // namespace

void GarbageCollection::poll()
{
    collectLua();
    collectTextures();
}

void GarbageCollection::collectLua()
{
    if (luaTimer.ticksElapsed() < LuaIntervalMillis)
        return;
    luaTimer.restart();
    g_lua.collectGarbage();
}

void GarbageCollection::collectTextures()
{
    if (textureTimer.ticksElapsed() < TextureIntervalMillis)
        return;
    textureTimer.restart();
    g_textures.releaseUnused();
}
