/*
 * Tests how anchors place widgets that carry an html node when the anchored edges follow flow
 * rules: inline neighbours gain their margins and a pixel, block margins collapse, automatic
 * margins centre a block, inline-blocks give a line its top margin, vertical-centre chains shift a
 * line, centred text moves a line's first inline, and absolute offsets land inside the positioned
 * ancestor. Widgets made with plain keep the plain anchor rules. Each test builds its tree through
 * html and plain from HtmlLayoutTest and checks the resulting position right after adding the
 * anchor, or after a poll.
 */
#include <limits>

#include "core/vtml_node.h"
#include "ui/html_layout_fixture.h"

namespace {

// One Style node carrying every key, applied in a single applyStyle call.
void applyKeys(const UIWidgetPtr& widget, const std::vector<std::pair<std::string, std::string>>& keys)
{
    const VTMLNodePtr style = VTMLNode::create("Style");
    for (const auto& [tag, value] : keys)
        style->addChild(VTMLNode::create(tag, value));
    widget->applyStyle(style);
}

} // namespace

class HtmlAnchors : public HtmlLayoutTest
{
protected:
    // A block parent whose padding rectangle spans x 0..299 and y 0..199.
    UIWidgetPtr blockParent()
    {
        // The html parent hangs under a plain root widget.
        UIWidgetPtr parent = html("parent", plain("root"));
        parent->setDisplay(DisplayType::Block);
        parent->setRect(Rect(0, 0, 300, 200));
        return parent;
    }

    UIWidgetPtr child(const std::string& id, const UIWidgetPtr& parent, DisplayType display, int width, int height)
    {
        UIWidgetPtr widget = html(id, parent);
        widget->setDisplay(display);
        // Only the size is set; where the widget lands is left to the anchors.
        widget->resize(width, height);
        return widget;
    }
};

TEST_F(HtmlAnchors, InlineNeighbourAddsItsRightMarginAndOnePixel)
{
    const UIWidgetPtr parent = blockParent();
    const UIWidgetPtr first = child("first", parent, DisplayType::Inline, 40, 10);
    const UIWidgetPtr second = child("second", parent, DisplayType::Inline, 40, 10);
    first->setMarginRight(3);
    second->setMarginLeft(2);
    first->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
    second->addAnchor(Fw::AnchorLeft, "first", Fw::AnchorRight);
    // right() is the last pixel of the first widget, so the +1 starts the next pixel: 39 + 1 + 2 +
    // 3 = 45.
    EXPECT_EQ(second->getX(), first->getRect().right() + 1 + 2 + 3);
}

TEST_F(HtmlAnchors, BlockMarginsCollapseBetweenSiblings)
{
    struct Case
    {
        int firstBottom, secondTop, emptyRows;
    };
    // Two positive margins collapse to the larger (10/20 and 20/10 both give 20), and a negative
    // one is added to the positive: -5 with 20 gives 15.
    for (const Case& c : std::vector<Case>{{10, 20, 20}, {-5, 20, 15}, {0, 20, 20}, {20, 10, 20}}) {
        SCOPED_TRACE(std::to_string(c.firstBottom) + "/" + std::to_string(c.secondTop));
        const UIWidgetPtr parent = blockParent();
        const UIWidgetPtr first = child("first", parent, DisplayType::Block, 100, 30);
        const UIWidgetPtr second = child("second", parent, DisplayType::Block, 100, 30);
        first->setMarginBottom(c.firstBottom);
        second->setMarginTop(c.secondTop);
        first->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
        second->addAnchor(Fw::AnchorTop, "first", Fw::AnchorBottom);
        // bottom() is the first widget's last row, hence the -1 to count only the empty rows
        // between.
        EXPECT_EQ(second->getY() - first->getRect().bottom() - 1, c.emptyRows);
    }
}

TEST_F(HtmlAnchors, WidgetsWithoutNodeKeepThePlainRules)
{
    const UIWidgetPtr parent = blockParent();
    const UIWidgetPtr first = child("first", parent, DisplayType::Block, 100, 30);
    first->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    const UIWidgetPtr htmlSecond = child("htmlSecond", parent, DisplayType::Inline, 10, 10);
    const UIWidgetPtr plainSecond = plain("plainSecond", parent);
    plainSecond->resize(10, 10);
    for (const UIWidgetPtr& widget : {htmlSecond, plainSecond}) {
        widget->setMarginTop(4);
        widget->addAnchor(Fw::AnchorTop, "first", Fw::AnchorBottom);
    }
    // The plain widget adds its top margin of 4 below the first widget's last row.
    EXPECT_EQ(plainSecond->getY(), first->getRect().bottom() + 4);
    // Inline: the line's top margin (0 here, the widget is not inline-block) and one pixel below.
    EXPECT_EQ(htmlSecond->getY(), first->getRect().bottom() + 1);
}

TEST_F(HtmlAnchors, AutomaticMarginsCentreABlockInThePaddingRectangle)
{
    struct Case
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
        int x;
    };
    // The padding rectangle is 300 wide and the box 100: both auto gives (300 - 100) / 2 = 100,
    // only left gives 200, only right gives 0, and a right margin of 20 gives 300 - 100 - 20 =
    // 180.
    const std::vector<Case> cases = {
        {"both", {{"margin-left", "auto"}, {"margin-right", "auto"}}, 100},
        {"left", {{"margin-left", "auto"}}, 200},
        {"right", {{"margin-right", "auto"}}, 0},
        {"left with a right margin", {{"margin-left", "auto"}, {"margin-right", "20"}}, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr parent = blockParent();
        const UIWidgetPtr box = child("box", parent, DisplayType::Block, 100, 20);
        applyKeys(box, c.keys);
        box->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        EXPECT_EQ(box->getX(), c.x);
    }
}

TEST_F(HtmlAnchors, LineTopMarginIsTheLargestOfTheInlineBlocksThatFit)
{
    const UIWidgetPtr parent = blockParent();
    parent->resize(100, 200);
    child("block", parent, DisplayType::Block, 100, 10);
    const UIWidgetPtr start = child("start", parent, DisplayType::InlineBlock, 40, 10);
    start->setMarginTop(6);
    child("fits", parent, DisplayType::InlineBlock, 50, 10)->setMarginTop(10);
    // 40 + 50 fits the 100-wide line and the 30 after it does not, so only the margins 6 and 10
    // are compared, not 20.
    child("overflows", parent, DisplayType::InlineBlock, 30, 10)->setMarginTop(20);
    start->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    EXPECT_EQ(start->getY(), 10);
}

TEST_F(HtmlAnchors, VerticalCentreChainOffsetsTheLineStart)
{
    const UIWidgetPtr parent = blockParent();
    const UIWidgetPtr a = child("a", parent, DisplayType::Inline, 20, 10);
    const UIWidgetPtr b = child("b", parent, DisplayType::Inline, 20, 30);
    const UIWidgetPtr c = child("c", parent, DisplayType::Inline, 20, 20);
    b->addAnchor(Fw::AnchorVerticalCenter, "a", Fw::AnchorVerticalCenter);
    c->addAnchor(Fw::AnchorVerticalCenter, "b", Fw::AnchorVerticalCenter);
    a->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    // b, the tallest at 30, is centred on a's 10, reaching (30 - 10) / 2 = 10 above a's top, so a
    // moves down by 10 to keep b at the parent's top.
    EXPECT_EQ(a->getY(), 10);
}

TEST_F(HtmlAnchors, CentredLineShiftsItsFirstInlineByHalfTheRest)
{
    const UIWidgetPtr parent = blockParent();
    parent->setTextAlign(Fw::AlignCenter);
    const UIWidgetPtr first = child("first", parent, DisplayType::Inline, 40, 10);
    child("second", parent, DisplayType::Inline, 60, 10);
    first->addAnchor(Fw::AnchorHorizontalCenter, "parent", Fw::AnchorHorizontalCenter);
    // Centre 149, displacement -30, half the width 19.
    EXPECT_EQ(first->getX(), 149 - 30 - 19);

    parent->setTextAlign(Fw::AlignLeft);
    // Re-runs the anchors so the left alignment is applied now; the first inline is then just
    // centred on the parent's centre.
    parent->updateLayout();
    EXPECT_EQ(first->getX(), 149 - 19);
}

// A line of inline widgets wider than int can hold: the centring shift stops at the end of the range instead
// of wrapping round to a small or negative one.
TEST_F(HtmlAnchors, ACentredLineWiderThanIntSaturatesItsShift)
{
    const UIWidgetPtr parent = blockParent();
    parent->setTextAlign(Fw::AlignCenter);
    parent->resize(0, 200);
    const UIWidgetPtr first = child("first", parent, DisplayType::Inline, 40, 10);
    for (const char* id : {"wide1", "wide2", "wide3"})
        child(id, parent, DisplayType::Inline, std::numeric_limits<int>::max(), 10);
    first->addAnchor(Fw::AnchorHorizontalCenter, "parent", Fw::AnchorHorizontalCenter);
    // Centre 0, displacement -(INT_MAX / 2), half the width 19.
    EXPECT_EQ(first->getX(), -(std::numeric_limits<int>::max() / 2) - 19);
}

TEST_F(HtmlAnchors, AbsoluteOffsetLandsInsideTheContainingBlock)
{
    const UIWidgetPtr root = plain("root");
    const UIWidgetPtr block = html("block", root);
    block->setPositionKind(PositionKind::Relative);
    block->setRect(Rect(50, 20, 300, 200));
    block->setPadding(8);
    const UIWidgetPtr middle = html("middle", block);
    middle->setRect(Rect(100, 60, 100, 100));
    const UIWidgetPtr widget = html("abs", middle);
    widget->setPositionKind(PositionKind::Absolute);
    widget->setDisplay(DisplayType::Block);
    widget->resize(30, 30);
    widget->setPositionOffset("right", "auto");
    widget->setPositionOffset("bottom", "auto");
    widget->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
    widget->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);

    // From a script: the offsets ask for the size update and the flow relayout, run by the next poll.
    widget->setLeft(10);
    widget->setTop(4);
    poll();
    // The offsets count from the relatively positioned block at (50, 20), not from the middle
    // parent the anchors name: 50 + 10 and 20 + 4, with no padding added.
    EXPECT_EQ(widget->getPosition(), Point(60, 24));
    // The left offset is kept as the widget's left margin.
    EXPECT_EQ(widget->getMarginLeft(), 10);
    // The poll ran every html layout event that setLeft and setTop queued, leaving none.
    EXPECT_FALSE(isHtmlLayoutEventPending());
}
