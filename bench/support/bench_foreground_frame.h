// The foreground-UI frames of the UI benchmarks that keep one screen per pool: a pool of the window's size
// on the foreground atlas, and one frame prepared into the pool in use, replayed and composed where it
// changed, waited for until the software renderer has drawn it. A benchmark swaps a screen's pool in
// (g_drawPool.exchangePool) before changing the screen, so the repaints the change asks for reach that pool.
// Made after g_drawPool.init; benchmarks only, main thread.
#pragma once

#include <memory>

#include "core/size.h"
#include "graphics/draw_pool.h"

class InterfacePainter;
class UIWidget;

std::unique_ptr<DrawPool> makeForegroundPool(const Size& screenSize);
// Prepares `root` into the foreground pool in use with its painter, as the client's interface is (over the
// whole screen), then draws the frame (glFinish).
void paintForegroundFrame(InterfacePainter& painter, UIWidget& root, const Size& screenSize);
