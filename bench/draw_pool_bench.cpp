// Draw pool recording and atlas placement on Mesa's software renderer (headless). Recording 3,000 textured
// quads of one atlas page into a pool and publishing them is measured against writing the same vertices and
// texture coordinates into a plain float array; atlas placement against the same best-fit rules found by a
// linear scan over the free rectangles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "graphics/draw_pool.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture_atlas.h"

#include "against_reference.h"
#include "support/bench_graphics.h"

namespace {

constexpr int QuadCount = 3000;
constexpr int QuadSide = 32;
constexpr int Placements = 4000;
constexpr int PlacementAtlasSide = 4096;

Rect corners(int x1, int y1, int x2, int y2) { return Rect(Point(x1, y1), Point(x2, y2)); }

Rect quadDest(int i) { return corners((i % 40) * 20, (i / 40) * 8, (i % 40) * 20 + QuadSide - 1, (i / 40) * 8 + QuadSide - 1); }

// The reference: the same vertices and texture coordinates written into two plain float arrays. The
// texture coordinates are the pool's: the source rectangle moved to the texture's place in the atlas page.
struct ReferenceQuads
{
    std::vector<float> vertices;
    std::vector<float> texCoords;
    Point srcOffset;

    void write()
    {
        vertices.clear();
        texCoords.clear();
        for (int i = 0; i < QuadCount; ++i) {
            const Rect d = quadDest(i);
            const float l = d.left(), t = d.top(), r = d.right() + 1, b = d.bottom() + 1;
            vertices.insert(vertices.end(), {l, t, r, t, l, b, l, b, r, t, r, b});
            const float sl = srcOffset.x, st = srcOffset.y, sr = srcOffset.x + QuadSide, sb = srcOffset.y + QuadSide;
            texCoords.insert(texCoords.end(), {sl, st, sr, st, sl, sb, sl, sb, sr, st, sr, sb});
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(texCoords.data());
    }
};

// 3,000 quads of one atlas page recorded and published, run in turns with the reference: the counter
// "time_vs_reference" is the ratio to compare with the goal.
void BM_PoolPrepareQuads(benchmark::State& state)
{
    auto atlas = std::make_shared<TextureAtlas>(1, 2048, true);
    std::vector<uint8_t> pixels(QuadSide * QuadSide * 4, 200);
    auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(QuadSide, QuadSide), 4, pixels.data()), false);
    texture->create();
    texture->allowAtlasCache();
    atlas->addTexture(*texture);
    atlas->flush();
    auto pool = DrawPool::create(DrawPoolType::FOREGROUND_MAP, atlas);
    DrawPool::DrawMethod method;
    method.src = corners(0, 0, QuadSide - 1, QuadSide - 1);
    const AtlasRegion* region = texture->getAtlasRegion(atlas->getIndex());
    if (!region) {
        state.SkipWithError("the texture did not go into the atlas");
        return;
    }
    ReferenceQuads reference;
    reference.srcOffset = Point(region->x, region->y);
    benchmark::DoNotOptimize(reference.srcOffset);
    bench::runAgainstReference(
        state,
        [&] {
            pool->resetState();
            for (int i = 0; i < QuadCount; ++i) {
                method.dest = quadDest(i);
                pool->add(Color::white, texture, method);
            }
            pool->release();
        },
        [&] { reference.write(); });
    state.SetItemsProcessed(state.iterations() * QuadCount);
}
BENCHMARK(BM_PoolPrepareQuads)->UseManualTime();

void BM_ReferenceVertexArrayQuads(benchmark::State& state)
{
    ReferenceQuads reference;
    for (auto _ : state)
        reference.write();
    state.SetItemsProcessed(state.iterations() * QuadCount);
}
BENCHMARK(BM_ReferenceVertexArrayQuads);

std::vector<Size> placementSizes()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> side(8, 64);
    std::vector<Size> sizes;
    for (int i = 0; i < Placements; ++i)
        sizes.emplace_back(side(random), side(random));
    return sizes;
}

void BM_AtlasPlace(benchmark::State& state)
{
    std::vector<TexturePtr> textures;
    for (const Size& size : placementSizes()) {
        textures.push_back(std::make_shared<Texture>(size));
        textures.back()->allowAtlasCache();
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto atlas = std::make_unique<TextureAtlas>(1, PlacementAtlasSide, false);
        // The sizes fill a page and a half. A page opened early changes nothing: its whole free rectangle is
        // the largest, so it is taken exactly when nothing of the first page fits. Its framebuffer is kept out
        // of the timing, as the reference has none.
        atlas->createPage(TextureAtlas::Nearest);
        state.ResumeTiming();
        for (const TexturePtr& texture : textures)
            atlas->addTexture(*texture);
        state.PauseTiming();
        atlas.reset();
        g_renderDispatcher.poll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Placements);
}
// Each iteration needs a fresh 4096 x 4096 page, which takes about a second to make on the software
// renderer while the placements take milliseconds: a fixed count keeps the run short.
BENCHMARK(BM_AtlasPlace)->Iterations(20)->Unit(benchmark::kMillisecond);

// The same placement rules (smallest fitting area, then page, y, x; split in three; a new page when nothing
// fits) by a linear scan.
void BM_ReferenceLinearBestFit(benchmark::State& state)
{
    const std::vector<Size> sizes = placementSizes();
    struct Free
    {
        int x, y, w, h, page;
    };
    for (auto _ : state) {
        std::vector<Free> free{{0, 0, PlacementAtlasSide, PlacementAtlasSide, 0}};
        int pages = 1;
        for (const Size& size : sizes) {
            const int w = size.width(), h = size.height();
            size_t best = free.size();
            for (size_t i = 0; i < free.size(); ++i) {
                const Free& f = free[i];
                if (f.w < w || f.h < h)
                    continue;
                if (best == free.size())
                    best = i;
                else {
                    const Free& b = free[best];
                    const auto key = [](const Free& r) { return std::make_tuple(r.w * r.h, r.page, r.y, r.x); };
                    if (key(f) < key(b))
                        best = i;
                }
            }
            if (best == free.size()) {
                free.push_back({0, 0, PlacementAtlasSide, PlacementAtlasSide, pages++});
                best = free.size() - 1;
            }
            const Free r = free[best];
            free[best] = free.back();
            free.pop_back();
            const Free pieces[] = {{r.x + w, r.y, r.w - w, h, r.page}, {r.x, r.y + h, w, r.h - h, r.page},
                                   {r.x + w, r.y + h, r.w - w, r.h - h, r.page}};
            for (const Free& piece : pieces) {
                if (piece.w > 0 && piece.h > 0)
                    free.push_back(piece);
            }
        }
        benchmark::DoNotOptimize(free.data());
    }
    state.SetItemsProcessed(state.iterations() * Placements);
}
BENCHMARK(BM_ReferenceLinearBestFit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchGraphics graphics;
    if (!graphics.ok())
        return 1;
    return runBenchmarks(argc, argv);
}
