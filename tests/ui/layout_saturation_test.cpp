// Sizes and positions near the ends of the 32-bit range: the layouts' sums saturate at the edge of the range
// instead of wrapping around to the other end.
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "graphics/support/rect_corners.h"
#include "ui/ui_test_fixture.h"

#include "ui/ui_box_layout.h"
#include "ui/ui_grid_layout.h"

namespace {

// 2^30, so three of them add up to 3 * 2^30, past IntMax (2^31 - 1), while two add up to exactly
// 2^31.
constexpr int Big = 1 << 30;
constexpr int IntMax = std::numeric_limits<int>::max();
constexpr int IntMin = std::numeric_limits<int>::min();

// Each test keeps every widget it makes, parentless owners included, so TearDown can destroy them
// all.
class LayoutSaturation : public UiTest
{
protected:
    void TearDown() override
    {
        for (const UIWidgetPtr& widget : m_made) {
            // Destroying a parent can destroy its children first, so each widget is checked before
            // its own destroy.
            if (!widget->isDestroyed())
                widget->destroy();
        }
        UiTest::TearDown();
    }

    // A widget made without a parent stays outside the root's tree.
    UIWidgetPtr make(const UIWidgetPtr& parent = nullptr)
    {
        const UIWidgetPtr widget = UIWidget::create();
        m_made.push_back(widget);
        if (parent)
            parent->addChild(widget);
        return widget;
    }

    std::vector<UIWidgetPtr> m_made;
};

} // namespace

TEST_F(LayoutSaturation, FittedBoxesOfHugeChildrenTakeTheLargestSize)
{
    struct Case
    {
        const char* name;
        bool vertical;
        bool fromFarEdge;
    };
    for (const Case& c : {Case{"column", true, false}, Case{"column from the bottom", true, true},
                          Case{"row", false, false}, Case{"row from the right", false, true}}) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr owner = make();
        owner->setRect(Rect(0, 0, 100, 100));
        if (c.vertical) {
            const auto layout = std::make_shared<UIVerticalLayout>(owner);
            layout->setAlignBottom(c.fromFarEdge);
            layout->setFitChildren(true);
            owner->setLayout(layout);
        } else {
            const auto layout = std::make_shared<UIHorizontalLayout>(owner);
            layout->setAlignRight(c.fromFarEdge);
            layout->setFitChildren(true);
            owner->setLayout(layout);
        }
        // The three children of Big each would need 3 * 2^30 along the layout, more than int
        // holds.
        for (int i = 0; i < 3; ++i)
            make(owner)->resize(Big, Big);
        // Polling lets the pending layout work run before the sizes are read.
        poll();

        // The fitted size stops at IntMax instead of wrapping to a negative value.
        EXPECT_EQ(c.vertical ? owner->getHeight() : owner->getWidth(), IntMax);
        // Children pushed past the end of the range are cut at it, never turned inside out.
        for (const UIWidgetPtr& child : owner->getChildren())
            EXPECT_GE(c.vertical ? child->getHeight() : child->getWidth(), 1) << child->getRect();
    }
}

TEST_F(LayoutSaturation, AFittedGridOfHugeCellsTakesTheLargestHeight)
{
    const UIWidgetPtr owner = make();
    owner->setRect(Rect(0, 0, 100, 100));
    const auto layout = std::make_shared<UIGridLayout>(owner);
    // A single column of cells Big tall: the first cell ends at Big - 1, the second at 2 * Big -
    // 1, which is IntMax itself, and the third starts at 2^31, past the range.
    layout->setCellSize(Size(10, Big));
    layout->setNumColumns(1);
    owner->setLayout(layout);
    const UIWidgetPtr first = make(owner);
    const UIWidgetPtr second = make(owner);
    const UIWidgetPtr third = make(owner);
    // Fitting is turned on through a style node, not a setter, so the style path is what is
    // checked.
    const VTMLNodePtr fit = VTMLNode::create("layout");
    fit->addChild(VTMLNode::create("fit-children", "true"));
    layout->applyStyle(fit);
    poll();

    EXPECT_EQ(owner->getHeight(), IntMax);
    EXPECT_EQ(first->getRect(), Rect(0, 0, 10, Big));
    // corners takes left, top, right and bottom, so 9 is the last column of a 10-wide cell.
    EXPECT_EQ(second->getRect(), corners(0, Big, 9, IntMax));
    // The third cell's top would be 2^31, so both of its edges stop at IntMax.
    EXPECT_EQ(third->getRect(), corners(0, IntMax, 9, IntMax));
}

// A flowing grid of more lines than its 16-bit count holds: the count keeps its low bits, as its setter's does.
TEST_F(LayoutSaturation, AFlowingGridOfMoreLinesThanItsCountHoldsKeepsTheLowBits)
{
    const UIWidgetPtr owner = make();
    owner->setRect(Rect(0, 0, 10, 10));
    const auto layout = std::make_shared<UIGridLayout>(owner);
    owner->setLayout(layout);
    layout->setCellSize(Size(10, 1));
    // Updates are held while the 65537 children are added, so the layout runs once, at the
    // explicit update below.
    layout->disableUpdates();
    for (int i = 0; i < 65537; ++i)
        make(owner);
    layout->setFlow(true);
    layout->enableUpdates();
    layout->update();
    EXPECT_EQ(layout->getNumColumns(), 1);
    // With cells 10 wide in a 10-wide owner, one column holds 65537 lines; kept to 16 bits, that
    // count is 1.
    EXPECT_EQ(layout->getNumLines(), 65537 - 65536);
}

TEST_F(LayoutSaturation, AnchoredEdgesStopAtTheEndsOfTheRange)
{
    struct Case
    {
        const char* name;
        Rect parent;
        std::function<void(UIWidget&)> anchor;
        Rect expected;
    };
    const Case cases[] = {
        {"left edge past the parent's right edge", corners(0, 0, IntMax - 1, 99),
         [](UIWidget& child) {
             // The parent's right edge is IntMax - 1, and the margin of 10 pushes the child's left
             // edge past IntMax, so both edges stop there.
             child.setMarginLeft(10);
             child.addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorRight);
         },
         corners(IntMax, 0, IntMax, 9)},
        {"bottom edge before the parent's top edge", corners(0, IntMin + 5, 99, IntMin + 104),
         [](UIWidget& child) {
             // The parent's top is IntMin + 5, and the margin of 10 puts the child's bottom below
             // IntMin, so both edges stop at IntMin.
             child.setMarginBottom(10);
             child.addAnchor(Fw::AnchorBottom, "parent", Fw::AnchorTop);
         },
         corners(0, IntMin, 9, IntMin)},
        {"centre pushed past the end by a margin", corners(0, 0, 99, 99),
         [](UIWidget& child) {
             // A margin of IntMax added to the centred top at 45 runs past the range, so both
             // edges stop at IntMax.
             child.setMarginTop(IntMax);
             child.addAnchor(Fw::AnchorVerticalCenter, "parent", Fw::AnchorVerticalCenter);
         },
         corners(0, IntMax, 9, IntMax)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr parent = make();
        parent->setRect(c.parent);
        const UIWidgetPtr child = make(parent);
        child->resize(10, 10);
        c.anchor(*child);
        EXPECT_EQ(child->getRect(), c.expected);
    }
}

TEST_F(LayoutSaturation, GeometryStopsAtTheEndsOfTheRange)
{
    struct Case
    {
        const char* name;
        std::function<Rect(UIWidget&)> change;
        Rect expected;
    };
    // Each starts from a widget at (100, 0) of 10 x 10.
    const Case cases[] = {
        {"resized past the end", [](UIWidget& w) { w.resize(IntMax, 10); return w.getRect(); },
         corners(100, 0, IntMax, 9)},
        {"widened past the end", [](UIWidget& w) { w.setWidth(IntMax); return w.getRect(); },
         corners(100, 0, IntMax, 9)},
        // The width Rect reports, right - left + 1, is then one above int's least value.
        {"resized past the negative end", [](UIWidget& w) { w.resize(IntMin, 10); return w.getRect(); },
         corners(100, 0, IntMin + 100, 9)},
        {"a wide widget moved right",
         [](UIWidget& w) {
             // A width of IntMax - 200 starting at 300 would end at IntMax + 99, so the right edge
             // stops at IntMax.
             w.resize(IntMax - 200, 10);
             w.move(300, 0);
             return w.getRect();
         },
         corners(300, 0, IntMax, 9)},
        {"margins past both ends",
         [](UIWidget& w) {
             // The right edge IntMax - 1 plus the margin of 10 stops at IntMax, the top moves up
             // by Big to -Big, and the expected bottom fits a height stopped at IntMax counted
             // down from -Big: -Big + IntMax - 1.
             w.resize(IntMax - 100, 10);
             w.setMarginRight(10);
             w.setMarginTop(Big);
             w.setMarginBottom(IntMax);
             return w.getMarginRect();
         },
         corners(100, -Big, IntMax, IntMax - 1 - Big)},
        // Wider than the widget, the padding turns its rectangle inside out, as a smaller one would.
        {"padding past the end",
         [](UIWidget& w) {
             // The padded left edge, 100 + IntMax, stops at IntMax, while the right edge stays at
             // 109.
             w.setPaddingLeft(IntMax);
             return w.getPaddingRect();
         },
         corners(IntMax, 0, 109, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UIWidgetPtr widget = make();
        widget->setRect(Rect(100, 0, 10, 10));
        EXPECT_EQ(c.change(*widget), c.expected);
    }
}
