// Sets a draw pool's clip rectangle for a scope and puts the previous one back however the scope ends.
// Used on the thread that prepares the pool.
#pragma once

#include "graphics/draw_pool.h"

class ScopedClipRect
{
public:
    ScopedClipRect(DrawPool& pool, const Rect& clip) : m_pool(pool), m_saved(pool.getCurrentState().clipRect)
    {
        m_pool.setClipRect(clip);
    }
    ~ScopedClipRect() { m_pool.setClipRect(m_saved); }
    ScopedClipRect(const ScopedClipRect&) = delete;
    ScopedClipRect& operator=(const ScopedClipRect&) = delete;

private:
    DrawPool& m_pool;
    Rect m_saved;
};
