// A private X server for a test (Xvfb, optionally with openbox), so parallel tests never share focus,
// pointer or clipboard, and what a pager asks of the window manager. Tests only.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/test_time.h"

// Xlib last: its macros break other headers.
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
        const auto deadline = std::chrono::steady_clock::now() + scaledTestTime(std::chrono::seconds(20));
        while (m_server->out().find('\n') == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || m_server->wait(std::chrono::milliseconds(20)))
                throw std::runtime_error("Xvfb did not start: " + m_server->err());
        }
        m_display = ":" + m_server->out().substr(0, m_server->out().find('\n'));
        // This process's windows open here while the server lives.
        m_displayEnv.emplace("DISPLAY", m_display);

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

    // Ends the server at once, as a crash would. The test's own connection goes first: Xlib would end this
    // process on finding it broken.
    void kill()
    {
        m_windowManager.reset();
        if (m_connection)
            XCloseDisplay(m_connection);
        m_connection = nullptr;
        m_server->signal(SIGKILL);
        m_server->wait(scaledTestTime(std::chrono::seconds(10)));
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
        const auto deadline = std::chrono::steady_clock::now() + scaledTestTime(timeout);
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
    std::optional<ScopedEnv> m_displayEnv;
    Display* m_connection{nullptr};
};

// What a pager or a task bar asks of the window manager for a window.
inline void sendToWindowManager(Display* display, Window window, const char* message, long first = 0, long second = 0,
                         long third = 0)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}
