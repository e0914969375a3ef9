#include "support/bench_foreground_frame.h"

#include <GLES3/gl3.h>

#include "core/clock.h"
#include "graphics/draw_pool_manager.h"

std::unique_ptr<DrawPool> makeForegroundPool(const Size& screenSize)
{
    auto pool = DrawPool::create(DrawPoolType::FOREGROUND, g_drawPool.get(DrawPoolType::FOREGROUND)->getAtlas());
    pool->resize(screenSize);
    return pool;
}

void drawForegroundFrame(const std::function<void()>& draw, const Size& screenSize)
{
    g_clock.update();
    g_drawPool.preDraw(DrawPoolType::FOREGROUND, draw, nullptr, Rect(Point(), screenSize), Rect());
    g_drawPool.draw();
    glFinish();
}
