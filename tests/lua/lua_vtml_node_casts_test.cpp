/*
 * Checks the conversion between VTMLNode trees and Lua tables in both directions. A pushed node
 * becomes a table of its children: tagged children become named fields, values that read as
 * numbers or booleans take those types, untagged items take integer keys from 2, and null children
 * are left out. A table read back becomes an untagged unique node whose children carry the keys as
 * tags. The helpers item, describe and childTexts build list items and print trees in the forms
 * the expectations compare. Further tests cover cycles, deep trees and the depth bound in both
 * directions.
 */
#include "core/vtml_node.h"
#include "lua_test_fixture.h"

using testing::ElementsAre;
using testing::UnorderedElementsAre;

namespace {

using LuaVTMLNodeCasts = LuaTest;

VTMLNodePtr item(const std::string& value)
{
    // Created without a tag and given only a value, which the push treats as a list item.
    VTMLNodePtr node = VTMLNode::create();
    node->setValue(value);
    return node;
}

// "tag=value" of each child, recursively as "tag{...}" for children with children.
std::string describe(const VTMLNodePtr& node)
{
    std::string out;
    // Siblings are joined with commas and subtrees go in braces, so one shared table used twice
    // prints "one{k=1},two{k=1}".
    for (const VTMLNodePtr& child : node->allChildren()) {
        if (!out.empty())
            out += ",";
        out += child->tag();
        if (child->hasChildren())
            out += "{" + describe(child) + "}";
        else
            out += "=" + child->value();
    }
    return out;
}

// Covers one level only: each child prints as tag=value, with "!" for unique children, so keys,
// values and uniqueness can be compared in one string.
std::vector<std::string> childTexts(const VTMLNodePtr& node)
{
    std::vector<std::string> texts;
    for (const VTMLNodePtr& child : node->allChildren())
        texts.push_back(child->tag() + "=" + child->value() + (child->isUnique() ? "!" : ""));
    return texts;
}

TEST_F(LuaVTMLNodeCasts, PushedNodeIsATableOfTypedChildren)
{
    // The root's own tag and value are not pushed, only its children.
    const VTMLNodePtr node = VTMLNode::create("ignored", "own value is not pushed");
    node->addChild(VTMLNode::create("a", "1"));
    node->addChild(VTMLNode::create("b", "true"));
    node->addChild(VTMLNode::create("neg", "-12"));
    node->addChild(VTMLNode::create("real", "2.5"));
    // "1.2.3" and a lone "-" are not numbers, so they stay strings.
    node->addChild(VTMLNode::create("odd", "1.2.3"));
    node->addChild(VTMLNode::create("dash", "-"));
    node->addChild(item("x"));
    node->addChild(item("y"));
    VTMLNodePtr hidden = VTMLNode::create("hidden", "1");
    // A null child is left out of the table.
    hidden->setNull(true);
    node->addChild(hidden);
    setGlobal("v", node);

    // "1" arrives as the number 1, not as a string.
    EXPECT_EQ(eval<std::string>("type(v.a) .. ':' .. v.a"), "number:1");
    EXPECT_EQ(eval<bool>("v.b == true"), true);
    EXPECT_EQ(eval<int>("v.neg"), -12);
    EXPECT_EQ(eval<double>("v.real"), 2.5);
    EXPECT_EQ(eval<std::string>("v.odd .. '|' .. v.dash"), "1.2.3|-");
    // List items start at 2.
    EXPECT_EQ(eval<std::string>("tostring(v[1]) .. v[2] .. v[3]"), "nilxy");
    EXPECT_EQ(eval<bool>("v.hidden == nil and v.ignored == nil"), true);
}

TEST_F(LuaVTMLNodeCasts, ItemsWithoutValueUseUpTheirKeyOnlyAtTheTop)
{
    const VTMLNodePtr node = VTMLNode::create();
    node->addChild(item("x"));
    // At the top, this empty untagged node still uses up key 3, which leaves v[3] nil and moves y
    // to 4.
    node->addChild(VTMLNode::create());
    node->addChild(item("y"));

    const VTMLNodePtr nested = VTMLNode::create("nested", true);
    nested->addChild(item("p"));
    // Inside a nested node the empty item takes no key, so p and q sit at 2 and 3.
    nested->addChild(VTMLNode::create());
    nested->addChild(item("q"));
    // An empty tag with a value gives the key '' rather than a list slot.
    nested->addChild(VTMLNode::create("", "under empty tag"));
    node->addChild(nested);

    const VTMLNodePtr empty = VTMLNode::create("empty", true);
    // A branch that holds nothing with a value pushes no field, so v.empty is nil.
    empty->addChild(VTMLNode::create("nothing", true));
    node->addChild(empty);
    setGlobal("v", node);

    EXPECT_EQ(eval<std::string>("v[2] .. tostring(v[3]) .. v[4]"), "xnily");
    EXPECT_EQ(eval<std::string>("v.nested[2] .. v.nested[3] .. v.nested['']"), "pqunder empty tag");
    EXPECT_EQ(eval<bool>("v.empty == nil"), true);
}

TEST_F(LuaVTMLNodeCasts, TableBecomesAUniqueUntaggedNode)
{
    // The positional entries are 10, 20 and the table {list = 'item'}, so the table becomes the
    // child "3".
    g_lua.evaluateExpression("{10, 20, name = 'n', on = true, pos = {x = 1, y = 2}, {list = 'item'}}");
    const VTMLNodePtr node = luavalue_pop<VTMLNodePtr>();
    EXPECT_EQ(node->tag(), "");
    EXPECT_TRUE(node->isUnique());
    // Integer keys become the text tags "1", "2" and "3". Table-valued children such as pos and 3
    // have an empty value and hold their entries as children.
    EXPECT_THAT(childTexts(node), UnorderedElementsAre("1=10!", "2=20!", "3=!", "name=n!", "on=true!", "pos=!"));
    EXPECT_THAT(childTexts(node->findChild("pos")), UnorderedElementsAre("x=1!", "y=2!"));
    EXPECT_EQ(describe(node->findChild("3")), "list=item");
}

TEST_F(LuaVTMLNodeCasts, KeysThatAreNotTextGiveListItems)
{
    g_lua.evaluateExpression("{[true] = 'v', [{}] = {inner = 1}}");
    const VTMLNodePtr node = luavalue_pop<VTMLNodePtr>();
    // Keys that are neither strings nor numbers give untagged, non-unique children. The table
    // value again gives an empty value.
    EXPECT_THAT(childTexts(node), UnorderedElementsAre("=v", "="));
    for (const VTMLNodePtr& child : node->allChildren()) {
        EXPECT_FALSE(child->isUnique());
        EXPECT_EQ(child->tag(), "");
    }
}

TEST_F(LuaVTMLNodeCasts, OnlyTablesConvert)
{
    for (const char* expression : {"5", "'text'", "nil", "true"}) {
        g_lua.evaluateExpression(expression);
        VTMLNodePtr node;
        // A failed cast still writes a node to the output: the node is empty, not null.
        EXPECT_FALSE(luavalue_cast(-1, node)) << expression;
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->allChildren().empty());
        g_lua.pop();
    }
    g_lua.evaluateExpression("5");
    // luavalue_pop turns the same failure into an exception.
    EXPECT_THROW(luavalue_pop<VTMLNodePtr>(), LuaBadValueCastException);
    // Clears the 5 that the failed pop left behind.
    g_lua.clearStack();
}

TEST_F(LuaVTMLNodeCasts, TableContainingItselfFailsWithoutCrashing)
{
    // cyclic.a.back points back at cyclic, making a loop.
    run("cyclic = {a = {}}; cyclic.a.back = cyclic");
    g_lua.getGlobal("cyclic");
    VTMLNodePtr node;
    // The loop makes the cast fail instead of recursing without end.
    EXPECT_FALSE(luavalue_cast(-1, node));
    g_lua.pop();
    // After the pop nothing is left, so the failed traversal pushed nothing extra.
    EXPECT_EQ(g_lua.stackSize(), 0);

    // The same table twice, side by side, is no cycle.
    run("shared = {k = 1}; twice = {one = shared, two = shared}");
    g_lua.getGlobal("twice");
    ASSERT_TRUE(luavalue_cast(-1, node));
    g_lua.pop();
    // Each appearance of the shared table is converted on its own, so both fields hold k=1.
    EXPECT_EQ(describe(node), "one{k=1},two{k=1}");
}

TEST_F(LuaVTMLNodeCasts, DeepTreesCrossInBothDirections)
{
    // 300 levels, a depth that is still accepted, as the push and the pop below both succeed.
    constexpr int Depth = 300;
    const VTMLNodePtr root = VTMLNode::create();
    VTMLNodePtr current = root;
    for (int i = 0; i < Depth; ++i) {
        const VTMLNodePtr next = VTMLNode::create("n", true);
        current->addChild(next);
        current = next;
    }
    current->addChild(VTMLNode::create("leaf", "bottom"));
    setGlobal("deep", root);
    EXPECT_EQ(eval<std::string>("(function() local t = deep; for i = 1, 300 do t = t.n end; return t.leaf end)()"),
              "bottom");

    g_lua.getGlobal("deep");
    // Reading the same 300-level table back must rebuild the whole chain.
    const VTMLNodePtr back = luavalue_pop<VTMLNodePtr>();
    VTMLNodePtr walk = back;
    for (int i = 0; i < Depth; ++i) {
        walk = walk->findChild("n");
        ASSERT_NE(walk, nullptr) << "level " << i;
    }
    EXPECT_EQ(walk->childValueOr("leaf", ""), "bottom");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// The conversions recurse: a table or tree deeper than the bound is refused instead of exhausting the stack.
TEST_F(LuaVTMLNodeCasts, NestingIsBoundedInBothDirections)
{
    // Pops the table on the stack as a node and returns the VTMLException text, or "no error" when
    // the pop succeeds.
    const auto castError = [] {
        try {
            luavalue_pop<VTMLNodePtr>();
        } catch (const VTMLException& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // The leaf, a level below the last table, is the deepest node.
    run("function nested(levels) local root = {}; local t = root; "
        "for i = 2, levels do t.n = {}; t = t.n end; t.leaf = 'bottom'; return root end");

    // Exactly MaxDepth levels still converts.
    g_lua.evaluateExpression("nested(" + std::to_string(VTMLNode::MaxDepth) + ")");
    EXPECT_EQ(castError(), "no error");
    // One level past the bound and a far deeper table fail with the same message.
    for (const int levels : {VTMLNode::MaxDepth + 1, 60000}) {
        g_lua.evaluateExpression("nested(" + std::to_string(levels) + ")");
        EXPECT_EQ(castError(), "VTML error: nesting deeper than 1000 levels") << levels;
        // Clears whatever the failed pop left on the stack.
        g_lua.setStackSize(0);
    }

    // Builds a chain with the given number of "n" levels under an untagged root; the last level
    // holds the value.
    const auto chain = [](int levels) {
        const VTMLNodePtr root = VTMLNode::create();
        VTMLNodePtr current = root;
        for (int level = 1; level <= levels; ++level) {
            const VTMLNodePtr next = VTMLNode::create("n", true);
            current->addChild(next);
            current = next;
        }
        current->setValue("bottom");
        return root;
    };
    // MaxDepth levels push as a single table.
    push_luavalue(chain(VTMLNode::MaxDepth));
    EXPECT_EQ(g_lua.stackSize(), 1);
    g_lua.pop();
    try {
        push_luavalue(chain(VTMLNode::MaxDepth + 1));
        ADD_FAILURE() << "no error";
    } catch (const VTMLException& e) {
        EXPECT_EQ(std::string(e.what()), "VTML error: nesting deeper than 1000 levels");
    }
    // The stack is back to zero after the throw, so a refused push leaves no partial table behind.
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaVTMLNodeCasts, RoundTripKeepsNamesAndNumbersListItems)
{
    const VTMLNodePtr node = VTMLNode::create();
    node->addChild(VTMLNode::create("name", "hero"));
    node->addChild(item("first"));
    node->addChild(item("second"));
    push_luavalue(node);
    const VTMLNodePtr back = luavalue_pop<VTMLNodePtr>();
    // Named children keep their names. List items come back tagged with the keys they had in Lua,
    // 2 and 3, and every child is unique.
    EXPECT_THAT(childTexts(back), UnorderedElementsAre("name=hero!", "2=first!", "3=second!"));
    // A null node pointer pushes nil, which still takes one slot.
    EXPECT_EQ(push_luavalue(VTMLNodePtr()), 1);
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
}

} // namespace
