// A map view over the world tests' map (floors 0 to 15 around (100, 100, 7), the hand-made dat), with a
// largest texture size the test chooses. Tests only.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/map/world_fixture.h"
#include "client/view/map_view.h"
#include "core/logger.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/support/headless_gl.h"

// A view whose driver takes textures up to a chosen side (0: no limit).
class TextureLimitedMapView : public MapView
{
public:
    int textureLimit{0};

protected:
    int maxTextureSize() const override { return textureLimit; }
};

class MapViewTest : public WorldTest
{
protected:
    std::optional<HeadlessGL> m_gl;

    void SetUp() override
    {
        WorldTest::SetUp();
        static const bool renderDispatcherReady = (g_renderDispatcher.init(1), true);
        (void)renderDispatcherReady;
        g_logger.setOnLog([this](Fw::LogLevel level, std::string_view text, int64_t) {
            if (level == Fw::LogError)
                errors.emplace_back(text);
        });
        mapView = std::make_shared<TextureLimitedMapView>();
    }

    void TearDown() override
    {
        mapView.reset();
        g_renderDispatcher.poll();
        g_logger.setOnLog(nullptr);
        WorldTest::TearDown();
    }

    // A headless GL context, graphics and the draw pools at the surface size, for tests that draw; call
    // through ASSERT_NO_FATAL_FAILURE. A view made before takes no pools: make it again after.
    void startDrawing(const Size& surface)
    {
        m_gl.emplace(surface);
        ASSERT_TRUE(m_gl->ok()) << m_gl->error();
        g_graphics.init(surface);
        g_graphics.setViewportSize(surface);
        g_drawPool.init();
    }

    void stopDrawing()
    {
        g_drawPool.select(DrawPoolType::LAST);
        g_drawPool.terminate();
        g_graphics.terminate();
        g_renderDispatcher.poll();
        m_gl.reset();
    }

    // The errors logged since the last call.
    std::vector<std::string> takeErrors()
    {
        g_dispatcher.poll();
        return std::exchange(errors, {});
    }

    // Puts a ground on every square of the rectangle on floor z.
    static void fillGrounds(int x0, int y0, int x1, int y1, uint8_t z)
    {
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y)
                g_map.addThing(item(Ground100), Position(x, y, z));
        }
    }

    static std::vector<Position> positionsOf(const std::vector<TilePtr>& tiles)
    {
        std::vector<Position> positions;
        positions.reserve(tiles.size());
        for (const TilePtr& tile : tiles)
            positions.push_back(tile->getPosition());
        return positions;
    }

    // The camera floor's cells of diagonals [0, end) of a draw dimension, in the order they are visited.
    std::vector<Position> diagonalOrder(int end) const
    {
        const Size draw = mapView->getDrawDimension();
        const Point centre = mapView->getVirtualCenterOffset();
        const Position camera = mapView->getCameraPosition();
        std::vector<Position> order;
        for (int g = 0; g < end; ++g) {
            int ix = g >= draw.height() ? g - draw.height() : 0;
            for (int iy = g - ix; ix < draw.width() && iy >= 0; ++ix, --iy)
                order.emplace_back(camera.x + ix - centre.x, camera.y + iy - centre.y, camera.z);
        }
        return order;
    }

    // A frame's logic-thread work: the rect and the collection.
    void frame(const Rect& rect = Rect(0, 0, 480, 352))
    {
        mapView->updateRect(rect);
        mapView->preLoad();
    }

    std::shared_ptr<TextureLimitedMapView> mapView;
    std::vector<std::string> errors;
};
