// Keyboard and mouse through the X server: xdotool types and clicks, the window turns it into input events.
#include "app/platform/x11_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/x11_test_fixture.h"

using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;

namespace {

// The key events and texts of a recording, as one line each: "down 65 mods 0", "text A", ...
std::vector<std::string> describeKeys(const std::vector<InputEvent>& events)
{
    // Repeated presses with nonzero autoRepeatTicks are dropped, so each key shows at most one
    // press however long it was held.
    std::vector<std::string> lines;
    for (const InputEvent& e : events) {
        const std::string key = std::to_string(e.keyCode) + " mods " + std::to_string(e.keyboardModifiers);
        switch (e.type) {
            case Fw::KeyDownInputEvent: lines.push_back("down " + key); break;
            case Fw::KeyPressInputEvent:
                if (e.autoRepeatTicks == 0)
                    lines.push_back("press " + key);
                break;
            case Fw::KeyUpInputEvent: lines.push_back("up " + key); break;
            case Fw::KeyTextInputEvent: lines.push_back("text " + e.keyText); break;
            default: break;
        }
    }
    return lines;
}

// One line per mouse event with the position it carries; other events are skipped.
std::vector<std::string> describeMouse(const std::vector<InputEvent>& events)
{
    std::vector<std::string> lines;
    for (const InputEvent& e : events) {
        const std::string at = " at " + std::to_string(e.mousePos.x) + "," + std::to_string(e.mousePos.y);
        switch (e.type) {
            case Fw::MouseMoveInputEvent: lines.push_back("move" + at); break;
            case Fw::MousePressInputEvent: lines.push_back("press " + std::to_string(e.mouseButton) + at); break;
            case Fw::MouseReleaseInputEvent: lines.push_back("release " + std::to_string(e.mouseButton) + at); break;
            case Fw::MouseWheelInputEvent:
                lines.push_back("wheel " + std::to_string(e.wheelDirection) + " button " + std::to_string(e.mouseButton) +
                                at);
                break;
            default: break;
        }
    }
    return lines;
}

} // namespace

class X11InputTest : public X11WindowTest
{
protected:
    void SetUp() override
    {
        X11WindowTest::SetUp();
        if (IsSkipped())
            return;
        showAndWait();
        // Key events reach the window only while it has focus; the events from showing and
        // focusing are cleared.
        focusAndWait();
        m_events.clear();
    }

    // Sends keys with xdotool and waits until their last key-up has arrived.
    void typeKeys(const std::vector<std::string>& keys, size_t expectedUps)
    {
        std::vector<std::string> args = {"xdotool", "key", "--delay", "0"};
        // A delay of 0 sends the keys back to back.
        args.insert(args.end(), keys.begin(), keys.end());
        tool(args);
        // Counts all key-ups recorded since the last clear, so expectedUps must include earlier
        // ones still in m_events.
        ASSERT_TRUE(pumpUntil([&] { return countEvents(Fw::KeyUpInputEvent) >= expectedUps; }));
    }
};

TEST_F(X11InputTest, KeysArriveWithTheirCodesModifiersAndText)
{
    // xdotool lets go of the modifier before the key of a combination.
    typeKeys({"a", "shift+a", "ctrl+c", "F5", "F6", "Up", "Escape", "space"}, 8);
    // Shift gives mods 4 and Ctrl gives mods 17; each key-up carries mods 0. Ctrl+c gives no text
    // event, and space gives the text " ", seen as "text  ".
    EXPECT_THAT(describeKeys(m_events),
                ElementsAre("down 65 mods 0", "press 65 mods 0", "text a", "up 65 mods 0",      //
                            "down 65 mods 4", "press 65 mods 4", "text A", "up 65 mods 0",      //
                            "down 67 mods 17", "press 67 mods 17", "up 67 mods 0",              // no control character
                            "down 132 mods 0", "press 132 mods 0", "up 132 mods 0",             //
                            "down 134 mods 0", "press 134 mods 0", "up 134 mods 0",             //
                            "down 14 mods 0", "press 14 mods 0", "up 14 mods 0",                //
                            "down 1 mods 0", "press 1 mods 0", "up 1 mods 0",                   //
                            "down 32 mods 0", "press 32 mods 0", "text  ", "up 32 mods 0"));
}

TEST_F(X11InputTest, KeypadFollowsNumLock)
{
    // Num Lock off: the keypad's 8 is a key of its own and types nothing.
    typeKeys({"KP_Up"}, 1);
    // No text event: with Num Lock off the keypad key types nothing.
    EXPECT_THAT(describeKeys(m_events), ElementsAre("down 149 mods 0", "press 149 mods 0", "up 149 mods 0"));

    // Two key-ups, because the KP_Up one from before is still recorded.
    typeKeys({"Num_Lock"}, 2);
    m_events.clear();
    tool({"xdotool", "key", "KP_Up", "Up"});
    // One key-up is enough: with Num Lock on, KP_Up gives only text, so the single key-up is Up's.
    ASSERT_TRUE(pumpUntil([&] { return countEvents(Fw::KeyUpInputEvent) >= 1; }));
    // Num Lock on: no key code, the digit as text; the arrow block's Up is the same either way.
    EXPECT_THAT(describeKeys(m_events), ElementsAre("text 8", "down 14 mods 0", "press 14 mods 0", "up 14 mods 0"));
    // Num Lock is pressed again so it is left off.
    tool({"xdotool", "key", "Num_Lock"});
}

TEST_F(X11InputTest, ModifierKeysAloneReachOnlyTheKeyListeners)
{
    std::vector<uint32_t> heard;
    // Modifier keys alone reach this listener but never the recorded events, as the last check
    // shows.
    m_window.addKeyListener([&heard](const InputEvent& event) { heard.push_back(event.keyboardModifiers); });
    tool({"xdotool", "keydown", "Control_L"});
    ASSERT_TRUE(pumpUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard.back(), Fw::KeyboardCtrlModifier);
    EXPECT_EQ(m_window.getKeyboardModifiers(), Fw::KeyboardCtrlModifier);
    tool({"xdotool", "keyup", "Control_L"});
    ASSERT_TRUE(pumpUntil([&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard.back(), 0u);
    EXPECT_THAT(describeKeys(m_events), IsEmpty());
}

TEST_F(X11InputTest, HeldKeyRepeatsAtTheClientsPace)
{
    // A delay of 20 ms for A alone; six presses means the first press plus at least five of the
    // client's repeats.
    m_window.setKeyDelay(Fw::KeyA, 20);
    tool({"xdotool", "keydown", "a"});
    const auto presses = [&] { return countEvents(Fw::KeyPressInputEvent); };
    ASSERT_TRUE(pumpUntil([&] { return presses() >= 6; }));
    EXPECT_TRUE(m_window.isKeyPressed(Fw::KeyA));
    tool({"xdotool", "keyup", "a"});
    ASSERT_TRUE(pumpUntil([&] { return countEvents(Fw::KeyUpInputEvent) == 1; }));
    EXPECT_FALSE(m_window.isKeyPressed(Fw::KeyA));

    // One key-down whatever the server repeats; presses with growing ticks, the first at 0.
    EXPECT_EQ(countEvents(Fw::KeyDownInputEvent), 1u);
    std::vector<int32_t> ticks;
    for (const InputEvent& e : m_events) {
        if (e.type == Fw::KeyPressInputEvent)
            ticks.push_back(e.autoRepeatTicks);
    }
    // The ticks start at 0, never fall and end higher, so they count time held rather than
    // restarting.
    EXPECT_EQ(ticks.front(), 0);
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));
    EXPECT_LT(ticks.front(), ticks.back());
}

TEST_F(X11InputTest, LosingFocusReleasesHeldKeys)
{
    tool({"xdotool", "keydown", "b", "keydown", "shift"});
    ASSERT_TRUE(pumpUntil([&] { return m_window.isKeyPressed(Fw::KeyB) && m_window.getKeyboardModifiers() != 0; }));

    // Moves the X input focus to the root so the window loses focus.
    XSetInputFocus(m_server->connection(), PointerRoot, RevertToPointerRoot, CurrentTime);
    XFlush(m_server->connection());
    ASSERT_TRUE(pumpUntil([&] { return !m_window.hasFocus(); }));
    EXPECT_FALSE(m_window.isKeyPressed(Fw::KeyB));
    EXPECT_EQ(m_window.getKeyboardModifiers(), 0u);
    // The one key-up is B's; Shift is released only as modifiers going back to 0, since modifier
    // keys alone are not recorded.
    EXPECT_EQ(countEvents(Fw::KeyUpInputEvent), 1u);
    // Lets go of the keys on the server so they are not left held.
    tool({"xdotool", "keyup", "b", "keyup", "shift"});
}

TEST_F(X11InputTest, MouseButtonsWheelAndMotion)
{
    tool({"xdotool", "mousemove", "--window", windowId(), "100", "50"});
    ASSERT_TRUE(pumpUntil([&] { return m_window.getMousePosition() == Point(100, 50); }));
    // X buttons 1, 3, 2, 8 and 9 arrive as buttons 1, 2, 3, 4 and 5. X buttons 4 and 5 arrive as
    // wheel directions 1 and 2, each reporting button 3.
    tool({"xdotool", "click", "1", "click", "3", "click", "2", "click", "8", "click", "9", "click", "4", "click", "5"});
    ASSERT_TRUE(pumpUntil([&] { return countEvents(Fw::MouseWheelInputEvent) == 2; }));
    // Drops the motion events from mousemove before the first press.
    m_events.erase(m_events.begin(), std::find_if(m_events.begin(), m_events.end(), [](const InputEvent& e) {
                       return e.type == Fw::MousePressInputEvent;
                   }));
    EXPECT_THAT(describeMouse(m_events),
                ElementsAre("press 1 at 100,50", "release 1 at 100,50", "press 2 at 100,50", "release 2 at 100,50",
                            "press 3 at 100,50", "release 3 at 100,50", "press 4 at 100,50", "release 4 at 100,50",
                            "press 5 at 100,50", "release 5 at 100,50", "wheel 1 button 3 at 100,50",
                            "wheel 2 button 3 at 100,50"));

    // The display density divides the coordinates.
    m_window.setDisplayDensity(2.0f);
    tool({"xdotool", "mousemove", "--window", windowId(), "101", "51"});
    ASSERT_TRUE(pumpUntil([&] { return m_window.getMousePosition() == Point(50, 25); }));
    // With density 2, 101,51 becomes 50,25 by integer division. The move is counted from the last
    // position, 100,50, giving -50,-25.
    EXPECT_EQ(m_events.back().mouseMoved, Point(-50, -25));
}

TEST_F(X11InputTest, PressedButtonsAndPointerBeyondTheWindow)
{
    tool({"xdotool", "mousemove", "--window", windowId(), "10", "10", "mousedown", "1"});
    ASSERT_TRUE(pumpUntil([&] { return m_window.isMouseButtonPressed(Fw::MouseLeftButton); }));
    // MouseNoButton asks whether any button is held, so it is true while left is down.
    EXPECT_TRUE(m_window.isMouseButtonPressed(Fw::MouseNoButton));
    EXPECT_FALSE(m_window.isMouseButtonPressed(Fw::MouseRightButton));

    // While the button is held the window keeps the pointer: positions outside are limited to the window.
    tool({"xdotool", "mousemove", "--window", windowId(), "--", "-30", "700"});
    // While the left button is held, x -30 is limited to 0 and y 700 to 480; x 900 below is
    // limited to 600.
    ASSERT_TRUE(pumpUntil([&] { return m_window.getMousePosition() == Point(0, 480); }));
    tool({"xdotool", "mousemove", "--window", windowId(), "900", "10"});
    ASSERT_TRUE(pumpUntil([&] { return m_window.getMousePosition() == Point(600, 10); }));

    tool({"xdotool", "mouseup", "1"});
    // Once the button is up, no button counts as held, and exactly one release event was sent.
    ASSERT_TRUE(pumpUntil([&] { return !m_window.isMouseButtonPressed(Fw::MouseNoButton); }));
    EXPECT_EQ(countEvents(Fw::MouseReleaseInputEvent), 1u);
}
