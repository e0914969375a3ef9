// Loading a generated HTML page through g_html.load until the relayout drain ends, against loading the same
// widget tree with the same rectangles from vtui text (each widget's size and its offsets in its parent written
// out as anchors and margins) with g_ui.loadUIFromString until the deferred phase is empty. The page holds
// 2,000 elements: 40 sections of inline-blocks that wrap, two floats, a cleared block and stacked blocks, then
// a table of 8 rows of 8 px cells. "time_vs_reference" is the HTML load's time over the vtui load's; the goal
// is at most 2.0: parsing, the cascade and the flow cost at most as much again as the toolkit's own path.
// The trees of the previous iteration are destroyed outside the measured time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "html/widgets/html_manager.h"
#include "lua/lua_interface.h"
#include "support/temp_dir.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

constexpr int SectionCount = 40;
constexpr int InlineBlocksPerSection = 24;
constexpr int BlocksPerSection = 20;
constexpr int TableRows = 8;
constexpr int TableColumns = 8;
// The page, its sections and the table with its rows and cells come to 1,994; blocks at the end make 2,000.
constexpr int TrailingBlocks = 6;
constexpr int ElementCount = 1 + SectionCount * (1 + InlineBlocksPerSection + 3 + BlocksPerSection) + 1 +
                             TableRows * (1 + TableColumns) + TrailingBlocks;
static_assert(ElementCount == 2000);

std::string pageText()
{
    std::string text = R"(<style>
div { display: block; width: auto; height: auto; }
span { display: inline-block; width: 90px; height: 16px; margin: 2px; }
.section { margin-bottom: 4px; }
.row { height: 12px; margin-top: 1px; }
.left { float: left; width: 40px; height: 30px; }
.right { float: right; width: 50px; height: 20px; }
.clear { clear: both; height: 6px; }
table { display: table; width: 640px; height: auto; }
tr { display: table-row; width: auto; height: auto; }
td { display: table-cell; width: 80px; height: 14px; }
#page { width: 800px; text-align: left; }
</style>
<html><div id="page">)";
    for (int s = 0; s < SectionCount; ++s) {
        text += "<div class=\"section\">";
        for (int i = 0; i < InlineBlocksPerSection; ++i)
            text += "<span></span>";
        text += "<div class=\"left\"></div><div class=\"right\"></div><div class=\"clear\"></div>";
        for (int b = 0; b < BlocksPerSection; ++b)
            text += "<div class=\"row\"></div>";
        text += "</div>";
    }
    text += "<table>";
    for (int r = 0; r < TableRows; ++r) {
        text += "<tr>";
        for (int c = 0; c < TableColumns; ++c)
            text += "<td></td>";
        text += "</tr>";
    }
    text += "</table>";
    for (int b = 0; b < TrailingBlocks; ++b)
        text += "<div class=\"row\"></div>";
    text += "</div></html>";
    return text;
}

// The loaded HTML tree as vtui: each widget at its offset in its parent, with its size.
void writeVtui(const UIWidgetPtr& widget, int depth, std::string& text)
{
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    const UIWidgetPtr parent = widget->getParent();
    const Rect rect = widget->getRect();
    const Rect parentRect = parent->getPaddingRect();
    text += indent + "UIWidget\n";
    text += indent + "  size: " + std::to_string(rect.width()) + " " + std::to_string(rect.height()) + "\n";
    text += indent + "  anchors.top: parent.top\n" + indent + "  anchors.left: parent.left\n";
    text += indent + "  margin-top: " + std::to_string(rect.top() - parentRect.top()) + "\n";
    text += indent + "  margin-left: " + std::to_string(rect.left() - parentRect.left()) + "\n";
    for (const UIWidgetPtr& child : widget->getChildren())
        writeVtui(child, depth + 1, text);
}

void runDeferredPhase()
{
    do {
        g_dispatcher.poll();
    } while (!g_dispatcher.beginIdle());
    g_dispatcher.endIdle();
}

struct Page;
Page& page();

struct Page
{
    Page()
    {
        g_resources.init(nullptr);
        if (!g_resources.setWriteDir(dir.path().string(), false))
            std::fprintf(stderr, "cannot mount %s\n", dir.path().c_str());
        dir.write("modules/bench/page.html", pageText());
        g_lua.init();
        g_lua.registerClass<UIWidget>();
        g_lua.bindClassStaticFunction<UIWidget>("create", [] { return UIWidget::create(); });
        // Widgets of styles the UI manager does not know are built as UIHTML.
        g_lua.loadBuffer("UIHTML = UIWidget", "=bench");
        g_lua.safeCall(0, 0);
        g_dispatcher.init(1);
        g_ui.init();
        g_html.init();
        holder = UIWidget::create();
        g_ui.getRootWidget()->addChild(holder);
        holder->setRect(Rect(0, 0, 800, 4000));
        // Before the statics go: widgets left to static destruction would outlive the statistics that count them.
        std::atexit([] { page().end(); });
    }

    void end()
    {
        holder->destroy();
        holder.reset();
        g_html.terminate();
        g_ui.terminate();
        g_dispatcher.poll();
    }

    TempDir dir;
    UIWidgetPtr holder;
};

Page& page()
{
    static Page instance;
    return instance;
}

// Runs `load` as the measured work and `reference` beside it, each after `clear` has removed the previous
// tree outside the measured time.
template<typename Load, typename Reference, typename Clear>
void loadAgainstReference(benchmark::State& state, Load&& load, Reference&& reference, Clear&& clear)
{
    using Clock = std::chrono::steady_clock;
    double measuredSeconds = 0;
    double referenceSeconds = 0;
    int64_t referenceRuns = 0;
    for (auto _ : state) {
        clear();
        const auto start = Clock::now();
        load();
        const double measuredTime = std::chrono::duration<double>(Clock::now() - start).count();
        measuredSeconds += measuredTime;
        state.SetIterationTime(measuredTime);
        if (referenceRuns == 0 || referenceSeconds <= measuredSeconds) {
            clear();
            const auto middle = Clock::now();
            reference();
            referenceSeconds += std::chrono::duration<double>(Clock::now() - middle).count();
            ++referenceRuns;
        }
    }
    if (referenceSeconds > 0 && measuredSeconds > 0) {
        state.counters["time_vs_reference"] = (measuredSeconds / static_cast<double>(state.iterations())) /
                                              (referenceSeconds / static_cast<double>(referenceRuns));
    }
}

uint32_t loadHtmlPage()
{
    const uint32_t id = g_html.load("bench", "page.html", page().holder);
    runDeferredPhase();
    return id;
}

void BM_LoadHtmlPage(benchmark::State& state)
{
    Page& p = page();
    // One load gives the rectangles the vtui text writes out.
    const uint32_t first = loadHtmlPage();
    const UIWidgetPtr pageWidget = g_html.getRootWidget(first);
    if (!pageWidget || pageWidget->recursiveGetChildren().size() + 1 != ElementCount) {
        state.SkipWithError("the page did not load");
        return;
    }
    std::string vtui;
    writeVtui(pageWidget, 0, vtui);
    std::vector<Rect> htmlRects;
    for (const UIWidgetPtr& widget : pageWidget->recursiveGetChildren())
        htmlRects.push_back(widget->getRect());
    g_html.destroy(first);
    runDeferredPhase();

    uint32_t document = 0;
    UIWidgetPtr vtuiPage;
    const auto clear = [&] {
        if (document) {
            g_html.destroy(document);
            document = 0;
        }
        if (vtuiPage) {
            vtuiPage->destroy();
            vtuiPage.reset();
        }
        runDeferredPhase();
        g_lua.collectGarbage();
    };
    loadAgainstReference(
        state, [&] { document = loadHtmlPage(); },
        [&] {
            vtuiPage = g_ui.loadUIFromString(vtui, p.holder);
            runDeferredPhase();
        },
        clear);

    // The vtui tree holds the HTML tree's rectangles (each loaded alone into the holder).
    clear();
    vtuiPage = g_ui.loadUIFromString(vtui, p.holder);
    runDeferredPhase();
    const std::vector<UIWidgetPtr> plain = vtuiPage->recursiveGetChildren();
    bool same = plain.size() == htmlRects.size();
    for (size_t i = 0; same && i < plain.size(); ++i)
        same = plain[i]->getRect() == htmlRects[i];
    if (!same)
        state.SkipWithError("the vtui tree does not hold the HTML tree's rectangles");
    clear();
}
BENCHMARK(BM_LoadHtmlPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadVtuiPage(benchmark::State& state)
{
    Page& p = page();
    const uint32_t first = loadHtmlPage();
    std::string vtui;
    writeVtui(g_html.getRootWidget(first), 0, vtui);
    g_html.destroy(first);
    runDeferredPhase();
    UIWidgetPtr vtuiPage;
    for (auto _ : state) {
        state.PauseTiming();
        if (vtuiPage) {
            vtuiPage->destroy();
            runDeferredPhase();
            vtuiPage.reset();
            g_lua.collectGarbage();
        }
        state.ResumeTiming();
        vtuiPage = g_ui.loadUIFromString(vtui, p.holder);
        runDeferredPhase();
    }
    if (vtuiPage)
        vtuiPage->destroy();
}
BENCHMARK(BM_LoadVtuiPage)->Unit(benchmark::kMillisecond);

} // namespace
