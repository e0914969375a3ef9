// A whole frame on Mesa's software renderer (headless, 1280 x 720): 3,000 textured 32 x 32 quads of one
// atlas page, each moved a pixel every frame, so every frame is prepared into the foreground-map pool,
// published, replayed by the draw pool manager and swapped (the swap waits until the frame is drawn).
// The goal is 60 frames a second: the counter "fps".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "support/bench_graphics.h"

namespace {

constexpr Size SceneSize(1280, 720);
constexpr int QuadCount = 3000;
constexpr int QuadSide = 32;

BenchGraphics* g_benchGraphics = nullptr;

Rect corners(int x1, int y1, int x2, int y2) { return Rect(Point(x1, y1), Point(x2, y2)); }

// 3,000 quads over the scene, 60 to a row; `shift` moves them all.
Rect quadDest(int i, int shift)
{
    const int x = (i % 60) * 21 + shift;
    const int y = (i / 60) * 14;
    return corners(x, y, x + QuadSide - 1, y + QuadSide - 1);
}

void BM_SceneQuads(benchmark::State& state)
{
    g_graphics.setViewportSize(SceneSize);
    g_drawPool.init();
    std::vector<uint8_t> pixels(QuadSide * QuadSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 13);
    auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(QuadSide, QuadSide), 4, pixels.data()), false);
    texture->allowAtlasCache();
    const Rect src = corners(0, 0, QuadSide - 1, QuadSide - 1);

    int frame = 0;
    const auto drawFrame = [&] {
        const int shift = frame++ % 2;
        g_clock.update();
        g_drawPool.preDraw(DrawPoolType::FOREGROUND_MAP, [&] {
            for (int i = 0; i < QuadCount; ++i)
                g_drawPool.addTexturedRect(quadDest(i, shift), texture, src);
        });
        g_painter->clear(Color::black);
        g_drawPool.draw();
        g_benchGraphics->swapBuffers();
    };
    // The first frame draws the texture itself and places it in the atlas; from the next on, the page.
    drawFrame();
    drawFrame();
    for (auto _ : state)
        drawFrame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * QuadCount);
    g_drawPool.select(DrawPoolType::LAST);
    g_drawPool.terminate();
}
BENCHMARK(BM_SceneQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    BenchGraphics graphics(SceneSize);
    if (!graphics.ok()) {
        std::fprintf(stderr, "%s\n", graphics.error().c_str());
        return 1;
    }
    g_benchGraphics = &graphics;
    return runBenchmarks(argc, argv);
}
