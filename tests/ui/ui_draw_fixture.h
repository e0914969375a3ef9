// The UI fixture on a headless GL context with the draw pools made, for tests of what widgets draw: the
// foreground-UI pool's recorded objects flattened into quads, and pixels of a replayed frame. Widgets the
// test makes with make() are destroyed after it.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/support/headless_gl.h"
#include "ui/ui_test_fixture.h"
#include "ui/placed_widget.h"

// One rectangle of six vertices as the pool recorded it, with the state it will be drawn with.
struct RecordedQuad
{
    Rect rect;
    uint32_t rgba{0};
    float opacity{1.0f};
    Rect clip;
    bool textured{false};
    uint8_t order{0};
    Rect source; // texel rectangle; invalid when untextured
};

class UiDrawTest : public UiTest
{
protected:
    static constexpr int SurfaceWidth = 800;
    static constexpr int SurfaceHeight = 600;

    void SetUp() override
    {
        UiTest::SetUp();
        m_gl.emplace(Size(SurfaceWidth, SurfaceHeight));
        ASSERT_TRUE(m_gl->ok()) << m_gl->error();
        static const bool renderDispatcherReady = (g_renderDispatcher.init(1), true);
        (void)renderDispatcherReady;
        g_graphics.init(Size(SurfaceWidth, SurfaceHeight));
        g_graphics.setViewportSize(Size(SurfaceWidth, SurfaceHeight));
        g_drawPool.init();
        g_ui.resize(Size(SurfaceWidth, SurfaceHeight));
    }

    void TearDown() override
    {
        g_drawPool.select(DrawPoolType::LAST);
        for (const UIWidgetPtr& widget : m_widgets) {
            if (!widget->isDestroyed())
                widget->destroy();
        }
        m_widgets.clear();
        UiTest::TearDown();
        g_drawPool.terminate();
        g_graphics.terminate();
        g_renderDispatcher.poll();
        m_gl.reset();
    }

    template<typename W = UIWidget>
    std::shared_ptr<W> make(const Rect& rect, const UIWidgetPtr& parent = nullptr)
    {
        return makePlacedWidget<W>(m_widgets, rect, parent);
    }

    static DrawPool& foreground() { return *g_drawPool.get(DrawPoolType::FOREGROUND); }

    // Draws the tree of `widget` into a fresh recording of the foreground-UI pool, as render does, and
    // leaves the recording open for inspection.
    static void record(const UIWidgetPtr& widget)
    {
        g_drawPool.select(DrawPoolType::FOREGROUND);
        // Ends a recording left open by an earlier call: release empties the lists, published or not.
        foreground().release();
        foreground().resetState();
        widget->draw(widget->getRect(), DrawPoolType::FOREGROUND);
    }

    // Every recorded quad, draw orders lowest first and in recording order within one.
    static std::vector<RecordedQuad> quads()
    {
        std::vector<RecordedQuad> result;
        for (uint8_t order = 0; order < DrawOrderCount; ++order) {
            for (const DrawPool::DrawObject& object : foreground().getObjects(order)) {
                if (!object.coords)
                    continue;
                const std::vector<float> v = object.coords->vertices().values();
                const std::vector<float> t = object.coords->textureCoords().values();
                for (size_t at = 0; at + 12 <= v.size(); at += 12) {
                    RecordedQuad quad;
                    quad.rect = cornersOf(v, at);
                    quad.rgba = object.state.color.rgba();
                    quad.opacity = object.state.opacity;
                    quad.clip = object.state.clipRect;
                    quad.textured = object.state.texture != nullptr || object.state.textureId != 0;
                    quad.order = order;
                    if (at + 12 <= t.size())
                        quad.source = cornersOf(t, at);
                    result.push_back(quad);
                }
            }
        }
        return result;
    }

    static std::vector<Rect> rects(const std::vector<RecordedQuad>& recorded)
    {
        std::vector<Rect> result;
        for (const RecordedQuad& quad : recorded)
            result.push_back(quad.rect);
        return result;
    }

    // Prepares the foreground-UI pool through the UI manager and replays every pool onto a black screen.
    static void renderFrame()
    {
        foreground().resize(Size(SurfaceWidth, SurfaceHeight));
        foreground().repaint();
        g_ui.render(DrawPoolType::FOREGROUND);
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color::black);
        g_drawPool.draw();
    }

    static std::array<uint8_t, 4> pixelAt(int x, int y) { return readPixel(x, y, SurfaceHeight); }

    static Rect corners(int x1, int y1, int x2, int y2) { return Rect(Point(x1, y1), Point(x2, y2)); }

private:
    static Rect cornersOf(const std::vector<float>& values, size_t at)
    {
        // Vertices (l, t), (r, t), (l, b), (l, b), (r, t), (r, b), with r and b one past the last pixel.
        return corners(static_cast<int>(values[at]), static_cast<int>(values[at + 1]),
                       static_cast<int>(values[at + 10]) - 1, static_cast<int>(values[at + 11]) - 1);
    }

    std::optional<HeadlessGL> m_gl;
    std::vector<UIWidgetPtr> m_widgets;
};
