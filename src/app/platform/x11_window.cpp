/*
 * Runs the client's single X11 window, which g_window exposes. init must run on the main thread.
 * It opens the display, installs error handlers, reads which modifier bits carry Num Lock, Alt and
 * the logo keys, then sets up EGL, the window, its surface and the present path. Most setters post
 * a lambda through postToMainThread, which drops it if the display is lost by the time it runs.
 * The lambda reads Native's state there. Window-manager state goes through _NET_WM_STATE: it is
 * written as a property while the window is hidden and sent as a client message to the root once
 * it is shown. terminate frees cursors, GL, the clipboard connection, the window and the display
 * in that order, and resets what the window manager reported.
 */
#include "app/platform/x11_window.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/platform/x11_keys.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/unicode.h"
#include "graphics/image.h"

// Xlib last: its macros break other headers.
#include "app/platform/x11_native.h"

#include <X11/XKBlib.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

namespace {

X11Window s_window;

// Action codes of a _NET_WM_STATE client message, carried in data.l[0].
constexpr long NetWmStateRemove = 0;
constexpr long NetWmStateAdd = 1;
// Also used as the initial minimum size in the constructor.
constexpr Size DefaultWindowSize{600, 480};

// Returning 0 lets the program continue after the error has been logged with its request codes and
// resource.
int onX11Error(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text));
    g_logger.error("X11 error: {} (request {}.{}, resource 0x{:x})", text, static_cast<int>(error->request_code),
                   static_cast<int>(error->minor_code), error->resourceid);
    return 0;
}

// Xlib exits the program when this returns: it hands the end over and never does.
int onX11ConnectionLost(Display*)
{
    s_window.connectionLost();
}

} // namespace

PlatformWindow& g_window = s_window;

// XInternAtoms fetches every atom in one request, creating any that are missing since
// only_if_exists is False. names and fields are paired by position; the static_assert checks only
// that their counts match, so their orders must be kept the same by hand.
void X11Window::Native::internAtoms(Display* connection)
{
    const char* names[] = {"WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "WM_STATE",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_MAXIMIZED_VERT",
                           "_NET_WM_STATE_MAXIMIZED_HORZ",
                           "_NET_WM_STATE_FULLSCREEN",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_NAME",
                           "_NET_WM_ICON_NAME",
                           "_NET_WM_ICON",
                           "_NET_WM_PID",
                           "UTF8_STRING",
                           "CLIPBOARD",
                           "TARGETS",
                           "TEXT",
                           "INCR",
                           "MORLIXA_SELECTION"};
    Atom values[std::size(names)];
    XInternAtoms(connection, const_cast<char**>(names), static_cast<int>(std::size(names)), False, values);
    Atom* fields[] = {&atoms.wmProtocols,  &atoms.wmDeleteWindow, &atoms.wmState,
                      &atoms.netWmState,   &atoms.netWmStateMaximizedVert, &atoms.netWmStateMaximizedHorz,
                      &atoms.netWmStateFullscreen, &atoms.netWmStateHidden, &atoms.netWmName,
                      &atoms.netWmIconName, &atoms.netWmIcon, &atoms.netWmPid,
                      &atoms.utf8String,   &atoms.clipboard, &atoms.targets,
                      &atoms.text,         &atoms.incr, &atoms.selectionProperty};
    static_assert(std::size(names) == std::size(fields));
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = values[i];
}

// A client message to the root window with the substructure masks is how a mapped window asks the
// window manager for a state. second may be 0 when only one state changes.
void X11Window::Native::sendNetWmState(long action, Atom first, Atom second)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atoms.netWmState;
    event.xclient.format = 32;
    event.xclient.data.l[0] = action;
    event.xclient.data.l[1] = static_cast<long>(first);
    event.xclient.data.l[2] = static_cast<long>(second);
    event.xclient.data.l[3] = 1; // from a normal application
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// Replaces the whole property. With neither flag, it writes an empty list, which leaves the window
// in no state.
void X11Window::Native::writeNetWmState(bool maximized, bool fullscreen)
{
    std::vector<Atom> states;
    if (maximized) {
        states.push_back(atoms.netWmStateMaximizedVert);
        states.push_back(atoms.netWmStateMaximizedHorz);
    }
    if (fullscreen)
        states.push_back(atoms.netWmStateFullscreen);
    XChangeProperty(display, window, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
}

// XSetWMNormalHints replaces every hint, so each call restates the gravity. A null position leaves
// the position flags off, and a minimum is sent only when both sides are positive.
void X11Window::Native::setSizeHints(const Size& minimumSize, const Point* position)
{
    XSizeHints* hints = XAllocSizeHints();
    if (!hints)
        return;
    // Static gravity: positions given to the window manager are the client area's own.
    hints->flags = PWinGravity;
    hints->win_gravity = StaticGravity;
    if (minimumSize.width() > 0 && minimumSize.height() > 0) {
        hints->flags |= PMinSize;
        hints->min_width = minimumSize.width();
        hints->min_height = minimumSize.height();
    }
    if (position) {
        hints->flags |= PPosition | USPosition;
        hints->x = position->x;
        hints->y = position->y;
    }
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

// Starts from the whole X screen, which spans every monitor. With RandR it narrows this to one
// CRTC, for example 1920x1080 out of a 3200-wide screen made of two monitors.
Size X11Window::Native::readDisplaySize()
{
    Size result(DisplayWidth(display, screen), DisplayHeight(display, screen));
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return result;

    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources)
        return result;
    const RROutput primary = XRRGetOutputPrimary(display, root);
    RRCrtc chosen = 0;
    // With a primary output, only that output is read. Without one, the first output whose CRTC is
    // nonzero wins.
    for (int i = 0; i < resources->noutput && !chosen; ++i) {
        if (primary && resources->outputs[i] != primary)
            continue;
        if (XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i])) {
            chosen = output->crtc;
            XRRFreeOutputInfo(output);
        }
    }
    // Without a primary output, the first monitor that shows something.
    for (int i = 0; i < resources->ncrtc && !chosen; ++i) {
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[i])) {
            // A CRTC with mode 0 drives no monitor.
            if (crtc->mode != 0 && crtc->width > 0)
                chosen = resources->crtcs[i];
            XRRFreeCrtcInfo(crtc);
        }
    }
    if (chosen) {
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, chosen)) {
            if (crtc->width > 0 && crtc->height > 0)
                result = Size(static_cast<int>(crtc->width), static_cast<int>(crtc->height));
            XRRFreeCrtcInfo(crtc);
        }
    }
    XRRFreeScreenResources(resources);
    return result;
}

// The key table is built once here and only read afterwards.
X11Window::X11Window() : m_native(std::make_unique<Native>())
{
    m_size = DefaultWindowSize;
    m_minimumSize = DefaultWindowSize;
    x11keys::fillKeyMap(m_keyMap);
}

X11Window::~X11Window() = default;

unsigned long X11Window::getNativeWindow() const { return m_native->window; }

Fw::Key X11Window::translateKey(uint32_t keysym, bool numLockOn) const
{
    return x11keys::translateKey(m_keyMap, keysym, numLockOn);
}

// Xlib needs XInitThreads before any other Xlib call, which is why it comes ahead of XOpenDisplay.
void X11Window::init()
{
    if (!isOnMainThread("init"))
        return;
    // Scripts may show or hide the pointer and read the clipboard from the logic thread.
    XInitThreads();
    // Xlib's own handler would end the program: X errors are logged instead.
    XSetErrorHandler(onX11Error);
    // A lost server ends the client through its termination steps rather than Xlib's exit.
    XSetIOErrorHandler(onX11ConnectionLost);

    Native& n = *m_native;
    n.display = XOpenDisplay(nullptr);
    if (!n.display) {
        const char* name = std::getenv("DISPLAY");
        g_logger.fatal("Unable to open the X display '{}'", name ? name : "");
        return;
    }
    n.screen = DefaultScreen(n.display);
    n.root = RootWindow(n.display, n.screen);
    n.internAtoms(n.display);

    // Held keys repeat at the client's pace: the server's repeats must not look like release and press.
    Bool supported = False;
    // supported reports whether the server accepted the request; the flag is kept for the event
    // code.
    XkbSetDetectableAutoRepeat(n.display, True, &supported);
    n.detectableAutoRepeat = supported;

    // The map has 8 rows: Shift, Lock, Control, then Mod1..Mod5, each holding up to max_keypermod
    // keycodes. A key in row 4 gives 1 << 4 = Mod2Mask. When a keysym appears in several rows, the
    // later row wins.
    if (XModifierKeymap* map = XGetModifierMapping(n.display)) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
                if (code == 0)
                    continue;
                // Group 0, level 0: the key's unshifted symbol.
                const KeySym keysym = XkbKeycodeToKeysym(n.display, code, 0, 0);
                const unsigned int mask = 1u << modifier;
                if (keysym == XK_Num_Lock)
                    n.numLockMask = mask;
                else if (keysym == XK_Alt_L || keysym == XK_Alt_R || keysym == XK_Meta_L || keysym == XK_Meta_R)
                    n.altMask = mask;
                else if (keysym == XK_Super_L || keysym == XK_Super_R)
                    n.metaMask = mask;
            }
        }
        XFreeModifiermap(map);
    }

    // createWindow reads the visual from the EGL config, so GL comes first. The surface needs the
    // window, and logGLRenderer needs the context made current.
    initGL();
    createWindow();
    createGLSurface();
    makeCurrent();
    logGLRenderer();
    choosePresentPath();
    m_native->compilerWarmUp = std::make_unique<EglCompilerWarmUp>(m_native->eglDisplay, m_native->eglConfig);
}

// The blank cursor uses an empty 1x1 bitmap as its mask, so no pixel of it shows. The bitmap can
// be freed once the cursor is made.
void X11Window::createWindow()
{
    Native& n = *m_native;

    n.defaultCursor = XcursorLibraryLoadCursor(n.display, "left_ptr");
    if (!n.defaultCursor)
        n.defaultCursor = XCreateFontCursor(n.display, XC_left_ptr);
    static const char emptyBits[1] = {0};
    const Pixmap empty = XCreateBitmapFromData(n.display, n.root, emptyBits, 1, 1);
    XColor black{};
    n.blankCursor = XCreatePixmapCursor(n.display, empty, empty, &black, &black, 0, 0);
    XFreePixmap(n.display, empty);

    // The window takes the visual of the EGL configuration.
    Visual* visual = DefaultVisual(n.display, n.screen);
    int depth = DefaultDepth(n.display, n.screen);
    EGLint visualId = 0;
    // Without a native visual in the EGL config, the window keeps the screen's default visual and
    // depth.
    if (eglGetConfigAttrib(n.eglDisplay, n.eglConfig, EGL_NATIVE_VISUAL_ID, &visualId) && visualId != 0) {
        XVisualInfo pattern{};
        pattern.visualid = static_cast<VisualID>(visualId);
        int count = 0;
        if (XVisualInfo* info = XGetVisualInfo(n.display, VisualIDMask, &pattern, &count)) {
            if (count > 0) {
                visual = info->visual;
                depth = info->depth;
            }
            XFree(info);
        }
    }
    n.colormap = XCreateColormap(n.display, n.root, visual, AllocNone);
    n.visual = visual;
    n.depth = depth;

    // Centred on the primary monitor.
    const Size display = n.readDisplaySize();
    const Size size = m_size;
    // For a 1920x1080 display and a 600x480 window, the position is (660, 300). A window larger
    // than the display gets a negative position.
    m_position = Point(static_cast<int>((display.width() - size.width()) * 0.5f),
                       static_cast<int>((display.height() - size.height()) * 0.5f));
    updateUnmaximizedCoords();
    const Point position = m_position;

    XSetWindowAttributes attributes{};
    attributes.colormap = n.colormap;
    attributes.border_pixel = 0;
    attributes.background_pixmap = 0; // no background: GL draws every pixel
    // StructureNotify and PropertyChange report size, map and window-manager state changes.
    // Exposure reports parts of the window that need redrawing.
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            StructureNotifyMask | FocusChangeMask | PropertyChangeMask | ExposureMask;
    n.window = XCreateWindow(n.display, n.root, position.x, position.y, static_cast<unsigned>(size.width()),
                             static_cast<unsigned>(size.height()), 0, depth, InputOutput, visual,
                             CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    if (!n.window) {
        g_logger.fatal("Unable to create window");
        return;
    }

    // With WM_DELETE_WINDOW, the close button sends a message instead of the window manager
    // killing the connection.
    XSetWMProtocols(n.display, n.window, &n.atoms.wmDeleteWindow, 1);
    // Passing the position sets USPosition, which asks the window manager to keep the centred
    // place.
    n.setSizeHints(m_minimumSize, &position);
    if (XClassHint* classHint = XAllocClassHint()) {
        classHint->res_name = const_cast<char*>("morlixa");
        classHint->res_class = const_cast<char*>("BASED_ON_VELNA_GAME_ENGINE");
        XSetClassHint(n.display, n.window, classHint);
        XFree(classHint);
    }
    // Format-32 property data is an array of long on every platform, so the pid is held in a long.
    const long pid = getpid();
    XChangeProperty(n.display, n.window, n.atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XDefineCursor(n.display, n.window, n.defaultCursor);
    XFlush(n.display);
    n.configuredSize = size;

    // A new window counts as restored at its size, shown or not.
    processSizeChange(SizeChange::Restored, size);
}

// m_displayLost is checked when the operation runs, not when it is posted, so operations queued
// before a loss are dropped.
void X11Window::postToMainThread(std::function<void()> operation)
{
    g_renderDispatcher.addEvent([this, operation = std::move(operation)] {
        if (!m_displayLost)
            operation();
    });
}

// A zero timeout keeps the poll from blocking. Readable data alone is normal, and only hangup,
// error or an invalid descriptor count as a loss.
void X11Window::watchConnection()
{
    Native& n = *m_native;
    if (!n.display || m_displayLost)
        return;
    pollfd connection{ConnectionNumber(n.display), POLLIN, 0};
    if (::poll(&connection, 1, 0) > 0 && (connection.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        connectionLost();
}

// Cursors are freed under cursorMutex because showMouse and hideMouse may run on other threads. GL
// is released while the window still exists, and the display closes last.
void X11Window::terminate()
{
    if (!isOnMainThread("terminate"))
        return;
    Native& n = *m_native;
    if (!n.display)
        return;

    {
        std::lock_guard lock(n.cursorMutex);
        if (n.window)
            XUndefineCursor(n.display, n.window);
        for (auto& cursor : n.cursors) {
            for (const Cursor frame : cursor.frames)
                XFreeCursor(n.display, frame);
        }
        n.cursors.clear();
        for (const auto& [name, cursor] : n.systemCursors)
            XFreeCursor(n.display, cursor);
        n.systemCursors.clear();
        // Each handle is zeroed whether or not it was set, so a second terminate frees nothing
        // twice.
        for (Cursor* cursor : {&n.defaultCursor, &n.blankCursor}) {
            if (*cursor)
                XFreeCursor(n.display, *cursor);
            *cursor = 0;
        }
        n.currentCursor = 0;
        m_cursorIndex = -1;
    }

    releaseGL();

    {
        std::lock_guard lock(n.clipboardReadMutex);
        if (n.clipboardDisplay)
            XCloseDisplay(n.clipboardDisplay);
        n.clipboardDisplay = nullptr;
        n.clipboardWindow = 0;
    }
    if (n.window)
        XDestroyWindow(n.display, n.window);
    n.window = 0;
    if (n.colormap)
        XFreeColormap(n.display, n.colormap);
    n.colormap = 0;
    XCloseDisplay(n.display);
    n.display = nullptr;
    // What the window manager said of the old window means nothing to a new one.
    n.mapped = n.iconic = n.netMaximized = n.netFullscreen = false;
    n.lastEventTime = CurrentTime;
    m_hidden = true;
}

void X11Window::move(const Point& pos)
{
    postToMainThread([this, pos] {
        Native& n = *m_native;
        if (!n.window)
            return;
        XMoveWindow(n.display, n.window, pos.x, pos.y);
        XFlush(n.display);
    });
}

// The minimum is read when the lambda runs, after any earlier setMinimumSize has taken effect. The
// window is also moved back to the stored m_position.
void X11Window::resize(const Size& size)
{
    postToMainThread([this, size] {
        Native& n = *m_native;
        const Size minimum = m_minimumSize;
        if (!n.window || size.width() < minimum.width() || size.height() < minimum.height())
            return;
        const Point position = m_position;
        XMoveResizeWindow(n.display, n.window, position.x, position.y, static_cast<unsigned>(size.width()),
                          static_cast<unsigned>(size.height()));
        XFlush(n.display);
    });
}

// m_hidden is cleared even without a window. The state is written before mapping so that the
// window manager sees it at map time.
void X11Window::show()
{
    postToMainThread([this] {
        Native& n = *m_native;
        m_hidden = false;
        if (!n.window)
            return;
        // The window manager reads the initial state when the window is mapped.
        n.writeNetWmState(m_maximized, m_fullscreen);
        XMapRaised(n.display, n.window);
        XFlush(n.display);
    });
}

void X11Window::hide()
{
    postToMainThread([this] {
        Native& n = *m_native;
        m_hidden = true;
        if (!n.window)
            return;
        XWithdrawWindow(n.display, n.window, n.screen);
        XFlush(n.display);
    });
}

// While hidden, only the flag is set, and show writes it into _NET_WM_STATE. Once shown, the
// request goes to the window manager, and m_maximized is not changed here.
void X11Window::maximize()
{
    postToMainThread([this] {
        Native& n = *m_native;
        if (m_hidden || !n.window) {
            m_maximized = true;
            return;
        }
        n.sendNetWmState(NetWmStateAdd, n.atoms.netWmStateMaximizedVert, n.atoms.netWmStateMaximizedHorz);
    });
}

// %.*s prints the view by its length, since a string_view need not end in a null.
void X11Window::displayFatalError(std::string_view message)
{
    std::fprintf(stderr, "FATAL ERROR: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

// The view is copied into a string because it may not outlive the queued lambda.
void X11Window::setTitle(std::string_view title)
{
    postToMainThread([this, latin1 = std::string(title)] {
        Native& n = *m_native;
        if (!n.window)
            return;
        // WM_NAME is Latin-1 by definition; _NET_WM_NAME is UTF-8.
        XStoreName(n.display, n.window, latin1.c_str());
        const std::string utf8 = stdext::latin1_to_utf8(latin1);
        XChangeProperty(n.display, n.window, n.atoms.netWmName, n.atoms.utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
        XFlush(n.display);
    });
}

void X11Window::setMinimumSize(const Size& minimumSize)
{
    postToMainThread([this, minimumSize] {
        m_minimumSize = minimumSize;
        Native& n = *m_native;
        if (!n.window)
            return;
        n.setSizeHints(minimumSize, nullptr);
        XFlush(n.display);
    });
}

// The flag changes on the calling thread at once, so a repeated call is ignored even before the
// first has been applied.
void X11Window::setFullscreen(bool fullscreen)
{
    if (fullscreen == m_fullscreen)
        return;
    m_fullscreen = fullscreen;
    postToMainThread([this, fullscreen] { applyFullscreen(fullscreen); });
}

// A hidden window gets the property for the window manager to read at map time, while a shown one
// gets a request. The native pointer is restored in both cases.
void X11Window::applyFullscreen(bool fullscreen)
{
    Native& n = *m_native;
    if (!n.window)
        return;
    if (m_hidden)
        n.writeNetWmState(m_maximized, fullscreen);
    else
        n.sendNetWmState(fullscreen ? NetWmStateAdd : NetWmStateRemove, n.atoms.netWmStateFullscreen, 0);

    useDefaultCursor();
    g_logger.info("[window] Modo {}: ponteiro nativo restaurado, contador={}.", fullscreen ? "tela cheia" : "janela",
                  m_cursorDisplayCount.load());
}

// The image loads on the main thread. Its bytes are packed as A, R, G, B from high to low, so
// bytes 0x11 0x22 0x33 0x44 become 0x44112233.
void X11Window::setIcon(const std::string& file)
{
    postToMainThread([this, file] {
        const auto image = Image::load(file);
        if (!image) {
            g_logger.traceError("unable to load icon file {}", file);
            return;
        }
        if (image->getBpp() != 4) {
            g_logger.error("The app icon must have 4 channels");
            return;
        }
        Native& n = *m_native;
        if (!n.window)
            return;

        // _NET_WM_ICON: width, height, then one ARGB value per pixel, each in a long.
        const auto& pixels = image->getPixels();
        std::vector<unsigned long> data;
        data.reserve(2 + pixels.size() / 4);
        data.push_back(static_cast<unsigned long>(image->getWidth()));
        data.push_back(static_cast<unsigned long>(image->getHeight()));
        // A trailing group of fewer than 4 bytes is ignored.
        for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
            data.push_back(static_cast<unsigned long>(pixels[i + 3]) << 24 |
                           static_cast<unsigned long>(pixels[i]) << 16 |
                           static_cast<unsigned long>(pixels[i + 1]) << 8 | pixels[i + 2]);
        }
        XChangeProperty(n.display, n.window, n.atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        XFlush(n.display);
    });
}

// Gives 0x0 when there is no display or it is lost. Otherwise it queries the server on the calling
// thread.
Size X11Window::getDisplaySize()
{
    Native& n = *m_native;
    if (!n.display || m_displayLost)
        return Size(0, 0);
    return n.readDisplaySize();
}
