/*
 * Checks HtmlNode on its own, without the parser. element and textNode link nodes by setting
 * parent and pushing into children directly, which skips the sibling links and index registration
 * the edit methods do. The tests cover a new node's defaults, attribute lookup, precedence between
 * inline and sheet styles, and text content. They also cover the root's id, class and tag indexes,
 * position invalidation and keyword attributes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "html/html_node.h"

namespace {

HtmlNodePtr element(const std::string& tag, const HtmlNodePtr& parent = nullptr)
{
    HtmlNodePtr node = HtmlNode::create();
    node->tag = tag;
    if (parent) {
        // Only the parent weak pointer and the children vector are set; prev and next stay empty.
        node->parent = parent;
        parent->children.push_back(node);
    }
    return node;
}

HtmlNodePtr textNode(const std::string& text, const HtmlNodePtr& parent)
{
    HtmlNodePtr node = element("", parent);
    node->type = HtmlNode::Text;
    node->text = text;
    return node;
}

} // namespace

TEST(HtmlNode, NewNodeIsAnEmptyElement)
{
    const HtmlNodePtr node = HtmlNode::create();
    EXPECT_EQ(node->type, HtmlNode::Element);
    // A new node has no computed position, so both indexes are -1.
    EXPECT_EQ(node->elementIndex, -1);
    EXPECT_EQ(node->typeIndex, -1);
    EXPECT_FALSE(node->hovered || node->focused || node->active || node->isExpression || node->attributesApplied);
    EXPECT_EQ(node->getRoot(), node);
}

TEST(HtmlNode, AttributeNamesAreLowerCasedForTheLookup)
{
    const HtmlNodePtr node = HtmlNode::create();
    node->attributes = {{"id", "main"}, {"hidden", ""}};
    // The asked name is lower-cased before the lookup, and a missing attribute reads as "".
    EXPECT_EQ(node->getAttr("ID"), "main");
    EXPECT_EQ(node->getAttr("class"), "");
    EXPECT_TRUE(node->hasAttr("Hidden"));
    EXPECT_FALSE(node->hasAttr("class"));
}

TEST(HtmlNode, InlineStylesWinOverStyleSheets)
{
    const HtmlNodePtr node = HtmlNode::create();
    node->sheetStyles["styles"]["width"] = {"10px", "", false, false};
    node->sheetStyles["styles"]["display"] = {"block", "", false, false};
    node->sheetStyles["$hover"]["color"] = {"red", "", false, false};
    node->sheetStyles["$active"]["color"] = {"blue", "", false, false};
    node->sheetStyles["styles"]["color"] = {"green", "", false, false};
    node->sheetStyles["$focus"]["cursor"] = {"hand", "", false, false};
    node->sheetStyles["$active"]["cursor"] = {"arrow", "", false, false};
    // The base "styles" entry wins over $hover and $active for color. cursor has no base entry and
    // resolves to $active over $focus, even though the node is in no state.
    EXPECT_EQ(node->getStyle("color"), "green");
    EXPECT_EQ(node->getStyle("cursor"), "arrow");
    node->inlineStyles["width"] = "20px";
    // An inline width beats the sheet's width, while display still falls back to the sheet.
    EXPECT_EQ(node->getStyle("width"), "20px");
    EXPECT_EQ(node->getStyle("display"), "block");
    EXPECT_EQ(node->getStyle("float"), "");
}

TEST(HtmlNode, TextContentAndEnclosingTable)
{
    const HtmlNodePtr table = element("table");
    const HtmlNodePtr row = element("tr", table);
    const HtmlNodePtr cell = element("td", row);
    cell->text = "[";
    textNode("a", cell);
    element("b", cell);
    textNode("c", element("i", cell));
    const HtmlNodePtr comment = element("", cell);
    comment->type = HtmlNode::Comment;
    comment->text = "hidden";
    // The cell's own text "[" comes first, then the text nodes a and c, the latter through i. The
    // empty b and the comment add nothing.
    EXPECT_EQ(cell->getTextContent(), "[ac");
    EXPECT_EQ(comment->getTextContent(), "");
    EXPECT_EQ(cell->closestTable(), table);
    // A table is not its own closest table. getRoot climbs parent links from the cell to the
    // parentless table.
    EXPECT_EQ(table->closestTable(), nullptr);
    EXPECT_EQ(cell->getRoot(), table);
}

TEST(HtmlNode, IndexesFollowRegistrationAndRemoval)
{
    const HtmlNodePtr root = element("root");
    const HtmlNodePtr first = element("div", root);
    first->attributes["id"] = "same";
    first->classes = {"c"};
    const HtmlNodePtr second = element("DIV", root);
    second->attributes["id"] = "same";
    root->registerIds(first);
    root->registerIds(second);
    // Registered one by one, the later element takes the shared id. "DIV" counts under "div" in
    // the tag index.
    EXPECT_EQ(root->idIndex["same"].lock(), second);
    EXPECT_EQ(root->tagIndex["div"].size(), 2u);

    // Unregistering first leaves second's id entry but drops first's tag and class entries. A null
    // node is accepted.
    root->unregisterIds(first);
    EXPECT_EQ(root->idIndex["same"].lock(), second);
    EXPECT_EQ(root->tagIndex["div"].size(), 1u);
    EXPECT_TRUE(root->classIndex["c"].empty());
    root->unregisterIds(nullptr);

    // A whole subtree registered at once: the earlier of two equal ids ends up indexed.
    const HtmlNodePtr other = element("root");
    const HtmlNodePtr box = element("section", other);
    const HtmlNodePtr a = element("a", box);
    a->attributes["id"] = "x";
    const HtmlNodePtr b = element("b", box);
    b->attributes["id"] = "x";
    // Registering box's subtree adds a and b to other's indexes, with the earlier a keeping the
    // id, unlike one-by-one registration.
    box->registerIds(box);
    EXPECT_EQ(other->idIndex["x"].lock(), a);
}

TEST(HtmlNode, InvalidatingPositionsClearsChildrenAndAncestors)
{
    const HtmlNodePtr root = element("root");
    const HtmlNodePtr list = element("ul", root);
    const HtmlNodePtr item = element("li", list);
    for (const HtmlNodePtr& node : {root, list, item})
        node->elementIndex = node->typeIndex = 1;
    // Invalidating the list resets itself, its child item and its ancestor root to -1 in both
    // indexes.
    list->invalidatePositions();
    for (const HtmlNodePtr& node : {root, list, item})
        EXPECT_EQ(node->elementIndex + node->typeIndex, -2);
}

TEST(HtmlNode, KeywordAttributesAreTrimmedAndLowerCased)
{
    const HtmlNodePtr node = HtmlNode::create();
    node->attributes = {{"align", "  CENTER\t"}, {"border", ""}};
    std::unordered_set<std::string> consumed;
    EXPECT_EQ(node->getAttrKeyword("ALIGN"), "center");
    // takeAttrKeyword records a name in consumed only when the attribute exists, even if its value
    // is empty.
    EXPECT_EQ(node->takeAttrKeyword("border", consumed), "");
    EXPECT_EQ(node->takeAttrKeyword("valign", consumed), "");
    EXPECT_THAT(consumed, testing::UnorderedElementsAre("border"));
}

TEST(HtmlNode, RootOfANodeWhoseParentDiedIsTheNodeItself)
{
    const HtmlNodePtr child = HtmlNode::create();
    {
        const HtmlNodePtr parent = HtmlNode::create();
        child->parent = parent;
    }
    // parent is a weak pointer. Once the parent is destroyed the lock fails, so getRoot stops at
    // the child itself.
    EXPECT_EQ(child->getRoot(), child);
}
