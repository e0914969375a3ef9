// Loading a generated HTML page through g_html.load until the relayout drain ends, against loading the same
// widget tree with the same rectangles from vtui text (each widget's size and its offsets in its parent written
// out as anchors and margins) with g_ui.loadUIFromString until the deferred phase is empty. The page holds
// 2,000 elements: 40 sections of inline-blocks that wrap, two floats, a cleared block and stacked blocks, then
// a table of 8 rows of 8 px cells. "time_vs_reference" is the HTML load's time over the vtui load's; the goal
// is at most 2.0: parsing, the cascade and the flow cost at most as much again as the toolkit's own path.
// The trees of the previous iteration are destroyed outside the measured time.
//
// Two more measure how loading grows with the page, each against a smaller page of the same kind loaded in
// the same iterations:
// - BM_PlaceLongList: 2,000 stacked "p" blocks in one "div" against 200; "time_per_block_vs_reference" is the
//   time per block over the smaller list's, at most 2.0 (placing a block does not depend on its siblings);
// - BM_LoadPage: the sectioned page at 10,000 elements against 1,000; "time_vs_reference" at most 15.
// And one how taking widgets out grows with their siblings:
// - BM_RemoveSiblingWidgets: 20,000 sibling divs (and 2,000, to show the growth) taken out one at a time,
//   as a script's remove('div') on their container does, then the container destroyed and the relayout
//   drained, against loading that page in the same iteration; "time_vs_reference" at most 3.0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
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
constexpr int ShortListBlocks = 200;
constexpr int LongListBlocks = 2000;
constexpr int SmallPageElements = 1000;
constexpr int LargePageElements = 10000;
constexpr int SiblingWidgets = 20000;

std::string pageText(int sectionCount = SectionCount, int tableRows = TableRows, int trailingBlocks = TrailingBlocks)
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
    for (int s = 0; s < sectionCount; ++s) {
        text += "<div class=\"section\">";
        for (int i = 0; i < InlineBlocksPerSection; ++i)
            text += "<span></span>";
        text += "<div class=\"left\"></div><div class=\"right\"></div><div class=\"clear\"></div>";
        for (int b = 0; b < BlocksPerSection; ++b)
            text += "<div class=\"row\"></div>";
        text += "</div>";
    }
    text += "<table>";
    for (int r = 0; r < tableRows; ++r) {
        text += "<tr>";
        for (int c = 0; c < TableColumns; ++c)
            text += "<td></td>";
        text += "</tr>";
    }
    text += "</table>";
    for (int b = 0; b < trailingBlocks; ++b)
        text += "<div class=\"row\"></div>";
    text += "</div></html>";
    return text;
}

// The sectioned page at about `elements` elements: its sections (48 elements each), the table, and stacked
// blocks for the rest.
std::string sizedPageText(int elements)
{
    constexpr int SectionElements = 1 + InlineBlocksPerSection + 3 + BlocksPerSection;
    constexpr int TableElements = 1 + TableRows * (1 + TableColumns);
    const int sections = (elements - 1 - TableElements) / SectionElements;
    return pageText(sections, TableRows, elements - 1 - TableElements - sections * SectionElements);
}

// A 400 px wide div holding `count` copies of `element`, under a sheet that adds `rules` to the div's.
std::string containerOf(int count, std::string_view element, std::string_view rules)
{
    std::string text = "<style>div { display: block; width: 400px; height: auto; } ";
    text += rules;
    text += "</style><html><div id=\"list\">";
    for (int i = 0; i < count; ++i)
        text += element;
    text += "</div></html>";
    return text;
}

std::string longListText(int blocks)
{
    return containerOf(blocks, "<p></p>", "p { display: block; height: 10px; margin: 2px; }");
}

std::string siblingsText(int count)
{
    return containerOf(count, "<div class=\"item\"></div>", ".item { height: 4px; margin-top: 1px; }");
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
        dir.write("modules/bench/list200.html", longListText(ShortListBlocks));
        dir.write("modules/bench/list2000.html", longListText(LongListBlocks));
        dir.write("modules/bench/page1000.html", sizedPageText(SmallPageElements));
        dir.write("modules/bench/page10000.html", sizedPageText(LargePageElements));
        for (const int count : {SiblingWidgets / 10, SiblingWidgets})
            dir.write("modules/bench/siblings" + std::to_string(count) + ".html", siblingsText(count));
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
    // Never destroyed as a static: its destructor would run before the exit hook that ends it (registered
    // during construction), and the hook would then release the holder a second time.
    static Page* const instance = new Page;
    return *instance;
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

uint32_t loadHtmlPage(const std::string& file = "page.html")
{
    const uint32_t id = g_html.load("bench", file, page().holder);
    runDeferredPhase();
    return id;
}

// Loads `file` as the measured work and `referenceFile` beside it, each into the empty holder; false (with
// the benchmark skipped) when either page does not build `elements` and `referenceElements` widgets.
bool loadPagesAgainstEachOther(benchmark::State& state, const std::string& file, size_t elements,
                               const std::string& referenceFile, size_t referenceElements)
{
    page();
    for (const auto& [name, count] : {std::pair{file, elements}, std::pair{referenceFile, referenceElements}}) {
        const uint32_t id = loadHtmlPage(name);
        const UIWidgetPtr root = g_html.getRootWidget(id);
        const size_t built = root ? root->recursiveGetChildren().size() + 1 : 0;
        g_html.destroy(id);
        runDeferredPhase();
        if (built != count) {
            state.SkipWithError((name + " built " + std::to_string(built) + " widgets").c_str());
            return false;
        }
    }
    uint32_t document = 0;
    const auto clear = [&] {
        if (document) {
            g_html.destroy(document);
            document = 0;
        }
        runDeferredPhase();
        g_lua.collectGarbage();
    };
    loadAgainstReference(
        state, [&] { document = loadHtmlPage(file); }, [&] { document = loadHtmlPage(referenceFile); }, clear);
    clear();
    return true;
}

void BM_PlaceLongList(benchmark::State& state)
{
    if (!loadPagesAgainstEachOther(state, "list2000.html", LongListBlocks + 1, "list200.html", ShortListBlocks + 1))
        return;
    state.counters["time_per_block_vs_reference"] =
        state.counters["time_vs_reference"] * ShortListBlocks / static_cast<double>(LongListBlocks);
}
BENCHMARK(BM_PlaceLongList)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadPage(benchmark::State& state)
{
    loadPagesAgainstEachOther(state, "page10000.html", LargePageElements, "page1000.html", SmallPageElements);
}
BENCHMARK(BM_LoadPage)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RemoveSiblingWidgets(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    page();
    const auto count = static_cast<int>(state.range(0));
    const std::string file = "siblings" + std::to_string(count) + ".html";
    double measuredSeconds = 0;
    double referenceSeconds = 0;
    bool removedAll = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        const uint32_t document = loadHtmlPage(file);
        const auto middle = Clock::now();
        const UIWidgetPtr list = g_html.getRootWidget(document);
        const bool loaded = list && list->getChildCount() == count;
        const uint64_t removed = list ? list->remove("div") : 0;
        const bool emptied = list && !list->hasChildren() && list->getHtmlNode()->children.empty();
        g_html.destroy(document);
        runDeferredPhase();
        const auto end = Clock::now();
        removedAll = removedAll && loaded && removed == static_cast<uint64_t>(count) && emptied && list->isDestroyed();
        g_lua.collectGarbage();
        referenceSeconds += std::chrono::duration<double>(middle - start).count();
        const double measured = std::chrono::duration<double>(end - middle).count();
        measuredSeconds += measured;
        state.SetIterationTime(measured);
    }
    if (!removedAll)
        state.SkipWithError("the siblings were not all built and removed");
    else if (referenceSeconds > 0)
        state.counters["time_vs_reference"] = measuredSeconds / referenceSeconds;
}
BENCHMARK(BM_RemoveSiblingWidgets)
    ->Arg(SiblingWidgets / 10)
    ->Arg(SiblingWidgets)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
