// Finding a process by the class of its top-level X11 window.
#include "app/platform/platform.h"

#include <csignal>
#include <optional>
#include <vector>

#include <sys/types.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A window can vanish between listing and asking; such errors are expected and must not end the program.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

class DisplayConnection
{
public:
    DisplayConnection() : m_display(XOpenDisplay(nullptr)), m_previousHandler(XSetErrorHandler(ignoreXError)) {}
    ~DisplayConnection()
    {
        if (m_display)
            XCloseDisplay(m_display);
        XSetErrorHandler(m_previousHandler);
    }
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    Display* get() const { return m_display; }

private:
    Display* m_display;
    XErrorHandler m_previousHandler;
};

std::optional<unsigned long> cardinalProperty(Display* display, Window window, const char* name)
{
    const Atom atom = XInternAtom(display, name, True);
    if (atom == 0)
        return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) == Success
        && data && format == 32 && count == 1)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return value;
}

// The application windows: what the window manager lists as its clients, else the root's children.
std::vector<Window> topLevelWindows(Display* display)
{
    const Window root = DefaultRootWindow(display);
    std::vector<Window> windows;

    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", True);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (clientList != 0
        && XGetWindowProperty(display, root, clientList, 0, 1L << 16, False, XA_WINDOW, &type, &format, &count,
                              &remaining, &data) == Success
        && data && format == 32) {
        const auto* list = reinterpret_cast<const Window*>(data);
        windows.assign(list, list + count);
    }
    if (data)
        XFree(data);

    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int childCount = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &childCount)) {
        windows.insert(windows.end(), children, children + childCount);
        if (children)
            XFree(children);
    }
    return windows;
}

bool hasClass(Display* display, Window window, std::string_view name)
{
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return false;
    const bool match = (hint.res_class && name == hint.res_class) || (hint.res_name && name == hint.res_name);
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return match;
}

std::optional<Window> findWindow(Display* display, std::string_view name)
{
    for (const Window window : topLevelWindows(display)) {
        if (hasClass(display, window, name))
            return window;
    }
    return std::nullopt;
}

} // namespace

bool Platform::isProcessRunning(std::string_view name)
{
    DisplayConnection display;
    return display.get() && findWindow(display.get(), name).has_value();
}

bool Platform::killProcess(std::string_view name)
{
    DisplayConnection display;
    if (!display.get())
        return false;
    const std::optional<Window> window = findWindow(display.get(), name);
    if (!window)
        return false;
    const std::optional<unsigned long> pid = cardinalProperty(display.get(), *window, "_NET_WM_PID");
    if (!pid || *pid == 0)
        return false;
    return ::kill(static_cast<pid_t>(*pid), SIGKILL) == 0;
}
