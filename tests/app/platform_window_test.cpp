// The platform-independent key logic of the window: states, the client's own repeat, release on focus loss.
#include "app/platform/platform_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/platform/x11_window.h"
#include "core/clock.h"

using testing::ElementsAre;

namespace {

// The X11 window before init: no native window, only the shared state and key logic.
class KeyWindow : public X11Window
{
public:
    using PlatformWindow::processKeyDown;
    using PlatformWindow::processKeyUp;
    using PlatformWindow::releaseAllKeys;
    using PlatformWindow::updateKeyRepeat;
};

class PlatformWindowKeys : public testing::Test
{
protected:
    void SetUp() override
    {
        m_window.setOnInputEvent([this](const InputEvent& event) { m_events.push_back(event); });
    }

    static void setMillis(int64_t millis) { g_clock.setMicros(millis * 1000); }

    // Scans for repeats at the given times.
    void scanAt(std::initializer_list<int64_t> times)
    {
        for (const int64_t time : times) {
            setMillis(time);
            m_window.updateKeyRepeat();
        }
    }

    std::vector<std::string> describe() const
    {
        std::vector<std::string> lines;
        for (const InputEvent& e : m_events)
            lines.push_back(std::to_string(e.type) + ":" + std::to_string(e.keyCode) + ":" +
                            std::to_string(e.autoRepeatTicks));
        return lines;
    }

    // The clock is set before the window exists, so the repeat scan's own 2 ms pacing starts at 1000.
    bool m_clockSet = (setMillis(1000), true);
    KeyWindow m_window;
    std::vector<InputEvent> m_events;
};

} // namespace

TEST_F(PlatformWindowKeys, HeldKeyRepeatsAtItsDelayFromTheMomentItWentDown)
{
    m_window.processKeyDown(Fw::KeyA);
    m_window.processKeyDown(Fw::KeyA); // the system's own repeats add nothing
    scanAt({1010, 1029, 1030, 1045, 1061, 1075}); // 1030 is within 2 ms of the previous scan: skipped
    m_window.processKeyUp(Fw::KeyA);
    EXPECT_THAT(describe(), ElementsAre("2:65:0", "3:65:0", "3:65:45", "3:65:75", "4:65:0"));
    EXPECT_FALSE(m_window.isKeyPressed(Fw::KeyA));
}

TEST_F(PlatformWindowKeys, KeyDelayIsPerKey)
{
    m_window.setKeyDelay(Fw::KeyA, 100);
    m_window.setKeyDelay(Fw::KeyB, 0);
    m_window.setKeyDelay(static_cast<Fw::Key>(200), 0); // beyond the last key: ignored
    m_window.processKeyDown(Fw::KeyA);
    m_window.processKeyDown(Fw::KeyB);
    m_events.clear();
    scanAt({1001, 1003, 1099, 1100, 1101});
    // The scan runs at most once every 2 ms: B repeats at every scan that runs, A once 100 ms have passed.
    EXPECT_THAT(describe(), ElementsAre("3:66:3", "3:66:99", "3:65:101", "3:66:101"));
    EXPECT_FALSE(m_window.isKeyPressed(static_cast<Fw::Key>(200)));
}

TEST_F(PlatformWindowKeys, ModifiersAndNumLock)
{
    m_window.processKeyDown(Fw::KeyCtrl);
    EXPECT_EQ(m_window.getKeyboardModifiers(), Fw::KeyboardCtrlModifier);
    m_window.processKeyDown(Fw::KeyShift);
    m_window.processKeyUp(Fw::KeyCtrl);
    EXPECT_EQ(m_window.getKeyboardModifiers(), Fw::KeyboardShiftModifier);
    EXPECT_TRUE(m_events.empty());

    // Releasing Num Lock first releases keypad digits still down.
    m_window.processKeyDown(Fw::KeyNumpad8);
    m_window.processKeyDown(Fw::KeyNumLock);
    m_events.clear();
    m_window.processKeyUp(Fw::KeyNumLock);
    EXPECT_THAT(describe(), ElementsAre("4:149:0", "4:18:0"));
}

TEST_F(PlatformWindowKeys, ReleaseAllLetsGoOfKeysModifiersAndButtons)
{
    m_window.processKeyDown(Fw::KeyZ);
    m_window.processKeyDown(Fw::KeyA);
    m_window.processKeyDown(Fw::KeyAlt);
    m_events.clear();
    m_window.releaseAllKeys();
    EXPECT_THAT(describe(), ElementsAre("4:65:0", "4:90:0"));
    EXPECT_EQ(m_window.getKeyboardModifiers(), 0u);
    EXPECT_FALSE(m_window.isMouseButtonPressed(Fw::MouseNoButton));
}

TEST_F(PlatformWindowKeys, WithoutACallbackKeysAreOnlyTracked)
{
    m_window.setOnInputEvent(nullptr);
    m_window.processKeyDown(Fw::KeyQ);
    EXPECT_TRUE(m_window.isKeyPressed(Fw::KeyQ));
    scanAt({1100});
    m_window.processKeyUp(Fw::KeyQ);
    EXPECT_FALSE(m_window.isKeyPressed(Fw::KeyQ));
}
