/*
 * Checks how widgets disable, hide, focus, lock, check and grab input. Most cases pass a named Lua
 * script to expectPasses, and each script states its expected results with eq. Scripts that test
 * callbacks register handlers through record and then compare calls against ordered strings. The
 * checked-state case also checks hasState and translateState directly in C++.
 */
#include "ui/ui_test_fixture.h"

using ::testing::ElementsAre;

using WidgetStates = UiTest;

TEST_F(WidgetStates, DisablingAContainerDisablesItsSubtree)
{
    // Disabling box turns off child too, but child keeps its explicit enabled flag, so its own
    // setEnabled calls change nothing while box is off. Only the two onEnabled entries from box
    // are recorded. Enabling box again restores child but not off, which was disabled by itself.
    expectPasses({"disable", R"(
      local root = g_ui.getRootWidget()
      local box = w('box', root)
      local child = w('child', box)
      local off = w('off', box)
      off:disable()
      box:focusChild(child, 2)
      root:focusChild(box, 2)
      eq({box:isActive(), child:isActive()}, {true, true})
      child.onEnabled = function(self, enabled) record('enabled', enabled) end
      box:disable()
      eq({box:isDisabled(), child:isDisabled(), off:isDisabled()}, {true, true, true})
      eq({box:isActive(), child:isActive()}, {false, false})
      eq({child:isEnabled(), child:isExplicitlyEnabled()}, {false, true})
      child:setEnabled(false)
      child:setEnabled(true)
      eq(child:isEnabled(), false)
      box:enable()
      eq({box:isDisabled(), child:isDisabled(), off:isDisabled()}, {false, false, true})
      eq({box:isActive(), child:isActive()}, {true, true})
      eq(calls, {'enabled false', 'enabled true'})
    )"});
}

TEST_F(WidgetStates, HidingReportsChildrenBeforeTheContainer)
{
    // Because hidden was hidden earlier, hiding box reports only a1, a and box, deepest first, and
    // skips hidden and hidden1. Afterwards a1 still counts as explicitly visible but is hidden
    // through its parent.
    expectPasses({"hide", R"(
      local box = w('box')
      local a = w('a', box)
      local a1 = w('a1', a)
      local hidden = w('hidden', box)
      local hidden1 = w('hidden1', hidden)
      hidden:hide()
      for _, x in ipairs({box, a, a1, hidden, hidden1}) do
        x.onVisibilityChange = function(self, visible) record(self:getId(), visible) end
      end
      box:hide()
      eq(calls, {'a1 false', 'a false', 'box false'})
      eq({a1:isVisible(), a1:isExplicitlyVisible(), a1:isHidden()}, {false, true, true})
    )"});
}

TEST_F(WidgetStates, FocusMovesAmongEligibleChildren)
{
    // With focus on c, focusNextChild(1) stays on c, while passing true as the second argument
    // wraps to a. The unfocusable skipped widget is never chosen. After c is disabled, moving
    // forward from b with wrapping goes past c to a.
    expectPasses({"focus", R"(
      local p = w('p')
      local a, skipped, b, c = w('a', p), w('skipped', p), w('b', p), w('c', p)
      skipped:setFocusable(false)
      p:focusChild(c, 1)
      p:focusNextChild(1)
      eq(p:getFocusedChild(), c)
      p:focusNextChild(1, true)
      eq(p:getFocusedChild(), a)
      eq({a:isFocused(), c:isFocused(), a:getLastFocusReason()}, {true, false, 1})
      p:focusPreviousChild(2, true)
      eq(p:getFocusedChild(), c)
      p:focusPreviousChild(2)
      eq(p:getFocusedChild(), b)
      c:disable()
      p:focusNextChild(2, true)
      eq(p:getFocusedChild(), a)
      b:focus()
      a:hide()
      eq(p:getFocusedChild(), b)
      b:hide()
      eq(p:getFocusedChild(), b)
    )"});
}

TEST_F(WidgetStates, RemovingTheFocusedChildRefocusesByPolicy)
{
    // By default, removing the focused b moves focus to a. With setAutoFocusPolicy(0), removing d
    // leaves q with no focused child.
    expectPasses({"refocus", R"(
      local p = w('p')
      local a, b = w('a', p), w('b', p)
      p:focusChild(b, 2)
      p:removeChild(b)
      eq(p:getFocusedChild(), a)
      local q = w('q')
      q:setAutoFocusPolicy(0)
      local c, d = w('c', q), w('d', q)
      q:focusChild(d, 2)
      q:removeChild(d)
      eq(q:getFocusedChild(), nil)
    )"});
}

TEST_F(WidgetStates, LocksLeaveOnlyTheTopLockEnabled)
{
    // Locks stack, and only the top lock stays enabled and focused. After c and then a are locked,
    // unlocking a hands control back to c. Removing the last lock enables every child.
    expectPasses({"locks", R"(
      local p = w('p')
      local a, b, c = w('a', p), w('b', p), w('c', p)
      local function enabled() return {a:isEnabled(), b:isEnabled(), c:isEnabled()} end
      p:lockChild(a)
      p:lockChild(b)
      eq(enabled(), {false, true, false})
      eq(p:getFocusedChild(), b)
      p:unlockChild(b)
      eq(enabled(), {true, false, false})
      p:lockChild(c)
      p:lockChild(a)
      eq(enabled(), {true, false, false})
      p:unlockChild(a)
      eq(enabled(), {false, false, true})
      p:unlockChild(c)
      eq(enabled(), {true, true, true})
      eq(p:isChildLocked(a), false)
    )"});
}

TEST_F(WidgetStates, CheckedAndQueries)
{
    // The second setChecked(true) and the setOn(true) fire nothing, so setOn changes the same
    // checked state.
    expectPasses({"checked", R"(
      local x = w('x')
      x.onCheckChange = function(self, checked) record('checked', checked) end
      x:setChecked(true)
      x:setChecked(true)
      x:setOn(true)
      eq(calls, {'checked true'})
      eq({x:isChecked(), x:isOn()}, {true, true})
    )"});
    const UIWidgetPtr widget = UIWidget::create();
    EXPECT_FALSE(widget->hasState(-1));
    widget->setChecked(true);
    // This passes with only CheckedState set, so a mask matches when any of its bits is present.
    EXPECT_TRUE(widget->hasState(Fw::CheckedState | Fw::HoverState));
    // Matching ignores case and surrounding spaces, but a near name such as "hovered" still gives
    // InvalidState.
    EXPECT_EQ(UIWidget::translateState("  HoVeR "), Fw::HoverState);
    EXPECT_EQ(UIWidget::translateState("hovered"), Fw::InvalidState);
}

TEST_F(WidgetStates, GrabsFallBackToTheRootWhenTheGrabberGoes)
{
    // Destroying the grabber releases its keyboard grab even though ungrabKeyboard is never
    // called.
    expectPasses({"grabs", R"(
      local grabber = w('grabber', g_ui.getRootWidget())
      eq({g_ui.isMouseGrabbed(), g_ui.isKeyboardGrabbed()}, {false, false})
      grabber:grabKeyboard()
      grabber:grabMouse()
      eq({g_ui.isMouseGrabbed(), g_ui.isKeyboardGrabbed()}, {true, true})
      grabber:ungrabMouse()
      eq(g_ui.isMouseGrabbed(), false)
      grabber:destroy()
      eq(g_ui.isKeyboardGrabbed(), false)
    )"});
}
