// Relaying out an anchored interface after a window resize, against reading the same interface's layout
// text. 2,000 widgets: 40 panels stacked under the root, each holding 49 children anchored top to the
// previous sibling and left and right to the panel. Each iteration switches the root between 800x600 and
// 1000x700 and runs the dispatcher until its deferred phase is empty (the geometry events included).
// "time_vs_reference" is the relayout's time over the parse's; the goal is at most 1.0.
#include <benchmark/benchmark.h>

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

struct Interface
{
    Interface()
    {
        g_resources.init(nullptr);
        g_lua.init();
        // Geometry events look the widgets' script fields up through their class.
        g_lua.registerClass<UIWidget>();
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

} // namespace
