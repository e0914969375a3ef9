// Synthetic window events handed to g_ui.inputEvent, with script handlers recording what reaches them.
#include "ui/ui_test_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Every mouse helper below goes through here, so each event carries a position and a button; the
// left button is the default, and the handlers record it as 1 (the right button as 2).
InputEvent mouseEvent(Fw::InputEventType type, Point pos, Fw::MouseButton button = Fw::MouseLeftButton)
{
    InputEvent event;
    event.reset(type);
    event.mousePos = pos;
    event.mouseButton = button;
    return event;
}

InputEvent press(Point pos, Fw::MouseButton button = Fw::MouseLeftButton)
{
    return mouseEvent(Fw::MousePressInputEvent, pos, button);
}

InputEvent release(Point pos, Fw::MouseButton button = Fw::MouseLeftButton)
{
    return mouseEvent(Fw::MouseReleaseInputEvent, pos, button);
}

// The event sits at `to` and carries the offset from `from`: move((110,110), (115,110)) gives
// moved (5,0), which the handlers record as "(5,0)".
InputEvent move(Point from, Point to)
{
    InputEvent event = mouseEvent(Fw::MouseMoveInputEvent, to, Fw::MouseNoButton);
    event.mouseMoved = to - from;
    return event;
}

// The wheel event is built with the middle button, and the handlers record its direction instead
// (MouseWheelDown shows as 2 below).
InputEvent wheel(Point pos, Fw::MouseWheelDirection direction)
{
    InputEvent event = mouseEvent(Fw::MouseWheelInputEvent, pos, Fw::MouseMidButton);
    event.wheelDirection = direction;
    return event;
}

// The default of zero ticks stands for a key's first press; larger counts stand for a key held
// that long, which the focus-chain test uses to reach widgets whose repeat delay has passed.
InputEvent key(Fw::InputEventType type, Fw::Key keyCode, int32_t autoRepeatTicks = 0)
{
    InputEvent event;
    event.reset(type);
    event.keyCode = keyCode;
    event.autoRepeatTicks = autoRepeatTicks;
    return event;
}

// Handlers that record every mouse event of a widget by its id and return `consumes`.
constexpr std::string_view MouseRecorders = R"lua(
function listen(widget, consumes)
  widget.onMousePress = function(self, pos, button) record('press', self, pos, button) return consumes end
  widget.onMouseRelease = function(self, pos, button) record('release', self, pos, button) return consumes end
  widget.onClick = function(self, pos) record('click', self, pos) return consumes end
  widget.onMouseWheel = function(self, pos, direction) record('wheel', self, pos, direction) return consumes end
  widget.onMouseMove = function(self, pos, moved) record('move', self, pos, moved) return consumes end
end
root = g_ui.getRootWidget()
function box(id, parent, x, y, width, height)
  local widget = w(id, parent)
  widget:setRect({x = x, y = y, width = width, height = height})
  return widget
end
)lua";

// Each test starts from an 800 x 600 root with the Lua helpers loaded, then builds its widgets in
// Lua through expectPasses.
class InputDispatch : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Every point the tests use, up to (310,110), lies inside this size, so the root itself
        // never hides a widget.
        g_ui.resize(Size(800, 600));
        // This runs after the base SetUp because the script reads g_ui.getRootWidget() into the
        // global `root` as it loads.
        runLua(MouseRecorders);
    }

    // Hands the events to the manager and returns what the handlers recorded.
    std::vector<std::string> dispatch(std::initializer_list<InputEvent> events)
    {
        // Clearing first leaves only what these events caused; the events go in order, so a
        // handler's record from an earlier event comes before that of a later one.
        clearCalls();
        for (const InputEvent& event : events)
            g_ui.inputEvent(event);
        return calls();
    }

    // The name is a Lua global, so widget("button") is the variable the script set, whatever id
    // the widget has.
    UIWidgetPtr widget(const std::string& name) { return evalLua<UIWidgetPtr>(name); }
};

} // namespace

TEST_F(InputDispatch, ALeftPressAndReleaseGivePressReleaseAndClickInOrder)
{
    // The box covers x 10..59 and y 10..39, so both (20,20) and the later (25,21) fall inside it.
    expectPasses({"button", "button = box('button', root, 10, 10, 50, 30) listen(button, false)"});
    EXPECT_THAT(dispatch({press(Point(20, 20))}), ElementsAre("press button (20,20) 1"));
    EXPECT_EQ(g_ui.getPressedWidget(), widget("button"));
    EXPECT_TRUE(widget("button")->isPressed());

    // The click comes after the release and carries the release position, not the press position.
    EXPECT_THAT(dispatch({release(Point(25, 21))}), ElementsAre("release button (25,21) 1", "click button (25,21)"));
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    EXPECT_FALSE(widget("button")->isPressed());

    // Other buttons reach press and release but neither press the widget nor click it.
    EXPECT_THAT(dispatch({press(Point(20, 20), Fw::MouseRightButton), release(Point(20, 20), Fw::MouseRightButton)}),
                ElementsAre("press button (20,20) 2", "release button (20,20) 2"));
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
}

TEST_F(InputDispatch, AReleaseOutsideThePressedWidgetReachesItFirstAndClicksNothing)
{
    expectPasses({"widgets", R"(
      button = box('button', root, 10, 10, 50, 30) listen(button, false)
      other = box('other', root, 200, 200, 50, 50) listen(other, false)
    )"});
    // The release reaches the pressed button first even though the pointer is over `other` at
    // (210,210), then the widget under the pointer; with the press and release on different
    // widgets, neither is clicked.
    EXPECT_THAT(dispatch({press(Point(20, 20)), release(Point(210, 210))}),
                ElementsAre("press button (20,20) 1", "release button (210,210) 1", "release other (210,210) 1"));
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    EXPECT_FALSE(widget("button")->isPressed());

    // A disabled widget is neither collected nor pressed, so nothing reaches it.
    expectPasses({"disable", "button:disable()"});
    EXPECT_THAT(dispatch({press(Point(20, 20))}), IsEmpty());
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    EXPECT_THAT(dispatch({release(Point(20, 20))}), IsEmpty());
}

TEST_F(InputDispatch, TheDragIsOfferedOnceThePointerIsFourPixelsFromThePress)
{
    expectPasses({"item", R"(
      item = box('item', root, 100, 100, 40, 40)
      item:setDraggable(true)
      item.onDragEnter = function(self, pos) record('dragEnter', pos) return true end
      item.onDragLeave = function(self, target, pos) record('dragLeave', target, pos) return false end
    )"});
    // The start lies inside the item, which covers 100..139 on both axes.
    const Point start(110, 110);
    struct Case
    {
        Point offset;
        bool drags;
    };
    // The cases bracket the threshold: (3,2) is about 3.6 pixels from the start and stays a press,
    // while (3,3), about 4.2 away, and the straight offsets of 4 start a drag.
    for (const Case& c : {Case{{3, 2}, false}, Case{{4, 0}, true}, Case{{3, 3}, true}, Case{{0, -4}, true}}) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset.x << "," << c.offset.y);
        // Each case presses afresh, and the release at the end of the loop body ends any drag, so
        // no case inherits a drag or a pressed widget from the one before.
        dispatch({press(start)});
        // The drag starts at the position before the move that reached the distance.
        const auto recorded = dispatch({move(start, start + c.offset)});
        if (c.drags) {
            EXPECT_THAT(recorded, ElementsAre("dragEnter (110,110)"));
            EXPECT_TRUE(widget("item")->isDragging());
        } else {
            EXPECT_THAT(recorded, IsEmpty());
            EXPECT_EQ(g_ui.getDraggingWidget(), nullptr);
        }
        dispatch({release(start)});
        // Whether or not a drag started, the release leaves the item not dragging.
        EXPECT_FALSE(widget("item")->isDragging());
    }
}

TEST_F(InputDispatch, ARefusedDragIsAskedAgainOnEveryLaterMove)
{
    expectPasses({"item", R"(
      item = box('item', root, 100, 100, 40, 40)
      item:setDraggable(true)
      item.onDragEnter = function(self, pos) record('dragEnter', pos) return false end
    )"});
    // Each refused move asks again with the position before that move: (110,110) for the first,
    // (115,110) for the second, and no drag starts.
    EXPECT_THAT(dispatch({press(Point(110, 110)), move(Point(110, 110), Point(115, 110)),
                          move(Point(115, 110), Point(120, 110))}),
                ElementsAre("dragEnter (110,110)", "dragEnter (115,110)"));
    EXPECT_EQ(g_ui.getDraggingWidget(), nullptr);
}

TEST_F(InputDispatch, AnAcceptedDropEndsTheDragWithoutReleaseOrClick)
{
    expectPasses({"widgets", R"(
      item = box('item', root, 100, 100, 40, 40) listen(item, false)
      item:setDraggable(true)
      item.onDragEnter = function(self, pos) record('dragEnter', pos) return true end
      item.onDragLeave = function(self, target, pos) record('dragLeave', target, pos) return accepts end
      item.onDragMove = function(self, pos, moved) record('dragMove', pos, moved) return true end
      slot = box('slot', root, 300, 100, 40, 40) listen(slot, false)
      slot.onDrop = function(self, dragged, pos) record('drop', self, dragged, pos) return true end
    )"});
    struct Case
    {
        bool accepted;
        std::vector<std::string> atRelease;
    };
    // The release always first offers the drop to the slot and calls onDragLeave with the slot as
    // target; the value onDragLeave returns, read from `accepts`, decides whether the release then
    // goes on to the widgets.
    const Case cases[] = {
        {true, {"drop slot item (310,110)", "dragLeave slot (310,110)"}},
        // Refused by the dragged widget: the release follows, and no click outside the dragged widget.
        {false, {"drop slot item (310,110)", "dragLeave slot (310,110)", "release item (310,110) 1",
                 "release slot (310,110) 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accepted ? "accepted" : "refused");
        // onDragLeave reads the global `accepts` when the release arrives, so it must be set
        // before the events of this case are dispatched.
        runLua(c.accepted ? "accepts = true" : "accepts = false");
        // No "move" entry appears for either widget: while dragging, the moves reach only
        // onDragMove, the first of them both starting the drag and moving it. The last offset is
        // 310 - 115 = 195.
        EXPECT_THAT(dispatch({press(Point(110, 110)), move(Point(110, 110), Point(115, 110)),
                              move(Point(115, 110), Point(310, 110))}),
                    ElementsAre("press item (110,110) 1", "dragEnter (110,110)", "dragMove (115,110) (5,0)",
                                "dragMove (310,110) (195,0)"));
        // EXPECT_EQ on the vector checks the exact order, which ElementsAre would need spelled out
        // per case.
        EXPECT_EQ(dispatch({release(Point(310, 110))}), c.atRelease);
        EXPECT_EQ(g_ui.getDraggingWidget(), nullptr);
        EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
        EXPECT_FALSE(widget("item")->isPressed());
    }
}

TEST_F(InputDispatch, KeysGoDownTheFocusChainAndRepeatedPressesSkipAWidgetBeforeItsDelay)
{
    // Focusing the panel and then the edit makes the chain edit, panel, root; `quiet` is a child
    // of the panel but never focused, so it stays off the chain until it grabs the keyboard.
    // Setting root.onKeyPress to nil after the loop leaves the root with no key handler.
    expectPasses({"chain", R"(
      panel = w('panel', root)
      edit = w('edit', panel)
      quiet = w('quiet', panel)
      panel:setAutoRepeatDelay(100)
      panel:focus()
      edit:focus()
      for _, widget in ipairs({root, panel, edit, quiet}) do
        widget.onKeyPress = function(self, keyCode, modifiers, ticks) record('keyPress', self, keyCode, ticks) return true end
      end
      edit.onKeyDown = function(self, keyCode) record('keyDown', self, keyCode) return false end
      panel.onKeyDown = function(self, keyCode) record('keyDown', self, keyCode) return true end
      edit.onKeyText = function(self, text) record('keyText', self, text) return true end
      edit.onKeyUp = function(self, keyCode) record('keyUp', self, keyCode) return true end
      root.onKeyPress = nil
    )"});
    // Stopping here keeps the table below from being read against a chain that never reached the
    // edit.
    ASSERT_TRUE(widget("edit")->isFocused());
    // The edit's delay is the default 500 ms, the panel's 100 ms; the root handles nothing.
    struct Case
    {
        int32_t ticks;
        std::vector<std::string> expected;
    };
    // Tracing the chain: at 0 the first press reaches the edit, which consumes it; at 1 and 99 the
    // edit (500) and the panel (100) are both still before their delays; from 100 to 499 only the
    // panel is past its delay; at 500 the edit handles it again and, returning true, stops the
    // walk before the panel.
    const Case cases[] = {
        {0, {"keyPress edit 65 0"}},  {1, {}},
        {99, {}},                     {100, {"keyPress panel 65 100"}},
        {499, {"keyPress panel 65 499"}}, {500, {"keyPress edit 65 500"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ticks " << c.ticks);
        EXPECT_EQ(dispatch({key(Fw::KeyPressInputEvent, Fw::KeyA, c.ticks)}), c.expected);
    }

    // The text event carries no key code, only the typed text.
    InputEvent text = key(Fw::KeyTextInputEvent, Fw::KeyUnknown);
    text.keyText = "a";
    // The edit's onKeyDown returns false, so the key-down goes on to the panel, which returns
    // true; the text and the key-up stop at the edit, whose handlers return true.
    EXPECT_THAT(dispatch({key(Fw::KeyDownInputEvent, Fw::KeyA), text, key(Fw::KeyUpInputEvent, Fw::KeyA)}),
                ElementsAre("keyDown edit 65", "keyDown panel 65", "keyText edit a", "keyUp edit 65"));

    // A grabbed keyboard starts the walk at the grabbing widget.
    expectPasses({"grab", "quiet:grabKeyboard()"});
    // The grabbing widget comes first in the walk and consumes the press; the recorded ticks are 0
    // and the key code is 66 for KeyB.
    EXPECT_THAT(dispatch({key(Fw::KeyPressInputEvent, Fw::KeyB)}), ElementsAre("keyPress quiet 66 0"));
}

TEST_F(InputDispatch, TheWheelReachesWidgetsOutsideAMouseGrabWhilePressesDoNot)
{
    expectPasses({"widgets", R"(
      list = box('list', root, 10, 10, 100, 100) listen(list, false)
      modal = box('modal', root, 300, 300, 100, 100) listen(modal, false)
      modal:grabMouse()
    )"});
    // The rest relies on the grab being in place.
    ASSERT_TRUE(g_ui.isMouseGrabbed());
    // The list covers 10..109, so (50,50) lies on it and outside the grabbing modal at 300..399,
    // yet the wheel reaches the list.
    EXPECT_THAT(dispatch({wheel(Point(50, 50), Fw::MouseWheelDown)}), ElementsAre("wheel list (50,50) 2"));
    // Presses, releases and moves start at the grabbing widget, which takes them wherever the pointer is.
    EXPECT_THAT(dispatch({press(Point(50, 50)), release(Point(50, 50)), move(Point(50, 50), Point(51, 50))}),
                ElementsAre("press modal (50,50) 1", "release modal (50,50) 1", "move modal (51,50) (1,0)"));
}

TEST_F(InputDispatch, AClippingWidgetHidesItsChildrenOutsideItsPaddingFromPresses)
{
    // Both widgets are placed in root coordinates: the frame covers 10..59 and, with a padding of
    // 5, its padding rectangle 15..54, while the inner box covers 40..89.
    expectPasses({"widgets", R"(
      frame = box('frame', root, 10, 10, 50, 50) listen(frame, false)
      frame:setClipping(true)
      frame:setPadding(5)
      inner = box('inner', frame, 40, 40, 50, 50) listen(inner, false)
    )"});
    // Inside the inner widget but outside the frame: neither is collected, nor pressed.
    EXPECT_THAT(dispatch({press(Point(70, 70)), wheel(Point(70, 70), Fw::MouseWheelUp), release(Point(70, 70))}),
                IsEmpty());
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    // In the frame's padding edge the children are hidden too.
    EXPECT_THAT(dispatch({press(Point(57, 57))}), IsEmpty());
    // The release clears whatever the press left before the next check.
    dispatch({release(Point(57, 57))});
    // (50,50) lies inside both the padding rectangle and the inner box, so the inner box is
    // reached first, then the frame, and the inner box becomes the pressed widget.
    EXPECT_THAT(dispatch({press(Point(50, 50))}), ElementsAre("press inner (50,50) 1", "press frame (50,50) 1"));
    EXPECT_EQ(g_ui.getPressedWidget(), widget("inner"));
}

TEST_F(InputDispatch, OverlappingSiblingsHideTheLowerOneUnlessTheUpperIsPhantom)
{
    // `upper` is added after `lower` with the same rectangle, so it lies on top; `hiddenChild` is
    // added last, over `upperChild`, but is hidden, so it never appears in a list.
    expectPasses({"widgets", R"(
      panel = box('panel', root, 0, 0, 200, 200) listen(panel, false)
      lower = box('lower', panel, 10, 10, 100, 100) listen(lower, false)
      lowerChild = box('lowerChild', lower, 20, 20, 50, 50) listen(lowerChild, false)
      upper = box('upper', panel, 10, 10, 100, 100) listen(upper, false)
      upperChild = box('upperChild', upper, 20, 20, 50, 50) listen(upperChild, false)
      hiddenChild = box('hiddenChild', upper, 20, 20, 50, 50) listen(hiddenChild, false)
      hiddenChild:hide()
    )"});
    // `lower` and its child lie under `upper`, so the walk goes from the top child up through its
    // parents and skips them.
    EXPECT_THAT(dispatch({press(Point(30, 30))}),
                ElementsAre("press upperChild (30,30) 1", "press upper (30,30) 1", "press panel (30,30) 1"));
    dispatch({release(Point(30, 30))});

    expectPasses({"phantom", "upper:setPhantom(true) upperChild:setPhantom(true)"});
    EXPECT_THAT(dispatch({press(Point(30, 30))}),
                ElementsAre("press upperChild (30,30) 1", "press upper (30,30) 1", "press lowerChild (30,30) 1",
                            "press lower (30,30) 1", "press panel (30,30) 1"));
    // Phantom widgets are passed over when choosing the pressed widget.
    EXPECT_EQ(g_ui.getPressedWidget(), widget("lowerChild"));
    dispatch({release(Point(30, 30))});

    // A consumed press ends the walk; moves list every widget under the pointer, bottom siblings first.
    expectPasses({"consume", "listen(upper, true)"});
    // `upper` now returns true from its press handler, so `panel` is never reached.
    EXPECT_THAT(dispatch({press(Point(30, 30))}), ElementsAre("press upperChild (30,30) 1", "press upper (30,30) 1"));
    dispatch({release(Point(30, 30))});
    // The moved widgets come with the bottom siblings first; `panel` is absent from the list,
    // after `upper`, whose move handler now returns true as well.
    EXPECT_THAT(dispatch({move(Point(29, 30), Point(30, 30))}),
                ElementsAre("move lowerChild (30,30) (1,0)", "move lower (30,30) (1,0)",
                            "move upperChild (30,30) (1,0)", "move upper (30,30) (1,0)"));
}

TEST_F(InputDispatch, APressFocusesTheFocusablePathBeforeThePressHandlerRuns)
{
    // `field` sets no return value, so nothing consumes the press; `other` starts as the window's
    // focused child.
    expectPasses({"widgets", R"(
      window = box('window', root, 0, 0, 300, 300)
      group = box('group', window, 10, 10, 200, 200)
      group:setFocusable(false)
      field = box('field', group, 20, 20, 50, 50)
      other = box('other', window, 250, 250, 20, 20)
      other:focus()
      field.onMousePress = function(self)
        record('press', self:isFocused(), group:isFocused(), window:isFocused(), other:isFocused())
      end
    )"});
    // The group is skipped, so the window keeps its own focused child.
    EXPECT_THAT(dispatch({press(Point(30, 30))}), ElementsAre("press true false true true"));
    // The group still records `field` as its focused child, even though the group itself was not
    // focused.
    EXPECT_EQ(widget("group")->getFocusedChild(), widget("field"));
    EXPECT_EQ(widget("window")->getFocusedChild(), widget("other"));
    EXPECT_EQ(g_ui.getRootWidget()->getFocusedChild(), widget("window"));
}

TEST_F(InputDispatch, MovesAndPressesReachThePressedWidgetFirst)
{
    expectPasses({"widgets", R"(
      button = box('button', root, 10, 10, 50, 30) listen(button, true)
      other = box('other', root, 100, 10, 50, 30) listen(other, false)
    )"});
    // The button consumes every event, and the move goes to the pressed button even though
    // (110,20) lies on `other`, 90 pixels away.
    EXPECT_THAT(dispatch({press(Point(20, 20)), move(Point(20, 20), Point(110, 20))}),
                ElementsAre("press button (20,20) 1", "move button (110,20) (90,0)"));
    dispatch({release(Point(110, 20))});
    // With the release the pressed widget is cleared, so the next move reaches the widget under
    // the pointer.
    EXPECT_THAT(dispatch({move(Point(110, 20), Point(111, 20))}), ElementsAre("move other (111,20) (1,0)"));
}

// Without a window the pointer stays at (0, 0): the widgets sit on that corner.
TEST_F(InputDispatch, AMoveHoversAtOnceWhileTreeChangesShareOneLaterUpdate)
{
    // Each hoverable box is 10 x 10 at the corner, so it lies under the pointer resting at (0,0).
    expectPasses({"corner", R"(
      function hoverable(id)
        local widget = box(id, root, 0, 0, 10, 10)
        widget.onHoverChange = function(self, hovered) record('hover', self, hovered) end
        return widget
      end
      corner = hoverable('corner')
    )"});
    // The move does not wait for the update the new widget queued, which then finds nothing to change.
    EXPECT_THAT(dispatch({move(Point(1, 1), Point(0, 0))}), ElementsAre("hover corner true"));
    EXPECT_TRUE(widget("corner")->isHovered());
    // `calls` is not cleared here, so the single entry shows that the queued update added nothing.
    poll();
    EXPECT_THAT(calls(), ElementsAre("hover corner true"));

    // Two widgets added under the pointer in one pass: one update, the top one hovered.
    clearCalls();
    expectPasses({"cover", "first = hoverable('first') second = hoverable('second')"});
    // Adding widgets records nothing by itself; the hover change waits for the next update.
    EXPECT_THAT(calls(), IsEmpty());
    poll();
    // The one update unhovers `corner` and hovers `second`, the box added last and so on top;
    // `first` is never reported.
    EXPECT_THAT(calls(), ElementsAre("hover corner false", "hover second true"));
    EXPECT_EQ(g_ui.getHoveredWidget(), widget("second"));
}

// On an HTML page a box and the boxes holding it are hovered, pressed and clicked together.
class HtmlInputDispatch : public InputDispatch
{
protected:
    // The boxes are built first and given their HTML nodes afterwards; the poll then runs the
    // queued hover update with the pointer at (0,0), recording hover entries that the first
    // dispatch of a test clears.
    void SetUp() override
    {
        InputDispatch::SetUp();
        expectPasses({"boxes", R"(
          outer = box('outer', root, 0, 0, 100, 100) listen(outer, false)
          inner = box('inner', outer, 0, 0, 50, 50) listen(inner, false)
          for _, widget in ipairs({outer, inner}) do
            widget.onHoverChange = function(self, hovered) record('hover', self, hovered) end
          end
        )"});
        widget("outer")->setHtmlNode(HtmlNode::create());
        widget("inner")->setHtmlNode(HtmlNode::create());
        poll();
    }
};

TEST_F(HtmlInputDispatch, AReleaseClicksEveryPressedBoxHoldingItOutermostFirst)
{
    // The inner box becomes the pressed widget, yet the outer box that holds it is marked pressed
    // too.
    EXPECT_THAT(dispatch({press(Point(10, 10))}), ElementsAre("press inner (10,10) 1", "press outer (10,10) 1"));
    EXPECT_EQ(g_ui.getPressedWidget(), widget("inner"));
    EXPECT_TRUE(widget("inner")->isPressed());
    EXPECT_TRUE(widget("outer")->isPressed());

    // The releases go innermost first and the clicks outermost first, each at the release
    // position.
    EXPECT_THAT(dispatch({release(Point(12, 12))}), ElementsAre("release inner (12,12) 1", "release outer (12,12) 1",
                                                                "click outer (12,12)", "click inner (12,12)"));
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    EXPECT_FALSE(widget("inner")->isPressed());
    EXPECT_FALSE(widget("outer")->isPressed());

    // Released inside the outer box only: the inner one lets go without a click.
    EXPECT_THAT(dispatch({press(Point(10, 10)), release(Point(70, 70))}),
                ElementsAre("press inner (10,10) 1", "press outer (10,10) 1", "release inner (70,70) 1",
                            "release outer (70,70) 1", "click outer (70,70)"));
    EXPECT_FALSE(widget("inner")->isPressed());
}

TEST_F(HtmlInputDispatch, ADestroyedPressedBoxLeavesTheOthersToTheRelease)
{
    dispatch({press(Point(10, 10))});
    // Destroying the pressed inner box hands the pressed role to the outer box, which is still
    // marked pressed.
    expectPasses({"destroy", "inner:destroy()"});
    EXPECT_EQ(g_ui.getPressedWidget(), widget("outer"));
    EXPECT_TRUE(widget("outer")->isPressed());
    EXPECT_THAT(dispatch({release(Point(70, 70))}), ElementsAre("release outer (70,70) 1", "click outer (70,70)"));
    EXPECT_EQ(g_ui.getPressedWidget(), nullptr);
    EXPECT_FALSE(widget("outer")->isPressed());
}

// The pointer of these tests rests at (0, 0).
TEST_F(HtmlInputDispatch, EveryBoxUnderThePointerIsHoveredUntilThePointerLeavesThePage)
{
    // The boxes came under the pointer when they were added: the update that followed hovered both.
    EXPECT_THAT(calls(), ElementsAre("hover inner true", "hover outer true"));
    EXPECT_TRUE(widget("inner")->isHovered());
    EXPECT_TRUE(widget("outer")->isHovered());
    EXPECT_EQ(g_ui.getHoveredWidget(), widget("inner"));

    // Nothing is told twice when the pointer stays.
    expectPasses({"hover only", "for _, widget in ipairs({outer, inner}) do widget.onMouseMove = nil end"});
    // Moving from (1,1) to (0,0) keeps both boxes hovered, so no hover change is recorded.
    EXPECT_THAT(dispatch({move(Point(1, 1), Point(0, 0))}), IsEmpty());

    // The inner box hidden: the outer one is now the widget under the pointer and stays hovered.
    clearCalls();
    expectPasses({"hide inner", "inner:hide()"});
    // Hiding the inner box takes effect only at the next update, run here.
    poll();
    EXPECT_THAT(calls(), ElementsAre("hover inner false"));
    EXPECT_FALSE(widget("inner")->isHovered());
    EXPECT_TRUE(widget("outer")->isHovered());

    // Off the page altogether: no box stays hovered.
    clearCalls();
    expectPasses({"hide outer", "outer:hide()"});
    // Once the outer box is hidden too, no box lies under the pointer, and the hovered widget
    // becomes null.
    poll();
    EXPECT_THAT(calls(), ElementsAre("hover outer false"));
    EXPECT_FALSE(widget("outer")->isHovered());
    EXPECT_EQ(g_ui.getHoveredWidget(), nullptr);
}
