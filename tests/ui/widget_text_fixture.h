// Widgets with real fonts: the headless GL context, graphics and fonts of FontTest (a font "fixed" whose
// every glyph is 6 x 16, so layouts are sums), plus the Lua state with the framework API, g_dispatcher and
// the UI manager, over the same temporary folder. The foreground UI pool is open for drawing. Tests only.
#pragma once

#include "api/framework_api.h"
#include "api/api_test_fixture.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/support/font_fixture.h"
#include "lua/lua_interface.h"
#include "ui/ui_manager.h"
#include "ui/ui_test_fixture.h"
#include "ui/ui_widget.h"

class WidgetTextTest : public FontTest
{
protected:
    static constexpr int GlyphWidth = 6;
    static constexpr int GlyphHeight = 16;

    void SetUp() override
    {
        FontTest::SetUp();
        static const bool dispatcherReady = [] {
            g_dispatcher.init(1);
            return true;
        }();
        (void)dispatcherReady;
        m_font = importFixedFont("fixed", GlyphWidth, "0 0");
        ASSERT_NE(m_font, nullptr);
        g_fonts.setDefaultWidgetFont(m_font);
        g_lua.init();
        registerFrameworkLuaFunctions();
        runLua(LuaPrelude);
        g_ui.init();
        runLua(UiPrelude);
        g_graphics.setViewportSize(Size(SurfaceWidth, SurfaceHeight));
        g_drawPool.init();
        g_drawPool.select(DrawPoolType::FOREGROUND);
        pool().resetState();
    }

    void TearDown() override
    {
        g_drawPool.select(DrawPoolType::LAST);
        g_drawPool.terminate();
        runLua("for _, widget in ipairs(made) do if not widget:isDestroyed() then widget:destroy() end end");
        for (const UIWidgetPtr& widget : m_widgets) {
            if (!widget->isDestroyed())
                widget->destroy();
        }
        m_widgets.clear();
        g_ui.terminate();
        g_dispatcher.poll();
        g_lua.closeLuaState();
        g_luaThreadId = 0xFFFF;
        g_fonts.setDefaultWidgetFont(nullptr);
        FontTest::TearDown();
    }

    static DrawPool& pool() { return *g_drawPool.get(DrawPoolType::FOREGROUND); }
    // Hands the recorded frame over and starts the next one with no objects.
    static void newFrame()
    {
        pool().release();
        pool().resetState();
    }

    // A widget destroyed after the test.
    UIWidgetPtr makeWidget()
    {
        m_widgets.push_back(UIWidget::create());
        return m_widgets.back();
    }

    static void runLua(std::string_view code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.safeCall(0, 0);
    }

    template<typename T>
    static T evalLua(std::string_view expression)
    {
        g_lua.evaluateExpression(expression);
        return luavalue_pop<T>();
    }

    std::vector<std::string> calls() { return evalLua<std::vector<std::string>>("calls"); }

    // A style node holding the keys (tag, value) in order.
    static VTMLNodePtr styleOf(const std::vector<std::pair<std::string, std::string>>& keys)
    {
        VTMLNodePtr style = VTMLNode::create("Style");
        for (const auto& [tag, value] : keys)
            style->addChild(VTMLNode::create(tag, value));
        return style;
    }

    BitmapFontPtr m_font;
    std::vector<UIWidgetPtr> m_widgets;
};
