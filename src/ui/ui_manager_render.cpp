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
    m_interfacePainter.paint(*m_rootWidget, Rect(0, 0, viewport.width(), viewport.height()));
}

void UIManager::requestFrameSync(const UIWidgetPtr& widget)
{
    if (widget)
        m_frameSyncWidgets.emplace_back(widget);
}

void UIManager::syncWidgetsBeforeFrame()
{
    // A sync may make or drop widgets; the list is walked by index and pruned afterwards.
    for (size_t i = 0; i < m_frameSyncWidgets.size(); ++i) {
        if (const UIWidgetPtr widget = m_frameSyncWidgets[i].lock(); widget && !widget->isDestroyed())
            widget->syncBeforeFrame();
    }
    std::erase_if(m_frameSyncWidgets, [](const std::weak_ptr<UIWidget>& widget) {
        const UIWidgetPtr held = widget.lock();
        return !held || held->isDestroyed();
    });
}
