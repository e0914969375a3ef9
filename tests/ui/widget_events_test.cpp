/*
 * Tests how a widget raises its Lua event handlers from C++: caching a missing handler field,
 * refusing raises from a thread other than the Lua one, double-click timing, consumption answers
 * from handler lists and multiple results, named listeners fired on destruction, and sound slots
 * and listener bit masks. Each test builds its widgets with Lua snippets run through expectPasses.
 * Those snippets call record(...), and calls() reads the recorded texts back in order, so every
 * expectation on calls() is the exact sequence of handler runs.
 */
#include <thread>

#include "core/thread_number.h"
#include "ui/ui_test_fixture.h"

using ::testing::Contains;
using ::testing::HasSubstr;

using WidgetEventsTest = UiTest;

TEST_F(WidgetEventsTest, NotificationsWithoutAHandlerLookTheFieldUpOnce)
{
    expectPasses({"widget", "quiet = w('quiet')"});
    const auto quiet = evalLua<UIWidgetPtr>("quiet");
    // With no handler set, this raise is the one that looks the field up; the later raises are
    // expected to rely on that result until a script assignment reopens it.
    quiet->onHoverChange(true);
    // Stored the way a style stores a handler: the field cache is not told, so a raise that still looked
    // the field up would find and call it.
    g_lua.loadBuffer("return function(self, hovered) record('hover', hovered) end", "=handler");
    // Runs the loaded chunk with no arguments and keeps its one result, the handler function, on
    // the Lua stack, where setLuaField takes it as the field's value.
    g_lua.safeCall(0, 1);
    quiet->setLuaField("onHoverChange");
    // There are 99 raises alternating true and false, and none is expected to reach the stored
    // handler, because the earlier miss is not looked up again.
    for (int i = 0; i < 99; ++i)
        quiet->onHoverChange(i % 2 == 0);
    EXPECT_TRUE(calls().empty());

    // A script's assignment reopens the entry; a nil handler afterwards is looked up and calls nothing.
    expectPasses({"assign", "quiet.onHoverChange = function(self, hovered) record('hover', hovered) end"});
    // This is the only raise that should record anything: "hover true".
    quiet->onHoverChange(true);
    expectPasses({"clear", "quiet.onHoverChange = nil"});
    // The field is nil again, so this raise looks it up, finds nothing and records nothing.
    quiet->onHoverChange(false);
    // Assigning an unrelated field must not bring the hover handler back, so the list still holds
    // one call.
    expectPasses({"other field", "quiet.onClick = function() end"});
    EXPECT_THAT(calls(), testing::ElementsAre("hover true"));
}

TEST_F(WidgetEventsTest, ARaiseFromAnotherThreadIsRefused)
{
    expectPasses({"widget", "clicked = w('clicked') clicked.onClick = function() record('click') return true end"});
    const auto widget = evalLua<UIWidgetPtr>("clicked");
    // Marks the test's own thread as the Lua thread, so the spawned thread below has a different
    // number.
    g_luaThreadId = static_cast<uint16_t>(stdext::threadNumber());
    LogMark mark;
    bool consumed = true;
    // The join makes `consumed` safe to read; the refused raise must overwrite its initial true
    // with false.
    std::thread([&] { consumed = widget->onClick(Point(1, 1)); }).join();
    // Polls once so the checks below also cover anything the refused raise may have left queued.
    poll();
    g_luaThreadId = 0xFFFF;
    EXPECT_FALSE(consumed);
    EXPECT_THAT(mark.texts(Fw::LogWarning),
                Contains(HasSubstr("LuaCallLuaField(onClick) is being called outside the context of the lua call.")));
    EXPECT_TRUE(calls().empty());
    // Back on this thread the handler runs and returns true, so the click answers as consumed.
    EXPECT_TRUE(widget->onClick(Point(1, 1)));
}

TEST_F(WidgetEventsTest, PressesAt0And150And300MillisecondsMakeOneDoubleClick)
{
    expectPasses({"widget", R"(
      button = w('button')
      button.onDoubleClick = function(self, pos) record('double', pos) return false end
      button.onMousePress = function(self, pos, mouseButton) record('press', pos, mouseButton) end
    )"});
    const auto button = evalLua<UIWidgetPtr>("button");
    // With the clock at 1000, 1150 and 1300 ms, the 150 ms gap makes the second press a double
    // click, recorded before its press. Because the double-click handler returns false, that press
    // still runs. The third press, also 150 ms later, is expected to be a plain press.
    for (const int64_t at : {0, 150, 300}) {
        setMillis(1000 + at);
        button->onMousePress(Point(static_cast<int>(at), 0), 1);
    }
    EXPECT_THAT(calls(), testing::ElementsAre("press (0,0) 1", "double (150,0)", "press (150,0) 1", "press (300,0) 1"));
    // The last click position follows the last plain press, (300,0).
    EXPECT_EQ(button->getLastClickPosition(), Point(300, 0));

    // A consumed double click keeps the sequence going from the first press.
    clearCalls();
    expectPasses({"consume", "button.onDoubleClick = function(self, pos) record('double', pos) return true end"});
    // The clock reads 2000, 2100 and 2190 ms. The double-click handler now returns true, so the
    // second and third presses are both doubles timed from the first press (100 and 190 ms after
    // it). No press handler runs for them, and the last click position stays at the first press.
    for (const int64_t at : {1000, 1100, 1190}) {
        setMillis(1000 + at);
        button->onMousePress(Point(static_cast<int>(at), 0), 1);
    }
    EXPECT_THAT(calls(), testing::ElementsAre("press (1000,0) 1", "double (1100,0)", "double (1190,0)"));
    EXPECT_EQ(button->getLastClickPosition(), Point(1000, 0));
}

TEST_F(WidgetEventsTest, QueriesAnswerWhetherAHandlerConsumedTheEvent)
{
    expectPasses({"widget", R"(
      target = w('target')
      target.onKeyDown = {function() record('first') end, function() record('second') return true end}
      target.onKeyUp = function() return true, false end
    )"});
    const auto target = evalLua<UIWidgetPtr>("target");
    // The handler list runs in order; the second entry returns true, which makes the key-down
    // consumed.
    EXPECT_TRUE(target->onKeyDown(5, 0));
    EXPECT_THAT(calls(), testing::ElementsAre("first", "second"));
    LogMark mark;
    // The handler returns true then false; the last result decides, so the event is not consumed,
    // and nothing is logged as an error.
    EXPECT_FALSE(target->onKeyUp(5, 0));
    // No onMouseWheel handler is set, so the answer is false.
    EXPECT_FALSE(target->onMouseWheel(Point(0, 0), 1));
    EXPECT_TRUE(mark.texts(Fw::LogError).empty()) << "the last of several results answers";
}

TEST_F(WidgetEventsTest, NamedListenersRunOnceOnDestruction)
{
    const UIWidgetPtr widget = UIWidget::create();
    std::vector<std::string> heard;
    widget->addEventListener("one", [&] { heard.push_back("one"); });
    // A second listener under an existing name is expected never to run, so "duplicate" must not
    // be heard.
    widget->addEventListener("one", [&] { heard.push_back("duplicate"); });
    widget->addEventListener("two", [&] { heard.push_back("two"); });
    widget->addEventListener("gone", [&] { heard.push_back("gone"); });
    widget->removeEventListenerByName("gone");
    // Destruction fires each remaining named listener once, in the order they were added; "gone"
    // was removed first and stays silent.
    widget->destroy();
    EXPECT_THAT(heard, testing::ElementsAre("one", "two"));
}

TEST_F(WidgetEventsTest, SoundsAndListenerBits)
{
    const UIWidgetPtr widget = UIWidget::create();
    widget->addSound(0, 5);
    EXPECT_EQ(widget->getSound(0), 0);
    widget->setClickSound(7);
    widget->addSound(2, 9);
    EXPECT_EQ(widget->getSound(1), 7);
    widget->addSound(1, 0);
    EXPECT_EQ(widget->getSound(1), 0);
    widget->removeSound(0);
    EXPECT_EQ(widget->getSound(2), 0);

    widget->setEventListener(EVENT_TEXT_CLICK);
    // After this call the test expects a single bit to answer false while the pair answers true,
    // so the check compares against the combination that was set.
    widget->setEventListener(EVENT_TEXT_CLICK | EVENT_TEXT_HOVER);
    EXPECT_FALSE(widget->hasEventListener(EVENT_TEXT_HOVER));
    EXPECT_TRUE(widget->hasEventListener(EVENT_TEXT_CLICK | EVENT_TEXT_HOVER));
    widget->removeEventListener(EVENT_TEXT_CLICK | EVENT_TEXT_HOVER);
    EXPECT_FALSE(widget->hasEventListener(EVENT_TEXT_CLICK));
}
