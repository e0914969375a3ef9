// A whole frame on Mesa's software renderer (headless, 1280 x 720): 3,000 textured 32 x 32 quads of one
// atlas page, each moved a pixel every frame, so every frame is prepared into the foreground-map pool,
// published, replayed by the draw pool manager and swapped (the swap waits until the frame is drawn).
// The goal is 60 frames a second: the counter "fps". BM_SceneQuadsAndTexts adds 200 cached texts in DejaVu
// Sans (Debian's fonts-dejavu-core), moved every frame too, so their glyph rectangles are rebuilt each frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "graphics/cached_text.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/painter.h"
#include "graphics/texture.h"
#include "support/bench_graphics.h"
#include "support/bench_texts.h"

namespace {

constexpr Size SceneSize(1280, 720);
constexpr int QuadCount = 3000;
constexpr int QuadSide = 32;

BenchGraphics* g_benchGraphics = nullptr;
BitmapFontPtr g_labelFont; // null when DejaVu Sans did not load

Rect corners(int x1, int y1, int x2, int y2) { return Rect(Point(x1, y1), Point(x2, y2)); }

// 3,000 quads over the scene, 60 to a row; `shift` moves them all.
Rect quadDest(int i, int shift)
{
    const int x = (i % 60) * 21 + shift;
    const int y = (i / 60) * 14;
    return corners(x, y, x + QuadSide - 1, y + QuadSide - 1);
}

// One frame of the moving quads per iteration; `drawMore`, when set, adds to the frame's pool after them.
void runQuadScene(benchmark::State& state, const std::function<void(int frame)>& drawMore)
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
            if (drawMore)
                drawMore(frame);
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

void BM_SceneQuads(benchmark::State& state) { runQuadScene(state, nullptr); }
BENCHMARK(BM_SceneQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneQuadsAndTexts(benchmark::State& state)
{
    if (!g_labelFont) {
        state.SkipWithError("DejaVu Sans did not load");
        return;
    }
    std::vector<CachedText> texts(bench::LabelCount);
    for (int i = 0; i < bench::LabelCount; ++i) {
        texts[i].setFont(g_labelFont);
        texts[i].setAlign(Fw::AlignTopLeft);
        texts[i].setText(bench::labelText(i, 0));
    }
    runQuadScene(state, [&texts](int frame) {
        for (int i = 0; i < bench::LabelCount; ++i)
            texts[i].draw(bench::labelRect(i, frame), Color::white);
    });
}
BENCHMARK(BM_SceneQuadsAndTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    BenchGraphics graphics(SceneSize);
    if (!graphics.ok())
        return 1;
    g_benchGraphics = &graphics;
    const bench::DejaVuFonts fonts;
    g_labelFont = fonts.loadSans(14);
    const int status = runBenchmarks(argc, argv);
    g_labelFont.reset();
    return status;
}
