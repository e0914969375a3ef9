// The minimap's blocks and the satellite map's chunks drawn into the foreground pool on headless GL
// (llvmpipe): the pool set up for each draw, what it recorded read back as rectangles, a render to pixels,
// and tiles coloured into blocks. Tests only.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "chunk_files.h"
#include "client/map/minimap.h"
#include "client/map/satellite_map.h"
#include "client/world/game_config.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/support/graphics_fixture.h"
#include "graphics/texture.h"
#include "support/log_history.h"

class MinimapDrawTest : public GraphicsTest
{
protected:
    static constexpr uint8_t Red = 180; // colour cube (5, 0, 0)

    void SetUp() override
    {
        GraphicsTest::SetUp();
        g_graphics.setViewportSize(Size(SurfaceWidth, SurfaceHeight));
        g_drawPool.init();
        g_minimap.init();
    }

    void TearDown() override
    {
        g_minimap.clean();
        g_satelliteMap.clear();
        g_drawPool.select(DrawPoolType::LAST);
        g_drawPool.terminate();
        GraphicsTest::TearDown();
    }

    static DrawPool& beginPool()
    {
        g_drawPool.select(DrawPoolType::FOREGROUND);
        DrawPool& pool = *g_drawPool.get(DrawPoolType::FOREGROUND);
        pool.release(); // drops what an earlier draw of the test recorded
        pool.resetState();
        return pool;
    }

    struct Drawn
    {
        Rect bounds;
        bool textured;
        float opacity;
        Color color;
        Rect clip;
    };
    // Each recorded object's first rectangle, in draw order.
    static std::vector<Drawn> drawn(const DrawPool& pool)
    {
        std::vector<Drawn> all;
        for (uint8_t order = 0; order < DrawOrderCount; ++order) {
            for (const auto& object : pool.getObjects(order)) {
                const std::vector<float> v = object.coords->vertices().values();
                const size_t corners = std::min<size_t>(v.size(), 12);
                float x1 = v[0], y1 = v[1], x2 = v[0], y2 = v[1];
                for (size_t i = 0; i + 1 < corners; i += 2) {
                    x1 = std::min(x1, v[i]);
                    x2 = std::max(x2, v[i]);
                    y1 = std::min(y1, v[i + 1]);
                    y2 = std::max(y2, v[i + 1]);
                }
                all.push_back({Rect(Point(static_cast<int>(x1), static_cast<int>(y1)),
                                    Point(static_cast<int>(x2) - 1, static_cast<int>(y2) - 1)),
                               object.state.textureId != 0 || object.state.texture != nullptr, object.state.opacity,
                               object.state.color, object.state.clipRect});
            }
        }
        return all;
    }

    // Every textured rectangle recorded, row by row and left to right (draws may be grouped out of order).
    static std::vector<Rect> squares(const DrawPool& pool)
    {
        std::vector<Rect> all;
        for (uint8_t order = 0; order < DrawOrderCount; ++order) {
            for (const auto& object : pool.getObjects(order)) {
                if (object.state.textureId == 0 && object.state.texture == nullptr)
                    continue;
                const std::vector<float> v = object.coords->vertices().values();
                // addRect's six vertices: (l, t) first, (r, b) last, right and bottom one past the edge.
                for (size_t i = 0; i + VertexArray::FloatsPerRect <= v.size(); i += VertexArray::FloatsPerRect)
                    all.emplace_back(Point(static_cast<int>(v[i]), static_cast<int>(v[i + 1])),
                                     Point(static_cast<int>(v[i + 10]) - 1, static_cast<int>(v[i + 11]) - 1));
            }
        }
        std::ranges::sort(all, [](const Rect& a, const Rect& b) {
            return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
        });
        return all;
    }

    // Publishes what `draw` records and renders it on a green screen, which the frame clears to black: no
    // opaque layer covers the window.
    static void render(const std::function<void()>& draw)
    {
        g_drawPool.get(DrawPoolType::FOREGROUND)->resize(Size(SurfaceWidth, SurfaceHeight));
        g_drawPool.preDraw(DrawPoolType::FOREGROUND, draw);
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color(0, 255, 0, 255));
        g_drawPool.draw();
    }

    static std::array<uint8_t, 4> rgba(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }

    // A 512 x 512 chunk of one colour (or another size) in the test folder's "sat".
    void writeChunk(const std::string& name, std::array<uint8_t, 4> color, int side = 512) const
    {
        const std::string bmp = makeBmp({.width = side, .height = side}, [&](int, int) { return color; });
        writeFile("sat/" + name, chunkFile(bmp));
    }

    void colorTile(const Position& position, uint8_t color)
    {
        g_minimap.updateTile(position, nullptr);
        g_minimap.getBlock(position)->getTile(position).color = color;
        g_minimap.getBlock(position)->setNeedsRedraw(true);
    }

    LogMark logMark;
};
