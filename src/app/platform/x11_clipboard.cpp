// The X11 window's clipboard: the CLIPBOARD selection. The window owns it to offer the client's text and
// answers other clients' requests from poll; reading another client's text uses a connection of its own, so
// any thread may read without taking events from the window's queue.
#include "app/platform/x11_window.h"

#include <poll.h>

#include <chrono>
#include <climits>

#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/unicode.h"

// Xlib last: its macros break other headers.
#include "app/platform/x11_native.h"

namespace {

// A clipboard owner that does not answer within this time gives an empty text.
constexpr auto ClipboardTimeout = std::chrono::seconds(2);
// Text read from other clients is refused beyond this size.
constexpr size_t MaxClipboardBytes = size_t{16} << 20;

using Deadline = std::chrono::steady_clock::time_point;

// Waits for an event of the type on the window; false at the deadline.
bool waitForEvent(Display* display, Window window, int type, XEvent& event, Deadline deadline)
{
    for (;;) {
        if (XCheckTypedWindowEvent(display, window, type, &event))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left.count()));
    }
}

// Reads and deletes the property; false when it cannot be read.
bool takeProperty(Display* display, Window window, Atom property, Atom& type, std::string& bytes)
{
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) != Success)
        return false;
    if (data) {
        const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        bytes.assign(reinterpret_cast<const char*>(data), count * unit);
        XFree(data);
    }
    return true;
}

// Converts the selection into the property of the window, following incremental transfers.
struct SelectionAtoms
{
    Atom clipboard;
    Atom property;
    Atom incr;
};

bool readSelection(Display* display, Window window, const SelectionAtoms& atoms, Atom target, Atom& type,
                   std::string& text)
{
    const Deadline deadline = std::chrono::steady_clock::now() + ClipboardTimeout;
    XConvertSelection(display, atoms.clipboard, target, atoms.property, window, CurrentTime);
    XFlush(display);

    XEvent event;
    if (!waitForEvent(display, window, SelectionNotify, event, deadline) || event.xselection.property == 0)
        return false;
    if (!takeProperty(display, window, atoms.property, type, text))
        return false;
    if (type != atoms.incr)
        return true;

    // Incremental: each deleted property brings the next piece, an empty piece ends it.
    text.clear();
    for (;;) {
        if (!waitForEvent(display, window, PropertyNotify, event, deadline))
            return false;
        if (event.xproperty.atom != atoms.property || event.xproperty.state != PropertyNewValue)
            continue;
        std::string piece;
        if (!takeProperty(display, window, atoms.property, type, piece))
            return false;
        if (piece.empty())
            return true;
        if (text.size() + piece.size() > MaxClipboardBytes)
            return false;
        text += piece;
    }
}

} // namespace

void X11Window::setClipboardText(std::string_view text)
{
    postToMainThread([this, latin1 = std::string(text)] {
        Native& n = *m_native;
        if (!n.window)
            return;
        XSetSelectionOwner(n.display, n.atoms.clipboard, n.window, n.lastEventTime);
        if (XGetSelectionOwner(n.display, n.atoms.clipboard) != n.window)
            return;
        std::lock_guard lock(n.clipboardMutex);
        n.clipboardText = latin1;
    });
}

std::string X11Window::getClipboardText()
{
    Native& n = *m_native;
    if (!n.display || !n.window || m_displayLost)
        return {};
    if (XGetSelectionOwner(n.display, n.atoms.clipboard) == n.window) {
        std::lock_guard lock(n.clipboardMutex);
        return n.clipboardText;
    }

    std::lock_guard lock(n.clipboardReadMutex);
    if (!n.clipboardDisplay) {
        n.clipboardDisplay = XOpenDisplay(DisplayString(n.display));
        if (!n.clipboardDisplay)
            return {};
        const Window root = DefaultRootWindow(n.clipboardDisplay);
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        n.clipboardWindow = XCreateWindow(n.clipboardDisplay, root, 0, 0, 1, 1, 0, 0, InputOnly, nullptr,
                                          CWEventMask, &attributes);
    }

    const SelectionAtoms atoms{n.atoms.clipboard, n.atoms.selectionProperty, n.atoms.incr};
    Atom type = 0;
    std::string text;
    if (readSelection(n.clipboardDisplay, n.clipboardWindow, atoms, n.atoms.utf8String, type, text) &&
        type == n.atoms.utf8String) {
        try {
            return stdext::utf8_to_latin1(text);
        } catch (const std::exception&) {
            return {};
        }
    }
    text.clear();
    if (readSelection(n.clipboardDisplay, n.clipboardWindow, atoms, XA_STRING, type, text) && type == XA_STRING)
        return text;
    return {};
}

void X11Window::serveSelectionRequest(void* rawRequest)
{
    Native& n = *m_native;
    const XSelectionRequestEvent& request = *static_cast<XSelectionRequestEvent*>(rawRequest);

    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = 0;

    // Old clients name no property: the target is the property then.
    const Atom property = request.property ? request.property : request.target;
    if (request.selection == n.atoms.clipboard) {
        std::string latin1;
        {
            std::lock_guard lock(n.clipboardMutex);
            latin1 = n.clipboardText;
        }
        // Larger answers would need incremental transfer; nothing the client copies comes near this.
        const size_t maxBytes = static_cast<size_t>(XExtendedMaxRequestSize(n.display) ? XExtendedMaxRequestSize(n.display)
                                                                                        : XMaxRequestSize(n.display)) *
                                    4 -
                                1024;
        if (request.target == n.atoms.targets) {
            const Atom targets[] = {n.atoms.targets, n.atoms.utf8String, XA_STRING, n.atoms.text};
            XChangeProperty(n.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), static_cast<int>(std::size(targets)));
            reply.xselection.property = property;
        } else if (request.target == n.atoms.utf8String || request.target == XA_STRING ||
                   request.target == n.atoms.text) {
            const bool utf8 = request.target == n.atoms.utf8String;
            const std::string bytes = utf8 ? stdext::latin1_to_utf8(latin1) : latin1;
            if (bytes.size() <= maxBytes) {
                XChangeProperty(n.display, request.requestor, property, utf8 ? n.atoms.utf8String : XA_STRING, 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
                reply.xselection.property = property;
            }
        }
    }
    XSendEvent(n.display, request.requestor, False, NoEventMask, &reply);
    XFlush(n.display);
}
