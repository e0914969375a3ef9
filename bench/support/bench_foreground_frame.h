// The foreground-UI frames of the UI benchmarks that keep one screen per pool: a pool of the window's size
// on the foreground atlas, and one frame prepared into the pool in use, replayed and composed where it
// changed, waited for until the software renderer has drawn it. A benchmark swaps a screen's pool in
// (g_drawPool.exchangePool) before changing the screen, so the repaints the change asks for reach that pool.
// Made after g_drawPool.init; benchmarks only, main thread.
#pragma once

#include <functional>
#include <memory>

#include "core/size.h"
#include "graphics/draw_pool.h"

std::unique_ptr<DrawPool> makeForegroundPool(const Size& screenSize);
// Prepares the foreground pool in use with `draw` over the whole screen, then draws the frame (glFinish).
void drawForegroundFrame(const std::function<void()>& draw, const Size& screenSize);
