// The native handles of X11Window. Included only by the X11 source files, after their other headers:
// Xlib's and EGL's headers define macros (None, Status, Bool...) that break other code.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/platform/x11_window.h"

// After every other header: see above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <EGL/egl.h>

#include "app/platform/egl_compiler_warm_up.h"
#include "app/platform/x11_shm_presenter.h"

struct X11Window::Native
{
    // Cursors made from images: one X cursor per animation frame, with each frame's delay.
    struct WindowCursor
    {
        std::vector<Cursor> frames;
        std::vector<int> delays; // milliseconds
    };

    Display* display{nullptr};
    int screen{0};
    Window root{0};
    Window window{0};
    Colormap colormap{0};
    Time lastEventTime{CurrentTime};
    bool detectableAutoRepeat{false};

    // Modifier bits of the event state that carry Alt, the logo keys and Num Lock on this keyboard.
    unsigned int altMask{Mod1Mask};
    unsigned int metaMask{Mod4Mask};
    unsigned int numLockMask{Mod2Mask};

    // What the window manager last said of the window (_NET_WM_STATE, WM_STATE).
    bool netMaximized{false};
    bool netFullscreen{false};
    bool iconic{false};
    bool mapped{false};
    Size configuredSize;

    Cursor defaultCursor{0};
    Cursor blankCursor{0};
    Cursor currentCursor{0}; // 0 means the default cursor
    std::vector<WindowCursor> cursors;
    std::map<std::string, Cursor> systemCursors; // loaded on first use
    std::mutex cursorMutex; // showMouse/hideMouse come from any thread

    EGLConfig eglConfig{nullptr};
    EGLContext eglContext{EGL_NO_CONTEXT};
    EGLDisplay eglDisplay{EGL_NO_DISPLAY};
    EGLSurface eglSurface{EGL_NO_SURFACE}; // the surface drawn to: the window's, or the pbuffer below
    // Software GL: frames are drawn into a pbuffer of the window's size and put through shared memory.
    bool eglConfigHasPbuffer{false};
    Size pbufferSize;
    bool pbufferFresh{false}; // holds no frame yet
    std::unique_ptr<X11ShmPresenter> presenter;
    // Runs from the GL context's making until the first frame is presented.
    std::unique_ptr<EglCompilerWarmUp> compilerWarmUp;
    Visual* visual{nullptr};
    int depth{0};

    // The CLIPBOARD text this window offers (Latin-1), and the connection that reads other clients' text.
    std::mutex clipboardMutex; // guards clipboardText
    std::string clipboardText;
    std::mutex clipboardReadMutex; // guards the reading connection
    Display* clipboardDisplay{nullptr};
    Window clipboardWindow{0};

    struct Atoms
    {
        Atom wmProtocols, wmDeleteWindow, wmState, netWmState, netWmStateMaximizedVert, netWmStateMaximizedHorz,
            netWmStateFullscreen, netWmStateHidden, netWmName, netWmIconName, netWmIcon, netWmPid, utf8String,
            clipboard, targets, text, incr, selectionProperty;
    } atoms{};

    void internAtoms(Display* connection);
    // Adds (1) or removes (0) window-manager states through the root window, as EWMH asks of mapped windows.
    void sendNetWmState(long action, Atom first, Atom second);
    // Writes _NET_WM_STATE directly: the window manager reads it when the window is mapped.
    void writeNetWmState(bool maximized, bool fullscreen);
    void setSizeHints(const Size& minimumSize, const Point* position);
    Size readDisplaySize();
};

// Logs the renderer, version and vendor of the current context.
void logGLRenderer();
