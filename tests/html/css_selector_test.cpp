/*
 * Checks the CSS selector parser and matcher with tables of text cases. parseComplexSelector turns
 * a selector into steps listed rightmost compound first, each tagged with the combinator written
 * before it. The helpers print those steps as one string, so each case compares a single value.
 * The other tests run matchNth over positions 1 to 8 with an+b formulas, including malformed input
 * and values at the int bounds, and run matchAttributeValue over each attribute operator.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "html/css_selector.h"
#include "html/css_selector_matching.h"
#include "html/html_parser.h"

namespace {

// A compound as text: tag#id.class[name op value]:pseudo, with the combinator before it as a prefix.
std::string compoundText(const css::CompoundSelector& compound)
{
    // The tag comes first, then the id, classes, attributes and pseudo-classes. A compound with no
    // parts prints as an empty string, which is how "*" shows.
    std::string out = compound.tag;
    if (!compound.id.empty())
        out += '#' + compound.id;
    for (const std::string& name : compound.classes)
        out += '.' + name;
    // The operator prints as its enum integer, so "[lang|=en]" shows as 6 in the table below.
    for (const css::AttributeSelector& attribute : compound.attributes)
        out += '[' + attribute.name + ' ' + std::to_string(static_cast<int>(attribute.op)) + " '" + attribute.value +
               "']";
    for (const std::string& pseudo : compound.pseudoClasses)
        out += ':' + pseudo;
    return out;
}

std::string selectorText(std::string_view text)
{
    std::string out;
    for (const css::SelectorStep& step : css::parseComplexSelector(text).steps)
        out += std::to_string(static_cast<int>(step.combinator)) + "(" + compoundText(step.compound) + ") ";
    return out;
}

} // namespace

TEST(CssSelector, ParsesCompoundsRightToLeft)
{
    // "div > p.note" gives "1(p.note) 0(div)": the right compound comes first and carries ">" as
    // combinator 1, and the leftmost carries 0. A lone leading or trailing ">" is dropped, "#a#b"
    // keeps the last id, and "50%" or "_x" give an empty compound.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"div > p.note", "1(p.note) 0(div) "},
        {"UL  LI", "0(li) 0(ul) "},
        {".A", "0(.A) "},
        {"a>b", "1(b) 0(a) "},
        {"a  >  b", "1(b) 0(a) "},
        {"a ~ + b", "2(b) 0(a) "},
        {"a~b", "3(b) 0(a) "},
        {"> a", "1(a) "},
        {"a >", "0(a) "},
        {"*", "0() "},
        {"", ""},
        {"[Data-X = 'a b' ]", "0([data-x 1 'a b']) "},
        {"[lang|=en]", "0([lang 6 'en']) "},
        {"[a==b]", "0([a 0 'b']) "},
        {"[a~b]", "0([a 0 '~b']) "},
        {"[title=x y ]", "0([title 1 'x y']) "},
        {"[a^=\"]\"]", "0([a 3 ']']) "},
        {"[title=\"a ] b\"] > p", "1(p) 0([title 1 'a ] b']) "},
        {"#a#b", "0(#b) "},
        {"#a#", "0() "},
        {"li:nth-child(2n+1)", "0(li:nth-child(2n+1)) "},
        {"li:not(:first-child)", "0(li:not(:first-child)) "},
        {"a:hover:focus", "0(a:hover:focus) "},
        {"a::before", "0(a::before) "},
        {"50%", "0() "},
        {"_x", "0() "},
        {"a:not(.b .c)", "0(a:not(.b .c)) "},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(selectorText(text), expected) << text;
    // parseSelector hands back the same object for the same text, so repeated text reuses one
    // parse. Text that differs by a single space gets another object.
    EXPECT_EQ(&css::parseSelector("div  p"), &css::parseSelector("div  p"));
    EXPECT_NE(&css::parseSelector("div  p"), &css::parseSelector("div p"));
}

TEST(CssSelector, MatchesAnPlusBFormulas)
{
    struct NthCase
    {
        std::string formula;
        std::vector<int> matching; // among positions 1..8
    };
    // "3n-2" matches 1, 4 and 7, from n = 1, 2 and 3. "2n+" and "x" match nothing, "3x" acts as
    // plain 3, and the int-bound formulas match no position in 1..8.
    const std::vector<NthCase> cases = {
        {"1", {1}},
        {"odd", {1, 3, 5, 7}},
        {"EVEN", {2, 4, 6, 8}},
        {"2n", {2, 4, 6, 8}},
        {"-n+2", {1, 2}},
        {" 2N + 1 ", {1, 3, 5, 7}},
        {"2n+", {}},
        {"3x", {3}},
        {"n", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"0n+5", {5}},
        {"-2n+7", {1, 3, 5, 7}},
        {"3n-2", {1, 4, 7}},
        {"x", {}},
        {"2147483648", {}},
        {"-2147483648n+2147483647", {}},
        {"2147483647n-2147483648", {}},
        {"-2147483648n", {}},
    };
    for (const NthCase& example : cases) {
        std::vector<int> matching;
        for (int position = 1; position <= 8; ++position) {
            if (css::matchNth(position, example.formula))
                matching.push_back(position);
        }
        EXPECT_EQ(matching, example.matching) << example.formula;
    }
    // With a = -2147483648 and b = 2147483647, n = 0 gives 2147483647, so the largest int position
    // still matches.
    EXPECT_TRUE(css::matchNth(2147483647, "-2147483648n+2147483647"));
}

TEST(CssSelector, MatchesAttributeOperators)
{
    // Includes splits on any whitespace, tabs included, and never matches an empty value. Prefix
    // with "" matches. DashMatch takes the exact value or the value followed by "-", so "english"
    // fails.
    const std::vector<std::tuple<std::string, css::AttributeOp, std::string, bool>> cases = {
        {"a b", css::AttributeOp::Equals, "a b", true},
        {"a\tb c", css::AttributeOp::Includes, "b", true},
        {"a b", css::AttributeOp::Includes, "", false},
        {"ab", css::AttributeOp::Includes, "a", false},
        {"abc", css::AttributeOp::Prefix, "", true},
        {"abc", css::AttributeOp::Suffix, "bc", true},
        {"abc", css::AttributeOp::Contains, "d", false},
        {"en-US", css::AttributeOp::DashMatch, "en", true},
        {"en", css::AttributeOp::DashMatch, "en", true},
        {"english", css::AttributeOp::DashMatch, "en", false},
    };
    for (const auto& [actual, op, value, result] : cases)
        EXPECT_EQ(css::matchAttributeValue(actual, {"x", value, op}), result) << actual << " " << value;
}
