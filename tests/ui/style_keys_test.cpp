/*
 * Tests the table that maps style key names to one handler per pass. A name is registered either
 * exactly or by prefix. Each pass keeps the first handler added for a name, and a name's own entry
 * shadows any prefix that covers it. resolve walks a style node's children in order, keeps only
 * those that some pass has a handler for, and pairs each one with its handlers. The handlers below
 * are compared by address.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ui_style_keys.h"

using ::testing::ElementsAre;

namespace {

// Handlers that say who ran, through the state's TrueType file name.
void first(UIWidget&, const VTMLNodePtr& key, StyleKeyState& state) { state.ttfFile += "first:" + key->tag() + " "; }
void second(UIWidget&, const VTMLNodePtr& key, StyleKeyState& state) { state.ttfFile += "second:" + key->tag() + " "; }

// find returns the name's per-pass array, indexed by pass, or null for an unknown name; in both
// cases a missing handler comes back as nullptr.
StyleKeyHandler handlerOf(const StyleKeyTable& table, std::string_view name, StyleKeyPass pass)
{
    const StyleKeyHandlers* handlers = table.find(name);
    return handlers ? (*handlers)[static_cast<size_t>(pass)] : nullptr;
}

std::vector<std::string> tagsOf(const ResolvedStyleKeys& keys)
{
    std::vector<std::string> tags;
    for (const ResolvedStyleKey& key : keys)
        tags.push_back(key.node->tag());
    return tags;
}

} // namespace

TEST(StyleKeyTable, TheFirstParserThatKnowsAKeyInAPassKeepsIt)
{
    StyleKeyTable table;
    table.add("width", StyleKeyPass::Base, first);
    table.add("width", StyleKeyPass::Base, second);
    table.add("width", StyleKeyPass::Text, second);

    // The second Base handler for width is ignored and the first is kept; the Text pass has its
    // own slot.
    EXPECT_EQ(handlerOf(table, "width", StyleKeyPass::Base), &first);
    EXPECT_EQ(handlerOf(table, "width", StyleKeyPass::Text), &second) << "another pass reads the key too";
    EXPECT_EQ(handlerOf(table, "width", StyleKeyPass::Image), nullptr);
    EXPECT_EQ(table.find("height"), nullptr);
    EXPECT_EQ(table.find("Width"), nullptr) << "names are matched exactly";
}

TEST(StyleKeyTable, APrefixCoversTheNamesWithoutAnEntryOfTheirOwn)
{
    StyleKeyTable table;
    table.addPrefix("anchors.", StyleKeyPass::Base, first);
    table.addPrefix("anchors.", StyleKeyPass::Base, second);
    table.add("anchors.fill", StyleKeyPass::Text, second);

    EXPECT_EQ(handlerOf(table, "anchors.top", StyleKeyPass::Base), &first);
    EXPECT_EQ(handlerOf(table, "anchors.", StyleKeyPass::Base), &first);
    // anchors.fill has its own entry holding only a Text handler, so the Base prefix handler does
    // not reach it.
    EXPECT_EQ(handlerOf(table, "anchors.fill", StyleKeyPass::Base), nullptr) << "the name's own entry wins";
    EXPECT_EQ(table.find("anchors"), nullptr);
    EXPECT_EQ(table.find("xanchors.top"), nullptr);
}

TEST(StyleKeyTable, ResolvingKeepsTheDocumentOrderOfTheKeysSomePassReads)
{
    StyleKeyTable table;
    table.add("x", StyleKeyPass::Base, first);
    table.add("text", StyleKeyPass::Text, first);
    table.addPrefix("anchors.", StyleKeyPass::Base, second);

    const VTMLNodePtr style = VTMLNode::create("Style");
    for (const char* tag : {"text", "id", "anchors.left", "$hover", "x", "gone", "@onClick"})
        style->addChild(VTMLNode::create(tag, "1"));
    const VTMLNodePtr gone = style->findChild("gone");
    // A null node renamed to x is still dropped, so a matching tag alone is not enough.
    gone->setTag("x");
    gone->setNull(true);

    const ResolvedStyleKeys keys = table.resolve(*style);
    // id, $hover, gone and @onClick have no handler in any pass, so they are left out.
    EXPECT_THAT(tagsOf(keys), ElementsAre("text", "anchors.left", "x"));
    ASSERT_EQ(keys.size(), 3u);
    // A prefix match points at the prefix's shared handlers, the same ones any other anchors. name
    // gets.
    EXPECT_EQ(keys[1].handlers, table.find("anchors.top"));
    EXPECT_EQ(keys[2].node, style->findChild("x"));
}
