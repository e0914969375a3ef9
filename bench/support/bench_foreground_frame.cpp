/*
 * Builds a foreground pool of the screen's size on the global foreground pool's atlas, and paints
 * one frame into the pool in use, draws it and waits for it.
 */
#include "support/bench_foreground_frame.h"

#include <GLES3/gl3.h>

#include "core/clock.h"
#include "graphics/draw_pool_manager.h"
#include "ui/interface_painter.h"
#include "ui/ui_widget.h"

std::unique_ptr<DrawPool> makeForegroundPool(const Size& screenSize)
{
    auto pool = DrawPool::create(DrawPoolType::FOREGROUND, g_drawPool.get(DrawPoolType::FOREGROUND)->getAtlas());
    pool->resize(screenSize);
    return pool;
}

void paintForegroundFrame(InterfacePainter& painter, UIWidget& root, const Size& screenSize)
{
    g_clock.update();
    painter.paint(root, Rect(Point(), screenSize));
    g_drawPool.draw();
    // Blocks until GL has drawn the frame, so a timed frame includes the software rendering.
    glFinish();
}
