// The resource collector: frees memory held only because it was used once. Called at the start of every
// logic pass, so each step is gated by its own timer and stays cheap: for now a full Lua collection every
// 15 minutes.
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

    static void poll();

private:
    static void collectLua();
};
