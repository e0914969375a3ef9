/*
 * Drives anchor layouts from Lua through the UiTest fixture: each test builds widgets with w(name,
 * parent), anchors them and checks them with eq inside expectPasses chunks. Widgets that a later
 * chunk reads are kept in globals, since a local ends with its chunk. Work the layout defers runs
 * only when poll() drains the dispatcher, so its results are checked in a later chunk, and a
 * LogMark made before a step reads the errors logged after it.
 */
#include "ui/ui_test_fixture.h"

#include "ui/ui_anchor_layout.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using AnchorLayout = UiTest;

TEST_F(AnchorLayout, EdgesMoveThenStretch)
{
    // Left edge is 0 + padding 10 + margin 3 = 13 and right edge 199 - 10 - 4 = 185, so the width
    // is 185 - 13 + 1 = 173 whichever anchor came first. y stays 0 with no vertical anchor. below
    // sits at lr's bottom row 19 plus margin 2, and in the 201-row q the 10-tall v covers rows 96
    // to 105.
    expectPasses({"edges", R"(
      local p = w('p')
      p:resize(200, 100)
      p:setPadding(10)
      local lr, rl = w('lr', p), w('rl', p)
      for _, x in ipairs({lr, rl}) do x:resize(20, 20) x:setMarginLeft(3) x:setMarginRight(4) end
      lr:addAnchor(AnchorLeft, 'parent', AnchorLeft)
      lr:addAnchor(AnchorRight, 'parent', AnchorRight)
      rl:addAnchor(AnchorRight, 'parent', AnchorRight)
      rl:addAnchor(AnchorLeft, 'parent', AnchorLeft)
      eq(lr:getRect(), {x = 13, y = 0, width = 173, height = 20})
      eq(rl:getRect(), lr:getRect())

      local below = w('below', p)
      below:resize(5, 5)
      below:setMarginTop(2)
      below:addAnchor(AnchorTop, 'lr', AnchorBottom)
      eq(below:getY(), 19 + 2)
      local q = w('q')
      q:setRect({x = 0, y = 0, width = 100, height = 201})
      local v = w('v', q)
      v:resize(10, 10)
      v:addAnchor(AnchorVerticalCenter, 'parent', AnchorVerticalCenter)
      eq({v:getY(), v:getY() + v:getHeight() - 1}, {96, 105})
    )"});
}

TEST_F(AnchorLayout, AnchorBookkeeping)
{
    // A second fill adds no duplicates. removeAnchor sets the edge's type to 0 but leaves its
    // entry in getAnchors, while breakAnchors empties the list and still leaves the widget tied to
    // its parent's anchor layout.
    expectPasses({"bookkeeping", R"(
      local p = w('p')
      local c = w('c', p)
      c:fill('parent')
      eq(c:getAnchors(), {3, 4, 1, 2})
      c:fill('parent')
      eq(c:getAnchors(), {3, 4, 1, 2})
      c:removeAnchor(AnchorLeft)
      eq(c:getAnchorType(AnchorLeft), 0)
      eq(c:getAnchorType(AnchorRight), AnchorRight)
      eq(c:getAnchors(), {3, 4, 1, 2})
      local d = w('d', p)
      d:removeAnchor(AnchorRight)
      eq(d:getAnchors(), {})
      c:breakAnchors()
      eq(c:getAnchors(), {})
      eq(c:hasAnchoredLayout(), true)
      eq(w('orphan'):getAnchors(), {})
      eq(p:getLayout():isUIAnchorLayout(), true)
      eq(c:getAnchoredLayout(), p:getLayout())
    )"});
}

TEST_F(AnchorLayout, DisabledAnchorKeepsTheEdgeAndVirtualOffsetShiftsChildren)
{
    // The anchored top follows the offset (20 - 30 = -10); after the anchor is removed, the child
    // stays at -10 when the offset returns to 0.
    expectPasses({"offset", R"(
      local p = w('p')
      p:resize(100, 100)
      local c = w('c', p)
      c:resize(10, 10)
      c:addAnchor(AnchorTop, 'parent', AnchorTop)
      c:setMarginTop(20)
      eq(c:getY(), 20)
      p:setVirtualOffset({x = 0, y = 30})
      eq(c:getY(), -10)
      c:removeAnchor(AnchorTop)
      p:setVirtualOffset({x = 0, y = 0})
      eq(c:getY(), -10)
    )"});
}

TEST_F(AnchorLayout, CyclesAreReportedOncePerUpdate)
{
    expectPasses({"cycle", R"(
      p = w('p')
      p:resize(100, 100)
      a, b = w('a', p), w('b', p)
      a:resize(10, 10) b:resize(10, 10)
      a:addAnchor(AnchorTop, 'b', AnchorBottom)
    )"});
    LogMark mark;
    // Only the call that closes the loop is measured, and it must log a single error.
    expectPasses({"close it", "b:addAnchor(AnchorTop, 'a', AnchorBottom)"});
    const auto errors = mark.texts(Fw::LogError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("is recursively anchored to itself, please fix this"));
    EXPECT_THAT(errors[0], HasSubstr("of parent widget 'p'"));

    // A loop that closes below the chain's first widget ends too.
    LogMark deeper;
    // x leads into the y-z loop without being part of it.
    expectPasses({"deeper", R"(
      local q = w('q')
      local x, y, z = w('x', q), w('y', q), w('z', q)
      x:addAnchor(AnchorLeft, 'y', AnchorRight)
      y:addAnchor(AnchorLeft, 'z', AnchorRight)
      z:addAnchor(AnchorLeft, 'y', AnchorRight)
    )"});
    EXPECT_FALSE(deeper.texts(Fw::LogError).empty());
}

TEST_F(AnchorLayout, UpdatesAreCoalescedAndHeldOff)
{
    // The update asked for inside onLayoutUpdate does not run in the same chunk; the second
    // 'update' appears only after poll.
    expectPasses({"coalesce", R"(
      p = w('p')
      local c = w('c', p)
      c:addAnchor(AnchorLeft, 'parent', AnchorLeft)
      p.onLayoutUpdate = function(self)
        record('update')
        if not nested then
          nested = true
          self:getLayout():update()
        end
      end
      p:getLayout():update()
      eq(calls, {'update'})
    )"});
    poll();
    EXPECT_THAT(calls(), ElementsAre("update", "update"));
    clearCalls();
    // Two holds and two update requests record nothing now; after poll one update runs for both.
    expectPasses({"hold", R"(
      p:disableUpdateTemporarily()
      p:disableUpdateTemporarily()
      p:updateLayout()
      p:getLayout():update()
      eq(calls, {})
      eq(p:getLayout():isUpdateDisabled(), true)
    )"});
    poll();
    EXPECT_THAT(calls(), ElementsAre("update"));
}

TEST_F(AnchorLayout, SetLayoutMovesTheChildrenWithoutUpdating)
{
    // Swapping layouts moves a and b without an update, drops a's anchors and detaches the old
    // layout; a nil layout raises and leaves the new one in place.
    expectPasses({"setLayout", R"(
      local p = w('p')
      local a, b = w('a', p), w('b', p)
      a:addAnchor(AnchorLeft, 'parent', AnchorLeft)
      local old = p:getLayout()
      local new = UIAnchorLayout.create(p)
      p.onLayoutUpdate = function() record('update') end
      p:setLayout(new)
      eq(calls, {})
      eq(p:getLayout(), new)
      eq(old:getParentWidget(), nil)
      eq(a:getAnchors(), {})
      raises(function() p:setLayout(nil) end, 'attempt to set a nil layout to a widget')
      eq(p:getLayout(), new)
    )"});
}

TEST_F(AnchorLayout, UnanchoredVisibleChildrenAreBoundIntoTheirParent)
{
    // After p shrinks to 50 x 50, poll moves free to 50 - 20 = 30 on each axis, while anchored,
    // tied to p's right edge at column 49, stays outside.
    expectPasses({"bind", R"(
      p = w('p')
      p:resize(100, 100)
      free, anchored = w('free', p), w('anchored', p)
      free:setRect({x = 80, y = 80, width = 20, height = 20})
      anchored:resize(20, 20)
      anchored:addAnchor(AnchorLeft, 'parent', AnchorRight)
      p:resize(50, 50)
    )"});
    poll();
    expectPasses({"bound", R"(
      eq(free:getPosition(), {x = 30, y = 30})
      eq(anchored:getPosition(), {x = 49, y = 0})
    )"});
}

TEST_F(AnchorLayout, AChildMovedByALayoutHandlerIsPlacedAgainLater)
{
    // The handler moves c off its anchored place mid-update; the later pass that poll runs puts it
    // back at 0.
    expectPasses({"handler moves", R"(
      p = w('p')
      p:resize(100, 100)
      c = w('c', p)
      c:resize(10, 10)
      c:addAnchor(AnchorLeft, 'parent', AnchorLeft)
      p.onLayoutUpdate = function()
        if not moved then
          moved = true
          c:setRect({x = 50, y = 0, width = 10, height = 10})
        end
      end
      p:getLayout():update()
      eq(c:getX(), 50)
    )"});
    poll();
    expectPasses({"placed again", "eq(c:getX(), 0)"});
}

TEST_F(AnchorLayout, ACycleDoesNotKeepTheDispatcherBusy)
{
    expectPasses({"cycle", R"(
      local p = w('p')
      local a, b = w('a', p), w('b', p)
      a:resize(10, 10) b:resize(10, 10)
      a:addAnchor(AnchorTop, 'b', AnchorBottom)
      b:addAnchor(AnchorTop, 'a', AnchorBottom)
    )"});
    LogMark mark;
    poll();
    EXPECT_LE(mark.texts(Fw::LogError).size(), 1u);
}
