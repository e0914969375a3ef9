/*
 * Tests updateHtmlSize, which turns a widget's width and height records into a size from its
 * parent or containing block, its content and its paddings. HtmlAbsoluteSize places an absolutely
 * positioned 30x20 widget in a relatively positioned block. There, the top, right, bottom and left
 * offsets become margins, and two horizontal offsets size an auto width. Other tests cover block
 * auto widths, percentages down the tree, the measured-width tolerance in a flex container, column
 * flex sums, which widgets are sized at all, and text nodes. The last two tests check the
 * span-attribute and inline-node queries.
 */
#include "ui/html_layout_fixture.h"
#include "ui/html_node_queries.h"
#include "ui/ui_flex_layout.h"

using HtmlSize = HtmlLayoutTest;

namespace {

// Sets the four offsets from CSS text in top, right, bottom, left order, like the CSS shorthand.
void setOffsets(UIWidget& widget, std::string_view top, std::string_view right, std::string_view bottom,
                std::string_view left)
{
    widget.setPositionOffset("top", top);
    widget.setPositionOffset("right", right);
    widget.setPositionOffset("bottom", bottom);
    widget.setPositionOffset("left", left);
}

struct Margins
{
    int top, right, bottom, left;
    bool operator==(const Margins&) const = default;
};

// Reads back the four margins that the offsets are turned into.
Margins marginsOf(const UIWidget& widget)
{
    return {widget.getMarginTop(), widget.getMarginRight(), widget.getMarginBottom(), widget.getMarginLeft()};
}

} // namespace

class HtmlAbsoluteSize : public HtmlLayoutTest
{
protected:
    // An absolutely positioned widget in a relatively positioned block of the given size and paddings.
    UIWidgetPtr absoluteIn(int blockWidth, int blockHeight, int blockPadding = 0)
    {
        // Each call builds a new block and widget, so every loop case starts fresh.
        block = html("block", plain("root"));
        block->setPositionKind(PositionKind::Relative);
        block->resize(blockWidth, blockHeight);
        block->setPadding(blockPadding);
        UIWidgetPtr widget = html("abs", block);
        widget->setPositionKind(PositionKind::Absolute);
        // 30x20 is the size the widget keeps on any axis that no record changes.
        widget->resize(30, 20);
        return widget;
    }

    UIWidgetPtr block;
};

TEST_F(HtmlAbsoluteSize, BothHorizontalOffsetsSizeAnAutomaticWidth)
{
    const UIWidgetPtr widget = absoluteIn(300, 100);
    setOffsets(*widget, "auto", "20px", "auto", "10px");
    // In a 300-wide block with left 10 and right 20, the auto width is 300 - 10 - 20 = 270, and
    // the offsets become the left and right margins.
    widget->setDimensionUnit(true, CssUnit::Auto, 0);
    widget->updateHtmlSize();
    EXPECT_EQ(widget->getWidth(), 270);
    EXPECT_EQ(marginsOf(*widget), (Margins{0, 20, 0, 10}));
    EXPECT_EQ(widget->getWidthDimension().computed, 270);

    // The margins the offsets became do not count again.
    widget->setDimensionUnit(true, CssUnit::Auto, 0);
    // Resolving again still gives 270, not 270 - 30.
    widget->updateHtmlSize();
    EXPECT_EQ(widget->getWidth(), 270);
    EXPECT_EQ(marginsOf(*widget), (Margins{0, 20, 0, 10}));
}

TEST_F(HtmlAbsoluteSize, OffsetsAroundAFixedSizeDeriveTheOtherSide)
{
    struct Case
    {
        std::string name;
        int blockWidth;
        std::string top, right, bottom, left;
        int width;
        Margins margins;
    };
    // Over-constrained sides: the end side follows from the start side and the size.
    const std::vector<Case> cases = {
        {"left and right, width 100", 300, "auto", "20px", "auto", "10px", 100, {0, 190, 0, 10}},
        {"left only", 300, "auto", "auto", "auto", "10px", 100, {0, 0, 0, 10}},
        {"right only", 300, "auto", "15px", "auto", "auto", 100, {0, 15, 0, 0}},
        {"left 50%", 200, "auto", "auto", "auto", "50%", 100, {0, 0, 0, 100}},
        {"top and bottom", 200, "5px", "auto", "8px", "auto", 100, {5, 0, 75, 0}},
        {"negative left", 200, "auto", "auto", "auto", "-5px", 100, {0, 0, 0, 0}},
        {"em counts 0", 200, "auto", "auto", "auto", "3em", 100, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr widget = absoluteIn(c.blockWidth, 100);
        setOffsets(*widget, c.top, c.right, c.bottom, c.left);
        // Only the width is fixed; the height stays the 20 set by absoluteIn.
        widget->setDimensionUnit(true, CssUnit::Px, c.width);
        widget->updateHtmlSize();
        EXPECT_EQ(widget->getWidth(), c.width);
        EXPECT_EQ(marginsOf(*widget), c.margins);
    }
}

TEST_F(HtmlAbsoluteSize, UnsetOffsetsLeaveTheMarginsAtZero)
{
    const UIWidgetPtr widget = absoluteIn(200, 100, 5);
    // A margin of 7 set by hand is replaced even when every offset is auto, and the block padding
    // of 5 does not show up in the margins.
    widget->setMargin(7);
    setOffsets(*widget, "auto", "auto", "auto", "auto");
    widget->updateHtmlSize();
    EXPECT_EQ(marginsOf(*widget), (Margins{0, 0, 0, 0}));
    EXPECT_EQ(widget->getWidth(), 30);
}

TEST_F(HtmlAbsoluteSize, LimitsClampTheSizeAndMoveTheDerivedSide)
{
    const UIWidgetPtr widget = absoluteIn(300, 100);
    setOffsets(*widget, "auto", "20px", "auto", "10px");
    widget->setDimensionUnit(true, CssUnit::Auto, 0);
    // The auto width would be 270 as above. Max 200 clamps it, and the right margin is derived as
    // 300 - 10 - 200 = 90.
    widget->setMaxWidth(200);
    widget->updateHtmlSize();
    EXPECT_EQ(widget->getWidth(), 200);
    EXPECT_EQ(marginsOf(*widget), (Margins{0, 90, 0, 10}));
}

TEST_F(HtmlAbsoluteSize, WithoutPositionedAncestorTheParentIsTheBlock)
{
    // The parent's position kind is never set, so the containing block falls back to the parent
    // itself.
    const UIWidgetPtr parent = html("parent", plain("root"));
    parent->resize(120, 40);
    const UIWidgetPtr widget = html("abs", parent);
    widget->setPositionKind(PositionKind::Absolute);
    widget->resize(20, 20);
    // A right offset alone becomes a right margin of 10 against the 120-wide parent.
    setOffsets(*widget, "auto", "10px", "auto", "auto");
    widget->updateHtmlSize();
    EXPECT_EQ(widget->getContainingBlock(), parent);
    EXPECT_EQ(marginsOf(*widget), (Margins{0, 10, 0, 0}));
}

TEST_F(HtmlSize, BlockAutoWidthFillsANonFlexContainerOnly)
{
    for (const DisplayType containerDisplay : {DisplayType::Block, DisplayType::Flex}) {
        SCOPED_TRACE(static_cast<int>(containerDisplay));
        const UIWidgetPtr container = html("container", plain("root"));
        container->setDisplay(containerDisplay);
        // The content box is 410 - 4 - 6 = 400. A block child's auto width fills it in a block
        // container, but keeps its 50 content width in a flex container.
        container->resize(410, 100);
        container->setPaddingLeft(4);
        container->setPaddingRight(6);
        const UIWidgetPtr child = html("child", container);
        child->setDisplay(DisplayType::Block);
        child->resize(50, 20);
        plain("content", child)->resize(50, 20);
        child->setDimensionUnit(true, CssUnit::Auto, 0);
        child->updateHtmlSize();
        EXPECT_EQ(child->getWidth(), containerDisplay == DisplayType::Block ? 400 : 50);
    }
}

TEST_F(HtmlSize, PercentagesResolveAgainstTheContentBoxAndDownTheTree)
{
    // A 220x120 container with padding 10 gives a 200x100 content box, so 50% width is 100 and 25%
    // height is 25. The inline-block grandchild gets 50% of 100 = 50 in the same call.
    const UIWidgetPtr container = html("container", plain("root"));
    container->resize(220, 120);
    container->setPadding(10);
    const UIWidgetPtr child = html("child", container);
    child->setDisplay(DisplayType::Block);
    child->setDimensionUnit(true, CssUnit::Percent, 50);
    child->setDimensionUnit(false, CssUnit::Percent, 25);
    const UIWidgetPtr grandChild = html("grandChild", child);
    grandChild->setDisplay(DisplayType::InlineBlock);
    grandChild->setDimensionUnit(true, CssUnit::Percent, 50);
    child->updateHtmlSize();
    EXPECT_EQ(child->getSize(), Size(100, 25));
    EXPECT_EQ(grandChild->getWidth(), 50);
    // Resolving outside a poll stamps the current generation.
    EXPECT_EQ(child->getWidthDimension().stamp, currentLayoutGeneration());
    EXPECT_FALSE(child->getWidthDimension().needsResolve);
}

TEST_F(HtmlSize, MeasuredWidthWithinTwoPixelsIsKept)
{
    // Content width paired with the expected width of the 100-wide item: a difference of 1 keeps
    // 100, while differences of 2 and 3 take the measured width.
    const std::vector<std::pair<int, int>> cases = {{101, 100}, {102, 102}, {99, 100}, {97, 97}};
    for (const auto& [content, expected] : cases) {
        SCOPED_TRACE(content);
        const UIWidgetPtr container = html("container", plain("root"));
        container->setDisplay(DisplayType::Flex);
        container->resize(400, 100);
        // A block item: its auto width stays auto, and the flex container measures it.
        const UIWidgetPtr item = html("item", container);
        item->setDisplay(DisplayType::Block);
        item->resize(100, 20);
        plain("content", item)->resize(content, 20);
        item->setDimensionUnit(true, CssUnit::Auto, 0);
        item->updateHtmlSize();
        EXPECT_EQ(item->getWidth(), expected);
    }
}

TEST_F(HtmlSize, ColumnFlexItemSumsItsChildrenWithGapAndPaddings)
{
    // An auto-height column flex inside a column flex aligned to flex-start; the outer layout
    // sizes inner from its children.
    const UIWidgetPtr outer = html("outer", plain("root"));
    outer->setDisplay(DisplayType::Flex);
    outer->setFlexDirection(FlexDirection::Column);
    outer->setAlignItems(AlignItems::FlexStart);
    outer->resize(300, 400);
    const UIWidgetPtr inner = html("inner", outer);
    inner->setDisplay(DisplayType::Flex);
    inner->setFlexDirection(FlexDirection::Column);
    inner->setGaps(5, 0);
    inner->setPadding(4);
    inner->resize(100, 10);
    inner->setDimensionUnit(false, CssUnit::Auto, 0);
    for (const int height : {20, 30}) {
        const UIWidgetPtr child = html("c" + std::to_string(height), inner);
        child->setDimensionUnit(true, CssUnit::Px, 50);
        child->setDimensionUnit(false, CssUnit::Px, height);
    }
    // inner's height is 20 + 30 + gap 5 + paddings 4 + 4 = 63.
    LayoutFlex::update(outer);
    EXPECT_EQ(inner->getHeight(), 63);
}

TEST_F(HtmlSize, OnlyWidgetsBuiltFromHtmlWithParentAreSized)
{
    const UIWidgetPtr container = plain("container");
    container->resize(200, 100);
    // Neither a widget without a node nor an HTML widget without a parent gets 50% applied; both
    // stay 30.
    for (const std::string kind : {"plain", "no parent"}) {
        SCOPED_TRACE(kind);
        UIWidgetPtr widget = kind == "plain" ? plain(kind, container) : html(kind);
        widget->resize(30, 30);
        widget->setDimensionUnit(true, CssUnit::Percent, 50);
        widget->updateHtmlSize();
        EXPECT_EQ(widget->getWidth(), 30);
    }
}

TEST_F(HtmlSize, TextNodeTakesItsParentsWidthAndWrapsToIt)
{
    const UIWidgetPtr parent = html("p", plain("root"));
    parent->resize(150, 40);
    const UIWidgetPtr text = html("text", parent, HtmlNode::Text);
    text->setText("some words that wrap");
    text->setTextWrap(true);
    // The text node takes the parent's full 150 width and, since it wraps, auto-resizes only
    // vertically.
    text->updateHtmlSize();
    EXPECT_EQ(text->getWidth(), 150);
    EXPECT_TRUE(text->testFlag(UIWidget::PropTextVerticalAutoResize));
    EXPECT_FALSE(text->testFlag(UIWidget::PropTextHorizontalAutoResize));
}

TEST(HtmlNodeQueries, SpanAttributesAreClampedAndFallBack)
{
    const HtmlNodePtr cell = HtmlNode::create();
    // A null node, or a missing attribute with an empty fallback name, gives 1.
    EXPECT_EQ(readHtmlSpanAttribute(nullptr, "colspan", ""), 1);
    EXPECT_EQ(readHtmlSpanAttribute(cell, "colspan", ""), 1);
    // With the value under the fallback name: 0 and negatives give 1, 5000 is clamped to 1000, and
    // 2.5 gives 3.
    const std::vector<std::pair<std::string, int>> cases = {{"3", 3}, {"0", 1}, {"5000", 1000}, {"-2", 1}, {"2.5", 3}};
    for (const auto& [value, span] : cases) {
        cell->attributes = {{"colrows", value}};
        EXPECT_EQ(readHtmlSpanAttribute(cell, "rowspan", "colrows"), span) << value;
        EXPECT_EQ(readHtmlSpanAttribute(cell, "colspan", ""), 1);
    }
    cell->attributes = {{"rowspan", "4"}, {"colrows", "3"}};
    // When both names are present, the primary name's 4 wins over the fallback's 3.
    EXPECT_EQ(readHtmlSpanAttribute(cell, "rowspan", "colrows"), 4);
}

TEST(HtmlNodeQueries, InlineNodesAndTheSpaceThatJoinsThem)
{
    const HtmlNodePtr parent = HtmlNode::create();
    const auto add = [&](HtmlNode::NodeType type, const std::string& display) {
        HtmlNodePtr node = HtmlNode::create();
        node->type = type;
        if (!display.empty())
            node->inlineStyles["display"] = display;
        node->parent = parent;
        parent->children.push_back(node);
        return node;
    };
    const HtmlNodePtr span = add(HtmlNode::Element, "");
    const HtmlNodePtr text = add(HtmlNode::Text, "");
    const HtmlNodePtr block = add(HtmlNode::Element, "block");
    const HtmlNodePtr inlineBlock = add(HtmlNode::Element, "inline-block");
    const HtmlNodePtr comment = add(HtmlNode::Comment, "");
    // Elements without a display and text nodes count as inline, as does inline-block; block,
    // comment and null do not.
    EXPECT_TRUE(isInlineHtmlNode(span));
    EXPECT_TRUE(isInlineHtmlNode(text));
    EXPECT_FALSE(isInlineHtmlNode(block));
    EXPECT_TRUE(isInlineHtmlNode(inlineBlock));
    EXPECT_FALSE(isInlineHtmlNode(comment));
    EXPECT_FALSE(isInlineHtmlNode(nullptr));

    // Each pair tells whether the leading and trailing blank join the node to an inline sibling.
    // text sits after a span and before a block, so only its leading blank joins. span has no
    // previous sibling and inline text after it, so only its trailing newline joins. A node
    // without a parent, or text without blanks, joins nothing.
    EXPECT_EQ(inlineSpaceJoins(text, " a "), std::make_pair(true, false));
    EXPECT_EQ(inlineSpaceJoins(text, "a"), std::make_pair(false, false));
    EXPECT_EQ(inlineSpaceJoins(span, "\ta\n"), std::make_pair(false, true));
    EXPECT_EQ(inlineSpaceJoins(HtmlNode::create(), " a "), std::make_pair(false, false));
    EXPECT_EQ(inlineSpaceJoins(text, ""), std::make_pair(false, false));
}
