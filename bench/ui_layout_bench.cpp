// Relaying out an anchored interface after a window resize, against reading the same interface's layout
// text. 2,000 widgets: 40 panels stacked under the root, each holding 49 children anchored top to the
// previous sibling and left and right to the panel. Each iteration switches the root between 800x600 and
// 1000x700 and runs the dispatcher until its deferred phase is empty (the geometry events included).
// "time_vs_reference" is the relayout's time over the parse's; the goal is at most 1.0.
//
// Loading a styled layout of 500 widgets (25 panels of 20: a panel with a vertical box and 19 items, styles
// of about ten keys, anchors) with g_ui.loadUIFromString until the deferred phase is empty, against parsing
// the same text; the goal is at most 10.0. The tree of the previous iteration is destroyed outside the
// measured time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <string>

#include "against_reference.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "core/vtml_document.h"
#include "lua/lua_interface.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

constexpr int PanelCount = 40;
constexpr int ChildrenPerPanel = 49;
constexpr int ChildHeight = 4;

void buildInterface()
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    for (int p = 0; p < PanelCount; ++p) {
        const UIWidgetPtr panel = UIWidget::create();
        panel->setId("panel" + std::to_string(p));
        root->addChild(panel);
        panel->resize(10, ChildrenPerPanel * ChildHeight);
        panel->addAnchor(Fw::AnchorTop, p == 0 ? "parent" : "prev", p == 0 ? Fw::AnchorTop : Fw::AnchorBottom);
        panel->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        panel->addAnchor(Fw::AnchorRight, "parent", Fw::AnchorRight);
        for (int c = 0; c < ChildrenPerPanel; ++c) {
            const UIWidgetPtr child = UIWidget::create();
            panel->addChild(child);
            child->resize(10, ChildHeight);
            child->addAnchor(Fw::AnchorTop, c == 0 ? "parent" : "prev", c == 0 ? Fw::AnchorTop : Fw::AnchorBottom);
            child->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
            child->addAnchor(Fw::AnchorRight, "parent", Fw::AnchorRight);
        }
    }
    g_dispatcher.poll();
}

// The same interface written as a layout file.
std::string interfaceText()
{
    std::string text;
    for (int p = 0; p < PanelCount; ++p) {
        text += "UIWidget\n  id: panel" + std::to_string(p) + "\n  height: " + std::to_string(ChildrenPerPanel * ChildHeight) + "\n";
        text += p == 0 ? "  anchors.top: parent.top\n" : "  anchors.top: prev.bottom\n";
        text += "  anchors.left: parent.left\n  anchors.right: parent.right\n";
        for (int c = 0; c < ChildrenPerPanel; ++c) {
            text += "  UIWidget\n    height: " + std::to_string(ChildHeight) + "\n";
            text += c == 0 ? "    anchors.top: parent.top\n" : "    anchors.top: prev.bottom\n";
            text += "    anchors.left: parent.left\n    anchors.right: parent.right\n";
        }
    }
    return text;
}

constexpr int StyledPanelCount = 25;
constexpr int ItemsPerPanel = 19;

std::string styledInterfaceText()
{
    std::string text = R"(Item < UIWidget
  size: 100 20
  margin: 1 2
  padding: 1
  min-width: 10
  max-width: 400
  focusable: false
  phantom: false
  enabled: true
  visible: true
  auto-focus: none
  $hover:
    x: 1
Panel < UIWidget
  width: 300
  padding: 4
  margin-top: 2
  min-height: 10
  focusable: false
  anchors.left: parent.left
  layout:
    type: verticalBox
    spacing: 2
    fit-children: true
UIWidget
  id: window
  anchors.fill: parent
)";
    for (int p = 0; p < StyledPanelCount; ++p) {
        text += "  Panel\n    id: panel" + std::to_string(p) + "\n";
        text += p == 0 ? "    anchors.top: parent.top\n" : "    anchors.top: prev.bottom\n";
        for (int i = 0; i < ItemsPerPanel; ++i)
            text += "    Item\n      id: item" + std::to_string(i) + "\n";
    }
    return text;
}

void runDeferredPhase()
{
    do {
        g_dispatcher.poll();
    } while (!g_dispatcher.beginIdle());
    g_dispatcher.endIdle();
}

struct Interface
{
    Interface()
    {
        g_resources.init(nullptr);
        g_lua.init();
        // Geometry events look the widgets' script fields up through their class; layouts create widgets
        // through it.
        g_lua.registerClass<UIWidget>();
        g_lua.bindClassStaticFunction<UIWidget>("create", [] { return UIWidget::create(); });
        g_dispatcher.init(1);
        g_ui.init();
        buildInterface();
    }
};

Interface& interface()
{
    static Interface instance;
    return instance;
}

void relayout(bool& large)
{
    large = !large;
    g_ui.resize(large ? Size(1000, 700) : Size(800, 600));
    g_dispatcher.poll();
}

void parseLayout(const std::string& text)
{
    std::istringstream in(text);
    benchmark::DoNotOptimize(VTMLDocument::parse(in, "/interface.vtui"));
}

void BM_RelayoutAfterResize(benchmark::State& state)
{
    interface();
    const std::string text = interfaceText();
    bool large = false;
    bench::runAgainstReference(state, [&] { relayout(large); }, [&] { parseLayout(text); });
}
BENCHMARK(BM_RelayoutAfterResize)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReferenceParseLayout(benchmark::State& state)
{
    const std::string text = interfaceText();
    for (auto _ : state)
        parseLayout(text);
}
BENCHMARK(BM_ReferenceParseLayout)->Unit(benchmark::kMicrosecond);

void BM_LoadVtui500(benchmark::State& state)
{
    interface();
    const std::string text = styledInterfaceText();
    // Apart from the root, so that the anchored interface above does not relayout with it.
    const UIWidgetPtr holder = UIWidget::create();
    holder->resize(800, 600);
    UIWidgetPtr window;
    // As bench::runAgainstReference, with the previous tree destroyed outside the measured time.
    using Clock = std::chrono::steady_clock;
    double measuredSeconds = 0;
    double referenceSeconds = 0;
    int64_t referenceRuns = 0;
    for (auto _ : state) {
        if (window) {
            window->destroy();
            runDeferredPhase();
            // Scripts hold the widgets until their userdata is collected: free the tree here, not while
            // the next load allocates.
            window.reset();
            g_lua.collectGarbage();
        }
        const auto start = Clock::now();
        window = g_ui.loadUIFromString(text, holder);
        runDeferredPhase();
        const auto middle = Clock::now();
        const double measuredTime = std::chrono::duration<double>(middle - start).count();
        measuredSeconds += measuredTime;
        state.SetIterationTime(measuredTime);
        if (referenceRuns == 0 || referenceSeconds <= measuredSeconds) {
            parseLayout(text);
            referenceSeconds += std::chrono::duration<double>(Clock::now() - middle).count();
            ++referenceRuns;
        }
    }
    if (referenceSeconds > 0 && measuredSeconds > 0) {
        state.counters["time_vs_reference"] = (measuredSeconds / static_cast<double>(state.iterations())) /
                                              (referenceSeconds / static_cast<double>(referenceRuns));
    }
    if (!window || window->recursiveGetChildren().size() != StyledPanelCount * (ItemsPerPanel + 1))
        state.SkipWithError("the layout did not load");
    holder->destroy();
}
BENCHMARK(BM_LoadVtui500)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReferenceParseVtui500(benchmark::State& state)
{
    const std::string text = styledInterfaceText();
    for (auto _ : state)
        parseLayout(text);
}
BENCHMARK(BM_ReferenceParseVtui500)->Unit(benchmark::kMicrosecond);

} // namespace
