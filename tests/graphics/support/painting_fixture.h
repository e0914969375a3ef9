// A graphics fixture for tests that paint and read pixels back: alpha writing on and the surface cleared to
// opaque black before each test, so every channel a draw writes can be checked. Tests only.
#pragma once

#include "graphics/coords_buffer.h"
#include "graphics/support/graphics_fixture.h"

class PaintingTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        g_painter->setAlphaWriting(true);
        g_painter->clear(Color(0, 0, 0, 255));
    }

    // Fills rect in color with the painter's current state.
    static void fillRect(const Rect& rect, const Color& color)
    {
        CoordsBuffer coords;
        coords.vertices().addRect(rect);
        g_painter->setColor(color);
        g_painter->drawCoords(coords);
    }
};
