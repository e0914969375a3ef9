/*
 * Checks the life of widgets from C++ and from scripts run by expectPasses: the numbers in
 * generated ids, the order and timing of onDestroy handlers when a tree is torn down, the warnings
 * logged when handlers change the dying tree or a widget is destroyed twice, how ids, parents and
 * child indexes follow setId and setParent, and which script line a created widget keeps as its
 * source. Scripts log with record and compare with eq, and calls persists from one expectPasses to
 * the next. A LogMark collects only the warnings logged after it exists, so it must be made before
 * the step whose warnings are checked.
 */
#include "ui/ui_test_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using WidgetObject = UiTest;

TEST_F(WidgetObject, IdsCountOnAfterADestroyedWidget)
{
    const UIWidgetPtr first = UIWidget::create();
    // The id is "widget" followed by a number, so substr(6) keeps only the digits; "widget17"
    // gives 17. The start number depends on how many widgets were made before, so only the step
    // from one id to the next is checked.
    const int number = std::stoi(first->getId().substr(6));
    EXPECT_EQ(first->getId(), "widget" + std::to_string(number));
    first->destroy();
    const UIWidgetPtr second = UIWidget::create();
    // Destroying the first widget does not free its number: after widget17 the next widget is
    // widget18.
    EXPECT_EQ(second->getId(), "widget" + std::to_string(number + 1));
}

TEST_F(WidgetObject, DestroyingATreeReportsLeavesFirstAfterTheParentsRemoval)
{
    // Each handler logs its id and whether holder still lists top. All three log false, so top
    // leaves its parent before any handler runs, and the order leaf, middle, top shows that
    // children die before their parents. Afterwards top has no parent, no children and is no
    // longer explicitly visible.
    expectPasses({"destroy", R"(
      local holder = w('holder')
      local top = w('top', holder)
      local middle = w('middle', top)
      local leaf = w('leaf', middle)
      for _, widget in ipairs({top, middle, leaf}) do
        widget.onDestroy = function(self) record(self:getId(), holder:hasChild(top)) end
      end
      top:destroy()
      eq(calls, {'leaf false', 'middle false', 'top false'})
      eq(top:isDestroyed(), true)
      eq(top:getParent(), nil)
      eq(top:getChildCount(), 0)
      eq(top:isExplicitlyVisible(), false)
      eq(middle:isDestroyed(), true)
    )"});
}

// The handlers run while the dying parent walks its children: what they do to that list must not upset the walk.
TEST_F(WidgetObject, DestroyHandlersMayChangeTheDyingTree)
{
    // Made before the script, so it catches the four warnings the handlers cause.
    LogMark mark;
    // Trace: a dies first and its handler destroys c, which logs next. b's handler moves d to
    // holder, so d survives and never logs, then destroys a again, which only warns. e's handler
    // adds late to the dying top, and top's handler inserts later and sets it as parent; these
    // three attempts warn, and late and later stay without a parent.
    expectPasses({"destroy", R"(
      local holder = w('holder')
      local top = w('top', holder)
      local a, b, c, d, e = w('a', top), w('b', top), w('c', top), w('d', top), w('e', top)
      late, later = w('late'), w('later')
      a.onDestroy = function() record('a') c:destroy() end
      b.onDestroy = function() record('b') d:setParent(holder) a:destroy() end
      c.onDestroy = function() record('c') end
      d.onDestroy = function() record('d') end
      e.onDestroy = function() record('e') top:addChild(late) end
      top.onDestroy = function() record('top') top:insertChild(1, later) later:setParent(top) end
      top:destroy()
      eq(calls, {'a', 'c', 'b', 'e', 'top'})
      eq(top:getChildCount(), 0)
      eq({a:isDestroyed(), b:isDestroyed(), c:isDestroyed(), e:isDestroyed()}, {true, true, true, true})
      eq({d:isDestroyed(), d:getParent()}, {false, holder})
      eq(holder:getChildren(), {d})
      for _, kept in ipairs({late, later}) do
        eq({kept:isDestroyed(), kept:getParent()}, {false, nil})
      end
    )"});
    const auto warnings = mark.texts(Fw::LogWarning);
    // ElementsAre also checks the count and the order: the repeated destroy of a, then the add
    // from e, then the insert and the setParent from top's handler.
    EXPECT_THAT(warnings, ElementsAre(HasSubstr("Attempt to destroy widget 'a'"),
                                      HasSubstr("attempt to add a child into the destroyed UIWidget 'top'"),
                                      HasSubstr("attempt to insert a child into the destroyed UIWidget 'top'"),
                                      HasSubstr("attempt to add a child into the destroyed UIWidget 'top'")));
}

TEST_F(WidgetObject, ASecondDestroyLogsOnceAndCallsNothing)
{
    // victim is a global, not a local, so the next expectPasses chunk can still reach it.
    expectPasses({"second destroy", R"(
      victim = w('victim')
      victim.onDestroy = function() record('destroyed') end
      victim:destroy()
    )"});
    // Made after the first destroy, so only the warning of the second one is counted.
    LogMark mark;
    // calls still holds one entry, so the second destroy ran no handler.
    expectPasses({"again", "victim:destroy() eq(calls, {'destroyed'})"});
    const auto warnings = mark.texts(Fw::LogWarning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("Attempt to destroy widget 'victim' ("));
    // The text between the parentheses is not checked, only the widget's name before it and the
    // words after it.
    EXPECT_THAT(warnings[0], HasSubstr(") two times"));
}

TEST_F(WidgetObject, SetIdMovesTheParentsFieldAndIndex)
{
    // w(nil, parent) makes a child with no id. setId and setWidgetId both move the parent's named
    // field and its getChildById entry to the new id, and clear the old one. Setting the id it
    // already has calls onIdChange again nowhere, so calls has two entries, not three.
    expectPasses({"setId", R"(
      local parent = w('parent')
      local child = w(nil, parent)
      child.onIdChange = function(self, id) record('id', id) end
      child:setId('first')
      eq(parent.first, child)
      child:setWidgetId('second')
      eq(parent.first, nil)
      eq(parent.second, child)
      eq(parent:getChildById('first'), nil)
      eq(parent:getChildById('second'), child)
      child:setId('second')
      eq(calls, {'id first', 'id second'})
    )"});
}

TEST_F(WidgetObject, SetParentMovesTheWidgetToTheEndOfTheNewParent)
{
    // setParent appends at the end, so two's children become {b, a} and a's 1-based index is 2.
    // Setting the same parent again does not add a duplicate, and with no parent the index is -1.
    expectPasses({"setParent", R"(
      local one, two = w('one'), w('two')
      local a, b = w('a', one), w('b', two)
      a:setParent(two)
      eq(one:getChildCount(), 0)
      eq(two:getChildren(), {b, a})
      eq(a:getChildIndex(), 2)
      a:setParent(two)
      eq(two:getChildCount(), 2)
      a:setParent(nil)
      eq(a:getParent(), nil)
      eq(a:getChildIndex(), -1)
    )"});
}

TEST_F(WidgetObject, SourceNamesTheCreatingScript)
{
    // maker.lua is written into the test directory so that dofile in the script finds it; make
    // calls UIWidget.create from that other file.
    std::ofstream(dir / "maker.lua") << "function make()\n  return UIWidget.create()\nend\n";
    expectPasses({"source", R"(
      dofile('maker.lua')
      local function caller()
        local made = make()
        return made
      end
      local widget = caller()
      eq(widget:getSource(), 'source:4')
    )"});
    EXPECT_EQ(UIWidget::create()->getSource(), ":0");
}
