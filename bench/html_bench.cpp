// HTML and CSS on a generated page of 2,000 elements: parsing it into a node tree against libxml2's HTML
// parser building its tree from the same text; answering 30 selectors from the root with querySelectorAll
// against libxml2's XPath answering the same questions; and applying a style sheet of 200 rules to the bound
// page, with the counter "ns_per_node". Goals: "time_vs_reference" at most 1.0 for parsing and for queries.
// Two more hold costs that grew faster than the page: a selector failing at its leftmost compound on a deep
// chain (at most 20x one successful match), and 20,000 siblings taken out of their document (at most 3x
// parsing it).
//
// With MORLIXA_BENCH_OUT naming a folder it first answers the files found there, whatever the filter:
// - parse/<name>.in -> parse/<name>.out: the tree, one node per line, two spaces per depth;
// - queries.html and queries.txt (a selector per line) -> queries.out: per line the sorted ids that
//   querySelectorAll from the root returns, separated by spaces;
// - cascade.html -> cascade.out: the document's nodes bound to plain widgets and its style elements applied
//   in order; then per element with an id, in document order: id, color and width from getStyle,
//   tab-separated, "-" when empty.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "against_reference.h"
#include "core/resource_manager.h"
#include "html/css_selector_matching.h"
#include "html/css_style_sheet.h"
#include "html/html_parser.h"
#include "html/html_style_cascade.h"
#include "html/support/html_tree_dump.h"
#include "lua/lua_interface.h"
#include "ui/ui_widget.h"

namespace {

// The existing count of 20 per section covers section, h2, the row div, p, span, a, em, ul, four
// li, the card div, b, i, input, img, br, label and strong; with html, head, title and body the
// page holds 100 × 20 + 4 = 2,004 elements.
constexpr int SectionCount = 100; // 20 elements each
constexpr int RuleCount = 200;

// Section s gets id "s<s>" and class "kind<s % 5>"; its li carry data-n = s * 4 + i, the first and
// third li (i = 0, 2) also get class "odd", and the input is a checkbox for odd s and a text field
// for even s, so several selectors below hit only part of the page.
std::string generatedPage()
{
    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html><head><title>Page</title></head><body>\n";
    for (int s = 0; s < SectionCount; ++s) {
        page << "<section id=\"s" << s << "\" class=\"sec kind" << s % 5 << "\">\n"
             << "  <h2 class=\"title\">Section " << s << "</h2>\n"
             << "  <div class=\"row\"><p class=\"text\">Some <span class=\"x\">text</span> with a <a href=\"/p/"
             << s << "\" class=\"link\" title=\"hello " << s << "\">link</a> and <em>stress</em>.</p></div>\n"
             << "  <ul class=\"list\">";
        for (int i = 0; i < 4; ++i)
            page << "<li class=\"item" << (i % 2 ? "" : " odd") << "\" data-n=\"" << s * 4 + i << "\">Item " << i
                 << "</li>";
        page << "</ul>\n"
             << "  <div class=\"card\"><b>Bold</b> <i>italic</i> <input type=\""
             << (s % 2 ? "checkbox" : "text") << "\" name=\"f" << s << "\"> <img src=\"i" << s << ".png\" alt=\"pic\">"
             << "<br><label>Label</label> <strong>Strong</strong></div>\n"
             << "</section>\n";
    }
    page << "</body></html>\n";
    return page.str();
}

// One question asked two ways: as a selector of ours and as libxml2 XPath.
struct Question
{
    const char* selector;
    const char* xpath;
};

// XPath 1.0 has no class-token test, so the class attribute is padded with spaces and searched for
// " name ", which keeps "item" from matching a class like "items"; name must be a string literal,
// as it is pasted into the expression at compile time.
#define HAS_CLASS(name) "contains(concat(' ',@class,' '),' " name " ')"
const std::vector<Question>& questions()
{
    // Built once on first call; questionsAgree checks before any benchmark that every pair selects
    // the same number of nodes, so editing one side of a pair without the other makes main exit
    // with status 1.
    static const std::vector<Question> list = {
        {"section", "//section"},
        {"#s42", "//*[@id='s42']"},
        {".item", "//*[" HAS_CLASS("item") "]"},
        {"li.item", "//li[" HAS_CLASS("item") "]"},
        {"section.kind3", "//section[" HAS_CLASS("kind3") "]"},
        {"div.row p", "//div[" HAS_CLASS("row") "]//p"},
        {"ul > li", "//ul/li"},
        {"h2 + div", "//h2/following-sibling::*[1][self::div]"},
        {"h2 ~ ul", "//h2/following-sibling::ul"},
        {"a[href]", "//a[@href]"},
        {"a[href^='/p/1']", "//a[starts-with(@href,'/p/1')]"},
        {"input[type=checkbox]", "//input[@type='checkbox']"},
        {"[data-n$='7']", "//*[substring(@data-n,string-length(@data-n))='7']"},
        {"[title*=ell]", "//*[contains(@title,'ell')]"},
        {"li:first-child", "//li[not(preceding-sibling::*)]"},
        {"li:last-child", "//li[not(following-sibling::*)]"},
        {"li:nth-child(2)", "//li[count(preceding-sibling::*)=1]"},
        {"li:nth-child(odd)", "//li[count(preceding-sibling::*) mod 2 = 0]"},
        {"section:nth-of-type(10)", "//section[count(preceding-sibling::section)=9]"},
        {"li:not(.odd)", "//li[not(" HAS_CLASS("odd") ")]"},
        {"div:has(input)", "//div[.//input]"},
        {"section > h2.title", "//section/h2[" HAS_CLASS("title") "]"},
        {"p span", "//p//span"},
        {"div.card > b, div.card > i", "//div[" HAS_CLASS("card") "]/b | //div[" HAS_CLASS("card") "]/i"},
        {"em", "//em"},
        {".card input[type=text]", "//*[" HAS_CLASS("card") "]//input[@type='text']"},
        {"section.kind1 li.item", "//section[" HAS_CLASS("kind1") "]//li[" HAS_CLASS("item") "]"},
        {"img[alt]", "//img[@alt]"},
        {"strong:last-of-type", "//strong[not(following-sibling::strong)]"},
        {"#s7 li", "//*[@id='s7']//li"},
    };
    return list;
}
#undef HAS_CLASS

std::string generatedStyleSheet()
{
    std::ostringstream css;
    // Each template takes two ints; rule r uses template r % 8 with r % 97 + 1 and r, so each of
    // the 8 templates appears 25 times. For r = 9: template 1 with 10 and 9 gives
    // "section:nth-of-type(10) h2 { width: 9px; }".
    const char* const templates[] = {
        ".kind%d .item { color: #%d; }",
        "section:nth-of-type(%d) h2 { width: %dpx; }",
        "li.item:hover { color: red; margin: %d%dpx }",
        "#s%d .card { font-size: %dpx !important; }",
        "p span.x { letter-spacing: %d.%dpx }",
        "ul > li:nth-child(%dn) { height: %dpx }",
        "div.row a[href^='/p/%d'] { text-align: left; line-height: %d }",
        "* { cursor: pointer%d%d }",
    };
    // snprintf truncates any rule longer than 159 characters rather than overflowing this buffer.
    char line[160];
    for (int r = 0; r < RuleCount; ++r) {
        std::snprintf(line, sizeof line, templates[r % 8], r % 97 + 1, r);
        css << line << '\n';
    }
    return css.str();
}

// Every node except the root and style or script nodes gets its own widget, which applyStyleSheet
// reaches through widgetId.
void bindPlainWidgets(const HtmlNodePtr& node)
{
    if (node->tag != "root" && node->tag != "style" && node->tag != "script")
        node->setWidget(UIWidget::create());
    for (const HtmlNodePtr& child : node->children)
        bindPlainWidgets(child);
}

// Yields the empty string for a node with no widget.
std::string widgetId(const HtmlNode& node)
{
    const UIWidgetPtr widget = node.getWidget();
    return widget ? widget->getId() : std::string();
}

// Empties both style maps so each timed cascade starts from an unstyled tree, and counts every
// node visited for the per-node figure.
void clearStyles(const HtmlNodePtr& node, size_t& count)
{
    node->sheetStyles.clear();
    node->inheritedStyles.clear();
    ++count;
    for (const HtmlNodePtr& child : node->children)
        clearStyles(child, count);
}

// Owns one libxml2 document and frees it on destruction; copying is deleted so the same document
// is never freed twice. The flags silence errors and warnings and forbid network access.
struct Libxml2Document
{
    explicit Libxml2Document(const std::string& text)
        : doc(htmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                             HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET))
    {
    }
    ~Libxml2Document() { xmlFreeDoc(doc); }
    Libxml2Document(const Libxml2Document&) = delete;
    Libxml2Document& operator=(const Libxml2Document&) = delete;
    htmlDocPtr doc;
};

// Returns the size of the resulting node set, or -1 when evaluation yields no object or no node
// set, so a broken expression shows up as a count mismatch in questionsAgree.
int xpathCount(xmlXPathContextPtr context, const char* expression)
{
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), context);
    const int count = result && result->nodesetval ? result->nodesetval->nodeNr : -1;
    xmlXPathFreeObject(result);
    return count;
}

// Generated once and shared, so every benchmark and both sides of each comparison work on
// identical text.
const std::string& page()
{
    static const std::string text = generatedPage();
    return text;
}

void BM_ParseHtml(benchmark::State& state)
{
    size_t elements = 0;
    bench::runAgainstReference(
        state,
        [&] {
            const HtmlNodePtr root = parseHtmlDocument(page());
            elements = root->tagIndex.size();
            benchmark::DoNotOptimize(root.get());
        },
        [] {
            const Libxml2Document document(page());
            benchmark::DoNotOptimize(document.doc);
        });
    // Counts one page's bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_ParseHtml)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReferenceLibxml2Parse(benchmark::State& state)
{
    for (auto _ : state) {
        const Libxml2Document document(page());
        benchmark::DoNotOptimize(document.doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page().size()));
}
BENCHMARK(BM_ReferenceLibxml2Parse)->Unit(benchmark::kMicrosecond);

void BM_QuerySelectorAll(benchmark::State& state)
{
    // Both trees and the XPath context are built before the loop, so only the questions are timed.
    const HtmlNodePtr root = parseHtmlDocument(page());
    const Libxml2Document document(page());
    xmlXPathContextPtr context = xmlXPathNewContext(document.doc);
    bench::runAgainstReference(
        state,
        [&] {
            for (const Question& question : questions())
                benchmark::DoNotOptimize(root->querySelectorAll(question.selector).size());
        },
        [&] {
            for (const Question& question : questions())
                benchmark::DoNotOptimize(xpathCount(context, question.xpath));
        });
    xmlXPathFreeContext(context);
}
BENCHMARK(BM_QuerySelectorAll)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReferenceXPath(benchmark::State& state)
{
    const Libxml2Document document(page());
    xmlXPathContextPtr context = xmlXPathNewContext(document.doc);
    for (auto _ : state) {
        for (const Question& question : questions())
            benchmark::DoNotOptimize(xpathCount(context, question.xpath));
    }
    xmlXPathFreeContext(context);
}
BENCHMARK(BM_ReferenceXPath)->Unit(benchmark::kMicrosecond);

// Only applyStyleSheet is timed; clearing the styles beforehand stays outside the measured
// interval.
void BM_CascadePage(benchmark::State& state)
{
    const HtmlNodePtr root = parseHtmlDocument(page());
    bindPlainWidgets(root);
    const css::StyleSheet sheet = css::parse(generatedStyleSheet());
    size_t nodes = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Reset each iteration so that after the loop nodes holds the size of one walk, not a
        // running total.
        nodes = 0;
        clearStyles(root, nodes);
        const auto start = std::chrono::steady_clock::now();
        applyStyleSheet(root, sheet, widgetId);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    // Total seconds over iterations over nodes: 0.8 s over 200 iterations on 4,000 nodes gives
    // 0.8e9 / 200 / 4000 = 1,000 ns per node.
    state.counters["ns_per_node"] = seconds * 1e9 / static_cast<double>(state.iterations()) / static_cast<double>(nodes);
}
BENCHMARK(BM_CascadePage)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A selector whose leftmost compound fails, on a chain deeper than it: each (node, step) pair may be tried
// only once. Against one successful match of the same selector on the same chain under a "p".
constexpr int ChainDepth = 24;
// The selector is "p" followed by 12 "div" compounds: on the failing chain the 12 div steps match
// among the 24 ancestors and then the p step fails at each remaining one.
constexpr int ChainDivCompounds = 12;

// Follows the last child at each level until it reaches a node with no children.
HtmlNodePtr innermostOfChain(const HtmlNodePtr& root)
{
    HtmlNodePtr node = root;
    while (!node->children.empty())
        node = node->children.back();
    return node;
}

// The chain of nested divs, under a "p" when `underParagraph` (moved there by an edit: a div start tag closes
// an open "p").
HtmlNodePtr nestedDivs(bool underParagraph)
{
    // 24 unclosed div start tags give a chain 24 deep.
    std::string text;
    for (int i = 0; i < ChainDepth; ++i)
        text += "<div>";
    const HtmlNodePtr root = parseHtmlDocument(text);
    // The root's first child is moved under a new "p" that is then appended to the root, so the
    // chain gains the ancestor the selector's leftmost compound needs.
    if (underParagraph) {
        const HtmlNodePtr paragraph = HtmlNode::create();
        paragraph->tag = "p";
        paragraph->appendChild(root->children.front());
        root->appendChild(paragraph);
    }
    return root;
}

void BM_FailingSelectorChain(benchmark::State& state)
{
    std::string text = "p";
    for (int i = 0; i < ChainDivCompounds; ++i)
        text += " div";
    const css::ComplexSelector& selector = css::parseSelector(text);
    const HtmlNodePtr failing = nestedDivs(false);
    const HtmlNodePtr matching = nestedDivs(true);
    const HtmlNode* failingNode = innermostOfChain(failing).get();
    const HtmlNode* matchingNode = innermostOfChain(matching).get();
    // Both outcomes are verified before timing: if the failing chain matched or the matching one
    // did not, the ratio would measure the wrong cases, so the run is abandoned with an error.
    if (css::matchSelector(failingNode, selector) || !css::matchSelector(matchingNode, selector)) {
        state.SkipWithError("the chains do not match as built");
        return;
    }
    bench::runAgainstReference(
        state, [&] { benchmark::DoNotOptimize(css::matchSelector(failingNode, selector)); },
        [&] { benchmark::DoNotOptimize(css::matchSelector(matchingNode, selector)); });
}
BENCHMARK(BM_FailingSelectorChain)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 20,000 sibling divs with ids and classes taken out of their document at once, against parsing that
// document: with the container (0), or as the container's children (1). The document is parsed outside the
// measured time; "time_vs_reference" at most 3.0.
constexpr int SiblingCount = 20000;

// Only the list's 20,000 children and the trailing "after" div carry class "item", so once the
// children are gone exactly one "item" remains.
std::string siblingsPage()
{
    std::string text = "<section><div id=\"list\" class=\"list\">";
    for (int i = 0; i < SiblingCount; ++i)
        text += "<div id=\"d" + std::to_string(i) + "\" class=\"item k" + std::to_string(i % 10) + "\"></div>";
    text += "</div><div class=\"item\" id=\"after\"></div></section>";
    return text;
}

void BM_RemoveManySiblings(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::string text = siblingsPage();
    // Argument 0 removes the whole list element; argument 1 empties it and keeps the container in
    // place.
    const bool withContainer = state.range(0) == 0;
    double measuredSeconds = 0;
    double referenceSeconds = 0;
    bool indexed = true;
    for (auto _ : state) {
        // Parsing, from start to middle, is the reference; removal, from middle to end, is the
        // measured part.
        const auto start = Clock::now();
        HtmlNodePtr root = parseHtmlDocument(text);
        const auto middle = Clock::now();
        HtmlNodePtr list = root->getElementById("list");
        if (withContainer)
            list->remove();
        else
            list->detachAllChildren();
        // Dropping this reference happens before end is read, so whatever that release costs is
        // inside the measured time.
        list.reset();
        const auto end = Clock::now();
        // Checked outside both intervals; any iteration whose indexes still list a removed element
        // marks the whole run as failed.
        indexed = indexed && root->getElementsByClassName("item").size() == 1 && root->getElementById("after") &&
                  !root->getElementById("d0");
        root.reset();
        referenceSeconds += std::chrono::duration<double>(middle - start).count();
        const double measured = std::chrono::duration<double>(end - middle).count();
        measuredSeconds += measured;
        state.SetIterationTime(measured);
    }
    if (!indexed)
        state.SkipWithError("the indexes still list removed elements");
    else if (referenceSeconds > 0)
        state.counters["time_vs_reference"] = measuredSeconds / referenceSeconds;
}
BENCHMARK(BM_RemoveManySiblings)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both sides answer each question with the same number of nodes, or the comparison is not fair.
bool questionsAgree()
{
    const HtmlNodePtr root = parseHtmlDocument(page());
    const Libxml2Document document(page());
    xmlXPathContextPtr context = xmlXPathNewContext(document.doc);
    bool agree = true;
    for (const Question& question : questions()) {
        const size_t ours = root->querySelectorAll(question.selector).size();
        const int theirs = xpathCount(context, question.xpath);
        if (static_cast<int>(ours) != theirs) {
            std::fprintf(stderr, "'%s' selects %zu nodes, '%s' %d\n", question.selector, ours, question.xpath, theirs);
            agree = false;
        }
    }
    xmlXPathFreeContext(context);
    return agree;
}

// Reads the file in binary mode so its bytes reach the parser untranslated.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream state after writing makes a failure to open or write return false.
bool writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Visits a node before its children, so rows come out in document order; an empty style value is
// written as "-" so every row keeps three tab-separated cells.
void collectIdRows(const HtmlNodePtr& node, std::string& out)
{
    if (node->type == HtmlNode::Element && node->hasAttr("id")) {
        const auto cell = [&node](const char* property) {
            const std::string value = node->getStyle(property);
            return value.empty() ? std::string("-") : value;
        };
        out += node->getAttr("id") + '\t' + cell("color") + '\t' + cell("width") + '\n';
    }
    for (const HtmlNodePtr& child : node->children)
        collectIdRows(child, out);
}

// Each input set is answered only when its files exist; absent ones are skipped, and the result is
// false if any output failed to write.
bool answerFiles(const std::filesystem::path& folder)
{
    bool ok = true;
    std::error_code error;
    if (std::filesystem::is_directory(folder / "parse", error)) {
        // With an error code passed, an unreadable folder ends the loop instead of throwing.
        for (const auto& entry : std::filesystem::directory_iterator(folder / "parse", error)) {
            if (entry.path().extension() != ".in")
                continue;
            std::filesystem::path out = entry.path();
            out.replace_extension(".out");
            ok &= writeFile(out, dumpHtmlTree(*parseHtmlDocument(readFile(entry.path()))));
        }
    }
    if (std::filesystem::exists(folder / "queries.html") && std::filesystem::exists(folder / "queries.txt")) {
        const HtmlNodePtr root = parseHtmlDocument(readFile(folder / "queries.html"));
        std::istringstream selectors(readFile(folder / "queries.txt"));
        std::string out;
        // One selector per line; the ids of its matches are sorted as strings before joining, so
        // output does not depend on the order querySelectorAll returns.
        for (std::string selector; std::getline(selectors, selector);) {
            std::vector<std::string> ids;
            for (const HtmlNodePtr& node : root->querySelectorAll(selector))
                ids.push_back(node->getAttr("id"));
            std::sort(ids.begin(), ids.end());
            for (size_t i = 0; i < ids.size(); ++i)
                out += (i ? " " : "") + ids[i];
            out += '\n';
        }
        ok &= writeFile(folder / "queries.out", out);
    }
    if (std::filesystem::exists(folder / "cascade.html")) {
        const HtmlNodePtr root = parseHtmlDocument(readFile(folder / "cascade.html"));
        bindPlainWidgets(root);
        // The loop walks a copy of the root's children rather than the live list while
        // applyStyleSheet runs; only style elements directly under the root are applied, one sheet
        // after another in document order.
        for (const HtmlNodePtr& child : std::vector<HtmlNodePtr>(root->children.begin(), root->children.end())) {
            if (child->type == HtmlNode::Element && child->tag == "style")
                applyStyleSheet(root, css::parse(child->getTextContent()), widgetId);
        }
        std::string out;
        collectIdRows(root, out);
        ok &= writeFile(folder / "cascade.out", out);
    }
    return ok;
}

} // namespace

// The environment-driven answers run before benchmark::Initialize, so they are produced whatever
// benchmark filter is passed; the selector/XPath agreement check then gates every benchmark.
int main(int argc, char** argv)
{
    // Widgets note the script that creates them.
    g_resources.init(nullptr);
    g_lua.init();
    if (const char* folder = std::getenv("MORLIXA_BENCH_OUT"); folder && !answerFiles(folder)) {
        std::fprintf(stderr, "cannot answer the files in %s\n", folder);
        return 1;
    }
    if (!questionsAgree())
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Called last, after every libxml2 document and context has been freed.
    xmlCleanupParser();
    return 0;
}
