// Asking the foreground-UI draw pool to prepare the interface again. The interface is prepared only on
// demand, so every change of what it draws must ask (any thread).
#pragma once

#include "graphics/draw_pool_manager.h"

inline void repaintInterfacePool()
{
    if (DrawPool* pool = g_drawPool.get(DrawPoolType::FOREGROUND))
        pool->repaint();
}
