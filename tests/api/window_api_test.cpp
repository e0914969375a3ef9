// g_window from scripts against a real window on a private X server, seen by xprop, xwininfo and xclip.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "api/api_test_fixture.h"
#include "app/platform/x11_window.h"
#include "app/screenshot.h"
#include "app/thread_pool.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "graphics/graphics.h"
#include "support/child_process.h"

// Xlib last: its macros break other headers.
#include "support/private_x_server.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Each test opens g_window on a fresh private X server with the cpu renderer. The real dispatchers
// and clock are initialised so that pumpUntil can drive the window between checks.
class WindowApiTest : public ApiTest
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and leaves m_server empty. TearDown then skips the window
        // teardown and, because the test is skipped, ApiTest::TearDown too.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        ApiTest::SetUp();
        m_server.emplace(false);
        setenv("MORLIXA_RENDERER", "cpu", 1);
        g_dispatcher.init(1);
        g_renderDispatcher.init(1);
        g_clock.update();
        g_window.init();
        // The application keeps the viewport, which window screenshots read, at the window's size.
        g_graphics.setViewportSize(g_window.getSize());
    }

    void TearDown() override
    {
        if (m_server) {
            // Waiting here lets queued pool work, such as the screenshot write, finish while the
            // window and its server still exist.
            if (g_threadPool)
                g_threadPool->waitForIdle();
            g_window.terminate();
            m_server.reset();
        }
        if (!IsSkipped())
            ApiTest::TearDown();
    }

    // Each check first advances the clock and processes window events and dispatcher events. The
    // result is true once the condition holds within ten seconds.
    bool pumpUntil(const std::function<bool()>& condition)
    {
        return PrivateXServer::waitUntil(
            [&] {
                g_clock.update();
                g_window.poll();
                g_dispatcher.poll();
                return condition();
            },
            std::chrono::seconds(10));
    }

    // The native handle is turned into a decimal string, the form passed to the -id argument of
    // xprop and xwininfo.
    std::string windowId() const { return std::to_string(static_cast<X11Window&>(g_window).getNativeWindow()); }

    std::optional<PrivateXServer> m_server;
};

TEST_F(WindowApiTest, TitleSizeAndClipboardReachOtherClients)
{
    // The script sets the title, size and clipboard before the window shows; the checks below read
    // them back through other X clients.
    runLua(R"(
        g_window.setTitle('Script Title')
        g_window.resize({width = 700, height = 500})
        g_window.setClipboardText('from the script')
        g_window.show())");
    ASSERT_TRUE(pumpUntil([&] { return evalLua<bool>("g_window.isVisible()"); }));

    EXPECT_THAT(m_server->run("xprop", {"-id", windowId(), "WM_NAME"}).out, HasSubstr("\"Script Title\""));
    // The resize can reach the server after the window becomes visible, so the width is polled
    // instead of read once.
    ASSERT_TRUE(pumpUntil([&] { return m_server->run("xwininfo", {"-id", windowId()}).out.find("Width: 700") !=
                                       std::string::npos; }));
    EXPECT_THAT(m_server->run("xwininfo", {"-id", windowId()}).out, HasSubstr("Height: 500"));
    expectPasses({"Size", "eq(g_window.getSize(), {width = 700, height = 500})"});

    // xclip runs with DISPLAY pointing at the private server and asks this window for the
    // clipboard. The window must keep being polled to answer, which is why wait runs inside
    // pumpUntil with a 1 ms timeout.
    ChildProcess reader("/usr/bin/xclip", {"-o", "-selection", "clipboard"},
                        ChildProcess::Options{{}, {{"DISPLAY", m_server->display()}}});
    std::optional<int> status;
    ASSERT_TRUE(pumpUntil([&] { return (status = reader.wait(std::chrono::milliseconds(1))).has_value(); }));
    EXPECT_EQ(reader.out(), "from the script");
    EXPECT_EQ(evalLua<std::string>("g_window.getClipboardText()"), "from the script");
}

TEST_F(WindowApiTest, ScreenshotWithoutANameWritesScreenshotPngIntoTheWriteDirectory)
{
    runLua("g_window.show()");
    ASSERT_TRUE(pumpUntil([&] { return evalLua<bool>("g_window.isVisible()"); }));
    // With an empty name, the screenshot is written to screenshot.png on the thread pool, so the
    // test waits for the pool to go idle before reading the file.
    runLua("g_app.doScreenshot('')");
    takePendingScreenshots();
    ASSERT_NE(g_threadPool, nullptr);
    g_threadPool->waitForIdle();
    // The first eight bytes must be the PNG file signature.
    EXPECT_EQ(fileOnDisk("screenshot.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(WindowApiTest, PollFromAnotherThreadIsIgnoredWithAWarning)
{
    bool closeRequested = false;
    g_window.setOnClose([&] { closeRequested = true; });
    // A close request from the window manager waits in the window's queue.
    Display* display = m_server->connection();
    const auto window = static_cast<Window>(static_cast<X11Window&>(g_window).getNativeWindow());
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    // XSync waits until the server has handled the sent event, so the close request is queued
    // before the script polls.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);

    // Scripts run on the logic thread; the window's events belong to the main thread.
    const LogMark mark;
    // A poll from this separate thread must leave the close request untouched and log exactly one
    // warning.
    std::thread([this] { runLua("g_window.poll()"); }).join();
    EXPECT_FALSE(closeRequested);
    EXPECT_THAT(mark.texts(Fw::LogWarning), ElementsAre(HasSubstr("'poll' ignored")));

    // A poll from the test's own thread then delivers the close request.
    EXPECT_TRUE(pumpUntil([&] { return closeRequested; }));
    // The callback captures a local by reference, so it is cleared before the test returns.
    g_window.setOnClose(nullptr);
}

} // namespace
