// One widget of a large screen changing its background, on Mesa's software renderer (headless), 800 x 600:
// the interface prepared into the foreground-UI pool as the UI manager does (the logic side) and the frame
// replayed and composed on the window where it changed (the render side), waiting until the renderer has
// drawn (glFinish).
//
// BM_OneBackgroundOfManyWidgets: a screen of 10,000 widgets, each with a background, a border, an image (a
// 16 x 16 PNG) and a label of DejaVu Sans 11 px; its reference is the same on a screen of 1,000 widgets laid
// out in the same cells.
// Each screen keeps a foreground pool of its own, so each frame compares with the screen's frame before.
// Goal: "time_vs_reference" at most 2 (the per-frame work follows what changed, not how many widgets there are).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "against_reference.h"
#include "core/event_dispatcher.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "lua/lua_interface.h"
#include "support/bench_foreground_frame.h"
#include "support/bench_graphics.h"
#include "support/bench_ui_resources.h"
#include "ui/interface_painter.h"
#include "ui/ui_widget.h"

namespace {

const Size ScreenSize(800, 600);
const char* const ImageFile = "/ui-damage-bench.png";

// A grid of widgets over the window, with its own foreground pool.
struct Screen
{
    UIWidgetPtr root;
    UIWidgetPtr changing;
    std::unique_ptr<DrawPool> pool;
    InterfacePainter painter;
    bool flip{false};
};

// Both screens lay their widgets out alike, 100 to a row of 8 x 6 pixel cells (10,000 fill the window), so
// the widget that changes has as many draws around it on either.
void buildScreen(Screen& screen, int widgets, const std::string& fontName)
{
    screen.root = UIWidget::create();
    screen.root->setRect(Rect(Point(), ScreenSize));
    constexpr int columns = 100;
    constexpr int cellWidth = 8;
    constexpr int cellHeight = 6;
    for (int i = 0; i < widgets; ++i) {
        const UIWidgetPtr item = UIWidget::create();
        screen.root->addChild(item);
        item->setRect(Rect((i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth - 1, cellHeight - 1));
        item->setBackgroundColor(Color(32, 48, static_cast<uint8_t>(72 + i % 100), 255));
        item->setBorderWidth(1);
        item->setBorderColor(Color(128, 144, 160, 255));
        item->setImageSource(ImageFile);
        item->setFont(fontName);
        item->setColor(Color::white);
        item->setText("w" + std::to_string(i % 100));
        if (i == widgets / 2 + columns / 2)
            screen.changing = item;
    }
    g_dispatcher.poll();
}

// Swaps the screen's pool in, changes one background, prepares the interface and draws the frame.
void changeOneBackground(Screen& screen)
{
    g_drawPool.exchangePool(screen.pool);
    screen.flip = !screen.flip;
    screen.changing->setBackgroundColor(screen.flip ? Color(255, 0, 0, 255) : Color(0, 0, 255, 255));
    paintForegroundFrame(screen.painter, *screen.root, ScreenSize);
    g_drawPool.exchangePool(screen.pool);
}

Screen largeScreen;
Screen smallScreen;

void BM_OneBackgroundOfManyWidgets(benchmark::State& state)
{
    for (int warm = 0; warm < 3; ++warm) {
        changeOneBackground(largeScreen);
        changeOneBackground(smallScreen);
    }
    bench::runAgainstReference(
        state, [] { changeOneBackground(largeScreen); }, [] { changeOneBackground(smallScreen); });
}
BENCHMARK(BM_OneBackgroundOfManyWidgets)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    BenchGraphics graphics(ScreenSize);
    if (!graphics.ok())
        return 1;
    g_graphics.setViewportSize(ScreenSize);
    g_drawPool.init();
    g_drawPool.setWindowKeepsFrame(true);

    const BenchUiResources resources("ui-damage-bench", ImageFile);
    if (!resources.font())
        return 1;

    g_lua.init();
    g_lua.registerClass<UIWidget>();
    g_dispatcher.init(1);
    largeScreen.pool = makeForegroundPool(ScreenSize);
    smallScreen.pool = makeForegroundPool(ScreenSize);
    buildScreen(largeScreen, 10000, resources.font()->getName());
    buildScreen(smallScreen, 1000, resources.font()->getName());

    const int status = runBenchmarks(argc, argv);

    for (Screen* screen : {&largeScreen, &smallScreen}) {
        screen->root->destroy();
        *screen = Screen{};
    }
    g_dispatcher.poll();
    g_lua.closeLuaState();
    g_drawPool.select(DrawPoolType::LAST);
    g_drawPool.terminate();
    return status;
}
