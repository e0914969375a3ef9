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
#include <memory>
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

// The reference: the same steps over plain arrays. Each item's values are copied from a source record (where
// the toolkit reads a widget), ordered, broken into lines, grown with limits, placed along both axes and
// rounded into an output rectangle (where the toolkit calls setRect).
struct PlainSource
{
    int32_t order;
    float grow, shrink;
    int width, height, minWidth, maxWidth, marginLeft, marginRight, marginTop, marginBottom;
};

struct PlainItem
{
    int index;
    int32_t order;
    double grow, shrink, base, size, minMain, maxMain, marginStart, marginEnd, cross, crossStart, crossEnd, pos;
    bool frozen;
};

struct PlainLine
{
    size_t begin, end;
    double cross, offset;
};

struct PlainRect
{
    int x, y, w, h;
};

struct PlainRow
{
    std::vector<PlainSource> sources;
    std::vector<PlainItem> items;
    std::vector<PlainLine> lines;
    std::vector<PlainRect> rects;
};

double plainMin(int limit) { return limit < 0 ? -1e300 : limit; }
double plainMax(int limit) { return limit <= 0 ? 1e300 : limit; }

void referenceLayout(PlainRow& row, double available, double availableCross)
{
    std::vector<PlainItem>& items = row.items;
    std::vector<PlainLine>& lines = row.lines;
    items.clear();
    lines.clear();
    for (size_t i = 0; i < row.sources.size(); ++i) {
        const PlainSource& s = row.sources[i];
        const double minMain = plainMin(s.minWidth), maxMain = plainMax(s.maxWidth);
        items.push_back({int(i), s.order, std::max(0.0f, s.grow), std::max(0.0f, s.shrink), double(s.width),
                         std::min(maxMain, std::max(minMain, double(s.width))), minMain, maxMain,
                         double(s.marginLeft), double(s.marginRight), double(s.height), double(s.marginTop),
                         double(s.marginBottom), 0, false});
    }
    const auto byOrder = [](const PlainItem& a, const PlainItem& b) {
        return a.order != b.order ? a.order < b.order : a.index < b.index;
    };
    if (!std::is_sorted(items.begin(), items.end(), byOrder))
        std::stable_sort(items.begin(), items.end(), byOrder);

    PlainLine line{0, 0, 0, 0};
    double sum = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const double outer = items[i].marginStart + items[i].size + items[i].marginEnd;
        if (line.end > line.begin) {
            sum += Gap;
            if (sum + outer - 0.5 > available) {
                lines.push_back(line);
                line = {i, i, 0, 0};
                sum = 0;
            }
        }
        line.end = i + 1;
        sum += outer;
    }
    lines.push_back(line);

    double totalCross = Gap * double(lines.size() - 1);
    for (PlainLine& l : lines) {
        l.cross = 0;
        for (size_t i = l.begin; i < l.end; ++i)
            l.cross = std::max(l.cross, items[i].cross + items[i].crossStart + items[i].crossEnd);
        totalCross += l.cross;

        double used = Gap * double(l.end - l.begin - 1);
        for (size_t i = l.begin; i < l.end; ++i) {
            used += items[i].marginStart + items[i].size + items[i].marginEnd;
            items[i].frozen = false;
        }
        double freeSpace = available - used;
        bool froze = freeSpace > 0.1;
        while (froze && freeSpace > 0.1) {
            froze = false;
            double weight = 0;
            for (size_t i = l.begin; i < l.end; ++i)
                weight += items[i].frozen ? 0 : items[i].grow;
            if (weight <= 0)
                break;
            const double share = freeSpace / weight;
            for (size_t i = l.begin; i < l.end && freeSpace > 0.1; ++i) {
                PlainItem& item = items[i];
                if (item.frozen)
                    continue;
                double add = share * item.grow;
                if (item.size + add > item.maxMain) {
                    item.frozen = froze = true;
                    add = item.maxMain - item.size;
                }
                item.size += add;
                freeSpace -= add;
            }
        }
        double cursor = 0;
        for (size_t i = l.begin; i < l.end; ++i) {
            cursor += items[i].marginStart;
            items[i].pos = cursor;
            cursor += items[i].size + items[i].marginEnd + Gap;
        }
    }

    const double extra = std::max(0.0, availableCross - totalCross) / double(lines.size());
    double offset = 0;
    for (PlainLine& l : lines) {
        l.cross += extra;
        l.offset = offset;
        offset += l.cross + Gap;
    }
    const auto rounded = [](double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); };
    row.rects.resize(items.size());
    for (const PlainLine& l : lines) {
        for (size_t i = l.begin; i < l.end; ++i) {
            const PlainItem& item = items[i];
            const double cross = std::min(std::max(0.0, l.cross - item.crossStart - item.crossEnd), item.cross);
            row.rects[item.index] = {rounded(item.pos), rounded(l.offset + item.crossStart),
                                     std::max(0, rounded(item.size)), std::max(0, rounded(cross))};
        }
    }
    benchmark::DoNotOptimize(row.rects.data());
}

PlainRow plainRow()
{
    PlainRow row;
    for (int i = 0; i < ItemCount; ++i)
        row.sources.push_back({0, itemGrow(i), 1.0f, itemWidth(i), ItemHeight, -1, -1, 0, 0, 0, 0});
    return row;
}

// Built on first use and dropped by main before the UI shuts down: a widget outliving it would be unregistered
// from torn-down globals at exit.
std::unique_ptr<Row> wrapRow;

void BM_FlexWrapRow(benchmark::State& state)
{
    if (!wrapRow)
        wrapRow = std::make_unique<Row>();
    Row& row = *wrapRow;
    PlainRow plain = plainRow();
    // Both sides must produce the same rectangles, or the ratio compares different work.
    row.container->resize(1000, 400);
    LayoutFlex::update(row.container);
    referenceLayout(plain, 1000, 400);
    for (size_t i = 0; i < plain.rects.size(); ++i) {
        const PlainRect& r = plain.rects[i];
        if (row.container->getChildByIndex(int32_t(i) + 1)->getRect() != Rect(r.x, r.y, r.w, r.h)) {
            state.SkipWithError(("item " + std::to_string(i) + " differs from the reference").c_str());
            return;
        }
    }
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
            referenceLayout(plain, referenceWide ? 1200 : 1000, 400);
        });
}
BENCHMARK(BM_FlexWrapRow)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReferenceFlexLines(benchmark::State& state)
{
    PlainRow plain = plainRow();
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        referenceLayout(plain, wide ? 1200 : 1000, 400);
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
    wrapRow.reset();
    g_ui.terminate();
    g_dispatcher.poll();
    g_lua.closeLuaState();
    return 0;
}
