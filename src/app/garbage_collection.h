// The resource collector: frees memory held only because it was used once. Called at the start of every
// logic pass, so each step is gated by its own timer and stays cheap: a full Lua collection every 15 minutes
// and the release of unused cached textures every 30.
//
// Threads: the logic thread while the application runs, the main thread during the warm-up; never two at
// once.
#pragma once

#include <cstdint>

class GarbageCollection
{
public:
    // Interval of the full Lua collection, in milliseconds of the cached clock.
    static constexpr int64_t LuaIntervalMillis = 900000;
    // Interval of the texture cache's release of unused textures.
    static constexpr int64_t TextureIntervalMillis = 1800000;

    static void poll();

private:
    static void collectLua();
    static void collectTextures();
};
