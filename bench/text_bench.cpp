// Cached texts on Mesa's software renderer (headless), with DejaVu Sans from Debian's fonts-dejavu-core.
// 200 cached texts of about 16 characters, laid out again and rebuilt into new rectangles each iteration, are
// measured against summing the same advances and writing the same vertices into a plain float array.
//
// With MORLIXA_BENCH_OUT naming a folder, it also draws "Morlixa" at 24 px in yellow, top-left aligned in
// (40,40)-(359,119) of a cleared 400x160 framebuffer, through a cached text in a pool, into "text.png" there.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "against_reference.h"
#include "app/thread_pool.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "graphics/cached_text.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/frame_buffer.h"
#include "graphics/graphics.h"
#include "graphics/painter.h"
#include "support/bench_graphics.h"
#include "support/bench_texts.h"

namespace {

using bench::labelRect;
using bench::labelText;

constexpr int TextCount = bench::LabelCount;
const Size SceneSize(1280, 720);

BitmapFontPtr benchFont;

// The reference: the same advances summed and the same glyph rectangles written as plain floats.
class ReferenceLayout
{
public:
    void run(int64_t step)
    {
        m_vertices.clear();
        m_texCoords.clear();
        const auto& advances = benchFont->getGlyphsAdvance();
        const auto& offsets = benchFont->getGlyphsOffset();
        const auto& sizes = benchFont->getGlyphsSize();
        const auto& sources = benchFont->getGlyphsTextureCoords();
        for (int i = 0; i < TextCount; ++i) {
            const std::string text = labelText(i, static_cast<int>(step % 2));
            const Rect rect = labelRect(i, step);
            int x = 0;
            for (const char c : text) {
                const auto glyph = static_cast<uint8_t>(c);
                const Size& size = sizes[glyph];
                if (size.width() > 0 && size.height() > 0) {
                    const float l = static_cast<float>(rect.left() + x + offsets[glyph].x);
                    const float t = static_cast<float>(rect.top() + offsets[glyph].y);
                    const float r = l + static_cast<float>(size.width());
                    const float b = t + static_cast<float>(size.height());
                    m_vertices.insert(m_vertices.end(), {l, t, r, t, l, b, l, b, r, t, r, b});
                    const Rect& src = sources[glyph];
                    const float sl = static_cast<float>(src.left()), st = static_cast<float>(src.top());
                    const float sr = static_cast<float>(src.right() + 1), sb = static_cast<float>(src.bottom() + 1);
                    m_texCoords.insert(m_texCoords.end(), {sl, st, sr, st, sl, sb, sl, sb, sr, st, sr, sb});
                }
                x += advances[glyph];
            }
        }
        benchmark::DoNotOptimize(m_vertices.data());
        benchmark::DoNotOptimize(m_texCoords.data());
    }

    // Whether the draw objects hold, in order, exactly the floats of the last run.
    bool writesSameAs(const std::vector<DrawPool::DrawObject>& objects) const
    {
        std::vector<float> vertices;
        std::vector<float> texCoords;
        for (const DrawPool::DrawObject& object : objects) {
            if (!object.coords)
                continue;
            const std::vector<float> objectVertices = object.coords->vertices().values();
            const std::vector<float> objectTexCoords = object.coords->textureCoords().values();
            vertices.insert(vertices.end(), objectVertices.begin(), objectVertices.end());
            texCoords.insert(texCoords.end(), objectTexCoords.begin(), objectTexCoords.end());
        }
        return vertices == m_vertices && texCoords == m_texCoords;
    }

private:
    std::vector<float> m_vertices;
    std::vector<float> m_texCoords;
};

void BM_CachedTextLayout(benchmark::State& state)
{
    std::vector<CachedText> texts(TextCount);
    for (CachedText& text : texts) {
        text.setFont(benchFont);
        text.setAlign(Fw::AlignTopLeft);
    }
    g_drawPool.select(DrawPoolType::FOREGROUND_MAP);
    DrawPool& pool = *g_drawPool.get(DrawPoolType::FOREGROUND_MAP);
    ReferenceLayout reference;
    int64_t step = 0;
    // The ratio means something only while both sides write the same floats: no glyph may be cut.
    pool.resetState();
    for (int i = 0; i < TextCount; ++i) {
        texts[i].setText(labelText(i, 0));
        texts[i].draw(labelRect(i, 0), Color::white);
    }
    reference.run(0);
    const bool sameOutput = reference.writesSameAs(pool.getObjects(FirstDrawOrder));
    pool.release();
    if (!sameOutput) {
        state.SkipWithError("the cached texts and the reference wrote different vertices");
        g_drawPool.select(DrawPoolType::LAST);
        return;
    }
    bench::runAgainstReference(
        state,
        [&] {
            ++step;
            pool.resetState();
            for (int i = 0; i < TextCount; ++i) {
                texts[i].setText(labelText(i, static_cast<int>(step % 2)));
                texts[i].draw(labelRect(i, step), Color::white);
            }
            pool.release();
        },
        [&] { reference.run(step); });
    state.SetItemsProcessed(state.iterations() * TextCount);
    g_drawPool.select(DrawPoolType::LAST);
}
BENCHMARK(BM_CachedTextLayout)->UseManualTime();

void BM_ReferenceTextLayout(benchmark::State& state)
{
    ReferenceLayout reference;
    int64_t step = 0;
    for (auto _ : state)
        reference.run(++step);
    state.SetItemsProcessed(state.iterations() * TextCount);
}
BENCHMARK(BM_ReferenceTextLayout);

// "Morlixa" in a framebuffer, saved as text.png in the folder.
bool drawSample(const bench::DejaVuFonts& fonts, const std::string& folder)
{
    const BitmapFontPtr font = fonts.loadSans(24);
    if (!font || !g_resources.setWriteDir(folder, true))
        return false;
    auto framebuffer = std::make_shared<FrameBuffer>();
    framebuffer->resize(Size(400, 160));
    framebuffer->bind();
    g_painter->clear(Color::black);

    CachedText text;
    text.setFont(font);
    text.setAlign(Fw::AlignTopLeft);
    text.setText("Morlixa");
    g_drawPool.select(DrawPoolType::FOREGROUND_MAP);
    DrawPool& pool = *g_drawPool.get(DrawPoolType::FOREGROUND_MAP);
    pool.resetState();
    text.draw(Rect(Point(40, 40), Point(359, 119)), Color::yellow);
    pool.release();
    g_drawPool.select(DrawPoolType::LAST);
    g_drawPool.drawObjects(pool);
    framebuffer->release();

    framebuffer->doScreenshot("text.png", 0, 0);
    g_renderDispatcher.poll();
    g_threadPool->waitForIdle();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    BenchGraphics graphics(SceneSize);
    if (!graphics.ok())
        return 1;
    bench::DejaVuFonts fonts;
    benchFont = fonts.loadSans(14);
    if (!benchFont)
        return 1;
    g_graphics.setViewportSize(SceneSize);
    g_drawPool.init();

    if (const char* folder = std::getenv("MORLIXA_BENCH_OUT")) {
        if (!drawSample(fonts, folder))
            std::fprintf(stderr, "could not draw text.png into %s\n", folder);
    }

    const int status = runBenchmarks(argc, argv);
    benchFont.reset();
    g_drawPool.terminate();
    return status;
}
