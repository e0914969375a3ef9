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
#include "support/log_history.h"
#include "support/private_x_server.h"

// Xlib after the project's headers: its macros break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

    // Resizes the window, waits until it knows, and presents one frame: the frame after it is drawn on a
    // surface of the new size.
    void resizeAndPresent(const Size& size)
    {
        m_window.resize(size);
        ASSERT_TRUE(pumpUntil([&] { return m_window.getSize() == size; }));
        m_window.swapBuffers();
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
    LogMark m_logMark; // made before SetUp, so it also sees what opening the window logged
};

class X11WindowManagerTest : public X11WindowTest
{
protected:
    bool needsWindowManager() const override { return true; }
};
