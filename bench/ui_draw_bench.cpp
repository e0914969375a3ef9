// Drawing the user interface into the foreground-UI pool on Mesa's software renderer (headless).
//
// The screen: 500 widgets under the root, 25 panels of 19 items, each with a background; the panels have a
// one-pixel border, every other item an image (a 16 x 16 PNG), every third item a border of its own, and
// every item a label of DejaVu Sans 11 px (fonts-dejavu-core), centred, drawn by the widget's text part.
//
// BM_IdleUiFrame: UIManager::render of the unchanged screen, each frame on the real clock as the logic loop
// prepares it; BM_ReferencePoolQuads: the same rectangles and glyph quads added to the pool directly. The goal is an idle
// frame at most twice the reference's time: cached image coordinates leave one submission per part. The two
// run one after the other, not in turns: the pool compares each frame with the one before, and frames of
// the other side would always differ.
// The counter "published" is frames handed to the render thread per prepared frame: an idle interface is
// republished only at the pool's refresh delay, so it stays at most 0.01; in BM_ChangingUiFrame, where a
// widget changes colour every frame, it is 1. Published frames are replayed outside the measured time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "graphics/texture_manager.h"
#include "lua/lua_interface.h"
#include "support/bench_graphics.h"
#include "support/bench_ui_resources.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

const Size ScreenSize(800, 600);
constexpr int PanelCount = 25;
constexpr int ItemsPerPanel = 19;
const char* const ImageFile = "/ui-draw-bench.png";
constexpr Fw::AlignmentFlag LabelAlign = Fw::AlignCenter;

// What one widget of the screen draws, for the reference.
struct WidgetParts
{
    Rect rect;
    Color background;
    bool image{false};
    int border{0};
    // The label's glyphs: (destination, source in the font's texture).
    std::vector<std::pair<Rect, Rect>> glyphs;
};

std::vector<WidgetParts> screenParts;
UIWidgetPtr changingWidget;
BitmapFontPtr labelFont;

std::vector<std::pair<Rect, Rect>> labelGlyphs(const std::string& text, const Rect& rect)
{
    std::vector<Point> positions;
    Size textSize;
    labelFont->calculateGlyphsPositions(text, LabelAlign, positions, &textSize);
    return labelFont->getDrawTextCoords(text, textSize, LabelAlign, rect, positions);
}

void buildScreen()
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    for (int p = 0; p < PanelCount; ++p) {
        const UIWidgetPtr panel = UIWidget::create();
        root->addChild(panel);
        const Rect panelRect((p % 5) * 160, (p / 5) * 120, 156, 116);
        panel->setRect(panelRect);
        panel->setBackgroundColor(Color(40, 40, 60, 255));
        panel->setBorderWidth(1);
        panel->setBorderColor(Color(200, 200, 200, 255));
        screenParts.push_back({panelRect, Color(40, 40, 60, 255), false, 1, {}});
        for (int i = 0; i < ItemsPerPanel; ++i) {
            const UIWidgetPtr item = UIWidget::create();
            panel->addChild(item);
            const Rect itemRect(panelRect.left() + 2 + (i % 4) * 38, panelRect.top() + 2 + (i / 4) * 22, 36, 20);
            item->setRect(itemRect);
            const Color background(static_cast<uint8_t>(60 + i * 8), 80, static_cast<uint8_t>(100 + p * 4), 255);
            item->setBackgroundColor(background);
            const std::string label = "N" + std::to_string(p * ItemsPerPanel + i);
            item->setFont(labelFont->getName());
            item->setTextAlign(LabelAlign);
            item->setColor(Color::white);
            item->setText(label);
            WidgetParts parts{itemRect, background, i % 2 == 0, i % 3 == 0 ? 1 : 0, labelGlyphs(label, itemRect)};
            if (parts.image)
                item->setImageSource(ImageFile);
            if (parts.border > 0) {
                item->setBorderWidth(parts.border);
                item->setBorderColor(Color::white);
            }
            screenParts.push_back(parts);
            if (!changingWidget)
                changingWidget = item;
        }
    }
    g_dispatcher.poll();
}

void drawReference(const TexturePtr& image)
{
    const Rect imageSource(0, 0, image->getWidth(), image->getHeight());
    const TexturePtr& glyphs = labelFont->getTexture();
    for (const WidgetParts& parts : screenParts) {
        g_drawPool.addFilledRect(parts.rect, parts.background);
        if (parts.image)
            g_drawPool.addTexturedRect(parts.rect, image, imageSource);
        if (const int w = parts.border; w > 0) {
            const Rect& r = parts.rect;
            g_drawPool.addFilledRect(Rect(Point(r.left(), r.top()), Point(r.right(), r.top() + w - 1)), Color::white);
            g_drawPool.addFilledRect(Rect(Point(r.right() - w + 1, r.top()), Point(r.right(), r.bottom())), Color::white);
            g_drawPool.addFilledRect(Rect(Point(r.left(), r.bottom() - w + 1), Point(r.right(), r.bottom())), Color::white);
            g_drawPool.addFilledRect(Rect(Point(r.left(), r.top()), Point(r.left() + w - 1, r.bottom())), Color::white);
        }
        for (const auto& [dest, src] : parts.glyphs)
            g_drawPool.addTexturedRect(dest, glyphs, src, Color::white);
    }
}

DrawPool& foreground() { return *g_drawPool.get(DrawPoolType::FOREGROUND); }

// Replays a published frame, as the render thread would; true when there was one.
bool takePublished()
{
    if (!foreground().isReady())
        return false;
    g_drawPool.drawObjects(foreground());
    return true;
}

void prepareUi()
{
    g_clock.update();
    g_ui.render(DrawPoolType::FOREGROUND);
}

void prepareReference()
{
    static const TexturePtr image = g_textures.getTexture(ImageFile);
    g_clock.update();
    g_drawPool.preDraw(
        DrawPoolType::FOREGROUND, [] { drawReference(image); }, nullptr,
        Rect(Point(), ScreenSize), Rect());
}

// Replays what the last preparation published, outside the measured time, and counts it.
void settle(benchmark::State& state, int64_t& published)
{
    if (!foreground().isReady())
        return;
    state.PauseTiming();
    published += takePublished() ? 1 : 0;
    state.ResumeTiming();
}

void BM_IdleUiFrame(benchmark::State& state)
{
    prepareUi();
    takePublished();
    int64_t published = 0;
    for (auto _ : state) {
        prepareUi();
        settle(state, published);
    }
    state.counters["published"] = static_cast<double>(published) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleUiFrame)->Unit(benchmark::kMicrosecond);

void BM_ReferencePoolQuads(benchmark::State& state)
{
    prepareReference();
    takePublished();
    int64_t published = 0;
    for (auto _ : state) {
        prepareReference();
        settle(state, published);
    }
    state.counters["published"] = static_cast<double>(published) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReferencePoolQuads)->Unit(benchmark::kMicrosecond);

void BM_ChangingUiFrame(benchmark::State& state)
{
    prepareUi();
    takePublished();
    int64_t published = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        changingWidget->setBackgroundColor(flip ? Color(255, 0, 0, 255) : Color(0, 0, 255, 255));
        prepareUi();
        settle(state, published);
    }
    state.counters["published"] = static_cast<double>(published) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ChangingUiFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    BenchGraphics graphics(ScreenSize);
    if (!graphics.ok())
        return 1;
    g_graphics.setViewportSize(ScreenSize);
    g_drawPool.init();
    foreground().resize(ScreenSize);

    const BenchUiResources resources("ui-draw-bench", ImageFile);
    labelFont = resources.font();
    if (!labelFont)
        return 1;

    g_lua.init();
    g_lua.registerClass<UIWidget>();
    g_dispatcher.init(1);
    g_ui.init();
    g_ui.resize(ScreenSize);
    buildScreen();

    const int status = runBenchmarks(argc, argv);

    changingWidget = nullptr;
    g_ui.terminate();
    g_dispatcher.poll();
    g_lua.closeLuaState();
    labelFont.reset();
    g_drawPool.select(DrawPoolType::LAST);
    g_drawPool.terminate();
    return status;
}
