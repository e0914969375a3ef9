/*
 * Tests the HTML layout queue: which scheduleLayoutUpdate calls enqueue a widget, and how one poll
 * drains the queue. It also checks the order of visits and how many there are, how the layout
 * generation advances, and which setters ask for which relayout. The fixture replaces the flow
 * relayout with a recorder, so flowed lists visited widget ids in order. onFlow lets a test
 * schedule more work from inside a visit. numberedIds builds the expected id list for the large
 * backlog.
 */
#include "ui/html_layout_fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using HtmlLayoutQueue = HtmlLayoutTest;

namespace {

// Returns prefix+i for i in [from, to), for example w0, w1, w2 for ("w", 0, 3); the result is
// empty when from >= to.
std::vector<std::string> numberedIds(const std::string& prefix, int from, int to)
{
    std::vector<std::string> ids;
    for (int i = from; i < to; ++i)
        ids.push_back(prefix + std::to_string(i));
    return ids;
}

} // namespace

TEST_F(HtmlLayoutQueue, BothRequestsMakeOneVisitWithTheSizeUpdateFirst)
{
    const UIWidgetPtr parent = plain("parent");
    parent->resize(200, 50);
    const UIWidgetPtr widget = html("w", parent);
    // Not inline: an inline box leaves its percentage unresolved.
    widget->setDisplay(DisplayType::InlineBlock);
    // 50% of the parent's 200 resolves to 100 during the size update.
    widget->setDimensionUnit(true, CssUnit::Percent, 50);
    std::vector<int> widthAtFlow;
    onFlow = [&](const UIWidgetPtr& flowedWidget) { widthAtFlow.push_back(flowedWidget->getWidth()); };

    // Two flow requests and one size update, scheduled separately, share a single queue entry.
    widget->scheduleLayoutUpdate(UIWidget::PropDisplayRelayoutPending);
    widget->scheduleLayoutUpdate(UIWidget::PropSizeUpdatePending);
    widget->scheduleLayoutUpdate(UIWidget::PropDisplayRelayoutPending);
    EXPECT_EQ(htmlLayoutQueueSize(), 1u);
    EXPECT_TRUE(isHtmlLayoutEventPending());
    const uint32_t generation = currentLayoutGeneration();

    // One visit in which the size update runs before the flow relayout, so the recorder already
    // sees width 100; both flags are cleared and the generation rises by one.
    poll();
    EXPECT_THAT(flowed, ElementsAre("w"));
    EXPECT_THAT(widthAtFlow, ElementsAre(100));
    EXPECT_FALSE(hasRequest(widget, UIWidget::PropDisplayRelayoutPending | UIWidget::PropSizeUpdatePending));
    EXPECT_FALSE(isHtmlLayoutEventPending());
    EXPECT_EQ(currentLayoutGeneration(), generation + 1);
}

TEST_F(HtmlLayoutQueue, IgnoresWidgetsWithoutNodeAndOtherFlags)
{
    const UIWidgetPtr notHtml = plain("plain");
    const UIWidgetPtr widget = html("w");
    // Neither a widget without a node, nor a mask holding both bits at once, nor PropVisible
    // enqueues anything or leaves a flag set.
    notHtml->scheduleLayoutUpdate(UIWidget::PropDisplayRelayoutPending);
    widget->scheduleLayoutUpdate(UIWidget::PropDisplayRelayoutPending | UIWidget::PropSizeUpdatePending);
    widget->scheduleLayoutUpdate(UIWidget::PropVisible);
    EXPECT_EQ(htmlLayoutQueueSize(), 0u);
    EXPECT_FALSE(isHtmlLayoutEventPending());
    EXPECT_FALSE(hasRequest(notHtml, UIWidget::PropDisplayRelayoutPending));
    EXPECT_FALSE(hasRequest(widget, UIWidget::PropDisplayRelayoutPending | UIWidget::PropSizeUpdatePending));
}

TEST_F(HtmlLayoutQueue, WidgetRequestedDuringItsVisitIsVisitedAgainInTheSameDrain)
{
    const UIWidgetPtr widget = html("w");
    int requestsLeft = 1;
    // The first visit schedules the same widget again; it is visited a second time within the same
    // poll, yet the generation rises only once.
    onFlow = [&](const UIWidgetPtr& flowedWidget) {
        if (requestsLeft-- > 0)
            flowedWidget->scheduleLayoutUpdate(UIWidget::PropDisplayRelayoutPending);
    };
    const uint32_t generation = currentLayoutGeneration();
    widget->scheduleLayoutUpdate(UIWidget::PropDisplayRelayoutPending);
    poll();
    EXPECT_THAT(flowed, ElementsAre("w", "w"));
    EXPECT_EQ(currentLayoutGeneration(), generation + 1);
    EXPECT_FALSE(isHtmlLayoutEventPending());
}

TEST_F(HtmlLayoutQueue, LargeBacklogDrainsInOnePollInChunksKeepingItsOrder)
{
    // 5,000 queued and one more requested while the first chunk runs: the cut rest goes first.
    for (int i = 0; i < 5000; ++i)
        html("w" + std::to_string(i))->scheduleLayoutUpdate(UIWidget::PropDisplayRelayoutPending);
    const UIWidgetPtr late = html("late");
    // late is requested while w0 is being flowed, so it is queued behind all 5000 earlier entries.
    onFlow = [&](const UIWidgetPtr& flowedWidget) {
        if (flowedWidget->getId() == "w0")
            late->scheduleLayoutUpdate(UIWidget::PropDisplayRelayoutPending);
    };
    const uint32_t generation = currentLayoutGeneration();
    poll();

    std::vector<std::string> expected = numberedIds("w", 0, 5000);
    expected.push_back("late");
    EXPECT_THAT(flowed, ElementsAreArray(expected));
    // The 5001 visits of this single poll advanced the generation three times.
    EXPECT_EQ(currentLayoutGeneration(), generation + 3);
    EXPECT_FALSE(isHtmlLayoutEventPending());
}

TEST_F(HtmlLayoutQueue, RequestCycleStopsAfterTheBoundAndContinuesAtTheNextPoll)
{
    const UIWidgetPtr a = html("a");
    const UIWidgetPtr b = html("b");
    bool cycling = true;
    // a and b keep requesting each other, so the queue never empties by itself.
    onFlow = [&](const UIWidgetPtr& flowedWidget) {
        if (cycling)
            (flowedWidget == a ? b : a)->scheduleLayoutUpdate(UIWidget::PropDisplayRelayoutPending);
    };
    const uint32_t generation = currentLayoutGeneration();
    a->scheduleLayoutUpdate(UIWidget::PropDisplayRelayoutPending);

    poll();
    // The drain stops after HtmlLayoutMaxPasses visits, ending on b. b's request for a stays
    // queued, and an event remains pending for the next poll.
    EXPECT_EQ(flowed.size(), static_cast<size_t>(HtmlLayoutMaxPasses));
    EXPECT_EQ(flowed.back(), "b");
    EXPECT_EQ(currentLayoutGeneration(), generation + 1);
    EXPECT_TRUE(isHtmlLayoutEventPending());
    EXPECT_EQ(htmlLayoutQueueSize(), 1u);

    cycling = false;
    flowed.clear();
    poll();
    // With the cycle off, the leftover a is visited once and the queue goes idle.
    EXPECT_THAT(flowed, ElementsAre("a"));
    EXPECT_EQ(currentLayoutGeneration(), generation + 2);
    EXPECT_FALSE(isHtmlLayoutEventPending());
}

TEST_F(HtmlLayoutQueue, DestroyedWidgetIsSkippedAndReleased)
{
    std::weak_ptr<UIWidget> weak;
    {
        const UIWidgetPtr widget = html("gone");
        widget->scheduleLayoutUpdate(UIWidget::PropSizeUpdatePending);
        widget->scheduleLayoutUpdate(UIWidget::PropDisplayRelayoutPending);
        widget->destroy();
        weak = widget;
        // Clearing the fixture's list leaves the queue as the only holder of the destroyed widget.
        widgets.clear();
    }
    EXPECT_FALSE(weak.expired()) << "the queue keeps a listed widget alive";
    html("kept")->scheduleLayoutUpdate(UIWidget::PropDisplayRelayoutPending);
    // The poll skips the destroyed widget without flowing it and drops its reference, which
    // expires the weak pointer.
    poll();
    EXPECT_THAT(flowed, ElementsAre("kept"));
    EXPECT_TRUE(weak.expired());
}

TEST_F(HtmlLayoutQueue, StyleAndScriptSettersAskForTheirRelayouts)
{
    constexpr uint64_t Flow = UIWidget::PropDisplayRelayoutPending;
    constexpr uint64_t Size = UIWidget::PropSizeUpdatePending;
    // Each setter flags only the HTML widget it is called on. Setting Inline on a fresh widget
    // asks for nothing. The four offsets ask for both relayouts, while setPositionOffset by key
    // asks for neither.
    const std::vector<std::tuple<std::string, std::function<void(UIWidget&)>, uint64_t>> cases = {
        {"display", [](UIWidget& w) { w.setDisplay(DisplayType::Block); }, Flow},
        {"display none", [](UIWidget& w) { w.setDisplay(DisplayType::None); }, Flow},
        {"same display", [](UIWidget& w) { w.setDisplay(DisplayType::Inline); }, 0},
        {"float", [](UIWidget& w) { w.setFloat(1); }, Flow},
        {"clear", [](UIWidget& w) { w.setClear(3); }, Flow},
        {"justify-items", [](UIWidget& w) { w.setJustifyItems(1); }, Flow},
        {"placement", [](UIWidget& w) { w.setPlacement("center"); }, Flow},
        {"top", [](UIWidget& w) { w.setTop(4); }, Flow | Size},
        {"right", [](UIWidget& w) { w.setRight(4); }, Flow | Size},
        {"bottom", [](UIWidget& w) { w.setBottom(4); }, Flow | Size},
        {"left", [](UIWidget& w) { w.setLeft(4); }, Flow | Size},
        {"offset key", [](UIWidget& w) { w.setPositionOffset("top", "4px"); }, 0},
    };
    const UIWidgetPtr parent = html("parent");
    for (const auto& [name, change, expected] : cases) {
        SCOPED_TRACE(name);
        const UIWidgetPtr widget = html(name, parent);
        change(*widget);
        EXPECT_EQ(widget->testFlag(Flow), (expected & Flow) != 0);
        EXPECT_EQ(widget->testFlag(Size), (expected & Size) != 0);
        const UIWidgetPtr notHtml = plain(name + " plain", parent);
        change(*notHtml);
        // The same call on a widget without a node flags nothing.
        EXPECT_FALSE(notHtml->testFlag(Flow | Size));
    }
    EXPECT_FALSE(parent->testFlag(Flow | Size));
}

TEST_F(HtmlLayoutQueue, PositionKindReappliesTheOutermostFitContentAncestors)
{
    const UIWidgetPtr outer = html("outer");
    const UIWidgetPtr middle = html("middle", outer);
    const UIWidgetPtr widget = html("w", middle);
    // outer's width and middle's width and height are fit-content; the poll clears their pending
    // state before the change.
    outer->setDimensionUnit(true, CssUnit::FitContent, 0);
    middle->setDimensionUnit(true, CssUnit::FitContent, 0);
    middle->setDimensionUnit(false, CssUnit::FitContent, 0);
    poll();
    ASSERT_FALSE(outer->testFlag(UIWidget::PropSizeUpdatePending));

    // Changing the innermost widget's position kind flags fit-content ancestors rather than the
    // widget itself.
    widget->setPositionKind(PositionKind::Relative);
    // The width of the outer one, the height of the middle one; no sibling is queued.
    EXPECT_TRUE(outer->testFlag(UIWidget::PropSizeUpdatePending));
    EXPECT_TRUE(outer->getWidthDimension().needsResolve);
    EXPECT_TRUE(middle->testFlag(UIWidget::PropSizeUpdatePending));
    // middle keeps its fit-content width unit; its flag comes from its height.
    EXPECT_EQ(middle->getWidthDimension().unit, CssUnit::FitContent);
    EXPECT_FALSE(widget->testFlag(UIWidget::PropDisplayRelayoutPending | UIWidget::PropSizeUpdatePending));
}
