/*
 * Checks CSS selector queries on parsed documents. It covers which nodes match, the order results
 * come back in, how the scope node is treated, position caches after a manual edit, backtracking
 * combinators, and that queries end on deep or random selectors. queryIds flattens a result list
 * into one string of ids, with text nodes shown in quotes, so each case is a single string
 * compare. Page is the shared document for the table cases. The currentQueryScope checks confirm a
 * query leaves no scope set once it returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "html/css_selector_matching.h"
#include "html/css_style_sheet.h"
#include "html/html_parser.h"

namespace {

// The ids (or, for text nodes, the texts) of what querySelectorAll returns, in its order.
std::string queryIds(const HtmlNodePtr& scope, std::string_view selector)
{
    std::string out;
    for (const HtmlNodePtr& node : scope->querySelectorAll(selector)) {
        if (!out.empty())
            out += ' ';
        // Text nodes print as their quoted text because they have no id attribute to show.
        out += node->type == HtmlNode::Text ? "'" + node->text + "'" : node->getAttr("id");
    }
    return out;
}

// The " text " run between h1 and p1 and the comment before p2 sit between elements, yet "h1 + p"
// and "p + p" still match, so the sibling combinators skip text and comment nodes.
const char* const Page = R"(<div id=d1 class="box main" lang=en-GB>
  <h1 id=h1>Title</h1> text <p id=p1 class=note data-x="a b">one</p>
  <!-- c --><p id=p2 disabled>two<span id=s1 aria-checked=true></span></p>
  <ul id=u1><li id=l1>1</li><li id=l2 class=x>2</li><li id=l3>3</li><li id=l4 class=y>4</li><li id=l5></li></ul>
</div>
<section id=sec><p id=p3><b id=b1>x</b></p><div id=d2 class=box><span id=s2 tabindex=1></span></div></section>)";

} // namespace

TEST(HtmlQuery, SelectsWhatTheSelectorsSay)
{
    const HtmlNodePtr root = parseHtmlDocument(Page);
    // Cases that can mislead: "li:not(div .x)" keeps l4 because only l2 has class x. ":root" and
    // "a, a" find nothing because the scope itself is never a candidate and the page has no a.
    // Empty input and ",," simply return nothing. "li.x, .x" lists l2 only once.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"div p", "p1 p2"},
        {"div > p", "p1 p2"},
        {"section p", "p3"},
        {"h1 + p", "p1"},
        {"h1 ~ p", "p1 p2"},
        {"p + p", "p2"},
        {"#p2", "p2"},
        {".box", "d1 d2"},
        {"section .box", "d2"},
        {"div.box.main", "d1"},
        {"span.box", ""},
        {"[data-x~=b]", "p1"},
        {"[lang|=en]", "d1"},
        {"[disabled]", "p2"},
        {"p:disabled", "p2"},
        {"p:enabled", "p1 p3"},
        {"span:checked", "s1"},
        {"li:nth-child(odd)", "l1 l3 l5"},
        {"li:nth-child(-n+2)", "l1 l2"},
        {"li:nth-last-child(1)", "l5"},
        {"p:nth-of-type(2)", "p2"},
        {"li:first-child, li:last-child", "l1 l5"},
        {"li:not(:first-child)", "l2 l3 l4 l5"},
        {"li:not(.x, .y)", "l1 l3 l5"},
        {"li:not(div .x)", "l1 l3 l4 l5"},
        {"li:is(.x, .y)", "l2 l4"},
        {"li:empty", "l5"},
        {"div:has(span)", "d1 d2"},
        {"div:has(a, span)", ""},
        {"section:has(p b)", "sec"},
        {"span:only-child", "s1 s2"},
        {"li:lang(en):first", "l1 l2 l3 l4 l5"},
        {"h1:nodes", "h1"},
        {"a, a", ""},
        // Quoted brackets and parentheses close nothing.
        {R"q(li[title=")"], h1)q", "h1"},
        {R"q(li[title="]"], h1)q", "h1"},
        {R"q(li:is([title="]"], .x))q", "l2"},
        {R"q(li:not([title=")"]):first-child)q", "l1"},
        {"li.x, .x", "l2"},
        {":root", ""},
        {"", ""},
        {",,", ""},
    };
    for (const auto& [selector, ids] : cases)
        EXPECT_EQ(queryIds(root, selector), ids) << selector;
}

TEST(HtmlQuery, FollowsTheCandidateOrderAndNeverTheScope)
{
    const HtmlNodePtr root = parseHtmlDocument("<div id=a><p id=first></p><p id=second></p></div><div id=b></div>");
    EXPECT_EQ(root->querySelector("#a")->querySelector(":empty")->getAttr("id"), "second");
    // A selector list returns results grouped by list entry, in list order, so "p, div" starts
    // with a p and "div, p" with div a.
    EXPECT_EQ(root->querySelector("p, div")->getAttr("id"), "first");
    EXPECT_EQ(root->querySelector("div, p")->getAttr("id"), "a");
    const HtmlNodePtr div = root->querySelector("#a");
    EXPECT_EQ(queryIds(div, "div p"), "first second");
    // The scope itself is never returned, even when it matches.
    EXPECT_EQ(queryIds(div, "div"), "");
    EXPECT_EQ(queryIds(div, "*:scope > p"), "first second");
    // ":scope" works as part of a compound ("*:scope > p"), but alone it matches only the scope,
    // which is excluded.
    EXPECT_EQ(div->querySelector(":scope"), nullptr);
    EXPECT_EQ(css::currentQueryScope(), nullptr);
    // ":nodes" returns the order of a stack walk that pops the last child pushed first: b, a, then
    // a's children from last to first.
    EXPECT_EQ(queryIds(root, "*:nodes"), "b a second first");

    const HtmlNodePtr links = parseHtmlDocument(
        "<div id=x><a id=l1><span id=in></span></a></div><div id=y><span id=out></span><a id=l2></a></div>");
    EXPECT_EQ(queryIds(links, "a, a"), "l1 l2");
    EXPECT_EQ(queryIds(links, "div:has(a, span)"), "x");
    // Each entry's matches come in document order and duplicates are dropped, so "#in", already
    // found by "span", adds nothing.
    EXPECT_EQ(queryIds(links, "span, a, #in"), "in out l1 l2");

    const HtmlNodePtr texts = parseHtmlDocument("<p>a<b>c</b></p>");
    EXPECT_EQ(queryIds(texts, "*:nodes"), "'c' 'a'");
    EXPECT_EQ(queryIds(texts, "p:nodes"), "");
    EXPECT_EQ(queryIds(texts, ":root"), "");
    // matchSelector accepts the root for ":root", while querySelectorAll above excludes it only
    // because it is the scope.
    EXPECT_TRUE(css::matchSelector(texts, css::parseSelector(":root")));
}

TEST(HtmlQuery, PositionsAreRecountedAfterAChange)
{
    const HtmlNodePtr root = parseHtmlDocument("<ul><li id=a></li><li id=b></li></ul>");
    EXPECT_EQ(queryIds(root, "li:nth-child(1)"), "a");
    const HtmlNodePtr list = root->children[0];
    const HtmlNodePtr item = HtmlNode::create();
    item->tag = "li";
    item->attributes["id"] = "new";
    item->parent = list;
    // The edit bypasses appendChild, so the parent link, the id index and the cached positions are
    // each updated by hand.
    list->children.insert(list->children.begin(), item);
    list->registerIds(item);
    // Without this the cached child positions would still put a first, and nth-child(1) would keep
    // returning it.
    list->invalidatePositions();
    EXPECT_EQ(queryIds(root, "li:nth-child(1)"), "new");
    EXPECT_EQ(queryIds(root, "li:nth-child(2)"), "a");
}

TEST(HtmlQuery, SelectorsThatMustBacktrackFindTheirMatches)
{
    // The nearest ancestor or sibling that fits a compound is often not the one that completes the match.
    const HtmlNodePtr root = parseHtmlDocument(
        "<a id=a1><b id=b1><x id=x1><b id=b2><c id=c1></c></b></x></b></a>"
        "<div id=d1 class=k><p id=p1></p><div id=d2><p id=p2></p><i id=i1></i><em id=e1><s id=s1></s></em></div></div>"
        "<ul id=u1><li id=l1 class=k></li><li id=l2></li><li id=l3></li></ul>");
    // Cases that need a retry: "a > b > b c" fails because b2's parent is x, not b. "ul li ~ li.k"
    // fails because l1, the only li.k, has no earlier sibling. "div.k > p ~ em" fails because e1
    // is in d2, whose p is not a child of d1.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a > b c", "c1"},
        {"a > b > x c", "c1"},
        {"a > b > b c", ""},
        {"b b c", "c1"},
        {"a b b b c", ""},
        {"div.k div p", "p2"},
        {"div.k > p ~ div em s", "s1"},
        {"div p ~ i ~ em s", "s1"},
        {"div.k > p ~ em", ""},
        {"div.k p ~ em", "e1"},
        {"li.k ~ li ~ li", "l3"},
        {"ul li.k ~ li + li", "l3"},
        {"ul li ~ li.k", ""},
    };
    for (const auto& [selector, ids] : cases)
        EXPECT_EQ(queryIds(root, selector), ids) << selector;
}

TEST(HtmlQuery, ASelectorFailingAtItsLeftOnADeepChainEnds)
{
    // Without memory of the failed (node, step) pairs this is about C(60, 29) tries.
    std::string page;
    // A 60-deep chain of divs with no p anywhere, queried with "p" followed by 29 descendant divs.
    for (int i = 0; i < 60; ++i)
        page += "<div>";
    const HtmlNodePtr root = parseHtmlDocument(page);
    std::string selector = "p";
    for (int i = 0; i < 29; ++i)
        selector += " div";
    EXPECT_EQ(root->querySelectorAll(selector).size(), 0u);
    // Dropping "p " leaves 29 divs, which match only divs with at least 28 div ancestors: depths
    // 29 to 60, 32 nodes.
    EXPECT_EQ(root->querySelectorAll(selector.substr(2)).size(), 60u - 28u);
}

TEST(HtmlQuery, DeeplyNestedLogicalArgumentsEnd)
{
    const HtmlNodePtr root = parseHtmlDocument("<p id=x></p>");
    std::string selector = "p";
    for (int i = 0; i < 2000; ++i)
        selector = "p:not(" + selector + ")";
    EXPECT_NO_FATAL_FAILURE(root->querySelectorAll(selector));
}

TEST(HtmlQuery, ArbitrarySelectorAndStyleTextsNeverFail)
{
    const HtmlNodePtr root = parseHtmlDocument(Page);
    const std::string alphabet = "ab .#[]()=~^$*|:,>+'\"n-12{};!@\\/";
    uint32_t seed = 12345;
    const auto next = [&seed] {
        // A linear congruential generator with a fixed seed, so every run tries the same 3000
        // texts.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Lengths run from 0 to 23 characters, drawn from selector and CSS punctuation, quotes and
        // backslash.
        const int length = static_cast<int>(next() % 24);
        for (int i = 0; i < length; ++i)
            text += alphabet[next() % alphabet.size()];
        // Each text is tried bare and inside :not, :has and :nth-child arguments; results are
        // thrown away, only a crash or hang would fail.
        for (const std::string& wrapped : {text, "li:not(" + text + ")", "div:has(" + text + ")", ":nth-child(" + text + ")"})
            root->querySelectorAll(wrapped);
        // The same text serves as both selector and declaration block of a style sheet.
        css::parse(text + "{" + text + "}");
    }
    EXPECT_EQ(css::currentQueryScope(), nullptr);
}
