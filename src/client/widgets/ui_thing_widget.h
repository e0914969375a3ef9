// The part that the effect and missile widgets share: one held thing drawn through a square frame buffer
// into the padding rect, the widget's shader name applied to it, and the visible and virtual switches.
//
// Threads: the logic thread; drawSelf while the foreground-UI pool is prepared, the logic thread waiting.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "client/widgets/thing_frame_draw.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_widget.h"

template<typename T>
class UIThingWidget : public UIWidget
{
public:
    UIThingWidget() { setProperty(PropDraggable, true); }

    void drawSelf(DrawPoolType drawPane) override
    {
        if (drawPane != DrawPoolType::FOREGROUND || !g_drawPool.getCurrentPool())
            return;
        if (getBackgroundColor().aF() > 0.003f)
            drawBackground(getRect());
        drawImage(getRect());
        if (m_thingVisible && m_thing) {
            // The thing animates by its own clock: the interface keeps being prepared while it shows.
            g_drawPool.getCurrentPool()->markTimedFrame();
            const int size = widgetdraw::thingFrameSize(*m_thing, 0, 0, 0, 0);
            widgetdraw::drawThingInRect(*m_thing, size, getPaddingRect());
        }
        drawBorder(getRect());
        drawIcon(getRect());
        drawText(getRect());
    }

    void setShader(const std::string& name) override
    {
        m_shaderName = name;
        if (m_thing)
            m_thing->setShader(name);
        markForRepaint();
    }
    bool hasShader() const override { return m_thing && m_thing->getShader() != nullptr; }

    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    bool isVirtual() const { return m_virtual; }

protected:
    // 0 releases the thing; else a new one is made when none is held, and it takes the id and the shader.
    void setThingId(int id)
    {
        markForRepaint();
        if (id == 0) {
            m_thing.reset();
            return;
        }
        if (!m_thing)
            m_thing = std::make_shared<T>();
        m_thing->setId(static_cast<uint32_t>(id));
        afterIdChange();
        m_thing->setShader(m_shaderName);
    }
    // Holds that object itself; its own shader stays.
    void holdThing(std::shared_ptr<T> thing)
    {
        m_thing = std::move(thing);
        markForRepaint();
    }
    void setThingVisible(bool visible)
    {
        m_thingVisible = visible;
        markForRepaint();
    }
    virtual void afterIdChange() {}

    std::string m_shaderName;
    std::shared_ptr<T> m_thing;
    bool m_virtual{false};
    bool m_thingVisible{true};
};
