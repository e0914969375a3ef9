// The game widgets on the headless GL context: a dat and spr of client version 860 whose item 100 shows
// one sprite with only its top-left quarter painted, so mirroring and tinting show in the pixels, and whose
// item 101 shows a sprite of colours that change from pixel to pixel (gradientPixel). Frames
// run as the logic loop does: the widgets' pass before the frame, the foreground-UI pool's preparation,
// then the render thread's replay. Tests only.
#pragma once

#include <optional>
#include <vector>

#include "client/things/dat_bytes.h"
#include "client/widgets/ui_creature.h"
#include "client/widgets/ui_effect.h"
#include "client/widgets/ui_graph.h"
#include "client/widgets/ui_item.h"
#include "client/widgets/ui_minimap.h"
#include "client/widgets/ui_missile.h"
#include "client/widgets/ui_progress_rect.h"
#include "client/widgets/ui_sprite.h"
#include "client/things/sprite_manager.h"
#include "client/view/map_view_fixture.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/support/headless_gl.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

class WidgetTest : public MapViewTest
{
protected:
    static constexpr uint16_t QuarterItem = 100;
    static constexpr uint16_t GradientItem = 101;
    static inline const Color QuarterColor{200, 100, 50};
    static inline const Size Surface{200, 200};

    void SetUp() override
    {
        MapViewTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startDrawing(Surface));
        registerLuaClasses();
        g_ui.init();
        g_things.resetThingTypes();
        writeAssets();
        ASSERT_TRUE(g_things.loadDat("/things"));
        ASSERT_TRUE(g_sprites.loadSpr("/things"));
    }

    void TearDown() override
    {
        for (const UIWidgetPtr& widget : m_widgets) {
            if (!widget->isDestroyed())
                widget->destroy();
        }
        m_widgets.clear();
        g_dispatcher.poll();
        g_ui.terminate();
        g_sprites.unload();
        stopDrawing();
        MapViewTest::TearDown();
    }

    // The classes widgets are pushed to Lua as, bound before the UI manager makes its root: an object keeps
    // the class tables of its first push.
    virtual void registerLuaClasses()
    {
        g_lua.registerClass<UIWidget>();
        g_lua.registerClass<UIItem, UIWidget>();
        g_lua.registerClass<UIEffect, UIWidget>();
        g_lua.registerClass<UIMissile, UIWidget>();
        g_lua.registerClass<UICreature, UIWidget>();
        g_lua.registerClass<UIProgressRect, UIWidget>();
        g_lua.registerClass<UISprite, UIWidget>();
        g_lua.registerClass<UIGraph, UIWidget>();
        g_lua.registerClass<UIMinimap, UIWidget>();
        g_lua.registerClass<UILayout>();
        g_lua.registerClass<UIAnchorLayout, UILayout>();
        g_lua.registerClass<UIMapAnchorLayout, UIAnchorLayout>();
    }

    template<typename W>
    std::shared_ptr<W> make(const Rect& rect)
    {
        auto widget = std::make_shared<W>();
        m_widgets.push_back(widget);
        widget->setRect(rect);
        return widget;
    }

    // One frame of the widget on a black screen, as the logic loop and the render thread make it: the pass
    // before the frame, the foreground-UI pool's preparation, then its replay.
    void render(const UIWidgetPtr& widget)
    {
        g_ui.syncWidgetsBeforeFrame();
        DrawPool& pool = *g_drawPool.get(DrawPoolType::FOREGROUND);
        pool.resize(Surface);
        pool.repaint();
        g_drawPool.preDraw(
            DrawPoolType::FOREGROUND, [&widget] { widget->draw(widget->getRect(), DrawPoolType::FOREGROUND); },
            nullptr, Rect(Point(0, 0), Surface), Rect());
        g_renderDispatcher.poll();
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color::black);
        g_drawPool.draw();
    }

    // Pixel (x, y) of the gradient item's sprite: a few levels from its neighbours in every channel.
    static Color gradientPixel(int x, int y)
    {
        return Color(static_cast<uint8_t>(3 * x), static_cast<uint8_t>(1 + 5 * y), static_cast<uint8_t>(x * y % 256));
    }

    static Color pixel(int x, int y)
    {
        const auto rgba = readPixel(x, y, Surface.height());
        return Color(rgba[0], rgba[1], rgba[2]);
    }

private:
    void writeAssets()
    {
        Bytes dat;
        dat.u32(0x4A10C9AA).u16(GradientItem).u16(1).u16(1).u16(1);
        // The quarter item, the gradient item, then a creature, an effect and a missile showing the quarter.
        plainEntry(dat, Bytes());
        GroupSpec gradient;
        gradient.firstSprite = 2;
        plainEntry(dat, Bytes(), gradient);
        for (int entry = 0; entry < 3; ++entry)
            plainEntry(dat, Bytes());
        dir.write("things.dat", dat.data());

        // Runs of transparent then painted pixels over the 32 x 32 square, row by row.
        Bytes pixels;
        for (int row = 0; row < 16; ++row) {
            pixels.u16(row == 0 ? 0 : 16).u16(16);
            for (int p = 0; p < 16; ++p)
                pixels.u8(static_cast<uint8_t>(QuarterColor.r())).u8(static_cast<uint8_t>(QuarterColor.g()))
                    .u8(static_cast<uint8_t>(QuarterColor.b()));
        }
        // One run of 32 x 32 painted pixels.
        Bytes gradientPixels;
        gradientPixels.u16(0).u16(32 * 32);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const Color colour = gradientPixel(x, y);
                gradientPixels.u8(static_cast<uint8_t>(colour.r())).u8(static_cast<uint8_t>(colour.g()))
                    .u8(static_cast<uint8_t>(colour.b()));
            }
        }
        Bytes spr;
        const uint32_t first = 4 + 2 + 2 * 4;
        spr.u32(0x4A10C9AA).u16(2).u32(first).u32(first + 5 + static_cast<uint32_t>(pixels.size()));
        spr.u8(0xFF).u8(0x00).u8(0xFF).u16(static_cast<uint16_t>(pixels.size())).raw(pixels.data());
        spr.u8(0xFF).u8(0x00).u8(0xFF).u16(static_cast<uint16_t>(gradientPixels.size())).raw(gradientPixels.data());
        dir.write("things.spr", spr.data());
    }

    std::vector<UIWidgetPtr> m_widgets;
};
