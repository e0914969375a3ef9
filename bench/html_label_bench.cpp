// One label of an HTML page changing its text, on Mesa's software renderer (headless), 800 x 600: the
// relayout the dispatcher drains after the change (the logic side), then the interface prepared into the
// foreground-UI pool and the frame replayed and composed where it changed, waiting until the renderer has
// drawn (glFinish: the render side).
//
// BM_OneLabelOfLargePage: a page of 10,000 elements (cards of a heading, a paragraph with spans, rows of
// name and value spans, a list and a footer, styled through class, descendant and :nth-child rules, with
// DejaVu Sans 11 px text) where one value span's text changes between two numbers of the same width (0), or
// between texts of two widths (1); its reference is the same change on the same page of 1,000 elements. Each page sits in its own holder under
// the UI root and keeps a foreground pool of its own, so each frame compares with that page's frame before.
// Counters: "logic_ms" and "render_ms" of the large page and "reference_logic_ms", "reference_render_ms" of
// the small one, per change, and their ratios "logic_vs_reference" and "render_vs_reference".
// Goal: "time_vs_reference" at most 2 (the work of one change follows what changed, not the page's size).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "against_reference.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "core/vtml_document.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/graphics.h"
#include "html/widgets/html_manager.h"
#include "lua/lua_interface.h"
#include "support/bench_foreground_frame.h"
#include "support/bench_graphics.h"
#include "support/bench_ui_resources.h"
#include "ui/html_layout_queue.h"
#include "ui/interface_painter.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

using Clock = std::chrono::steady_clock;

const Size ScreenSize(800, 600);
const char* const ImageFile = "/html-label-bench.png";
constexpr int ElementsPerCard = 20;
// The value span that changes: in the second card, so it is on screen on either page.
const char* const ChangingId = "value-1-0";

// Cards of 20 elements each, under one page div: `elements` counts the page div too.
std::string pageText(int elements)
{
    std::string text = "<style>\n"
                       "div, h3, p, ul, li { display: block; width: auto; height: auto; }\n"
                       "span, b { display: inline; }\n"
                       "#page { width: 780px; }\n"
                       ".card { margin-bottom: 6px; padding: 4px; }\n"
                       ".title { color: #e0e0ff; }\n"
                       ".kind1 .title { color: #ffc0c0; }\n"
                       ".text span.value { color: #ffcc00; }\n"
                       ".row { height: 14px; }\n"
                       ".row .name { display: inline-block; width: 120px; }\n"
                       ".row .value { display: inline-block; color: #c0ffc0; }\n"
                       "li:nth-child(odd) { color: #c0c0c0; }\n"
                       ".footer { color: #808080; }\n"
                       "</style>\n<html><div id=\"page\">";
    const int cards = (elements - 1) / ElementsPerCard;
    for (int c = 0; c < cards; ++c) {
        const std::string n = std::to_string(c);
        text += "<div class=\"card kind" + std::to_string(c % 3) + "\">";
        text += "<h3 class=\"title\">Card " + n + "</h3>";
        text += "<p class=\"text\">Some text of card " + n + " with <span class=\"value\">" + n +
                "</span> and <b>bold</b> words.</p>";
        for (int r = 0; r < 3; ++r) {
            text += "<div class=\"row\"><span class=\"name\">Name " + std::to_string(r) +
                    "</span><span class=\"value\" id=\"value-" + n + "-" + std::to_string(r) + "\">" +
                    std::to_string(c * 3 + r) + "</span></div>";
        }
        text += "<ul class=\"list\">";
        for (int i = 0; i < 4; ++i)
            text += "<li>Item " + std::to_string(i) + "</li>";
        text += "</ul><div class=\"footer\">Footer of card " + n + "</div></div>";
    }
    text += "</div></html>";
    return text;
}

struct Page
{
    uint32_t document{0};
    UIWidgetPtr holder;
    UIWidgetPtr label;
    std::unique_ptr<DrawPool> pool;
    InterfacePainter painter;
    bool flip{false};
    // The two texts the label takes in turn.
    const char* texts[2]{};
    double logicSeconds{0};
    double renderSeconds{0};
    int64_t changes{0};
};

void runRelayout()
{
    // A drain cut by its visit bound continues in the same poll; a request cycle waits for the next one.
    for (int poll = 0; poll < 16; ++poll) {
        g_dispatcher.poll();
        if (!isHtmlLayoutEventPending())
            return;
    }
}

// Changes the label's text the way a script does (the text widget of the span) and drains the relayout (the
// logic side), then draws the frame (the render side), with the page's pool in use.
void changeOneLabel(Page& page)
{
    page.flip = !page.flip;
    g_drawPool.exchangePool(page.pool);
    const auto start = Clock::now();
    page.label->setText(page.flip ? page.texts[0] : page.texts[1]);
    runRelayout();
    const auto middle = Clock::now();
    paintForegroundFrame(page.painter, *page.holder, ScreenSize);
    const auto end = Clock::now();
    g_drawPool.exchangePool(page.pool);
    page.logicSeconds += std::chrono::duration<double>(middle - start).count();
    page.renderSeconds += std::chrono::duration<double>(end - middle).count();
    ++page.changes;
}

Page largePage;
Page smallPage;

// The label's two texts: of one width (0), or of two widths, so its box and the line it sits on change (1).
void BM_OneLabelOfLargePage(benchmark::State& state)
{
    const bool widthChanges = state.range(0) == 1;
    for (Page* page : {&largePage, &smallPage}) {
        page->texts[0] = "1234";
        page->texts[1] = widthChanges ? "1234567 wider" : "5678";
    }
    for (int warm = 0; warm < 3; ++warm) {
        changeOneLabel(largePage);
        changeOneLabel(smallPage);
    }
    for (Page* page : {&largePage, &smallPage}) {
        page->logicSeconds = page->renderSeconds = 0;
        page->changes = 0;
    }
    bench::runAgainstReference(state, [] { changeOneLabel(largePage); }, [] { changeOneLabel(smallPage); });
    const auto perChange = [](const Page& page, double seconds) {
        return page.changes ? seconds * 1e3 / static_cast<double>(page.changes) : 0.0;
    };
    const double logic = perChange(largePage, largePage.logicSeconds);
    const double render = perChange(largePage, largePage.renderSeconds);
    const double referenceLogic = perChange(smallPage, smallPage.logicSeconds);
    const double referenceRender = perChange(smallPage, smallPage.renderSeconds);
    state.counters["logic_ms"] = logic;
    state.counters["render_ms"] = render;
    state.counters["reference_logic_ms"] = referenceLogic;
    state.counters["reference_render_ms"] = referenceRender;
    if (referenceLogic > 0 && referenceRender > 0) {
        state.counters["logic_vs_reference"] = logic / referenceLogic;
        state.counters["render_vs_reference"] = render / referenceRender;
    }
}
BENCHMARK(BM_OneLabelOfLargePage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// Loads the page into a holder of its own under the UI root; false, with the reason on the standard error
// stream, when it does not build the label or the elements expected.
bool loadPage(Page& page, int elements)
{
    const std::string file = "page" + std::to_string(elements) + ".html";
    const std::string text = pageText(elements);
    if (!g_resources.writeFileBytes("/modules/bench/" + file, reinterpret_cast<const uint8_t*>(text.data()),
                                    static_cast<uint32_t>(text.size()), true)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return false;
    }
    page.holder = UIWidget::create();
    g_ui.getRootWidget()->addChild(page.holder);
    page.holder->setRect(Rect(Point(), ScreenSize));
    page.pool = makeForegroundPool(ScreenSize);
    page.document = g_html.load("bench", file, page.holder);
    runRelayout();
    const UIWidgetPtr root = g_html.getRootWidget(page.document);
    const HtmlNodePtr span = root ? root->getHtmlNode()->getElementById(ChangingId) : nullptr;
    if (!span || span->children.empty() || !span->children.front()->getWidget()) {
        std::fprintf(stderr, "%s has no label %s\n", file.c_str(), ChangingId);
        return false;
    }
    page.label = span->children.front()->getWidget();
    size_t built = 0;
    for (const UIWidgetPtr& widget : root->recursiveGetChildren())
        built += widget->getHtmlNode() && widget->getHtmlNode()->type == HtmlNode::Element;
    if (static_cast<int>(built) + 1 != elements) {
        std::fprintf(stderr, "%s built %zu elements\n", file.c_str(), built + 1);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    BenchGraphics graphics(ScreenSize);
    if (!graphics.ok())
        return 1;
    g_graphics.setViewportSize(ScreenSize);
    g_drawPool.init();
    g_drawPool.setWindowKeepsFrame(true);

    const BenchUiResources resources("html-label-bench", ImageFile);
    if (!resources.font())
        return 1;

    g_lua.init();
    g_lua.registerClass<UIWidget>();
    g_lua.bindClassStaticFunction<UIWidget>("create", [] { return UIWidget::create(); });
    // Widgets of styles the UI manager does not know are built as UIHTML.
    g_lua.loadBuffer("UIHTML = UIWidget", "=bench");
    g_lua.safeCall(0, 0);
    g_dispatcher.init(1);
    g_ui.init();
    g_ui.resize(ScreenSize);
    g_html.init();

    int status = 1;
    // Every element and text of the pages is a UIHTML widget: they all write in DejaVu Sans.
    std::istringstream style("UIHTML < UIWidget\n  font: " + resources.font()->getName() + "\n");
    g_ui.importStylesFromDocument(VTMLDocument::parse(style, "=bench"));
    if (loadPage(largePage, 10001) && loadPage(smallPage, 1001))
        status = runBenchmarks(argc, argv);

    for (Page* page : {&largePage, &smallPage}) {
        if (page->document)
            g_html.destroy(page->document);
        if (page->holder)
            page->holder->destroy();
        *page = Page{};
    }
    runRelayout();
    g_html.terminate();
    g_ui.terminate();
    g_dispatcher.poll();
    g_lua.closeLuaState();
    g_drawPool.select(DrawPoolType::LAST);
    g_drawPool.terminate();
    return status;
}
