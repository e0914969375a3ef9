/*
 * Checks applyStyleSheet, the cascade that writes matched declarations into each node's
 * sheetStyles. It covers rule order against !important, universal rules giving way, state groups
 * named like "$hover" and "$!focus", colour inheritance, skipped nodes and the inheritance depth
 * limit. styledDocument parses the markup, gives every node a widget, then applies the sheet with
 * idOf, so inherited values report their source as "w-" plus the donor's id. styleOf renders one
 * value as text: "!" marks important, " from <source>" marks an inherited value, and "-" means the
 * group or property is absent.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "html/css_style_sheet.h"
#include "html/html_parser.h"
#include "html/html_style_cascade.h"

namespace {

// The cascade only asks whether a node has a widget and never touches it: a non-null stand-in does.
void bindStandInWidgets(const HtmlNodePtr& node)
{
    static int marker = 0;
    // Aliasing constructor with an empty owner: the pointer is non-null but owns nothing, so no
    // delete ever runs on the static marker's address.
    node->setWidget(std::shared_ptr<UIWidget>(std::shared_ptr<void>(), reinterpret_cast<UIWidget*>(&marker)));
    for (const HtmlNodePtr& child : node->children)
        bindStandInWidgets(child);
}

std::string idOf(const HtmlNode& node) { return "w-" + node.getAttr("id"); }

HtmlNodePtr styledDocument(std::string_view html, std::string_view css)
{
    const HtmlNodePtr root = parseHtmlDocument(html);
    bindStandInWidgets(root);
    applyStyleSheet(root, css::parse(css), idOf);
    return root;
}

std::string styleOf(const HtmlNodePtr& root, std::string_view id, const std::string& property,
                    const std::string& group = "styles")
{
    const HtmlNodePtr node = root->getElementById(id);
    const auto values = node->sheetStyles.find(group);
    if (values == node->sheetStyles.end() || !values->second.contains(property))
        return "-";
    const HtmlStyleValue& value = values->second.at(property);
    // Example: a colour inherited from the div with id d prints "red from w-d"; an important
    // direct value prints "1px!".
    return value.value + (value.important ? "!" : "") + (value.source.empty() ? "" : " from " + value.source);
}

} // namespace

TEST(HtmlStyleCascade, LaterRulesWinUnlessEarlierOnesAreImportant)
{
    const HtmlNodePtr root = styledDocument(
        "<p id=a class=x></p><p id=b class=x></p>",
        "#a { width: 1px } p { width: 2px } .x { height: 1px !important } p { height: 2px !important }"
        "#b { width: 3px !important } .x { width: 4px }");
    // For a, the last matching rule sets width (.x, 4px), whatever the selector; for height both
    // rules are important and the earlier .x value stays.
    EXPECT_EQ(styleOf(root, "a", "width"), "4px");
    EXPECT_EQ(styleOf(root, "a", "height"), "1px!");
    // The important "#b" value holds against the later ".x { width: 4px }".
    EXPECT_EQ(styleOf(root, "b", "width"), "3px!");
}

TEST(HtmlStyleCascade, UniversalRulesGiveWay)
{
    const HtmlNodePtr root = styledDocument(
        "<div id=d><p id=p><span id=s></span></p></div><i id=i></i>",
        "p { width: 1px } div { color: red } * { width: 9px; color: blue; height: 5px } * { height: 6px }");
    // A type rule beats the later universal width, and a colour inherited from the div beats the
    // universal blue.
    EXPECT_EQ(styleOf(root, "p", "width"), "1px");
    EXPECT_EQ(styleOf(root, "p", "color"), "red from w-d");
    EXPECT_EQ(styleOf(root, "d", "color"), "red");
    // Between two universal rules the later height wins.
    EXPECT_EQ(styleOf(root, "i", "height"), "6px");

    const HtmlNodePtr forced = styledDocument("<div id=d><p id=p></p></div>",
                                              "p { width: 1px } div { color: red } * { width: 9px !important; "
                                              "color: blue !important }");
    // Marked important, the universal values override both the p rule and the inherited colour.
    EXPECT_EQ(styleOf(forced, "p", "width"), "9px!");
    EXPECT_EQ(styleOf(forced, "p", "color"), "blue!");
}

TEST(HtmlStyleCascade, StateRulesWriteOnlyTheirGroups)
{
    const HtmlNodePtr root = styledDocument("<a id=a></a>", "a:hover { color: red } a:not(:focus) { width: 1px }");
    // A :hover rule writes nothing to the default "styles" group.
    EXPECT_EQ(styleOf(root, "a", "color"), "-");
    EXPECT_EQ(styleOf(root, "a", "color", "$hover"), "red");
    EXPECT_EQ(styleOf(root, "a", "width", "$!focus"), "1px");
    // getStyle still reports the width held only in the "$!focus" group.
    EXPECT_EQ(root->getElementById("a")->getStyle("width"), "1px");
}

// In a selector list each node takes the states of the selectors that match it: an unconditional selector
// styles its nodes always, a state selector only in that state.
TEST(HtmlStyleCascade, GroupedSelectorsApplyTheirOwnStates)
{
    const HtmlNodePtr root =
        styledDocument("<p id=e>x</p><p id=f></p><p id=g></p>",
                       "#e, #f:hover { color: #ff00ff } #g, #g:focus, #g:not(:hover) { width: 2px }");
    EXPECT_EQ(styleOf(root, "e", "color"), "#ff00ff");
    EXPECT_EQ(styleOf(root, "e", "color", "$hover"), "-");
    // The text child of e inherits the unconditional colour.
    EXPECT_EQ(root->getElementById("e")->children.at(0)->getStyle("color"), "#ff00ff");
    EXPECT_EQ(styleOf(root, "f", "color"), "-");
    EXPECT_EQ(styleOf(root, "f", "color", "$hover"), "#ff00ff");
    EXPECT_EQ(styleOf(root, "g", "width"), "2px");
    EXPECT_EQ(styleOf(root, "g", "width", "$focus"), "2px");
    // One rule puts the same value into the default group and each state group its selectors name.
    EXPECT_EQ(styleOf(root, "g", "width", "$!hover"), "2px");
}

// A quoted bracket or parenthesis inside an attribute value ends neither the value nor the list.
TEST(HtmlStyleCascade, QuotedBracketsKeepTheSelectorsAfterThem)
{
    const HtmlNodePtr root = styledDocument(R"q(<a id=a title=")"></a><a id=b title="]"></a><p id=p></p>)q",
                                            R"q(a[title=")"], p { color: red } a[title="]"], p { width: 1px })q");
    // The quoted ")" and "]" do not end the attribute selector, so the p after the comma is still
    // styled.
    EXPECT_EQ(styleOf(root, "a", "color"), "red");
    EXPECT_EQ(styleOf(root, "p", "color"), "red");
    EXPECT_EQ(styleOf(root, "b", "width"), "1px");
    EXPECT_EQ(styleOf(root, "p", "width"), "1px");
    // b's title is "]", not ")", so the first rule misses it.
    EXPECT_EQ(styleOf(root, "b", "color"), "-");
}

TEST(HtmlStyleCascade, InheritedColourStopsAtADirectOneAndWidthNeverFlows)
{
    const HtmlNodePtr root = styledDocument(
        "<div id=d>text<p id=p><b id=b></b></p><section id=own><i id=i></i></section></div>",
        "div { color: red; width: 5px } #own { color: blue }");
    const HtmlNodePtr div = root->getElementById("d");
    // The text node directly under the div receives the colour value itself.
    EXPECT_EQ(div->children[0]->sheetStyles["styles"]["color"].value, "red");
    EXPECT_EQ(styleOf(root, "b", "color"), "red from w-d");
    EXPECT_EQ(styleOf(root, "own", "color"), "blue");
    EXPECT_EQ(styleOf(root, "i", "color"), "blue from w-own");
    // width is not an inherited property, so p gets nothing from the div.
    EXPECT_EQ(styleOf(root, "p", "width"), "-");
    // The div records what its descendants inherit from it in inheritedStyles.
    EXPECT_EQ(div->inheritedStyles["styles"]["color"], "red");
}

TEST(HtmlStyleCascade, LeavesNodesWithoutWidgetsOrAlreadyStyled)
{
    const HtmlNodePtr root = parseHtmlDocument("<p id=a></p><p id=b></p><p id=c></p>");
    bindStandInWidgets(root);
    // b loses its widget and c is marked as already styled; the cascade leaves both alone.
    root->getElementById("b")->setWidget(nullptr);
    root->getElementById("c")->attributesApplied = true;
    applyStyleSheet(root, css::parse("p { width: 1px }"), idOf);
    EXPECT_EQ(styleOf(root, "a", "width"), "1px");
    EXPECT_EQ(styleOf(root, "b", "width"), "-");
    EXPECT_EQ(styleOf(root, "c", "width"), "-");
}

TEST(HtmlStyleCascade, InheritanceStopsAtItsDepthLimit)
{
    // Nested by edits: the parser nests no deeper than the limit.
    const HtmlNodePtr root = parseHtmlDocument("<section></section>");
    HtmlNodePtr parent = root->children.at(0);
    for (int i = 0; i < 1000; ++i) {
        const HtmlNodePtr div = HtmlNode::create();
        div->tag = "div";
        // appendChild builds the 1000-deep chain, since parsing alone stops at the nesting limit.
        parent->appendChild(div);
        parent = div;
    }
    bindStandInWidgets(root);
    applyStyleSheet(root, css::parse("section { color: red }"), idOf);
    const std::vector<HtmlNodePtr> divs = root->getElementsByTagName("div");
    EXPECT_EQ(divs[200]->getStyle("color"), "red");
    // divs[200] is still in reach of the section's colour, divs[900] is past the limit and gets
    // nothing, shown by the empty string.
    EXPECT_EQ(divs[900]->getStyle("color"), "");
}
