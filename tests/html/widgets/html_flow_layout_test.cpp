/*
 * Checks layoutHtmlFlow, which places a widget inside its parent by setting anchors, read back
 * here as text. HtmlFlowTest adds a 300 by 300 block parent under the UI root. box builds each
 * widget with an id, a div node bound both ways, a display type and a rect, and records it in made
 * so TearDown can destroy it before the base fixture's teardown. flow runs the layout on one
 * widget and lists its anchors as "edge target.edge", an empty list meaning no anchor group.
 */
#include "html/widgets/html_widgets_fixture.h"

#include "html/widgets/html_flow_layout.h"
#include "ui/ui_anchor_layout.h"
#include "ui/ui_widget.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

std::string edgeName(Fw::AnchorEdge edge)
{
    switch (edge) {
    case Fw::AnchorTop: return "top";
    case Fw::AnchorBottom: return "bottom";
    case Fw::AnchorLeft: return "left";
    case Fw::AnchorRight: return "right";
    case Fw::AnchorVerticalCenter: return "vcenter";
    case Fw::AnchorHorizontalCenter: return "hcenter";
    // Any edge not listed above prints as "none".
    default: return "none";
    }
}

class HtmlFlowTest : public HtmlWidgetsTest
{
protected:
    void SetUp() override
    {
        HtmlWidgetsTest::SetUp();
        parent = box("p", nullptr, DisplayType::Block);
        g_ui.getRootWidget()->addChild(parent);
        // The rect is set after the widget joins the root, giving every child a fixed 300-wide box
        // to flow in.
        parent->setRect(Rect(0, 0, 300, 300));
    }

    void TearDown() override
    {
        for (const UIWidgetPtr& widget : made) {
            // Skips widgets already destroyed, so none is destroyed twice.
            if (!widget->isDestroyed())
                widget->destroy();
        }
        made.clear();
        HtmlWidgetsTest::TearDown();
    }

    UIWidgetPtr box(const std::string& id, const UIWidgetPtr& owner, DisplayType display, int width = 50,
                    int height = 20)
    {
        UIWidgetPtr widget = UIWidget::create();
        widget->setId(id);
        const HtmlNodePtr node = HtmlNode::create();
        node->tag = "div";
        widget->setHtmlNode(node);
        node->setWidget(widget);
        widget->setDisplay(display);
        if (owner)
            owner->addChild(widget);
        // The default 50 by 20 size is what the wrapping and float cases measure against.
        widget->setRect(Rect(0, 0, width, height));
        made.push_back(widget);
        return widget;
    }

    // The widget's anchors after its flow relayout, as "edge target.edge".
    static std::vector<std::string> flow(const UIWidgetPtr& widget)
    {
        layoutHtmlFlow(widget);
        std::vector<std::string> anchors;
        const UIAnchorLayoutPtr layout = widget->getAnchoredLayout();
        // No anchor layout, or no group for this widget, means the layout set no anchors.
        const UIAnchorGroupPtr group = layout ? layout->getAnchorGroup(widget) : nullptr;
        if (!group)
            return anchors;
        for (const UIAnchorPtr& anchor : group->anchors)
            anchors.push_back(edgeName(anchor->getAnchoredEdge()) + " " + anchor->getHookedWidgetId() + "." +
                              edgeName(anchor->getHookedEdge()));
        return anchors;
    }

    UIWidgetPtr parent;
    std::vector<UIWidgetPtr> made;
};

} // namespace

TEST_F(HtmlFlowTest, BlocksStackAndDisplayNoneDropsAnchors)
{
    const UIWidgetPtr a = box("a", parent, DisplayType::Block);
    const UIWidgetPtr b = box("b", parent, DisplayType::Block);
    EXPECT_THAT(flow(a), ElementsAre("left parent.left", "top parent.top"));
    // The second block hangs below the first; with display None the layout removes every anchor.
    EXPECT_THAT(flow(b), ElementsAre("left parent.left", "top a.bottom"));
    b->setDisplay(DisplayType::None);
    EXPECT_THAT(flow(b), IsEmpty());
}

TEST_F(HtmlFlowTest, RightAlignedInlineItemsChainToTheNext)
{
    parent->setTextAlign(Fw::AlignRight);
    const UIWidgetPtr a = box("a", parent, DisplayType::InlineBlock);
    const UIWidgetPtr b = box("b", parent, DisplayType::InlineBlock);
    EXPECT_THAT(flow(a), ElementsAre("right parent.right", "top parent.top"));
    // Under right alignment a later inline item hooks its right edge to "next.left" and centres
    // vertically on the item before it.
    EXPECT_THAT(flow(b), ElementsAre("right next.left", "vcenter a.vcenter"));
}

TEST_F(HtmlFlowTest, InlineItemsWrapBelowTheTallestOfTheLine)
{
    parent->setTextAlign(Fw::AlignLeft);
    box("a", parent, DisplayType::InlineBlock, 120, 40);
    box("b", parent, DisplayType::InlineBlock, 120, 20);
    const UIWidgetPtr c = box("c", parent, DisplayType::InlineBlock, 120, 20);
    // At 120 wide, a and b fill 240 of 300, so c wraps. It goes below a, the taller (40) of the
    // line, not below b.
    EXPECT_THAT(flow(c), ElementsAre("left parent.left", "top a.bottom"));
    // A parent whose text alignment is not exactly left, right or centre: below the previous item.
    parent->setTextAlign(Fw::AlignLeftCenter);
    EXPECT_THAT(flow(c), ElementsAre("left parent.left", "top b.bottom"));
}

TEST_F(HtmlFlowTest, FloatsAndClear)
{
    const UIWidgetPtr left = box("l", parent, DisplayType::Block, 50, 40);
    // As the anchors show, float 1 pins an item to the left and float 2 to the right.
    left->setFloat(1);
    const UIWidgetPtr right = box("r", parent, DisplayType::Block, 50, 60);
    right->setFloat(2);
    const UIWidgetPtr block = box("b", parent, DisplayType::Block);
    EXPECT_THAT(flow(left), ElementsAre("left parent.left", "top parent.top"));
    EXPECT_THAT(flow(right), ElementsAre("right parent.right", "top parent.top"));
    EXPECT_THAT(flow(block), ElementsAre("left l.right", "right parent.right", "top parent.top"));

    // Clearing reads the floats' actual rects, so the rects are set by hand here.
    left->setRect(Rect(0, 0, 50, 40));
    right->setRect(Rect(250, 0, 50, 60));
    block->setClear(3);
    // Clear 3 clears both floats and puts the block under the lower bottom: r ends at 60, l at 40.
    EXPECT_THAT(flow(block), ElementsAre("top r.bottom", "left l.right", "right parent.right"));
    right->setRect(Rect(250, 0, 50, 40));
    // With both bottoms at 40, the block goes under l.
    EXPECT_THAT(flow(block), ElementsAre("top l.bottom", "left l.right", "right parent.right"));
}

TEST_F(HtmlFlowTest, ABlockAfterOnlyARightFloat)
{
    const UIWidgetPtr right = box("r", parent, DisplayType::Block);
    right->setFloat(2);
    const UIWidgetPtr block = box("b", parent, DisplayType::Block);
    // With no left float, the block gets no left anchor, only right and top.
    EXPECT_THAT(flow(block), ElementsAre("right parent.right", "top parent.top"));
}

TEST_F(HtmlFlowTest, TableCellContentFollowsVerticalAlign)
{
    const UIWidgetPtr cell = box("cell", parent, DisplayType::TableCell, 100, 100);
    cell->getHtmlNode()->inlineStyles["vertical-align"] = "middle";
    const UIWidgetPtr only = box("only", cell, DisplayType::Block);
    // A lone child of a "middle" table cell is centred vertically; once a second child exists, the
    // first goes back to the top.
    EXPECT_THAT(flow(only), ElementsAre("left parent.left", "vcenter parent.vcenter"));
    box("second", cell, DisplayType::Block);
    EXPECT_THAT(flow(only), ElementsAre("left parent.left", "top parent.top"));
}

TEST_F(HtmlFlowTest, FlexChildrenPlacementAndAbsolute)
{
    const UIWidgetPtr flex = box("flex", parent, DisplayType::Flex, 200, 100);
    // Children of a flex container get no flow anchors.
    EXPECT_THAT(flow(box("item", flex, DisplayType::Block)), IsEmpty());

    const UIWidgetPtr placed = box("placed", parent, DisplayType::Block);
    placed->setFloat(1);
    placed->setPlacement("center");
    // The "center" placement replaces the float anchors with centring on both axes.
    EXPECT_THAT(flow(placed), ElementsAre("vcenter parent.vcenter", "hcenter parent.hcenter"));

    const UIWidgetPtr absolute = box("abs", parent, DisplayType::Block);
    absolute->setPositionKind(PositionKind::Absolute);
    absolute->setPositionOffset("bottom", "10px");
    // An absolute item with a bottom offset hooks its bottom to the parent's bottom and keeps the
    // left anchor.
    EXPECT_THAT(flow(absolute), ElementsAre("left parent.left", "bottom parent.bottom"));
}
