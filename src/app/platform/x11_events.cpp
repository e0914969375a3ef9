// The X11 window's event handling: input events, window-manager state (map, configure, _NET_WM_STATE),
// focus, close requests and clipboard requests, once per frame from poll on the main thread.
#include "app/platform/x11_window.h"

#include <algorithm>

#include "core/clamped_cast.h"
#include "core/event_dispatcher.h"
#include "core/stats.h"

// Xlib last: its macros break other headers.
#include "app/platform/x11_native.h"

#include <X11/keysym.h>

namespace {

// The size given to the resize callback is clamped into these bounds: a configure of 8000x20 is
// reported as 7680x32.
constexpr int MinClientWidth = 32;
constexpr int MaxClientWidth = 7680;
constexpr int MinClientHeight = 32;
constexpr int MaxClientHeight = 4320;

// X button 4 and 5 are the wheel and are handled before this. Any other unknown button, 6 and 7
// included, gives MouseNoButton and the event is dropped.
Fw::MouseButton toMouseButton(unsigned int button)
{
    switch (button) {
        case Button1: return Fw::MouseLeftButton;
        case Button2: return Fw::MouseMidButton;
        case Button3: return Fw::MouseRightButton;
        case 8: return Fw::MouseExtra1Button; // back
        case 9: return Fw::MouseExtra2Button; // forward
        default: return Fw::MouseNoButton;
    }
}

// The modifier a modifier key stands for (its own event's state does not hold it yet).
uint32_t modifierOfKeysym(KeySym keysym)
{
    // A modifier key's own event state does not have its bit yet. So a press adds this bit and a
    // release removes it.
    switch (keysym) {
        case XK_Control_L:
        case XK_Control_R: return Fw::KeyboardCtrlModifier;
        case XK_Shift_L:
        case XK_Shift_R: return Fw::KeyboardShiftModifier;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R: return Fw::KeyboardAltModifier;
        case XK_Super_L:
        case XK_Super_R: return Fw::KeyboardMetaModifier;
        default: return Fw::KeyboardNoModifier;
    }
}

} // namespace

void X11Window::poll()
{
    // Event handling reaches the GL context and the callbacks of the render loop.
    if (!isOnMainThread("poll"))
        return;
    StatsTimer timer(StatsRender, "PollWindow");
    watchConnection();
    updateKeyRepeat();
    processEvents();
    updateUnmaximizedCoords();
    updateCursorAnimation();
}

void X11Window::processEvents()
{
    Native& n = *m_native;
    if (!n.display)
        return;
    // Drains every queued event. XPending flushes output and reads what has arrived without
    // blocking, so the loop ends once the queue is empty.
    while (XPending(n.display) > 0) {
        XEvent event;
        XNextEvent(n.display, &event);
        handleEvent(&event);
    }
}

void X11Window::handleEvent(void* rawEvent)
{
    Native& n = *m_native;
    XEvent& event = *static_cast<XEvent*>(rawEvent);

    // Maps X state bits to Fw modifiers. Alt and Meta use the masks kept in n.altMask and
    // n.metaMask rather than fixed Mod bits.
    const auto modifiersOf = [&n](unsigned int state) {
        uint32_t modifiers = Fw::KeyboardNoModifier;
        if (state & ControlMask)
            modifiers |= Fw::KeyboardCtrlModifier;
        if (state & ShiftMask)
            modifiers |= Fw::KeyboardShiftModifier;
        if (state & n.altMask)
            modifiers |= Fw::KeyboardAltModifier;
        if (state & n.metaMask)
            modifiers |= Fw::KeyboardMetaModifier;
        return modifiers;
    };
    // The pointer position of an event in client pixels, limited to the client area, over the density.
    const auto pointerAt = [this](int x, int y) {
        // Clamped to the client size, then divided by the density: x = 900 on a width of 800 with
        // density 2 gives 800 / 2 = 400.
        const Size size = m_size;
        x = std::clamp(x, 0, std::max(size.width(), 0));
        y = std::clamp(y, 0, std::max(size.height(), 0));
        const float density = m_displayDensity;
        return Point(stdext::clampedCast<int>(x / density), stdext::clampedCast<int>(y / density));
    };
    const auto moveMouse = [this](const Point& position) {
        m_inputEvent.reset(Fw::MouseMoveInputEvent);
        // The delta is taken from the previous position before setMousePosition replaces it.
        m_inputEvent.mouseMoved = position - m_inputEvent.mousePos;
        setMousePosition(position);
        fireInputEvent();
    };

    // keyMessage and handled decide at the end whether key listeners fire. Unhandled events never
    // fire them; handled ones fire them when a key event came in or a modifier is held.
    bool keyMessage = false;
    bool handled = true;
    switch (event.type) {
        case KeyPress: {
            keyMessage = true;
            n.lastEventTime = event.xkey.time;
            // Index 0 gives the unshifted keysym, so the key identity does not depend on Shift;
            // NumLock is passed to translateKey separately.
            const KeySym keysym = XLookupKeysym(&event.xkey, 0);
            setKeyboardModifiers(modifiersOf(event.xkey.state) | modifierOfKeysym(keysym));
            const uint32_t modifiers = m_inputEvent.keyboardModifiers;
            const Fw::Key key = translateKey(static_cast<uint32_t>(keysym), (event.xkey.state & n.numLockMask) != 0);

            // Alt+F4, Alt+Tab and Alt+Esc belong to the desktop.
            const bool alt = (modifiers & Fw::KeyboardAltModifier) != 0;
            // These combinations produce neither a key-down nor text. The modifiers are already
            // updated and key listeners still fire, because keyMessage is set.
            if (alt && (key == Fw::KeyF4 || key == Fw::KeyTab || key == Fw::KeyEscape))
                break;
            processKeyDown(key);

            // Text: printable Latin-1 only, and not while Ctrl or Alt alone is held (those are shortcuts;
            // both together type the third-level characters of some layouts).
            const bool ctrl = (modifiers & Fw::KeyboardCtrlModifier) == Fw::KeyboardCtrlModifier;
            // Text is typed only when neither or both of Ctrl and Alt are held.
            if (ctrl != alt)
                break;
            char text[16];
            KeySym typed = NoSymbol;
            const int length = XLookupString(&event.xkey, text, sizeof(text), &typed, nullptr);
            // Delete is excluded explicitly, since its byte would not be caught by the below-32
            // filter.
            if (typed == XK_Delete || typed == XK_KP_Delete)
                break;
            // Each byte becomes its own one-character text event; control bytes below 32 are
            // skipped.
            for (int i = 0; i < length; ++i) {
                const auto byte = static_cast<unsigned char>(text[i]);
                if (byte < 32)
                    continue;
                m_inputEvent.reset(Fw::KeyTextInputEvent);
                m_inputEvent.keyText.assign(1, static_cast<char>(byte));
                fireInputEvent();
            }
            break;
        }
        case KeyRelease: {
            keyMessage = true;
            n.lastEventTime = event.xkey.time;
            // Without detectable auto-repeat the server sends release and press for every repeat.
            if (!n.detectableAutoRepeat && XEventsQueued(n.display, QueuedAfterReading) > 0) {
                // An auto-repeat shows as a release followed by a press with the same keycode and
                // time. That release is dropped, so the key stays down and the following press
                // counts as a repeat.
                XEvent next;
                XPeekEvent(n.display, &next);
                if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode && next.xkey.time == event.xkey.time)
                    break;
            }
            const KeySym keysym = XLookupKeysym(&event.xkey, 0);
            // Releasing a modifier key removes its own modifier from the state it reports.
            setKeyboardModifiers(modifiersOf(event.xkey.state) & ~modifierOfKeysym(keysym));
            processKeyUp(translateKey(static_cast<uint32_t>(keysym), (event.xkey.state & n.numLockMask) != 0));
            break;
        }
        case ButtonPress:
        case ButtonRelease: {
            n.lastEventTime = event.xbutton.time;
            setKeyboardModifiers(modifiersOf(event.xbutton.state));
            // A click where no motion was reported (a window mapped under the pointer) moves the pointer first.
            const Point position = pointerAt(event.xbutton.x, event.xbutton.y);
            // The comparison is on density-scaled coordinates, so a press at the last reported
            // spot sends no extra move.
            if (position != m_inputEvent.mousePos)
                moveMouse(position);

            const unsigned int button = event.xbutton.button;
            // Only the wheel press makes a wheel event, reported with the middle button; the
            // matching release is ignored.
            if (button == Button4 || button == Button5) {
                if (event.type == ButtonPress) {
                    m_inputEvent.reset(Fw::MouseWheelInputEvent);
                    m_inputEvent.wheelDirection = button == Button4 ? Fw::MouseWheelUp : Fw::MouseWheelDown;
                    m_inputEvent.mouseButton = Fw::MouseMidButton;
                    fireInputEvent();
                }
                break;
            }
            const Fw::MouseButton mouseButton = toMouseButton(button);
            if (mouseButton == Fw::MouseNoButton)
                break;
            if (event.type == ButtonPress) {
                m_inputEvent.reset(Fw::MousePressInputEvent);
                m_inputEvent.mouseButton = mouseButton;
                // One bit per button, set at once on press.
                m_mouseButtonsPressed |= 1u << mouseButton;
            } else {
                m_inputEvent.reset(Fw::MouseReleaseInputEvent);
                m_inputEvent.mouseButton = mouseButton;
                // Cleared on the logic thread, after the release event posted there before it.
                g_dispatcher.addEvent([this, mouseButton] { m_mouseButtonsPressed &= ~(1u << mouseButton); });
            }
            fireInputEvent();
            break;
        }
        case MotionNotify:
            setKeyboardModifiers(modifiersOf(event.xmotion.state));
            moveMouse(pointerAt(event.xmotion.x, event.xmotion.y));
            break;
        case ConfigureNotify: {
            // Only the main window's configure events count.
            if (event.xconfigure.window != n.window)
                break;
            // The event's coordinates are relative to the window manager's frame: ask the root.
            int x = 0, y = 0;
            // A child window is required by XTranslateCoordinates but is unused here.
            Window child = 0;
            if (XTranslateCoordinates(n.display, n.window, n.root, 0, 0, &x, &y, &child))
                m_position = Point(x, y);
            const Size size(event.xconfigure.width, event.xconfigure.height);
            // Moves alone do not call processSizeChange. While iconic, the new size is recorded
            // but not reported until restore.
            if (size != n.configuredSize) {
                n.configuredSize = size;
                if (!n.iconic)
                    processSizeChange(n.netMaximized ? SizeChange::Maximized : SizeChange::Restored, size);
            }
            break;
        }
        case Expose:
            // The last frame is still in the shared image; a frame that is not drawn again is not presented.
            if (event.xexpose.window == n.window && event.xexpose.count == 0 && n.presenter)
                n.presenter->presentAgain();
            else
                handled = false;
            break;
        case MapNotify:
            // updateState(true) forces a Restored or Maximized report with the last configured
            // size.
            n.mapped = true;
            n.iconic = false;
            updateState(true);
            break;
        case UnmapNotify:
            n.mapped = false;
            // Unmapped by the window manager, not by hide: minimized.
            if (!m_hidden) {
                n.iconic = true;
                processSizeChange(SizeChange::Minimized, n.configuredSize);
            }
            break;
        case PropertyNotify:
            if (event.xproperty.atom == n.atoms.netWmState)
                updateState(false);
            else
                handled = false;
            break;
        case FocusIn:
        case FocusOut:
            // Focus moving between the window's own parts says nothing about the window.
            if (event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior) {
                handled = false;
                break;
            }
            // Both focus changes release all keys, so no key stays down after focus leaves;
            // gaining focus also reapplies the cursor.
            m_focused = event.type == FocusIn;
            if (event.type == FocusIn)
                applyCursor();
            releaseAllKeys();
            break;
        case ClientMessage:
            // The window manager's close request only calls the close callback; the window itself
            // stays.
            if (event.xclient.message_type == n.atoms.wmProtocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == n.atoms.wmDeleteWindow) {
                if (m_closeCallback)
                    m_closeCallback();
            } else {
                handled = false;
            }
            break;
        case SelectionRequest:
            serveSelectionRequest(&event.xselectionrequest);
            break;
        case SelectionClear:
            // Another client took the clipboard, so the cached text is dropped.
            if (event.xselectionclear.selection == n.atoms.clipboard) {
                std::lock_guard lock(n.clipboardMutex);
                n.clipboardText.clear();
            }
            break;
        default:
            handled = false;
            break;
    }

    if (handled && (m_inputEvent.keyboardModifiers != Fw::KeyboardNoModifier || keyMessage))
        fireKeyListeners();
}

// Reads up to 64 atoms of _NET_WM_STATE. Maximized needs both the vertical and the horizontal
// state. A mapped window reported hidden, and not hidden by the client, is minimized. Otherwise a
// mapped window reports Restored or Maximized when called from a map, when maximized changed, or
// when leaving the iconic state.
void X11Window::updateState(bool fromMap)
{
    Native& n = *m_native;
    bool maximizedVert = false, maximizedHorz = false, fullscreen = false, hidden = false;

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(n.display, n.window, n.atoms.netWmState, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success &&
        data) {
        const auto* states = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            maximizedVert |= states[i] == n.atoms.netWmStateMaximizedVert;
            maximizedHorz |= states[i] == n.atoms.netWmStateMaximizedHorz;
            fullscreen |= states[i] == n.atoms.netWmStateFullscreen;
            hidden |= states[i] == n.atoms.netWmStateHidden;
        }
    }
    // The buffer is freed whenever Xlib returned one.
    if (data)
        XFree(data);

    const bool maximized = maximizedVert && maximizedHorz;
    const bool maximizedChanged = maximized != n.netMaximized;
    n.netMaximized = maximized;
    n.netFullscreen = fullscreen;

    if (hidden && n.mapped && !m_hidden) {
        // Some window managers keep a minimized window mapped.
        n.iconic = true;
        processSizeChange(SizeChange::Minimized, n.configuredSize);
    } else if (n.mapped && (fromMap || maximizedChanged || (n.iconic && !hidden))) {
        n.iconic = false;
        processSizeChange(maximized ? SizeChange::Maximized : SizeChange::Restored, n.configuredSize);
    }
}

// Minimized only clears m_visible, keeps m_maximized and skips the resize callback. Restored and
// Maximized always call it, even with an unchanged size. The GL context is made current first, so
// the callback can draw.
void X11Window::processSizeChange(SizeChange change, const Size& newSize)
{
    bool changed = false;
    switch (change) {
        case SizeChange::Restored:
            m_maximized = false;
            m_visible = true;
            changed = true;
            break;
        case SizeChange::Minimized:
            m_visible = false;
            break;
        case SizeChange::Maximized:
            m_maximized = true;
            m_visible = true;
            changed = true;
            break;
    }

    Native& n = *m_native;
    if (m_visible && n.eglContext != EGL_NO_CONTEXT)
        makeCurrent();

    // A minimized window still clamps the size but reports nothing until it is visible again.
    const Size size(std::clamp(newSize.width(), MinClientWidth, MaxClientWidth),
                    std::clamp(newSize.height(), MinClientHeight, MaxClientHeight));
    if (m_visible && (changed || size != m_size.load())) {
        m_size = size;
        if (m_resizeCallback)
            m_resizeCallback(size);
    }
}
