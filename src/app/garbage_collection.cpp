#include "app/garbage_collection.h"

#include <algorithm>

#include "client/things/thing_type_manager.h"

#include "core/timer.h"
#include "graphics/texture_manager.h"
#include "lua/lua_interface.h"

namespace {

// Started at static initialisation; owned by the thread that polls the collector.
Timer thingTextureTimer;
Timer luaTimer;
Timer textureTimer;
// The category being walked (4: start over at 0) and the next index in its list.
uint8_t thingCategory = ThingLastCategory;
uint64_t thingPosition = 0;

} // namespace

void GarbageCollection::poll()
{
    collectThingTextures();
    collectLua();
    collectTextures();
}

void GarbageCollection::collectThingTextures()
{
    if (thingTextureTimer.ticksElapsed() < ThingTextureIntervalMillis)
        return;
    thingTextureTimer.restart();
    // Types not made yet have no textures, and looking at them would make them.
    if (g_things.areTypesPending())
        return;
    if (thingCategory >= ThingLastCategory)
        thingCategory = 0;

    const ThingTypeList& types = g_things.getThingTypes(static_cast<ThingCategory>(thingCategory));
    const uint64_t end = std::min<uint64_t>(types.size(), thingPosition + ThingTypesPerCall);
    for (; thingPosition < end; ++thingPosition) {
        const ThingTypePtr& type = types[thingPosition];
        if (type && type->hasTexture() && type->getIdleMillis() > ThingTextureIdleMillis)
            type->releaseTextures();
    }
    // Also a list that shrank below the position is done.
    if (end == types.size() || thingPosition >= types.size()) {
        thingPosition = 0;
        ++thingCategory;
    }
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
