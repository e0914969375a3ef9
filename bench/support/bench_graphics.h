// The GL start-up that the graphics benchmarks share: a headless OpenGL ES 3 context on Mesa's software
// renderer (surfaceless EGL, llvmpipe) current on the main thread, the render dispatcher, the clock and
// `g_graphics` on a surface of the given size. Made first thing in a benchmark's main, before any
// benchmark runs; its end terminates `g_graphics` and runs what was posted to the render thread.
// Benchmarks only, main thread.
#pragma once

#include <memory>
#include <string>

#include "core/size.h"

class HeadlessGL;

class BenchGraphics
{
public:
    explicit BenchGraphics(const Size& surfaceSize = Size(800, 600));
    ~BenchGraphics();
    BenchGraphics(const BenchGraphics&) = delete;
    BenchGraphics& operator=(const BenchGraphics&) = delete;

    // False when no context could be made current: the constructor printed why on the standard error
    // stream, and started nothing else.
    bool ok() const;
    // Hands the surface's frame on and waits until the software renderer has drawn it.
    void swapBuffers();

private:
    std::unique_ptr<HeadlessGL> m_gl;
};

// Initialises Google Benchmark with the arguments and runs the benchmarks; the exit status for main.
int runBenchmarks(int argc, char** argv);
// Writes a 16 x 16 PNG of two alternating colours to `path` through the resource manager (its write folder).
void writeTilePng(const std::string& path);
