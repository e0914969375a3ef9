// Narrows a draw pool's clip rectangle to a rectangle for a scope, within the clip already set (a clipping
// parent's), and puts the previous one back however the scope ends. Used on the thread that prepares the pool.
#pragma once

#include "core/matrix.h"
#include "graphics/draw_pool.h"

class ScopedClipRect
{
public:
    ScopedClipRect(DrawPool& pool, const Rect& rect) : m_pool(pool), m_saved(pool.getCurrentState().clipRect)
    {
        const Rect clip = m_saved.isValid() ? rect.intersection(m_saved) : rect;
        // An invalid clip would mean no clipping at all: the pool keeps its own.
        if (!clip.isValid())
            return;
        m_pool.setClipRect(clip);
        m_visible = m_pool.getCurrentState().transformMatrix == Matrix3::identity ? clip : rect;
    }
    ~ScopedClipRect() { m_pool.setClipRect(m_saved); }
    ScopedClipRect(const ScopedClipRect&) = delete;
    ScopedClipRect& operator=(const ScopedClipRect&) = delete;

    // Nothing drawn in the scope can show: the rectangle is empty or wholly outside the clip already set.
    bool isHidden() const { return !m_visible.isValid(); }
    // The part of the rectangle whose pixels may show, in drawing coordinates: the narrowed clip, or the whole
    // rectangle under a transform, as the clip counts the target's pixels and not drawing coordinates.
    const Rect& getVisibleArea() const { return m_visible; }

private:
    DrawPool& m_pool;
    Rect m_saved;
    Rect m_visible;
};
