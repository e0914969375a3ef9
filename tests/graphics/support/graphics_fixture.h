// The fixture of graphics tests that need GL: a headless OpenGL ES 3 context (Mesa's surfaceless EGL on
// llvmpipe) current on the test thread, which is the main thread, so work posted to `g_renderDispatcher`
// from it runs at once and work posted from elsewhere runs at pollRender(). `g_graphics` is initialised
// on an 800 x 600 surface (the painter's resolution), and a fresh folder is the resource manager's search
// path and write directory. Tests only.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "graphics/support/headless_gl.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

class GraphicsTest : public testing::Test
{
protected:
    static constexpr int SurfaceWidth = 800;
    static constexpr int SurfaceHeight = 600;

    void SetUp() override
    {
        m_gl.emplace(Size(SurfaceWidth, SurfaceHeight));
        ASSERT_TRUE(m_gl->ok()) << m_gl->error();
        // The dispatcher takes one init per process.
        static const bool dispatcherReady = (g_renderDispatcher.init(1), true);
        (void)dispatcherReady;
        // Pinned at the real time: the tests move it by hand (advanceClock), and their timers count from it.
        g_clock.setMicros(Clock::realMicros());
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path().string(), true));
        g_graphics.init(Size(SurfaceWidth, SurfaceHeight));
        ASSERT_NE(g_painter, nullptr);
    }

    void TearDown() override
    {
        if (g_graphics.isInitialized()) {
            g_graphics.terminate();
            pollRender();
        }
        g_resources.terminate();
        m_gl.reset();
    }

    // Runs what other threads posted to the render thread.
    static void pollRender() { g_renderDispatcher.poll(); }

    // Moves the cached clock by `millis` (timers, animations and cycle events read it).
    static void advanceClock(int64_t millis) { g_clock.setMicros(g_clock.micros() + millis * 1000); }

    // A file of the test's folder, which the resource manager reads as "/<name>".
    void writeFile(const std::string& name, const std::string& bytes) const { m_dir.write(name, bytes); }
    const TempDir& dir() const { return m_dir; }

    // A pixel of the bound framebuffer, counted from the top-left like the painter's coordinates.
    static std::array<uint8_t, 4> pixelAt(int x, int y, int height = SurfaceHeight) { return readPixel(x, y, height); }

private:
    TempDir m_dir;
    std::optional<HeadlessGL> m_gl;
};
