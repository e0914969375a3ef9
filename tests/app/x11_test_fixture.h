// A real X11 window for a test: a private Xvfb (so parallel tests never share focus, pointer or clipboard),
// optionally openbox as window manager, the window initialised on it with the software renderer, and
// bounded waits that keep polling the window. Tests only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/x11_window.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "support/child_process.h"

// Xlib after the project's headers: its macros break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

class PrivateXServer
{
public:
    explicit PrivateXServer(bool withWindowManager)
    {
        m_server = std::make_unique<ChildProcess>(
            "/usr/bin/Xvfb", std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
            ChildProcess::Options{});
        // Xvfb writes its display number to standard output once it accepts clients.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_server->out().find('\n') == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || m_server->wait(std::chrono::milliseconds(20)))
                throw std::runtime_error("Xvfb did not start: " + m_server->err());
        }
        m_display = ":" + m_server->out().substr(0, m_server->out().find('\n'));
        setenv("DISPLAY", m_display.c_str(), 1);

        m_connection = XOpenDisplay(m_display.c_str());
        if (!m_connection)
            throw std::runtime_error("cannot connect to " + m_display);
        if (withWindowManager) {
            m_windowManager = std::make_unique<ChildProcess>("/usr/bin/openbox", std::vector<std::string>{},
                                                             ChildProcess::Options{{}, {{"DISPLAY", m_display}}});
            const Atom check = XInternAtom(m_connection, "_NET_SUPPORTING_WM_CHECK", False);
            if (!waitUntil([&] { return hasProperty(DefaultRootWindow(m_connection), check); }) ||
                !windowManagerMapsWindows())
                throw std::runtime_error("openbox did not start");
        }
    }

    // A window manager that has just announced itself may still drop map requests while it starts: map
    // a probe window until the window manager shows it.
    bool windowManagerMapsWindows()
    {
        const Window probe = XCreateSimpleWindow(m_connection, DefaultRootWindow(m_connection), 0, 0, 10, 10, 0, 0, 0);
        const bool mapped = waitUntil([&] {
            XUnmapWindow(m_connection, probe);
            XMapWindow(m_connection, probe);
            XSync(m_connection, False);
            return waitUntil(
                [&] {
                    XWindowAttributes attributes{};
                    return XGetWindowAttributes(m_connection, probe, &attributes) && attributes.map_state == IsViewable;
                },
                std::chrono::milliseconds(200));
        });
        XDestroyWindow(m_connection, probe);
        XSync(m_connection, False);
        return mapped;
    }

    ~PrivateXServer()
    {
        m_windowManager.reset();
        if (m_connection)
            XCloseDisplay(m_connection);
        m_server.reset();
    }

    const std::string& display() const { return m_display; }
    // The test's own connection to the server.
    Display* connection() const { return m_connection; }

    // Runs an X tool (a name from /usr/bin, or a path) on this server to its end.
    ProgramResult run(const std::string& program, const std::vector<std::string>& args) const
    {
        const std::string path = program.find('/') == std::string::npos ? "/usr/bin/" + program : program;
        return runProgram(path, args, ChildProcess::Options{{}, {{"DISPLAY", m_display}}}, std::chrono::seconds(20));
    }

    bool hasProperty(Window window, Atom property) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(m_connection, window, property, 0, 1, False, AnyPropertyType, &type,
                                              &format, &count, &remaining, &data) == Success &&
                           type != 0;
        if (data)
            XFree(data);
        return found;
    }

    static bool waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    std::unique_ptr<ChildProcess> m_server;
    std::unique_ptr<ChildProcess> m_windowManager;
    std::string m_display;
    Display* m_connection{nullptr};
};

class X11WindowTest : public testing::Test
{
protected:
    virtual bool needsWindowManager() const { return false; }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        m_server.emplace(needsWindowManager());
        setenv("MORLIXA_RENDERER", "cpu", 1);
        g_dispatcher.init(1);
        g_clock.update();
        m_window.init();
        m_window.setOnInputEvent([this](const InputEvent& event) { m_events.push_back(event); });
        m_window.setOnResize([this](const Size& size) { m_resizes.push_back(size); });
    }

    void TearDown() override
    {
        if (m_server) {
            m_window.terminate();
            m_server.reset();
        }
    }

    // Polls the window (and the logic dispatcher, which clears released mouse buttons) until the condition
    // holds; false at the deadline.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return PrivateXServer::waitUntil(
            [&] {
                g_clock.update();
                m_window.poll();
                g_dispatcher.poll();
                return condition();
            },
            timeout);
    }

    Window window() const { return static_cast<Window>(m_window.getNativeWindow()); }
    std::string windowId() const { return std::to_string(m_window.getNativeWindow()); }

    // Shows the window and waits until the server shows it.
    void showAndWait()
    {
        m_window.show();

        ASSERT_TRUE(pumpUntil([&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(m_server->connection(), window(), &attributes) &&
                   attributes.map_state == IsViewable;
        }));
    }

    // Gives the window the keyboard focus and waits until it knows.
    void focusAndWait()
    {
        XSetInputFocus(m_server->connection(), window(), RevertToParent, CurrentTime);
        XFlush(m_server->connection());
        ASSERT_TRUE(pumpUntil([&] { return m_window.hasFocus(); }));
    }

    void tool(const std::vector<std::string>& args)
    {
        const ProgramResult result = m_server->run(args.front(), {args.begin() + 1, args.end()});
        ASSERT_EQ(result.status, 0) << args.front() << ": " << result.err;
    }

    size_t countEvents(Fw::InputEventType type) const
    {
        return static_cast<size_t>(std::count_if(m_events.begin(), m_events.end(),
                                                 [type](const InputEvent& e) { return e.type == type; }));
    }

    std::optional<PrivateXServer> m_server;
    X11Window m_window;
    std::vector<InputEvent> m_events;
    std::vector<Size> m_resizes;
};

class X11WindowManagerTest : public X11WindowTest
{
protected:
    bool needsWindowManager() const override { return true; }
};
