// Finding a process by the class of its top-level X11 window.
#include "app/platform/platform.h"

#include <climits>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/logger.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A window can vanish between listing and asking; such errors are expected and must not end the program.
int ignoreXError(Display*, XErrorEvent*)
{
    // Xlib ignores the handler's return value. A request on a window that has vanished then simply
    // fails in its caller: no property, or no class hint.
    return 0;
}

// Opens the default display and installs ignoreXError for as long as the object lives. The handler
// is process-wide, so it also covers other Xlib connections until the destructor restores the
// previous one.
class DisplayConnection
{
public:
    // Members initialise in declaration order, so the display opens first. The handler is swapped
    // even when opening fails, and the destructor restores it in both cases.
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

// Reads exactly one 32-bit CARDINAL. If the atom was never interned, the server does not create it
// and the result is nullopt. Xlib hands back format-32 data as longs, which is why it is read as
// unsigned long.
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
    // Asks for at most 1 << 16 32-bit items. A wrong type or a missing property leaves the list
    // empty.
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
    // The root's children are appended even after the client list. Managed clients are therefore
    // tested first, and a window can appear twice, with the first match winning.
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
    // An exact match on either the class or the instance name counts.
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

// Any client may write any number as a window's process id: only a plausible id of one of this user's own
// processes is ever signalled. 0 and negative ids would signal process groups or every process, 1 is init.
std::optional<pid_t> ownProcessId(unsigned long claimed)
{
    // The upper bound keeps the cast to pid_t from going negative. For example, 0xFFFFFFFF would
    // otherwise become -1.
    if (claimed <= 1 || claimed > static_cast<unsigned long>(INT_MAX))
        return std::nullopt;
    const auto pid = static_cast<pid_t>(claimed);
    struct stat info {};
    // A missing /proc entry (the process has exited) fails the stat. The entry's owner must equal
    // the effective uid.
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0 || info.st_uid != geteuid())
        return std::nullopt;
    return pid;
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
    // The id is the one the window's own client wrote into _NET_WM_PID.
    const std::optional<unsigned long> claimed = cardinalProperty(display.get(), *window, "_NET_WM_PID");
    if (!claimed)
        return false;
    const std::optional<pid_t> pid = ownProcessId(*claimed);
    if (!pid) {
        g_logger.warning("killProcess: the window of '{}' names process {}, which is not one of this user's", name,
                         *claimed);
        return false;
    }
    // SIGKILL cannot be caught or ignored. The result only reports whether kill accepted the
    // signal.
    return ::kill(*pid, SIGKILL) == 0;
}
