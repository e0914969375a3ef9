/*
 * Starts and stops the headless GL context, render dispatcher, clock and graphics that benchmarks
 * share, runs Google Benchmark, and writes a striped test tile.
 */
#include "support/bench_graphics.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#include <GLES3/gl3.h>

#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/support/headless_gl.h"

BenchGraphics::BenchGraphics(const Size& surfaceSize) : m_gl(std::make_unique<HeadlessGL>(surfaceSize))
{
    // On failure nothing else is initialised, so the destructor checks the same flag before
    // terminating anything.
    if (!m_gl->ok()) {
        std::fprintf(stderr, "%s\n", m_gl->error().c_str());
        return;
    }
    g_renderDispatcher.init(1);
    g_clock.update();
    g_graphics.init(m_gl->surfaceSize());
}

BenchGraphics::~BenchGraphics()
{
    if (!m_gl->ok())
        return;
    g_graphics.terminate();
    // Polls the render dispatcher once more after terminating, so work posted to it still runs.
    g_renderDispatcher.poll();
}

bool BenchGraphics::ok() const { return m_gl->ok(); }

void BenchGraphics::swapBuffers()
{
    m_gl->swapBuffers();
    glFinish();
}

int runBenchmarks(int argc, char** argv)
{
    // Initialize removes the flags it knows; any argument left over is reported and gives exit
    // status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

void writeTilePng(const std::string& path)
{
    Image tile(Size(16, 16));
    for (size_t at = 0; at < tile.getPixels().size(); at += 4) {
        // Four bytes per pixel: even pixels are white, odd ones 255,200,0; with an even width of
        // 16 this makes vertical stripes.
        const bool even = (at / 4) % 2 == 0;
        tile.getPixels()[at] = 255;
        tile.getPixels()[at + 1] = even ? 255 : 200;
        tile.getPixels()[at + 2] = even ? 255 : 0;
        tile.getPixels()[at + 3] = 255;
    }
    tile.savePNG(path);
}
