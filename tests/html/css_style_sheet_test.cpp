/*
 * Checks css::parse on whole style sheets. sheetText prints each parsed rule as one line, so every
 * case compares a single string. The cases cover comments, at-rules, malformed selectors and
 * declarations, and !important. State pseudo-classes such as :hover are taken out of selectors
 * into per-selector conditions, printed in brackets with "!" for negation. The last test feeds
 * 1000 levels of nesting and checks that the parse drops or caps it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "html/css_state_pseudo_classes.h"
#include "html/css_style_sheet.h"

namespace {

// A sheet as one line per rule: selectors with their conditions, then the declarations
// («a[hover] {color=red!}» for «a:hover { color: red !important }»).
std::string sheetText(std::string_view css)
{
    std::string out;
    for (const css::Rule& rule : css::parse(css).rules) {
        for (size_t i = 0; i < rule.selectors.size(); ++i) {
            out += (i ? ", " : "") + rule.selectors[i];
            // stateConditions runs parallel to selectors, holding one list per selector. An empty
            // list prints no brackets.
            if (rule.stateConditions[i].empty())
                continue;
            out += '[';
            for (size_t k = 0; k < rule.stateConditions[i].size(); ++k)
                out += (k ? "," : "") + std::string(rule.stateConditions[i][k].negated ? "!" : "") +
                       rule.stateConditions[i][k].name;
            out += ']';
        }
        out += " {";
        for (const css::Declaration& declaration : rule.declarations)
            out += declaration.property + '=' + declaration.value + (declaration.important ? "!" : "") + ';';
        out += "}\n";
    }
    return out;
}

} // namespace

TEST(CssStyleSheet, ReadsRulesAndSkipsWhatItCannotRead)
{
    // @media passes its inner rules through, while @import and @font-face drop out and @keyframes
    // stops become rules. An unclosed brace or comment keeps what was read, and empty selectors
    // between commas are dropped. "!important" in any case sets the flag, but "! important" stays
    // in the value. A nested block ends the rule after what came before it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" /* only */ ", ""},
        {"a/**/b { c: d }", "ab {c=d;}\n"},
        {"a { color: red } /* end", "a {color=red;}\n"},
        {"/* x */ @import url(a.css); p { margin: 0 }", "p {margin=0;}\n"},
        {"@media (max-width: 10px) { .a { color: red } } b{}", ".a {color=red;}\nb {}\n"},
        {"@font-face { font-family: x }", ""},
        {"@keyframes k { from { opacity: 0 } 50% { opacity: 1 } }", "from {opacity=0;}\n50% {opacity=1;}\n"},
        {"a { } b", "a {}\n"},
        {"a{x:y} @media screen", "a {x=y;}\n"},
        {"a, , b { x: y }", "a, b {x=y;}\n"},
        {", { x: y }", ""},
        {"a[title='x,y'], b { }", "a[title='x,y'], b {}\n"},
        {":is(a, b) { }", ":is(a,b) {}\n"},
        {"div:hover { color: red }", "div[hover] {color=red;}\n"},
        {":hover { }", "*[hover] {}\n"},
        {"a { color: red !IMPORTANT; b: red!important; c: red ! important; d: !important }",
         "a {color=red!;b=red!;c=red ! important;d=!;}\n"},
        {"a { width: calc(100% - (2px; 3px)); content: ';' }", "a {width=calc(100% - (2px; 3px));content=';';}\n"},
        {"a { --gap: 4px; COLOR: Red; color: red; color: blue }", "a {gap=4px;color=Red;color=red;color=blue;}\n"},
        {"a { color: red", "a {color=red;}\n"},
        {"a { content: '}'; color: red }", "a {content='}';color=red;}\n"},
        {"a { color: red; b { x: y } margin: 0 }", "a {color=red;}\n"},
        {"a { : x; nocolon; y: z }", "a {y=z;}\n"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(sheetText(text), expected) << text;
}

TEST(CssStyleSheet, TakesStatePseudoClassesOutOfSelectors)
{
    // Conditions are lower-cased, and :not(:not(:hover)) still gives "!hover". :first-child and
    // :nth-child stay in the selector, while :link, :lang and :not(*) vanish. A :hover inside :is
    // or :has lifts to the whole selector, and "a::hover" keeps "ahover" and also adds hover.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a:hover", "a[hover]"},
        {"a:HOVER", "a[hover]"},
        {"a:not(:hover)", "a[!hover]"},
        {"a:not(:not(:hover))", "a[!hover]"},
        {"a:hover:focus", "a[hover,focus]"},
        {"li:first-child:hover", "li:first-child[hover]"},
        {"li:nth-child(2n+1):active", "li:nth-child(2n+1)[active]"},
        {":is(.a:hover, .b)", ":is(.a,.b)[hover]"},
        {".list:has(.item:hover)", ".list:has(.item)[hover]"},
        {"a:not(:hover, .x)", "a:not(.x)[!hover]"},
        {"a:link", "a"},
        {"a:lang(en)", "a"},
        {"a:not(*)", "a"},
        {"a[title=':hover']", "a[title=':hover']"},
        {"a[data-x] :hover", "a[data-x][hover]"},
        {"input:enabled", "input[enabled]"},
        {"a:hover(x)", "a[hover]"},
        {"p::before", "pbefore"},
        {"a::hover", "ahover[hover]"},
    };
    for (const auto& [selector, expected] : cases)
        EXPECT_EQ(sheetText(selector + " {}"), expected + " {}\n") << selector;
}

TEST(CssStyleSheet, DeepNestingIsSkippedNotFollowed)
{
    std::string media;
    std::string selector = "a";
    // Each pass adds one @media level and wraps the selector in one more :not(...:hover), ending
    // 1000 levels deep.
    for (int i = 0; i < 1000; ++i) {
        media += "@media x {";
        selector = ":not(" + selector + ":hover)";
    }
    // 1000 nested @media levels give no rule at all, while two levels still let b through.
    EXPECT_EQ(sheetText(media + "b { c: d }"), "");
    EXPECT_EQ(sheetText("@media x { @media y { b { c: d } } }"), "b {c=d;}\n");
    const css::StyleSheet sheet = css::parse(selector + " { }");
    ASSERT_EQ(sheet.rules.size(), 1u);
    // The deep selector still yields one rule, holding at most 256 conditions from its 1000
    // hovers.
    EXPECT_LE(sheet.rules[0].stateConditions[0].size(), 256u);
}
