// The flex layout of one wrapping row of 1,000 px items (grow, shrink and gaps), against the same line
// breaking, growing and placing over a plain array. Each iteration switches the row between 1,000 and 1,200
// pixels wide, so every pass moves items between lines. "time_vs_reference" is the layout's time over the
// array's; the goal is at most 3.0: the toolkit should add only reading widget values and setRect.
//
// With MORLIXA_BENCH_OUT naming a folder it first writes "flex.txt" there: for each small flex example of
// the tests, in order, one line of its items' "x,y,w,h" (from the content box) in child order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "against_reference.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "lua/lua_interface.h"
#include "ui/flex_examples.h"
#include "ui/ui_flex_layout.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

constexpr int ItemCount = 1000;
constexpr int Gap = 4;
constexpr int ItemHeight = 12;

int itemWidth(int i) { return 20 + (i % 7) * 5; }
float itemGrow(int i) { return static_cast<float>(i % 3); }

struct Row
{
    Row()
    {
        container = UIWidget::create();
        container->setDisplay(DisplayType::Flex);
        container->setFlexWrap(FlexWrap::Wrap);
        container->setGaps(Gap, Gap);
        container->setRect(Rect(0, 0, 1000, 400));
        for (int i = 0; i < ItemCount; ++i) {
            const UIWidgetPtr item = UIWidget::create();
            container->addChild(item);
            item->setWidth(std::string_view(std::to_string(itemWidth(i)) + "px"));
            item->setHeight(std::string_view(std::to_string(ItemHeight) + "px"));
            item->setFlexGrow(itemGrow(i));
        }
    }
    UIWidgetPtr container;
};

// The reference: the same items as plain numbers, broken into lines, grown and placed.
struct PlainItem
{
    double base, grow, shrink, size;
    int x, y, w, h;
};

void referenceLayout(std::vector<PlainItem>& items, double available)
{
    size_t first = 0;
    double lineY = 0;
    while (first < items.size()) {
        size_t last = first;
        double sum = items[first].base;
        while (last + 1 < items.size() && sum + Gap + items[last + 1].base - 0.5 <= available) {
            sum += Gap + items[last + 1].base;
            ++last;
        }
        double weight = 0;
        for (size_t i = first; i <= last; ++i) {
            items[i].size = items[i].base;
            weight += items[i].grow;
        }
        const double freeSpace = available - sum;
        if (freeSpace > 0.1 && weight > 0) {
            for (size_t i = first; i <= last; ++i)
                items[i].size += freeSpace / weight * items[i].grow;
        }
        double cursor = 0;
        for (size_t i = first; i <= last; ++i) {
            PlainItem& item = items[i];
            item.x = static_cast<int>(std::lround(cursor));
            item.y = static_cast<int>(std::lround(lineY));
            item.w = static_cast<int>(std::lround(item.size));
            item.h = ItemHeight;
            cursor += item.size + Gap;
        }
        lineY += ItemHeight + Gap;
        first = last + 1;
    }
    benchmark::DoNotOptimize(items.data());
}

std::vector<PlainItem> plainItems()
{
    std::vector<PlainItem> items;
    for (int i = 0; i < ItemCount; ++i)
        items.push_back({double(itemWidth(i)), itemGrow(i), 1.0, 0, 0, 0, 0, 0});
    return items;
}

void BM_FlexWrapRow(benchmark::State& state)
{
    static Row row;
    std::vector<PlainItem> items = plainItems();
    bool wide = false;
    bool referenceWide = false;
    bench::runAgainstReference(
        state,
        [&] {
            wide = !wide;
            row.container->resize(wide ? 1200 : 1000, 400);
            LayoutFlex::update(row.container);
        },
        [&] {
            referenceWide = !referenceWide;
            referenceLayout(items, referenceWide ? 1200 : 1000);
        });
}
BENCHMARK(BM_FlexWrapRow)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReferenceFlexLines(benchmark::State& state)
{
    std::vector<PlainItem> items = plainItems();
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        referenceLayout(items, wide ? 1200 : 1000);
    }
}
BENCHMARK(BM_ReferenceFlexLines)->Unit(benchmark::kMicrosecond);

bool writeExamples(const std::string& folder)
{
    std::ofstream out(folder + "/flex.txt");
    for (const FlexExample& example : flexExamples()) {
        const std::vector<std::string> rects = layOutFlexExample(example);
        for (size_t i = 0; i < rects.size(); ++i)
            out << (i ? " " : "") << rects[i];
        out << '\n';
    }
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    g_resources.init(nullptr);
    g_lua.init();
    // Geometry events look the widgets' script fields up through their class.
    g_lua.registerClass<UIWidget>();
    g_dispatcher.init(1);
    g_ui.init();
    if (const char* folder = std::getenv("MORLIXA_BENCH_OUT"); folder && !writeExamples(folder)) {
        std::fprintf(stderr, "cannot write %s/flex.txt\n", folder);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
