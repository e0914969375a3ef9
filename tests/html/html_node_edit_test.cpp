/*
 * Checks tree edits on HtmlNode. insertChild, appendChild, remove, removeChild and
 * detachAllChildren must keep three things in step: the children vector, the parent/prev/next weak
 * links, and the document root's id, class and tag indexes. threeChildren builds a fresh ul with
 * items a, b and c for each case. linkedOrder walks the children while checking every link both
 * ways, and classEntries reads the root's class index. Further tests check that toHtml output
 * parses back to the same tree, that it stops at MaxSerializedDepth, and how inline styles and
 * bare lengths are read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "html/html_inline_style.h"
#include "html/html_node.h"
#include "html/html_parser.h"
#include "html/support/html_tree_dump.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Holds the parsed document plus direct pointers to the list and its three items, so a case can
// move nodes without searching.
struct EditedTree
{
    HtmlNodePtr root;
    HtmlNodePtr list;
    HtmlNodePtr a, b, c;
};

EditedTree threeChildren()
{
    EditedTree tree;
    // Only item a carries class x, so a count of 1 under "x" shows its entry was neither lost nor
    // duplicated.
    tree.root = parseHtmlDocument("<ul><li id='a' class='x'>A</li><li id='b'>B</li><li id='c'>C</li></ul>");
    tree.list = tree.root->children.at(0);
    tree.a = tree.list->children.at(0);
    tree.b = tree.list->children.at(1);
    tree.c = tree.list->children.at(2);
    return tree;
}

// The ids of the children, checked against the sibling links both ways.
std::vector<std::string> linkedOrder(const HtmlNodePtr& parent)
{
    std::vector<std::string> ids;
    // previous starts null, so the first child must have no prev.
    HtmlNodePtr previous;
    for (const HtmlNodePtr& child : parent->children) {
        EXPECT_EQ(child->prev.lock(), previous) << child->getAttr("id");
        if (previous) {
            EXPECT_EQ(previous->next.lock(), child);
        }
        EXPECT_EQ(child->parent.lock(), parent);
        ids.push_back(child->getAttr("id"));
        previous = child;
    }
    if (previous) {
        // The last child must have no next.
        EXPECT_EQ(previous->next.lock(), nullptr);
    }
    return ids;
}

size_t classEntries(const HtmlNodePtr& root, const std::string& name)
{
    const auto it = root->classIndex.find(name);
    // A name absent from the index counts as 0 entries.
    return it == root->classIndex.end() ? 0 : it->second.size();
}

} // namespace

TEST(HtmlNodeEdits, InsertChildMovesWithinTheParentAndRelinksSiblings)
{
    struct Case
    {
        char moved;
        size_t index;
        std::vector<std::string> order;
    };
    // The results fit an index counted after the moved node leaves its old place, with any index
    // past the end appending. For a to 1, removing a leaves b, c, and inserting at 1 gives b, a,
    // c. b to 99 lands last.
    for (const Case& test : std::vector<Case>{{'a', 3, {"b", "c", "a"}},
                                              {'c', 0, {"c", "a", "b"}},
                                              {'a', 1, {"b", "a", "c"}},
                                              {'b', 99, {"a", "c", "b"}}}) {
        EditedTree tree = threeChildren();
        const HtmlNodePtr moved = test.moved == 'a' ? tree.a : test.moved == 'b' ? tree.b : tree.c;
        tree.list->insertChild(moved, test.index);
        EXPECT_THAT(linkedOrder(tree.list), ElementsAreArray(test.order)) << test.moved << " to " << test.index;
        // A move within one document must leave its id and class entries exactly as they were.
        EXPECT_EQ(classEntries(tree.root, "x"), 1u);
        EXPECT_EQ(tree.root->getElementById("a"), tree.a);
    }
}

TEST(HtmlNodeEdits, MovingIntoAnotherDocumentMovesTheIndexEntries)
{
    EditedTree tree = threeChildren();
    const HtmlNodePtr other = parseHtmlDocument("<div id='host'></div>");
    const HtmlNodePtr host = other->children.at(0);
    // Appending into another document's node takes a out of the ul and moves its id and class
    // entries from the old root to the new one.
    host->appendChild(tree.a);

    EXPECT_THAT(linkedOrder(tree.list), ElementsAre("b", "c"));
    EXPECT_EQ(tree.root->getElementById("a"), nullptr);
    EXPECT_EQ(classEntries(tree.root, "x"), 0u);
    EXPECT_EQ(other->getElementById("a"), tree.a);
    EXPECT_EQ(classEntries(other, "x"), 1u);
    EXPECT_EQ(tree.a->parent.lock(), host);
}

TEST(HtmlNodeEdits, TheMovedNodeMayBeGivenAsItsOldParentsOwnEntry)
{
    EditedTree tree = threeChildren();
    const HtmlNodePtr other = parseHtmlDocument("<div id='host'></div>");
    // The argument is the old parent's own vector entry, which the move itself takes out. The node
    // must still land intact under the other document.
    other->children.at(0)->appendChild(tree.list->children.front());
    EXPECT_THAT(linkedOrder(tree.list), ElementsAre("b", "c"));
    EXPECT_EQ(other->getElementById("a"), tree.a);
    EXPECT_EQ(tree.a->parent.lock(), other->children.at(0));
}

TEST(HtmlNodeEdits, RemovalDetachesTheSubtreeButKeepsIt)
{
    const HtmlNodePtr root = parseHtmlDocument("<div id='outer'><p id='inner' class='k'>t</p></div><span id='s'></span>");
    const HtmlNodePtr outer = root->children.at(0);
    // remove unregisters the whole subtree from the root's indexes, inner included. It clears
    // outer's parent and sibling links but leaves outer's own children.
    outer->remove();
    EXPECT_EQ(root->getElementById("outer"), nullptr);
    EXPECT_EQ(root->getElementById("inner"), nullptr);
    EXPECT_EQ(classEntries(root, "k"), 0u);
    EXPECT_EQ(outer->parent.lock(), nullptr);
    EXPECT_EQ(outer->next.lock(), nullptr);
    ASSERT_EQ(outer->children.size(), 1u);
    EXPECT_EQ(root->children.at(0)->getAttr("id"), "s");
    // span becomes the first child, so its prev link must be empty.
    EXPECT_EQ(root->children.at(0)->prev.lock(), nullptr);

    // Not a child, and a parentless node: nothing happens.
    root->removeChild(outer);
    outer->remove();
    EXPECT_EQ(root->children.size(), 1u);
}

TEST(HtmlNodeEdits, TakingOutManyElementsKeepsTheOthersInOrder)
{
    // Elements inside box share classes k and m and tag i with elements outside it, and in2 sits
    // one level deeper, under b. Both edit paths must drop only the inner ones from every index
    // and keep o1, o2 and o3 in document order.
    const char* const page = "<i id=o1 class='k m'></i><div id=box><i id=in1 class=k></i><b><i id=in2 class='m k'></i>"
                             "</b></div><i id=o2 class=k></i><div id=o3 class=m></div>";
    const auto ids = [](const std::vector<HtmlNodePtr>& nodes) {
        std::vector<std::string> out;
        for (const HtmlNodePtr& node : nodes)
            out.push_back(node->getAttr("id"));
        return out;
    };
    // whole removes box itself, while false only empties it, so box stays findable by id in that
    // case.
    for (const bool whole : {true, false}) {
        const HtmlNodePtr root = parseHtmlDocument(page);
        const HtmlNodePtr box = root->getElementById("box");
        if (whole)
            box->remove();
        else
            box->detachAllChildren();
        EXPECT_THAT(ids(root->getElementsByClassName("k")), ElementsAre("o1", "o2")) << whole;
        EXPECT_THAT(ids(root->getElementsByClassName("m")), ElementsAre("o1", "o3")) << whole;
        EXPECT_THAT(ids(root->getElementsByTagName("i")), ElementsAre("o1", "o2")) << whole;
        EXPECT_EQ(root->tagIndex.at("i").size(), 2u) << whole;
        EXPECT_EQ(root->getElementById("in2"), nullptr) << whole;
        EXPECT_EQ(root->getElementById("box") != nullptr, !whole);
        if (whole) {
            // remove keeps box's own two children, the i and the b.
            EXPECT_EQ(box->children.size(), 2u);
        }
    }
}

TEST(HtmlNodeEdits, RemovingAnIdKeepsAnotherElementsEntry)
{
    // Both elements share id d, and the index points to the later one.
    const HtmlNodePtr root = parseHtmlDocument("<p id='d'>1</p><p id='d'>2</p>");
    const HtmlNodePtr first = root->children.at(0);
    const HtmlNodePtr second = root->children.at(1);
    ASSERT_EQ(root->getElementById("d"), second);
    // Unregistering the first element must not clear an entry that belongs to the second.
    root->removeChild(first);
    EXPECT_EQ(root->getElementById("d"), second);
}

TEST(HtmlNodeEdits, DetachAllAndAppendBackInReverse)
{
    EditedTree tree = threeChildren();
    // detachAllChildren empties the list and unregisters its items' ids.
    tree.list->detachAllChildren();
    EXPECT_THAT(tree.list->children, IsEmpty());
    EXPECT_EQ(tree.root->getElementById("b"), nullptr);
    // Appending in reverse registers each item again: one x entry and three li tag entries, with
    // no duplicates.
    for (const HtmlNodePtr& node : {tree.c, tree.b, tree.a})
        tree.list->appendChild(node);
    EXPECT_THAT(linkedOrder(tree.list), ElementsAre("c", "b", "a"));
    EXPECT_EQ(classEntries(tree.root, "x"), 1u);
    EXPECT_EQ(tree.root->tagIndex.at("li").size(), 3u);
}

TEST(HtmlNodeEdits, InsertingANodeUnderItselfIsRefused)
{
    EditedTree tree = threeChildren();
    // Putting the list under its own child, or under itself, would form a cycle. Both calls leave
    // the tree unchanged.
    tree.a->appendChild(tree.list);
    tree.list->appendChild(tree.list);
    EXPECT_EQ(tree.list->parent.lock(), tree.root);
    EXPECT_THAT(linkedOrder(tree.list), ElementsAre("a", "b", "c"));
    // a keeps only its text child "A".
    EXPECT_THAT(tree.a->children.size(), 1u);
}

TEST(HtmlNodeEdits, RemoveAttrLowerCasesTheName)
{
    const HtmlNodePtr root = parseHtmlDocument("<div data-x='1'></div>");
    const HtmlNodePtr div = root->children.at(0);
    // The name is lower-cased before the lookup. The second call returns false because the
    // attribute is already gone.
    EXPECT_TRUE(div->removeAttr("DATA-X"));
    EXPECT_FALSE(div->removeAttr("data-x"));
}

TEST(HtmlNodeSerializer, WritesMarkupBack)
{
    struct Case
    {
        std::string input;
        std::string html;
    };
    // Each input is written with toHtml, and the written text must write back to the same string.
    // Void elements come out as "<br />", entities stay escaped in text and attributes, and script
    // content stays raw.
    for (const Case& test : std::vector<Case>{
             {"<div id='a'>x<br></div><!--c-->", R"(<div id="a">x<br /></div><!--c-->)"},
             {"<input disabled>", "<input disabled />"},
             {"<p>{{name}}</p>", "<p>{{name}}</p>"},
             {"<p>a &lt; b &amp; c</p>", "<p>a &lt; b &amp; c</p>"},
             {"<textarea>a &lt; b</textarea>", "<textarea>a &lt; b</textarea>"},
             {"<p title='say &quot;hi&quot; &amp; go'>t</p>", R"(<p title="say &quot;hi&quot; &amp; go">t</p>)"},
             {"<script>if (a < b && c) {}</script>", "<script>if (a < b && c) {}</script>"},
             {"<!DOCTYPE html>", "<!DOCTYPE html>"},
         }) {
        EXPECT_EQ(parseHtmlDocument(test.input)->toHtml(), test.html) << test.input;
        // What comes out reads back as the same tree.
        EXPECT_EQ(parseHtmlDocument(test.html)->toHtml(), test.html) << test.input;
    }
}

TEST(HtmlNodeSerializer, WhatItWritesReadsBackAsTheSameTree)
{
    struct Case
    {
        std::string input;
        std::string expressions; // the expressions of the first read, one per line
    };
    // Text inside {{ }} is read as an expression with entities decoded, so "&lt;" becomes "<" and
    // "&amp;lt;" becomes "&lt;". Inner braces stay part of the expression. {{ }} inside attribute
    // values yields no expression nodes here.
    for (const Case& test : std::vector<Case>{
             {"<li>{{ x &lt; 5 &amp;&amp; y &gt; 2 }}</li>", "x < 5 && y > 2\n"},
             {"<p>{{ count &lt; 5 }}</p>", "count < 5\n"},
             {"<p>{{ &lt;/p&gt; }}</p>", "</p>\n"},
             {"{{&lt;/>}}", "</>\n"},
             {"<span>{{ &amp;lt; }}</span>", "&lt;\n"},
             {"<p>{{ &amp;amp; }}</p>", "&amp;\n"},
             {"<p>{{name}} and {{ item.count }}</p>", "name\nitem.count\n"},
             {"<p>{{ f({a = 1}) }}</p>", "f({a = 1})\n"},
             {"<p>{{ {a} }}x</p>", "{a}\n"},
             {"<p>{{ t[\"k\"] }} &amp; {{ '&quot;' }}</p>", "t[\"k\"]\n'\"'\n"},
             {"<ul><li *for='item in items' title='{{ a &lt; b &amp;&amp; c &gt; &quot;d&quot; }}'>{{ item }}</li></ul>",
              "item\n"},
             {"<p data-x=\"{{ '&lt;' .. &quot;}}&quot; }}\">t</p>", ""},
         }) {
        const HtmlNodePtr first = parseHtmlDocument(test.input);
        std::string expressions;
        // A depth-first walk with an explicit stack. Children are pushed in reverse so they pop in
        // document order, listing expressions in reading order.
        std::vector<HtmlNodePtr> pending{first};
        while (!pending.empty()) {
            const HtmlNodePtr node = pending.back();
            pending.pop_back();
            if (node->isExpression)
                expressions += node->text + '\n';
            pending.insert(pending.end(), node->children.rbegin(), node->children.rend());
        }
        EXPECT_EQ(expressions, test.expressions) << test.input;
        const std::string html = first->toHtml();
        // The written markup, parsed again, must dump to the same tree as the first parse.
        EXPECT_EQ(dumpHtmlTree(*parseHtmlDocument(html)), dumpHtmlTree(*first)) << test.input << " written " << html;
    }
}

TEST(HtmlNodeSerializer, StopsAtTheDepthBound)
{
    HtmlNodePtr root = HtmlNode::create();
    root->tag = "root";
    HtmlNodePtr node = root;
    // Builds a chain of b elements 40 levels deeper than MaxSerializedDepth.
    for (int i = 0; i < HtmlNode::MaxSerializedDepth + 40; ++i) {
        HtmlNodePtr child = HtmlNode::create();
        child->tag = "b";
        node->appendChild(child);
        node = child;
    }
    const std::string html = root->toHtml();
    size_t opened = 0;
    // Counts "<b" openings, so exactly MaxSerializedDepth elements are written and the deeper ones
    // are left out.
    for (size_t at = html.find("<b"); at != std::string::npos; at = html.find("<b", at + 1))
        ++opened;
    EXPECT_EQ(opened, static_cast<size_t>(HtmlNode::MaxSerializedDepth));
}

TEST(HtmlInlineStyle, SplitsDeclarations)
{
    struct Case
    {
        std::string text;
        std::map<std::string, std::string> styles;
    };
    // A ";" inside quotes does not split a declaration, and the first ":" separates name from
    // value, so the url keeps its colon. Names keep their case and values are trimmed. A repeated
    // name keeps its last value, and parts with an empty name or value, or no colon, are dropped.
    for (const Case& test : std::vector<Case>{
             {"a: 1; ; b: 2; junk", {{"a", "1"}, {"b", "2"}}},
             {"image-source: url(http://x/a.png); c:3", {{"image-source", "url(http://x/a.png)"}, {"c", "3"}}},
             {"content: 'a;b'; Width : 5px ", {{"content", "'a;b'"}, {"Width", "5px"}}},
             {"a: 1; a: 2", {{"a", "2"}}},
             {":1; b:; ;;", {}},
         }) {
        std::map<std::string, std::string> styles;
        parseInlineStyle(test.text, styles);
        EXPECT_EQ(styles, test.styles) << test.text;
    }
}

TEST(HtmlInlineStyle, NormalizesBareLengths)
{
    // A bare integer gains "px", but "1.5" stays as it is. Percentages and unit values are kept,
    // and blank input gives "".
    EXPECT_EQ(normalizeHtmlLength(" 40 "), "40px");
    EXPECT_EQ(normalizeHtmlLength("50%"), "50%");
    EXPECT_EQ(normalizeHtmlLength("1.5"), "1.5");
    EXPECT_EQ(normalizeHtmlLength("2em"), "2em");
    EXPECT_EQ(normalizeHtmlLength("  "), "");
}
