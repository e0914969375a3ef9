/*
 * Checks the HTML parser on four fronts: the tree it builds from loose markup, how it decodes
 * character references, the parent, sibling and index links it records, and how it copes with very
 * deep or arbitrary input. Tree cases are compared as text: treeOf parses a string and renders the
 * root with dumpHtmlTree, so each expectation is an indented dump with a newline after every line.
 * expectLinked walks the tree instead and checks the weak parent, prev and next pointers against
 * each parent's children vector. Every table loop streams the input after a failed check, so the
 * report names the markup that broke.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "html/html_parser.h"
#include "html/support/html_tree_dump.h"

namespace {

// The tree string must match the dump exactly, including the two-space indent per depth and the
// trailing newline after each node.
struct TreeCase
{
    std::string html;
    std::string tree;
};

// The parser's result is dereferenced without a check, so every case, even empty input, relies on
// a root coming back; the first case expects just "<root>\n".
std::string treeOf(std::string_view html) { return dumpHtmlTree(*parseHtmlDocument(html)); }

// Every child's parent and sibling links agree with the parent's list.
void expectLinked(const HtmlNodePtr& node)
{
    for (size_t i = 0; i < node->children.size(); ++i) {
        const HtmlNodePtr& child = node->children[i];
        EXPECT_EQ(child->parent.lock(), node);
        // The first child must have an empty prev and the last an empty next, so any link left
        // pointing at a removed or reordered node fails here.
        EXPECT_EQ(child->prev.lock(), i == 0 ? nullptr : node->children[i - 1]);
        EXPECT_EQ(child->next.lock(), i + 1 == node->children.size() ? nullptr : node->children[i + 1]);
        expectLinked(child);
    }
}

} // namespace

TEST(HtmlParser, BuildsTheTreesOfForgivingMarkup)
{
    // These expectations pin down the parser's recovery rules. A new p, or a div, closes an open
    // p, unless a span sits between them. li closes li. The stray </i> ends the b. </br> adds
    // nothing, so "b" and "c" merge. Whitespace-only text between tags is dropped. textarea,
    // option and script keep their content as the element's own text. script and style found
    // inside a div come out before it at root level. An empty {{ }} vanishes, and an unclosed {{
    // stays literal.
    const std::vector<TreeCase> cases = {
        {"", "<root>\n"},
        {"<p>a<p>b", "<root>\n  <p>\n    \"a\"\n  <p>\n    \"b\"\n"},
        {"<p>a<div>b</div>", "<root>\n  <p>\n    \"a\"\n  <div>\n    \"b\"\n"},
        {"<p><span>a<div>", "<root>\n  <p>\n    <span>\n      \"a\"\n      <div>\n"},
        {"<ul><li>a<li>b</ul>", "<root>\n  <ul>\n    <li>\n      \"a\"\n    <li>\n      \"b\"\n"},
        {"<table><tr><td>1<td>2<tr><td>3</table>",
         "<root>\n  <table>\n    <tr>\n      <td>\n        \"1\"\n      <td>\n        \"2\"\n        <tr>\n"
         "          <td>\n            \"3\"\n"},
        {"<tr><td>1</td><tr>", "<root>\n  <tr>\n    <td>\n      \"1\"\n  <tr>\n"},
        {"<div><b>x</i>y</div>", "<root>\n  <div>\n    <b>\n      \"x\"\n  \"y\"\n"},
        {"<br>a<br/>b</br>c", "<root>\n  <br>\n  \"a\"\n  <br>\n  \"bc\"\n"},
        {"<DIV CLASS='A b'>", "<root>\n  <div class=\"A b\">\n"},
        {"<input value=a/b>", "<root>\n  <input b=\"\" value=\"a\">\n"},
        {"<a x='say \"hi\"' y=\"it's\" x2 = v>", "<root>\n  <a x=\"say \"hi\"\" x2=\"v\" y=\"it's\">\n"},
        {"<textarea>a &lt; b</textarea>", "<root>\n  <textarea> \"a < b\"\n"},
        {"<option>{{x}}</option>", "<root>\n  <option> \"{{x}}\"\n"},
        {"<script>if (a<b) x();</script>", "<root>\n  <script> \"if (a<b) x();\"\n"},
        {"<script>a</SCRIPT><p>", "<root>\n  <script> \"a</SCRIPT><p>\"\n"},
        {"<div>a<script>s</script>b<style>t</style></div>",
         "<root>\n  <script> \"s\"\n  <style> \"t\"\n  <div>\n    \"ab\"\n"},
        {"Hello {{ user.name }}!", "<root>\n  \"Hello \"\n  {{user.name}}\n  \"!\"\n"},
        {"{{a}} {{b}}", "<root>\n  {{a}}\n  {{b}}\n"},
        {"x {{a}}", "<root>\n  \"x \"\n  {{a}}\n"},
        {"{{ }}{{a", "<root>\n  \"{{a\"\n"},
        {"&#123;&#123;a}}", "<root>\n  {{a}}\n"},
        {"<div>\n  <span>x</span>\n</div>", "<root>\n  <div>\n    <span>\n      \"x\"\n"},
        {"<b>x</b> <i>y</i>", "<root>\n  <b>\n    \"x\"\n  <i>\n    \"y\"\n"},
        {"a <b>", "<root>\n  \"a \"\n  <b>\n"},
        {"<!DOCTYPE html><!-- a -->", "<root>\n  <!DOCTYPE html>\n  <!-- a -->\n"},
        {"<!-- open", "<root>\n  <!-- open-->\n"},
        {"< x", "<root>\n  < x=\"\">\n"},
        {"a<", "<root>\n  \"a\"\n  <>\n"},
        {"<a title=\"run", "<root>\n  <a title=\"run\">\n"},
    };
    for (const TreeCase& example : cases)
        EXPECT_EQ(treeOf(example.html), example.tree) << example.html;
}

TEST(HtmlParser, DecodesCharacterReferences)
{
    // Decoding is a single pass, so "&amp;amp;" gives "&amp;". References that cannot be decoded
    // stay as written: zero, code points past the Unicode range, unknown or upper-case names,
    // numbers that overflow, are negative or are empty, and a name with no semicolon. "&#65abc;"
    // shows that the whole run up to the semicolon is used up once the digits give a value.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a &amp;amp; b", "a &amp; b"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#0;&#x110000;&foo;&AMP;", "&#0;&#x110000;&foo;&AMP;"},
        {"&#65abc;", "A"},
        {"&nbsp;", "\xA0"},
        {"&#160;", "\xC2\xA0"},
        {"&#xD800;&#xDFFF;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"&#x20AC;&#x1F600;", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"&#99999999999;&#-5;&#;&#x;", "&#99999999999;&#-5;&#;&#x;"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"a & b", "a & b"},
        {"&& &amp;", "&& &"},
        {"&amp", "&amp"},
    };
    for (const auto& [text, decoded] : cases)
        EXPECT_EQ(decodeHtmlEntities(text), decoded) << text;
}

TEST(HtmlParser, KeepsLinksAndIndexes)
{
    // The script inside the div is moved ahead of it, so root has three children (script, div,
    // text "x") and the div is the second.
    const HtmlNodePtr root = parseHtmlDocument(
        "<div id=a class='x y x'><p id=a>t</p><script>s</script><!--c--><span class=y>u</span></div>x");
    expectLinked(root);
    EXPECT_EQ(root->tag, "root");
    ASSERT_EQ(root->children.size(), 3u);
    const HtmlNodePtr div = root->children[1];
    const HtmlNodePtr p = div->children[0];
    // classes keeps the attribute's words in order, duplicates included.
    EXPECT_THAT(div->classes, testing::ElementsAre("x", "y", "x"));
    // Two elements carry id "a"; the index points at the p, the later of the two in document
    // order.
    EXPECT_EQ(root->idIndex["a"].lock(), p);
    // Counts the div (class "x y x") and the span, each once.
    EXPECT_EQ(root->classIndex["y"].size(), 2u);
    EXPECT_EQ(root->tagIndex["script"].size(), 1u);
    // The root node is not entered in its own tag index.
    EXPECT_FALSE(root->tagIndex.contains("root"));
}

TEST(HtmlParser, NestingStopsAtTheDeepestLevelAndLaterTagsJoinItAsLeaves)
{
    std::string page;
    for (int i = 0; i < 300; ++i)
        page += "<div id=d" + std::to_string(i + 1) + ">";
    page += "x</div><p id=after></p>";
    const HtmlNodePtr root = parseHtmlDocument(page);

    // An explicit stack walk keeps this check from recursing, with root at depth 0 and each child
    // one deeper.
    size_t deepest = 0;
    std::vector<std::pair<HtmlNodePtr, size_t>> stack{{root, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (const HtmlNodePtr& child : node->children)
            stack.emplace_back(child, depth + 1);
    }
    EXPECT_EQ(deepest, MaxHtmlNestingDepth);

    // Levels 1 to 255 nest; the start tags past them are childless elements of the 255th, before its text.
    const HtmlNodePtr last = root->getElementById("d255");
    ASSERT_NE(last, nullptr);
    // Divs d256 to d300 are 45 extra leaves, plus the text "x", which makes 46 children of d255.
    ASSERT_EQ(last->children.size(), 300u - 255u + 1u);
    EXPECT_EQ(last->children.front()->getAttr("id"), "d256");
    EXPECT_TRUE(last->children.front()->children.empty());
    EXPECT_EQ(last->children.back()->text, "x");
    // The end tag closes the 255th level as usual; everything after it stays where the markup puts it.
    EXPECT_EQ(root->getElementById("after")->parent.lock(), root->getElementById("d254"));
    // Every div is indexed, including the ones flattened past the nesting limit.
    EXPECT_EQ(root->tagIndex["div"].size(), 300u);
}

TEST(HtmlParser, SurvivesDeepNestingAndEveryByte)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<div>";
    // 100000 unclosed divs; the parser must finish and index them all, not overflow while nesting.
    EXPECT_EQ(parseHtmlDocument(deep)->tagIndex["div"].size(), 100000u);
    std::string noise;
    // 7919 is odd, so every 256 consecutive values of i give all 256 byte values once each; 4096
    // bytes cover each value 16 times.
    for (int i = 0; i < 4096; ++i)
        noise += static_cast<char>((i * 7919) % 256);
    // Unfinished fragments at the very end: a quoted attribute holding angle brackets, an empty
    // hex reference, an open expression and an open declaration.
    noise += "<a b='<c>' &#x;{{ <!";
    EXPECT_EQ(parseHtmlDocument(noise)->tag, "root");
}
