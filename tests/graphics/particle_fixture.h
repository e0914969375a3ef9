// The GL context of the graphics tests with a test clock at 1 s, for particle tests; the particle manager is
// emptied after each test.
#pragma once

#include "core/clock.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/particle_manager.h"
#include "graphics/support/graphics_fixture.h"

class ParticleTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        g_clock.setMicros(1'000'000);
    }

    void TearDown() override
    {
        g_particles.terminate();
        GraphicsTest::TearDown();
    }

    static void advanceMicros(int64_t micros) { g_clock.setMicros(g_clock.micros() + micros); }

    // Prepares the effect into the light pool, moved by (x, y), as a map draws one; the pool is left to draw.
    static DrawPool& prepareInLightPool(const ParticleEffect& effect, int x, int y)
    {
        g_drawPool.select(DrawPoolType::LIGHT);
        DrawPool& light = *g_drawPool.get(DrawPoolType::LIGHT);
        light.resetState();
        light.pushTransformMatrix();
        light.translate(x, y);
        effect.render();
        light.popTransformMatrix();
        light.release();
        return light;
    }
};
