// What the window manager (openbox) does to the window: close requests, maximize, fullscreen, minimize.
#include "app/platform/x11_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/x11_test_fixture.h"

using testing::Contains;
using testing::HasSubstr;

// The close callback must fire exactly once; after the first call the test keeps pumping for 200
// ms, so a second delivery of the same request would be counted.
TEST_F(X11WindowManagerTest, CloseRequestCallsTheCloseCallbackOnce)
{
    int closes = 0;
    m_window.setOnClose([&closes] { ++closes; });
    showAndWait();
    sendToWindowManager(m_server->connection(), window(), "_NET_CLOSE_WINDOW", CurrentTime, 2);
    ASSERT_TRUE(pumpUntil([&] { return closes > 0; }));
    // The condition never holds, so this only keeps polling until the timeout; its false result is
    // expected and ignored.
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(closes, 1);
    // The window is not destroyed: the application decides.
    XWindowAttributes attributes{};
    EXPECT_TRUE(XGetWindowAttributes(m_server->connection(), window(), &attributes));
}

TEST_F(X11WindowManagerTest, MaximizeAndFullscreenChangeTheSize)
{
    showAndWait();
    m_resizes.clear();
    m_window.maximize();
    // Waiting on the width as well as isMaximized covers the manager applying the new geometry
    // after the state; the screen is 1280 x 1024.
    ASSERT_TRUE(pumpUntil([&] { return m_window.isMaximized() && m_window.getWidth() > 1000; }));
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_EQ(m_resizes.back(), m_window.getSize());
    EXPECT_EQ(m_window.getUnmaximizedSize(), Size(600, 480)); // the windowed geometry is kept
    EXPECT_THAT(m_server->run("xprop", {"-id", windowId(), "_NET_WM_STATE"}).out,
                HasSubstr("_NET_WM_STATE_MAXIMIZED_HORZ"));

    m_window.setFullscreen(true);
    EXPECT_TRUE(m_window.isFullscreen()); // at once, the switch follows
    ASSERT_TRUE(pumpUntil([&] { return m_window.getSize() == Size(1280, 1024); }));
    EXPECT_THAT(m_resizes, Contains(Size(1280, 1024)));

    m_window.setFullscreen(false);
    ASSERT_TRUE(pumpUntil([&] { return m_window.getSize() != Size(1280, 1024); }));
    EXPECT_FALSE(m_window.isFullscreen());
}

TEST_F(X11WindowManagerTest, MaximizeWhileHiddenTakesEffectAtShow)
{
    m_window.hide();
    m_window.maximize();
    // While hidden, maximize only records the state: isMaximized is already true but the server
    // does not yet show the window.
    EXPECT_TRUE(m_window.isMaximized());
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_server->connection(), window(), &attributes);
    EXPECT_NE(attributes.map_state, IsViewable);

    showAndWait();
    ASSERT_TRUE(pumpUntil([&] { return m_window.getWidth() > 1000; }));
    EXPECT_TRUE(m_window.isMaximized());
}

TEST_F(X11WindowManagerTest, MinimizeHidesAndRestoreShowsAgain)
{
    showAndWait();
    focusAndWait();
    tool({"xdotool", "windowminimize", windowId()});
    ASSERT_TRUE(pumpUntil([&] { return !m_window.isVisible(); }));

    m_resizes.clear();
    // Activation through the window manager restores the minimized window; the resize list was
    // cleared just before, so only what the restore reports is counted.
    sendToWindowManager(m_server->connection(), window(), "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    ASSERT_TRUE(pumpUntil([&] { return m_window.isVisible(); }));
    // A restore reports the size even when it did not change.
    ASSERT_TRUE(pumpUntil([&] { return !m_resizes.empty(); }));
    EXPECT_EQ(m_resizes.back(), Size(600, 480));
}

TEST_F(X11WindowManagerTest, ResizeThroughTheWindowManagerKeepsTheClientTopLeft)
{
    showAndWait();
    // The default place is centred, (1280 - 600) / 2 = 340 and (1024 - 480) / 2 = 272, and the
    // loop waits until the window knows it.
    ASSERT_TRUE(pumpUntil([&] { return m_window.getPosition() == Point(340, 272); }));
    m_window.resize(Size(700, 550));
    ASSERT_TRUE(pumpUntil([&] { return m_window.getSize() == Size(700, 550); }));
    // Pumps 100 ms more so a late move by the window manager after the resize would show up in the
    // position.
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(m_window.getPosition(), Point(340, 272));
}
