/*
 * Checks, through Lua chunks passed to expectPasses, how a widget keeps its children: lookup by
 * index, insertion, index states, moving, ids, refused misuse, refused cycles, and lookups by
 * position, state and depth. Each chunk builds widgets with w(id, parent) and checks them with eq.
 * Globals set in one chunk are read by a later one, and poll() runs between two chunks where a
 * test needs the deferred pass to have happened.
 */
#include "ui/ui_test_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using WidgetTree = UiTest;

TEST_F(WidgetTree, ChildByIndexCountsBackFromTheEnd)
{
    // Positive indexes are one-based and negative ones count back from the end, so with three
    // children -1 is c and -3 is a, while 0, 4 and -4 give nil. removeChildByIndex(0) removes
    // nothing, which the count of 3 confirms, and -1 removes the last child.
    expectPasses({"getChildByIndex", R"(
      local p = w('p')
      local a, b, c = w('a', p), w('b', p), w('c', p)
      local cases = {{1, a}, {0, nil}, {-1, c}, {-3, a}, {4, nil}, {-4, nil}, {2, b}}
      for _, case in ipairs(cases) do eq(p:getChildByIndex(case[1]), case[2], 'index ' .. case[1]) end
      eq(p:getFirstChild(), a)
      eq(p:getLastChild(), c)
      p:removeChildByIndex(0)
      eq(p:getChildCount(), 3)
      p:removeChildByIndex(-1)
      eq(p:getChildren(), {a, b})
    )"});
}

TEST_F(WidgetTree, InsertChildPlacesByOneBasedAndNegativePositions)
{
    // Each case starts from a fresh a, b, c parent, and ids also checks that every child's
    // getChildIndex equals its position. 0 and any index past the end (8) append, 1 and -8 put d
    // first, 2 puts it second, and -1 puts it before the last child.
    expectPasses({"insertChild", R"(
      local function build()
        local p = w('p')
        w('a', p) w('b', p) w('c', p)
        return p
      end
      local function ids(p)
        local out = {}
        for i, child in ipairs(p:getChildren()) do
          out[#out + 1] = child:getId()
          eq(child:getChildIndex(), i, 'index of ' .. child:getId())
        end
        return table.concat(out)
      end
      local cases = {{0, 'abcd'}, {-1, 'abdc'}, {1, 'dabc'}, {8, 'abcd'}, {-8, 'dabc'}, {2, 'adbc'}}
      for _, case in ipairs(cases) do
        local p = build()
        p:insertChild(case[1], w('d'))
        eq(ids(p), case[2], 'insertChild(' .. case[1] .. ')')
      end
    )"});
}

TEST_F(WidgetTree, IndexStatesAreRightAsSoonAsChildrenAreAdded)
{
    // isAlternate is true at the odd positions 1 and 3, and every state is already right straight
    // after the adds, with no poll.
    expectPasses({"index states", R"(
      local p = w('p')
      local a, b, c = w('a', p), w('b', p), w('c', p)
      local function states(x) return {x:isFirst(), x:isMiddle(), x:isLast(), x:isAlternate()} end
      eq(states(a), {true, false, false, true})
      eq(states(b), {false, true, false, false})
      eq(states(c), {false, false, true, true})
    )"});
}

TEST_F(WidgetTree, MovingChildrenRenumbersAndDefersIndexStates)
{
    // Removal renumbers the remaining children at once and gives the removed one -1. lowerChild
    // moves c to index 1 at once, but its isFirst state stays stale until the pass.
    expectPasses({"lower", R"(
      p = w('p')
      a, b, c = w('a', p), w('b', p), w('c', p)
      p:removeChild(b)
      eq({a:getChildIndex(), c:getChildIndex(), b:getChildIndex()}, {1, 2, -1})
      p:lowerChild(c)
      eq({c:getChildIndex(), a:getChildIndex()}, {1, 2})
      eq(c:isFirst(), false)
    )"});
    // Runs the deferred pass, after which c is first and a is last at the even position 2, so a is
    // no longer alternate.
    poll();
    expectPasses({"after the pass", R"(
      eq({c:isFirst(), c:isAlternate(), a:isLast(), a:isAlternate()}, {true, true, true, false})
      p:reorderChildren({a, c})
      eq(p:getChildren(), {a, c})
      p:moveChildToIndex(c, 1)
      eq(p:getChildren(), {c, a})
    )"});
}

TEST_F(WidgetTree, AddingAChildOfAnotherParentMovesIt)
{
    // Adding moved to two takes it out of one, and one's focus falls back to its remaining child
    // x; moved lands after y at index 2.
    expectPasses({"move", R"(
      local one, two = w('one'), w('two')
      local x, moved = w('x', one), w('moved', one)
      w('y', two)
      one:focusChild(moved, 2)
      two:addChild(moved)
      eq(one:getChildren(), {x})
      eq(one:getFocusedChild(), x)
      eq(moved:getParent(), two)
      eq(moved:getChildIndex(), 2)
    )"});
}

TEST_F(WidgetTree, ChildrenByIdKeepTheLatestAndForgetOnRemoval)
{
    // With two children sharing an id, the later one is found; once it is removed the lookup gives
    // nil, even though the first child with that id remains.
    expectPasses({"ids", R"(
      local p = w('p')
      local first, second = w('same', p), w('same', p)
      eq(p:getChildById('same'), second)
      p:removeChild(second)
      eq(p:getChildById('same'), nil)
      eq(p:getChildCount(), 1)
      eq(p:recursiveGetChildById('same'), nil)
    )"});
}

TEST_F(WidgetTree, MisuseIsLoggedAndChangesNothing)
{
    expectPasses({"setup", R"(
      p = w('p')
      a, b = w('a', p), w('b', p)
      stranger = w('stranger')
      dead = w('dead') dead:destroy()
    )"});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"p:addChild(nil)", "attempt to add a null child into a UIWidget"},
        {"p:addChild(dead)", "attempt to add a destroyed child into a UIWidget"},
        {"p:addChild(a)", "attempt to add a child again into a UIWidget"},
        {"p:insertChild(1, nil)", "attempt to insert a null child into a UIWidget"},
        {"p:insertChild(1, a)", "attempt to insert a child again into a UIWidget"},
        {"p:removeChild(stranger)", "attempt to remove an unknown child from a UIWidget"},
        {"p:raiseChild(stranger)", "cannot find child"},
        {"p:lowerChild(stranger)", "cannot find child"},
        {"p:moveChildToIndex(a, 0)", "moving a to index 0 on p"},
        {"p:reorderChildren({a, b, stranger})", "Invalid parameter for reorderChildren"},
        {"p:reorderChildren({a, stranger})", "Invalid parameter for reorderChildren"},
        {"p:reorderChildren({a, a})", "Invalid parameter for reorderChildren"},
        {"p:focusChild(stranger, 2)", "Attempt to focus an unknown child in a UIWidget"},
    };
    // Each misuse runs in the same chunk as a check that p still has exactly {a, b}, so a refused
    // call must change nothing, and the first text logged since the mark must name the misuse.
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        LogMark mark;
        expectPasses({code, code + " eq(p:getChildren(), {a, b})"});
        const auto texts = mark.texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_THAT(texts.front(), HasSubstr(text));
    }
    // Moving a child to the index it already holds is not misuse: nothing at all is logged.
    LogMark quiet;
    expectPasses({"same index", "p:moveChildToIndex(a, 1)"});
    EXPECT_TRUE(quiet.texts().empty());
}

// Under itself or one of its descendants a widget would close a cycle that every walk of the tree follows
// without end.
TEST_F(WidgetTree, AWidgetIsRefusedUnderItselfOrItsDescendants)
{
    expectPasses({"setup", R"(
      outer = w('outer')
      inner = w('inner', outer)
      leaf = w('leaf', inner)
    )"});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"leaf:addChild(outer)", "attempt to add the UIWidget 'outer' into itself or one of its descendants"},
        {"inner:addChild(outer)", "attempt to add the UIWidget 'outer' into itself or one of its descendants"},
        {"inner:addChild(inner)", "attempt to add the UIWidget 'inner' into itself or one of its descendants"},
        {"leaf:insertChild(1, inner)", "attempt to insert the UIWidget 'inner' into itself or one of its descendants"},
        {"outer:insertChild(-1, outer)", "attempt to insert the UIWidget 'outer' into itself or one of its descendants"},
        {"outer:setParent(leaf)", "attempt to move the UIWidget 'outer' under itself or one of its descendants"},
        {"leaf:setParent(leaf)", "attempt to move the UIWidget 'leaf' under itself or one of its descendants"},
    };
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        LogMark mark;
        // After each refused call all parents and children are as set up, and hiding outer still
        // hides leaf, which shows the chain from outer down to leaf is intact; outer is shown
        // again so the next case starts alike.
        expectPasses({code, code + R"(
          eq({outer:getParent(), inner:getParent(), leaf:getParent()}, {nil, outer, inner})
          eq({outer:getChildren(), inner:getChildren(), leaf:getChildren()}, {{inner}, {leaf}, {}})
          outer:setVisible(false)
          eq(leaf:isVisible(), false)
          outer:setVisible(true))"});
        const auto texts = mark.texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_THAT(texts.front(), HasSubstr(text));
    }
}

TEST_F(WidgetTree, LookupsByPositionStateAndDepth)
{
    // a spans 10 to 60 and b 40 to 60, so at (59, 59) both contain the point and the later child b
    // is returned, also first in recursiveGetChildrenByPos. recursiveGetChildren lists a1 before
    // its parent a. Once a is phantom, a point only inside a is found only when phantoms are
    // allowed, while a1 inside it is still found.
    expectPasses({"lookups", R"(
      local r = w('r')
      r:resize(100, 100)
      local a = w('a', r) a:setRect({x = 10, y = 10, width = 50, height = 50})
      local a1 = w('a1', a) a1:setRect({x = 20, y = 20, width = 10, height = 10})
      local b = w('b', r) b:setRect({x = 40, y = 40, width = 20, height = 20})
      eq(r:recursiveGetChildren(), {a1, a, b})
      eq(r:getChildByPos({x = 59, y = 59}), b)
      eq(r:getChildByPos({x = 25, y = 25}), a)
      eq(r:recursiveGetChildByPos({x = 25, y = 25}, false), a1)
      a:setPhantom(true)
      eq(r:recursiveGetChildByPos({x = 12, y = 12}, false), nil)
      eq(r:recursiveGetChildByPos({x = 12, y = 12}, true), a)
      eq(r:recursiveGetChildByPos({x = 25, y = 25}, false), a1)
      eq(r:recursiveGetChildrenByPos({x = 45, y = 45}), {b, a})
      r:setClipping(true)
      r:setPadding(5)
      eq(r:getChildByPos({x = 97, y = 97}), nil)
      eq(r:getNearestChild({x = 50, y = 50}), b)
      eq(a1:backwardsGetWidgetById('b'), b)
      eq(a1:getRootParent(), r)
      eq({a:getNextWidget(), b:getPrevWidget(), b:getNextWidget()}, {b, a, nil})
      eq(r:getChildByState(128), a)
      eq(r:recursiveGetChildrenByState(-1), {})
    )"});
}
