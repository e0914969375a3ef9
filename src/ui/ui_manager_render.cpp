// Drawing the widget tree into the foreground-UI pool.
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

void UIManager::render(DrawPoolType drawPane) const
{
    if (drawPane != DrawPoolType::FOREGROUND || !m_rootWidget)
        return;
    const Size viewport = g_graphics.getViewportSize();
    g_drawPool.preDraw(
        drawPane, [this, drawPane] { m_rootWidget->draw(m_rootWidget->getRect(), drawPane); }, nullptr,
        Rect(0, 0, viewport.width(), viewport.height()), Rect());
}
