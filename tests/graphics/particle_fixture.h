// The GL context of the graphics tests with a test clock at 1 s, for particle tests; the particle manager is
// emptied after each test.
#pragma once

#include "core/clock.h"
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
};
