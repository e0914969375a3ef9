// Replaying a changed frame of a framebuffer pool on Mesa's software renderer (headless), 1280 x 720: 500
// widgets of background, border, image and label, of which 10 labels and a burst of particles change every
// frame, as on the client's "live" screen. BM_PartialReplay draws the frame only where it differs from the one
// the pool's framebuffer holds; its reference is the same frame drawn whole (by a pool whose list holds an
// action, which is always redrawn whole). Both wait until the renderer has drawn (glFinish), and both record
// the frame they draw inside the measured time. Goal: "time_vs_reference" well below 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "against_reference.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "support/bench_graphics.h"

namespace {

const Size ScreenSize(1280, 720);
constexpr int WidgetCount = 500;
constexpr int ChangingLabels = 10;
constexpr int Particles = 8;

TexturePtr makeTexture(uint8_t red, uint8_t alpha)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < 64 * 64; ++i)
        data.insert(data.end(), {red, static_cast<uint8_t>(i % 251), static_cast<uint8_t>(i / 64 * 4), alpha});
    auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(64, 64), 4, data.data()), false);
    texture->create();
    return texture;
}

struct Screen
{
    TexturePtr image = makeTexture(200, 255);
    TexturePtr glyphs = makeTexture(255, 160);
    TexturePtr spark = makeTexture(255, 200);
};

// One frame of the screen at `tick`; `whole` adds an action, so the pool redraws all of it.
void record(DrawPool& pool, const Screen& screen, int tick, bool whole)
{
    pool.repaint();
    pool.resetState();
    for (int i = 0; i < WidgetCount; ++i) {
        const Rect rect((i % 25) * 51 + 2, (i / 25) * 35 + 2, 48, 32);
        DrawPool::DrawMethod method;
        method.dest = rect;
        pool.add(Color(32, 48, 72, 255), nullptr, method);
        method.type = DrawPool::DrawMethod::BoundingRect;
        method.innerWidth = 1;
        pool.add(Color(128, 144, 160, 255), nullptr, method);
        method = DrawPool::DrawMethod{};
        method.dest = rect;
        method.src = Rect(0, 0, 16, 16);
        pool.add(Color::white, screen.image, method);
        // The label: three glyphs whose texels follow its text.
        const int text = i < ChangingLabels ? tick + i : i;
        auto label = std::make_shared<CoordsBuffer>();
        for (int glyph = 0; glyph < 3; ++glyph) {
            label->vertices().addRect(Rect(rect.left() + 10 + glyph * 8, rect.top() + 10, 7, 11));
            label->textureCoords().addRect(Rect((text >> (glyph * 3)) % 8 * 7, 0, 7, 11));
        }
        pool.add(Color::white, screen.glyphs, DrawPool::DrawMethod{}, label);
    }
    for (int p = 0; p < Particles; ++p) {
        DrawPool::DrawMethod method;
        method.dest = Rect(600 + (tick * 7 + p * 13) % 110, 300 + (tick * 3 + p * 29) % 110, 6, 6);
        method.src = Rect(0, 0, 8, 8);
        pool.add(Color(255, 255, 0, 255), screen.spark, method);
    }
    if (whole)
        pool.addAction([] {});
    pool.release();
}

void BM_PartialReplay(benchmark::State& state)
{
    const Screen screen;
    auto partial = DrawPool::create(DrawPoolType::FOREGROUND, nullptr);
    auto whole = DrawPool::create(DrawPoolType::FOREGROUND, nullptr);
    partial->resize(ScreenSize);
    whole->resize(ScreenSize);
    int tick = 0;
    record(*partial, screen, tick, false);
    g_drawPool.drawObjects(*partial);
    int partialFrames = 0;
    bench::runAgainstReference(
        state,
        [&] {
            record(*partial, screen, ++tick, false);
            g_drawPool.drawObjects(*partial);
            glFinish();
            partialFrames += partial->getDamage().isFull() ? 0 : 1;
        },
        [&] {
            record(*whole, screen, tick, true);
            g_drawPool.drawObjects(*whole);
            glFinish();
        });
    state.counters["partial"] = static_cast<double>(partialFrames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PartialReplay)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchGraphics graphics(ScreenSize);
    if (!graphics.ok())
        return 1;
    g_graphics.setViewportSize(ScreenSize);
    return runBenchmarks(argc, argv);
}
