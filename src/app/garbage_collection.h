// The resource collector: frees memory held only because it was used once. Called at the start of every
// logic pass, so each step is gated by its own timer and stays cheap: every 2 s the textures of up to 500
// thing types of one category that were not drawn for a minute, a full Lua collection every 15 minutes and
// the release of unused cached textures every 30.
//
// Threads: the logic thread while the application runs, the main thread during the warm-up; never two at
// once.
#pragma once

#include <cstdint>

class GarbageCollection
{
public:
    // Interval of the thing-texture step, the thing types it examines per call and the disuse that frees them.
    static constexpr int64_t ThingTextureIntervalMillis = 2000;
    static constexpr uint64_t ThingTypesPerCall = 500;
    static constexpr int64_t ThingTextureIdleMillis = 60000;
    // Interval of the full Lua collection, in milliseconds of the cached clock.
    static constexpr int64_t LuaIntervalMillis = 900000;
    // Interval of the texture cache's release of unused textures.
    static constexpr int64_t TextureIntervalMillis = 1800000;

    static void poll();

private:
    static void collectThingTextures();
    static void collectLua();
    static void collectTextures();
};
