// Asking the foreground-UI draw pool to prepare the interface again. The interface is prepared only on
// demand, so every change of what it draws must ask (any thread). A change that cannot name the widgets it
// changed asks for a whole frame; UIWidget::markForRepaint names one and lets the frame be drawn in parts.
#pragma once

#include "graphics/draw_pool_manager.h"

inline void repaintInterfacePool()
{
    if (DrawPool* pool = g_drawPool.get(DrawPoolType::FOREGROUND))
        pool->repaint();
}

inline void repaintInterfaceParts()
{
    if (DrawPool* pool = g_drawPool.get(DrawPoolType::FOREGROUND))
        pool->repaintParts();
}
