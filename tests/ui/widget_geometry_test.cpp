/*
 * Tests widget geometry. Rectangle changes made within one dispatcher pass are expected to
 * collapse into one set of events, from the first rectangle to the last, and moves are deferred
 * the same way. The tests also cover min and max size limits, binding a child inside its parent's
 * padding, the children rectangle, CSS length parsing, and a handler that resizes its own widget
 * without end. recordGeometry builds Lua that hooks four geometry events into record. The events
 * fire during poll(), so every expectation on calls() follows a poll.
 */
#include "ui/ui_test_fixture.h"

using ::testing::ElementsAre;

using WidgetGeometry = UiTest;

namespace {

// Records every geometry event of a widget called `name` in the snippets' calls list.
std::string recordGeometry(const std::string& name)
{
    // onResize gets old then new, while the other three events get new then old, so each recorded
    // text puts the first argument first.
    return name + ".onResize = function(self, old, new) record('resize', old, new) end\n" + name +
           ".onGeometryChange = function(self, new, old) record('geometry', new, old) end\n" + name +
           ".onWidthChange = function(self, new, old) record('width', new, old) end\n" + name +
           ".onHeightChange = function(self, new, old) record('height', new, old) end\n";
}

} // namespace

TEST_F(WidgetGeometry, ChangesInOnePassMakeOneEventFromTheFirstToTheLastRectangle)
{
    expectPasses({"setup", "box = w('box') box:setRect({x = 0, y = 0, width = 10, height = 10})"});
    // Polls here so the setup's own geometry events have fired before the recording handlers are
    // installed.
    poll();
    // There are two effective setRects and one repeat that returns false. Only the width changes
    // (10 to 30) and the height stays 10, so no height event is expected, and one resize event
    // spans (0,0,10x10) to (7,0,30x10).
    expectPasses({"changes", recordGeometry("box") + R"(
      eq(box:setRect({x = 5, y = 0, width = 20, height = 10}), true)
      eq(box:setRect({x = 7, y = 0, width = 30, height = 10}), true)
      eq(box:setRect({x = 7, y = 0, width = 30, height = 10}), false)
      eq(box:getWidth(), 30)
    )"});
    poll();
    EXPECT_THAT(calls(), ElementsAre("width 30 10", "resize (0,0,10x10) (7,0,30x10)", "geometry (7,0,30x10) (0,0,10x10)"));

    clearCalls();
    // Leaving the rectangle and coming back within one pass ends where it started, so no event is
    // expected.
    expectPasses({"there and back", R"(
      box:setRect({x = 1, y = 1, width = 3, height = 3})
      box:setRect({x = 7, y = 0, width = 30, height = 10})
    )"});
    poll();
    EXPECT_TRUE(calls().empty());
}

TEST_F(WidgetGeometry, MovesAreDeferredToOneSetRectFromTheNullRectangle)
{
    expectPasses({"move", "mover = w('mover') mover:resize(4, 6)"});
    poll();
    // getPosition already answers (7,7) inside the snippet while calls is still empty, so the
    // getters see the pending value before any event fires. After the poll, the events start from
    // the null rectangle, with width 0 to 4 and height 0 to 6, so the earlier resize arrives
    // together with the moves as one change.
    expectPasses({"moves", recordGeometry("mover") + R"(
      mover:move(5, 5)
      mover:move(5, 5)
      mover:setX(7)
      mover:setY(7)
      eq(mover:getPosition(), {x = 7, y = 7})
      eq(calls, {})
    )"});
    poll();
    EXPECT_THAT(calls(), ElementsAre("width 4 0", "height 6 0", "resize (0,0,0x0) (7,7,4x6)", "geometry (7,7,4x6) (0,0,0x0)"));
}

TEST_F(WidgetGeometry, SizeLimitsApplyOnceAnyIsSet)
{
    // With no limit set, a width of -5 stays. setMinWidth(0) raises it to 0. setMaxWidth(100) cuts
    // 150 to 100. setMaxWidth(-1) lifts the cap without growing the width back. With a minimum of
    // 50, a setRect asking for 30 lands on 50 and returns true; repeating it returns false because
    // the clamped result is unchanged. Limits that are not set read -1.
    expectPasses({"limits", R"(
      local x = w('x')
      x:resize(-5, 10)
      eq(x:getWidth(), -5)
      x:setMinWidth(0)
      eq(x:getWidth(), 0)
      x:resize(150, 10)
      x:setMaxWidth(100)
      eq(x:getRect(), {x = 0, y = 0, width = 100, height = 10})
      x:setMaxWidth(-1)
      eq(x:getWidth(), 100)
      x:setMinWidth(50)
      eq(x:setRect({x = 0, y = 0, width = 30, height = 10}), true)
      eq(x:getWidth(), 50)
      eq(x:setRect({x = 0, y = 0, width = 30, height = 10}), false)
      eq({x:getMinSize(), x:getMaxSize()}, {{width = 50, height = -1}, {width = -1, height = -1}})
    )"});
}

TEST_F(WidgetGeometry, BindRectToParentKeepsTheChildInsideThePadding)
{
    // removeAnchors keeps the layout from placing the child, so setRect stands. The 50x50 child at
    // (90,90) is pulled to (50,50) so its edge meets 100. A 200x200 child is larger than the
    // parent and goes to (0,0).
    expectPasses({"bind", R"(
      local p = w('p')
      p:resize(100, 100)
      local c = UIWidget.create()
      p:addChild(c)
      p:getLayout():removeAnchors(c)
      c:setRect({x = 90, y = 90, width = 50, height = 50})
      c:bindRectToParent()
      eq(c:getPosition(), {x = 50, y = 50})
      c:resize(200, 200)
      c:bindRectToParent()
      eq(c:getPosition(), {x = 0, y = 0})
    )"});
}

TEST_F(WidgetGeometry, ChildrenRectCoversVisibleChildrenAndThePadding)
{
    // The child at (10,10) with margin 2 pulls the origin to (8,8) while the width stays 100.
    // Hiding it drops it out. The margin rectangle is 10x10 plus 2 on each side, giving 14x14.
    // Padding 10 gives an 80x80 padding rectangle. Point (100,99) falls outside the 100-wide
    // rectangle, and x 9 is left of the padding.
    expectPasses({"children rect", R"(
      local p = w('p')
      p:resize(100, 100)
      eq(p:getChildrenRect(), {x = 0, y = 0, width = 100, height = 100})
      local c = w('c', p)
      c:setRect({x = 10, y = 10, width = 10, height = 10})
      c:setMargin(2)
      eq(p:getChildrenRect(), {x = 8, y = 8, width = 100, height = 100})
      c:hide()
      eq(p:getChildrenRect(), {x = 0, y = 0, width = 100, height = 100})
      p:setPadding(10)
      eq(p:getPaddingRect(), {x = 10, y = 10, width = 80, height = 80})
      eq(p:getRect(), {x = 0, y = 0, width = 100, height = 100})
      eq(c:getMarginRect(), {x = 8, y = 8, width = 14, height = 14})
      eq({p:containsPoint({x = 99, y = 99}), p:containsPoint({x = 100, y = 99}), p:containsPaddingPoint({x = 9, y = 50})},
         {true, false, false})
    )"});
}

TEST_F(WidgetGeometry, CssLengthsResizeOnlyWhenFixed)
{
    // Lengths in px or em resize the widget, with '2.5em' expected to give 3. ' AUTO ' and '50%'
    // parse despite spaces and case, but leave the size at 80x3.
    expectPasses({"css", R"(
      local x = w('x')
      x:setWidth(100)
      eq(x:getWidth(), 100)
      x:setWidth('80px')
      x:setHeight('2.5em')
      eq(x:getSize(), {width = 80, height = 3})
      x:setWidth(' AUTO ')
      x:setHeight('50%')
      eq(x:getSize(), {width = 80, height = 3})
    )"});
    // Auto stays auto only on the width of a full-width display, and waits for resolving only with a parent.
    struct Case
    {
        std::string name;
        DisplayType display;
        bool withParent;
        CssUnit unit;
        bool pending;
    };
    // Inline auto becomes FitContent and waits for resolving. Block auto stays Auto and waits only
    // when there is a parent. A percentage height waits for every display except inline.
    const std::vector<Case> cases = {
        {"inline", DisplayType::Inline, true, CssUnit::FitContent, true},
        {"block", DisplayType::Block, true, CssUnit::Auto, true},
        {"block without parent", DisplayType::Block, false, CssUnit::Auto, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto widget = evalLua<UIWidgetPtr>(c.withParent ? "w('y', w('parent'))" : "w('y')");
        widget->setDisplay(c.display);
        widget->setWidth(std::string_view(" AUTO "));
        widget->setHeight(std::string_view("50%"));
        EXPECT_EQ(widget->getWidthDimension().unit, c.unit);
        EXPECT_EQ(widget->getWidthDimension().needsResolve, c.pending);
        EXPECT_EQ(widget->getHeightDimension().unit, CssUnit::Percent);
        EXPECT_EQ(widget->getHeightDimension().number, 50);
        EXPECT_EQ(widget->getHeightDimension().needsResolve, c.display != DisplayType::Inline);
        // 'fit-content' sets that unit directly, whatever the display.
        widget->setWidth(std::string_view("fit-content"));
        EXPECT_EQ(widget->getWidthDimension().unit, CssUnit::FitContent);
    }
}

// A handler that changes its own widget on every geometry event keeps deferring more work: each poll gives it
// a bounded share and the logic pass goes on. Each event "takes" the dispatcher's whole time budget on the
// test's clock, so no real time is measured.
TEST_F(WidgetGeometry, AHandlerResizingItsOwnWidgetForeverHoldsNoPollLong)
{
    struct ClockGuard
    {
        // Restores the real clock when the test leaves, even after an early failure.
        ~ClockGuard() { g_dispatcher.setDeferredBudgetClock({}); }
    } guard;
    // The clock reads resizes times the budget, so each handler run uses up one whole budget.
    g_dispatcher.setDeferredBudgetClock(
        [this] { return evalLua<int64_t>("resizes") * EventDispatcher::DeferredTimeBudgetMicros; });
    LogMark mark;
    // Each resize event grows the width by one, which queues another resize, so the chain never
    // ends on its own.
    expectPasses({"restless", R"(
      resizes = 0
      restless = w('restless')
      restless.onResize = function(self) resizes = resizes + 1 self:resize(self:getWidth() + 1, 10) end
      restless:resize(1, 10)
    )"});
    poll();
    const auto first = evalLua<int64_t>("resizes");
    EXPECT_GT(first, 0);
    // The first poll must stop the chain within twice the minimum rounds per poll.
    EXPECT_LE(first, int64_t{2 * EventDispatcher::MinDeferredRoundsPerPoll});
    poll();
    EXPECT_GT(evalLua<int64_t>("resizes"), first) << "the rest did not carry over to the next poll";
    // Not once per poll (the dispatcher warns once in its life, so an earlier test may have had the warning).
    const auto texts = mark.texts(Fw::LogWarning);
    EXPECT_LE(std::ranges::count_if(texts, [](const std::string& text) {
                  return text.find("deferred events ran out of their") != std::string::npos;
              }),
              1);
    // Removes the handler so the chain ends before the fixture tears the widget down.
    expectPasses({"calm", "restless.onResize = nil"});
}
