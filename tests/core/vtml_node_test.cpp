/*
 * Unit tests for VTMLNode's tree rules and value casts, for VTMLException texts and for
 * VTMLDocument::create. The helpers build nodes from tag and value pairs (nodeWith), list every
 * child as "tag=value" (childTexts), build a single chain of a given depth (chain) and turn a
 * thrown VTMLException into its message (castError). The tests cover how addChild handles unique
 * and repeated tags, merging, cloning and copying, the MaxDepth bound on every recursive copy and
 * on emit, and the exact texts each valueAs cast accepts or rejects.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/point.h"
#include "core/size.h"
#include "core/vtml_document.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// "tag=value" of each child, null ones included.
std::vector<std::string> childTexts(const VTMLNodePtr& node)
{
    std::vector<std::string> texts;
    // allChildren is used rather than children, so null nodes are listed as well.
    for (const VTMLNodePtr& child : node->allChildren())
        texts.push_back(child->tag() + "=" + child->value());
    return texts;
}

VTMLNodePtr nodeWith(const std::string& tag, std::vector<std::pair<std::string, std::string>> children)
{
    // The second argument true makes the node unique, so a nodeWith node added next to an earlier
    // one of the same tag merges with it instead of sitting beside it.
    VTMLNodePtr node = VTMLNode::create(tag, true);
    for (auto& [childTag, value] : children)
        node->addChild(VTMLNode::create(childTag, value));
    return node;
}

// cast is an abbreviated template parameter, so any callable taking the node works. Only
// VTMLException is caught, and any other exception escapes the test.
std::string castError(const VTMLNodePtr& node, auto cast)
{
    try {
        cast(node);
    } catch (const VTMLException& e) {
        return e.what();
    }
    return "no error";
}

TEST(VTMLNode, UniqueChildReplacesEarlierInPlace)
{
    const VTMLNodePtr root = VTMLNode::create();
    root->addChild(VTMLNode::create("a", "1"));
    root->addChild(VTMLNode::create("b", "x"));
    // create with a value gives a unique node, so the second "a" replaces the first at the first
    // one's position, ahead of "b".
    root->addChild(VTMLNode::create("a", "2"));
    EXPECT_THAT(childTexts(root), ElementsAre("a=2", "b=x"));

    // Nodes created with false are not unique, so children with the same tag pile up.
    root->addChild(VTMLNode::create("item", false));
    root->addChild(VTMLNode::create("item", false));
    EXPECT_THAT(childTexts(root), ElementsAre("a=2", "b=x", "item=", "item="));

    // A unique entry drops every other child of its tag.
    root->addChild(VTMLNode::create("item", true));
    EXPECT_THAT(childTexts(root), ElementsAre("a=2", "b=x", "item="));
    EXPECT_TRUE(root->findChild("item")->isUnique());
}

TEST(VTMLNode, UniqueChildrenWithSubEntriesMerge)
{
    const VTMLNodePtr root = VTMLNode::create();
    root->addChild(VTMLNode::create("first", "0"));
    // Both "a" nodes come from nodeWith and so are unique, which makes adding later a merge, not
    // an append.
    VTMLNodePtr earlier = nodeWith("a", {{"y", "old y"}, {"z", "z"}});
    earlier->setValue("earlier");
    root->addChild(earlier);
    VTMLNodePtr later = nodeWith("a", {{"x", "x"}, {"y", "new y"}});
    later->setValue("later");
    root->addChild(later);

    ASSERT_THAT(childTexts(root), ElementsAre("first=0", "a=earlier"));
    // The stored object is later, yet it shows the earlier value. Its children keep earlier's
    // order (y, z), take later's value for the shared "y" and append later's new "x".
    EXPECT_EQ(root->allChildren()[1], later);
    EXPECT_THAT(childTexts(later), ElementsAre("y=new y", "z=z", "x=x"));
}

TEST(VTMLNode, NullChildrenAreStoredButInvisible)
{
    const VTMLNodePtr root = VTMLNode::create();
    const VTMLNodePtr hidden = VTMLNode::create("hidden", "5");
    hidden->setNull(true);
    root->addChild(hidden);

    EXPECT_EQ(root->allChildren().size(), 1u);
    // children(), hasChildren, findChild and childValueOr all skip the null node, while
    // allChildren still holds it.
    EXPECT_TRUE(root->children().empty());
    EXPECT_FALSE(root->hasChildren());
    EXPECT_EQ(root->findChild("hidden"), nullptr);
    EXPECT_EQ(root->childValueOr<int>("hidden", 7), 7);
    EXPECT_EQ(castError(root, [](const VTMLNodePtr& n) { n->requireChild("hidden"); }),
              "VTML error: child node with tag 'hidden' not found");
}

TEST(VTMLNode, RemoveChildGoesByIdentity)
{
    const VTMLNodePtr root = VTMLNode::create();
    const VTMLNodePtr item = VTMLNode::create("item", false);
    root->addChild(item);
    // A fresh node with the same tag and value is not removed, because removal compares pointers,
    // not content.
    EXPECT_FALSE(root->removeChild(VTMLNode::create("item", false)));
    EXPECT_TRUE(root->removeChild(item));
    EXPECT_TRUE(root->allChildren().empty());
}

TEST(VTMLNode, CloneIsDeepAndKeepsEverything)
{
    VTMLNodePtr original = nodeWith("box", {{"w", "1"}});
    original->setSource("/ui.vtui:3");
    const VTMLNodePtr nullChild = VTMLNode::create("gone", true);
    nullChild->setNull(true);
    original->addChild(nullChild);

    // The copy keeps source, unique flag and the null child, and its children are new objects, as
    // the edit through findChild("w") shows.
    const VTMLNodePtr copy = original->clone();
    EXPECT_EQ(copy->tag(), "box");
    EXPECT_EQ(copy->source(), "/ui.vtui:3");
    EXPECT_TRUE(copy->isUnique());
    EXPECT_THAT(childTexts(copy), ElementsAre("w=1", "gone="));
    copy->findChild("w")->setValue("2");
    EXPECT_EQ(original->findChild("w")->value(), "1");
}

TEST(VTMLNode, MergeFromTakesTagAndSourceButKeepsValue)
{
    VTMLNodePtr target = nodeWith("old", {{"a", "1"}});
    target->setValue("kept");
    VTMLNodePtr other = nodeWith("new", {{"a", "2"}, {"b", "3"}});
    other->setSource("/x.vtml:9");
    other->setValue("ignored");

    // other's "a" overwrites target's "a" with "2", and "b" is appended. The value stays "kept".
    target->mergeFrom(*other);
    EXPECT_EQ(target->tag(), "new");
    EXPECT_EQ(target->source(), "/x.vtml:9");
    EXPECT_EQ(target->value(), "kept");
    EXPECT_THAT(childTexts(target), ElementsAre("a=2", "b=3"));
}

// Child declarations join by reference; keys, and a declaration whose tag a key of the target holds, are
// copies, and the merged-from tree stays as it was.
TEST(VTMLNode, MergeSharingNonUniqueChildrenCopiesWhatAddingWouldChange)
{
    // create(tag, value) makes "Label" a unique key in the target, while create(tag) gives
    // non-unique declarations such as Button and Label in other.
    VTMLNodePtr target = nodeWith("Panel", {{"Label", "key"}});
    VTMLNodePtr other = nodeWith("Window", {{"id", "w"}});
    const VTMLNodePtr button = VTMLNode::create("Button");
    button->addChild(VTMLNode::create("id", "b"));
    other->addChild(button);
    const VTMLNodePtr label = VTMLNode::create("Label");
    other->addChild(label);

    target->mergeFromSharingNonUnique(*other);
    EXPECT_EQ(target->tag(), "Window");
    // The declaration replaced the key of its tag, as mergeFrom does, through a copy.
    EXPECT_THAT(childTexts(target), ElementsAre("Label=", "id=w", "Button="));
    // The declaration Button joins by pointer, so target and other now share one node.
    EXPECT_EQ(target->findChild("Button"), button);
    EXPECT_NE(target->findChild("id"), other->findChild("id"));
    // A copy is made here because the target already held a "Label" key that the declaration
    // replaces.
    EXPECT_NE(target->findChild("Label"), label);
    EXPECT_FALSE(label->isUnique());
    EXPECT_THAT(childTexts(other), ElementsAre("id=w", "Button=", "Label="));

    // Into itself: copies, as mergeFrom.
    VTMLNodePtr self = VTMLNode::create("self");
    self->addChild(VTMLNode::create("Item"));
    self->mergeFromSharingNonUnique(*self);
    ASSERT_EQ(self->allChildren().size(), 2u);
    // Two distinct pointers mean the second Item is a copy, not the same node added twice.
    EXPECT_NE(self->allChildren()[0], self->allChildren()[1]);
}

TEST(VTMLNode, CopyOfItsOwnChildIsSafe)
{
    VTMLNodePtr node = nodeWith("outer", {});
    const VTMLNodePtr inner = nodeWith("inner", {{"leaf", "1"}});
    node->addChild(inner);
    // inner is one of node's own children, so copy reads inner while node's child list is being
    // replaced. node still ends up with inner's tag and children.
    node->copy(*inner);
    EXPECT_EQ(node->tag(), "inner");
    EXPECT_THAT(childTexts(node), ElementsAre("leaf=1"));
}

// A root with `levels` nodes below it, each the only child of the one above.
VTMLNodePtr chain(int levels)
{
    // Every level is unique and has a fresh parent, so each addChild just appends and the chain is
    // exactly `levels` deep below root.
    const VTMLNodePtr root = VTMLNode::create("root", true);
    VTMLNodePtr current = root;
    for (int level = 1; level <= levels; ++level) {
        const VTMLNodePtr next = VTMLNode::create("n", true);
        current->addChild(next);
        current = next;
    }
    return root;
}

// Copies recurse: a tree deeper than the bound is refused instead of exhausting the stack.
TEST(VTMLNode, CopiesAreBoundedInDepth)
{
    // Exactly MaxDepth levels below the root still copies, so the bound is inclusive.
    EXPECT_NO_THROW(chain(VTMLNode::MaxDepth)->clone());

    const VTMLNodePtr tooDeep = chain(VTMLNode::MaxDepth + 1);
    const std::vector<std::pair<std::string, std::function<void()>>> copies{
        {"clone", [&] { tooDeep->clone(); }},
        {"copy", [&] { VTMLNode::create()->copy(*tooDeep); }},
        {"mergeFrom", [&] { VTMLNode::create()->mergeFrom(*tooDeep); }},
        {"addChild merging", [&] {
             // A unique "root" is added first, so adding tooDeep, also a unique "root", takes the
             // merge path that copies its subtree.
             const VTMLNodePtr parent = VTMLNode::create();
             parent->addChild(nodeWith("root", {{"earlier", "1"}}));
             parent->addChild(tooDeep);
         }},
        {"emit", [&] { tooDeep->emit(); }},
    };
    for (const auto& [name, copy] : copies) {
        try {
            copy();
            // Reaching here means that operation finished without checking the bound.
            ADD_FAILURE() << "no error for " << name;
        } catch (const VTMLException& e) {
            EXPECT_EQ(std::string(e.what()), "VTML error: nesting deeper than 1000 levels") << name;
        }
    }
}

TEST(VTMLNode, IntCastAcceptsOnlySignedDigits)
{
    // Empty text and a lone "-" both read as 0, and leading zeros are accepted.
    const std::vector<std::pair<std::string, int>> accepted{{"", 0}, {"-", 0}, {"007", 7}, {"-12", -12}};
    for (const auto& [text, expected] : accepted) {
        VTMLNodePtr node = VTMLNode::create("n", text);
        EXPECT_EQ(node->valueAs<int>(), expected) << text;
    }
    // Refused: a sign inside the digits, a plus sign, a leading space, a decimal point and a
    // number beyond int's range.
    for (const std::string text : {"1-2", "+3", " 1", "4.0", "99999999999"}) {
        VTMLNodePtr node = VTMLNode::create("n", text);
        EXPECT_THROW(node->valueAs<int>(), VTMLException) << text;
    }
}

TEST(VTMLNode, FloatCastNeedsDigitsAroundThePoint)
{
    // Empty text reads as 0 for floats too, and a text without a point is accepted.
    const std::vector<std::pair<std::string, double>> accepted{{"1.5", 1.5}, {"-0.25", -0.25}, {"10", 10}, {"", 0}};
    for (const auto& [text, expected] : accepted) {
        VTMLNodePtr node = VTMLNode::create("n", text);
        EXPECT_FLOAT_EQ(node->valueAs<float>(), static_cast<float>(expected)) << text;
        EXPECT_DOUBLE_EQ(node->valueAs<double>(), expected) << text;
    }
    // A digit is needed on both sides of the point, only one point is allowed and exponent forms
    // are refused.
    for (const std::string text : {".5", "5.", "1.2.3", "1e3"}) {
        VTMLNodePtr node = VTMLNode::create("n", text);
        EXPECT_THROW(node->valueAs<float>(), VTMLException) << text;
        EXPECT_THROW(node->valueAs<double>(), VTMLException) << text;
    }
}

TEST(VTMLNode, BoolCastIsExact)
{
    EXPECT_TRUE(VTMLNode::create("b", "true")->valueAs<bool>());
    EXPECT_FALSE(VTMLNode::create("b", "false")->valueAs<bool>());
    // Only the exact lowercase words are accepted.
    for (const std::string text : {"True", "1", "yes"})
        EXPECT_THROW(VTMLNode::create("b", text)->valueAs<bool>(), VTMLException) << text;
}

TEST(VTMLNode, TextCastInterpretsQuotesAndEscapes)
{
    // Only a value starting with a quote is unquoted and unescaped, so plain text keeps its
    // backslashes. A lone quote gives the empty string.
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"("a\"b")", R"(a"b)"},
        {R"(")", ""},
        {R"(plain\n\\text)", R"(plain\n\\text)"},
        {R"("tab\there\nline \\ \'q\'")", "tab\there\nline \\ 'q'"},
        // The replacements are whole-text passes in a fixed order, so an escaped backslash before an n
        // becomes a line feed in the later pass.
        {R"("\\n")", "\n"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(VTMLNode::create("t", value)->valueAs<std::string>(), expected) << value;
}

TEST(VTMLNode, PointAndSizeCastsNeedTheWholeText)
{
    // A leading space before the numbers is accepted for Point.
    EXPECT_EQ(VTMLNode::create("p", " 3 -4")->valueAs<Point>(), Point(3, -4));
    EXPECT_EQ(VTMLNode::create("s", "32 16")->valueAs<Size>(), Size(32, 16));
    // A trailing space is refused, like a missing second number, because the whole text must be
    // used.
    EXPECT_THROW(VTMLNode::create("s", "32 16 ")->valueAs<Size>(), VTMLException);
    EXPECT_THROW(VTMLNode::create("s", "32")->valueAs<Size>(), VTMLException);
}

TEST(VTMLNode, CastErrorNamesSourceValueAndType)
{
    VTMLNodePtr node = VTMLNode::create("size", "big");
    node->setSource("/ui/main.vtui:12");
    // The message carries the node's source, its value and the type name, and for Size the type
    // shows as 'TSize<int>'.
    EXPECT_EQ(castError(node, [](const VTMLNodePtr& n) { (void)n->valueAs<int>(); }),
              "VTML error in '/ui/main.vtui:12': failed to cast node value 'big' to type 'int'");
    EXPECT_THAT(castError(node, [](const VTMLNodePtr& n) { (void)n->valueAs<Size>(); }),
                HasSubstr("failed to cast node value 'big' to type 'TSize<int>'"));
}

TEST(VTMLNode, ChildValueOrFallsBackOnlyWhenMissing)
{
    const VTMLNodePtr node = nodeWith("m", {{"count", "3"}, {"bad", "x"}, {"name", "\"quoted\""}});
    EXPECT_EQ(node->childValueOr<int>("count", 9), 3);
    EXPECT_EQ(node->childValueOr<int>("missing", 9), 9);
    // The string form strips the quotes from the child's value.
    EXPECT_EQ(node->childValueOr("name", "none"), "quoted");
    EXPECT_EQ(node->childValueOr("missing", "none"), "none");
    // The fallback applies only to a missing child, so a present child that fails its cast still
    // throws.
    EXPECT_THROW(node->childValueOr<bool>("bad", true), VTMLException);
}

TEST(VTMLException, DocumentErrorsShowTheLineOnlyWithASource)
{
    VTMLDocumentPtr document = VTMLDocument::create();
    // Without a source the line number is dropped from the message.
    EXPECT_STREQ(VTMLException(document, "oops", 4).what(), "VTML error: oops");
    document->setSource("/a.vtml");
    EXPECT_STREQ(VTMLException(document, "oops", 4).what(), "VTML error in '/a.vtml' at line 4: oops");
    EXPECT_STREQ(VTMLException(document, "oops", 0).what(), "VTML error in '/a.vtml' at line 0: oops");
    EXPECT_STREQ(VTMLException(document, "oops").what(), "VTML error in '/a.vtml': oops");
    // A null document behaves like one without a source.
    EXPECT_STREQ(VTMLException(VTMLDocumentPtr(), "oops", 4).what(), "VTML error: oops");

    const VTMLException original(document, "copied", 2);
    const VTMLException copy = original;
    EXPECT_STREQ(copy.what(), original.what());
}

TEST(VTMLDocument, CreateMakesAnEmptyDocTaggedDoc)
{
    const VTMLDocumentPtr document = VTMLDocument::create();
    // Created documents are tagged "doc", whereas parsed documents get an empty tag. Emit gives a
    // lone line feed when there are no children.
    EXPECT_EQ(document->tag(), "doc");
    EXPECT_TRUE(document->allChildren().empty());
    EXPECT_EQ(document->emit(), "\n");
}

} // namespace
