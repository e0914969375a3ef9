// Whether the application is trading look for speed: optimisation on, the frame rate below 58 and not
// above the maximum frame rate. Effects and texts shorten their timing then. Logic thread.
#pragma once

#include "app/graphical_application.h"

inline bool isApplicationOptimizing()
{
    constexpr uint16_t SlowFps = 58;
    const uint16_t fps = g_app.getFps();
    return g_app.isOptimizing() && fps < SlowFps && fps <= g_app.getMaxFps();
}
