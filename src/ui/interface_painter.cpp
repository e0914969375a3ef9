/*
 * Inside the pool's preDraw callback, the pool, its publish count and the root rect are compared
 * with those stored at the last paint. From that it either draws the whole root or collects damage
 * and redraws the damaged parts in rounds until the damage stops growing. The stored state is
 * written after preDraw returns, so the next paint compares against this frame.
 */
#include "ui/interface_painter.h"

#include <algorithm>

#include "graphics/draw_pool_manager.h"
#include "graphics/frame_damage.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

// An area counts as covered only when a single damage rectangle holds both of its corners. An area
// split across several rectangles does not count and is added again.
bool covers(const FrameDamage& damage, const Rect& area)
{
    return std::ranges::any_of(damage.rects(), [&area](const Rect& rect) {
        return rect.contains(area.topLeft()) && rect.contains(area.bottomRight());
    });
}

} // namespace

void InterfacePainter::paint(UIWidget& root, const Rect& dest)
{
    DrawPool* pool = g_drawPool.get(DrawPoolType::FOREGROUND);
    if (!pool)
        return;
    const Rect rootRect = root.getRect();
    // Decided once the frame is started: a whole repaint asked for after that gets a frame of its own.
    g_drawPool.preDraw(
        DrawPoolType::FOREGROUND,
        [&] {
            bool whole = pool->takeWholeRepaint();
            whole = whole || !m_painted || pool != m_pool || pool->getPublishCount() != m_publishCount ||
                pool->isReady() || rootRect != m_rootRect || root.isPaintChanged() ||
                root.hasPaintMark(UIWidget::PaintAreaChanged) || g_ui.isDrawingDebugBoxes();
            if (!whole) {
                FrameDamage damage;
                damage.reset(rootRect.size());
                m_changed.clear();
                root.collectRepaints(damage, m_changed);
                // A full damage, or drawInParts giving up, falls back to a whole draw, and the
                // partial recording is dropped first.
                whole = damage.isFull() || !drawInParts(root, damage, *pool);
                if (whole)
                    pool->discardRecording();
            }
            if (whole)
                root.draw(rootRect, DrawPoolType::FOREGROUND);
        },
        nullptr, dest, Rect());
    m_pool = pool;
    m_publishCount = pool->getPublishCount();
    m_rootRect = rootRect;
    m_painted = true;
}

bool InterfacePainter::drawInParts(UIWidget& root, FrameDamage& damage, DrawPool& pool)
{
    for (int round = 0; round < MaxPartRounds; ++round) {
        root.drawDamaged(root.getRect(), damage);
        bool grown = false;
        // collectRepaints filled m_changed. A changed widget whose painted area, clipped to the
        // root, now reaches outside the damage makes the damage grow.
        for (const UIWidget* widget : m_changed) {
            const Rect area = widget->getPaintedArea().intersection(Rect(Point(), damage.area()));
            if (area.isValid() && !covers(damage, area)) {
                damage.add(area);
                grown = true;
            }
        }
        if (damage.isFull())
            return false;
        if (!grown) {
            pool.setFrameParts(damage.rects());
            return true;
        }
        // Drawn again over the grown damage, with the changed widgets marked again.
        pool.discardRecording();
        for (UIWidget* widget : m_changed)
            widget->markPaintChanged();
    }
    return false;
}
