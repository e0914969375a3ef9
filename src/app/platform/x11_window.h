// X11Window: the platform window on Linux: an Xlib window with an EGL window surface and an OpenGL ES 3
// context (Mesa), window-manager hints for title, icon, minimum size, maximize and fullscreen, the CLIPBOARD
// selection, Xcursor cursors made from images, and X11 events turned into input events. The one instance
// is `g_window`.
//
// Threads: as PlatformWindow. The native window and the context belong to the main thread; showMouse,
// hideMouse, getClipboardText and getDisplaySize also work from other threads (Xlib runs thread-safe, and
// clipboard reads use a connection of their own).
//
// Xlib and EGL headers stay out of this header: their macros (None, Status, Bool...) break other code.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/platform/platform_window.h"
#include "core/timer.h"

class X11Window : public PlatformWindow
{
public:
    X11Window();
    ~X11Window() override;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    void init() override;
    void terminate() override;
    void move(const Point& pos) override;
    void resize(const Size& size) override;
    void show() override;
    void hide() override;
    void maximize() override;
    void poll() override;
    void swapBuffers() override;
    // While frames go through shared memory (the pbuffer is never swapped, and exposed parts are put again),
    // except before the first frame of a new pbuffer.
    bool keepsPresentedFrame() const override;
    // Reads back and puts only the damaged rectangles while frames go through shared memory.
    void presentDamage(const std::vector<Rect>& damage) override;
    void showMouse() override;
    void hideMouse() override;
    // This platform's fatal-error box is the standard error stream.
    void displayFatalError(std::string_view message) override;
    void setMouseCursor(int cursorId) override;
    void restoreMouseCursor() override;
    // Names as on every platform ("arrow", "text", "pointer", ...); an unknown name gives the arrow.
    void setSystemCursor(const std::string& name) override;
    void setTitle(std::string_view title) override;
    void setMinimumSize(const Size& minimumSize) override;
    void setFullscreen(bool fullscreen) override;
    void setVerticalSync(bool enable) override;
    void setIcon(const std::string& file) override;
    void setClipboardText(std::string_view text) override;
    // The title bar belongs to the window manager here: nothing to set.
    void setTitleBarColor(const Color& color) override {}
    // The primary monitor's size (XRandR), else the screen's.
    Size getDisplaySize() override;
    std::string getClipboardText() override;
    std::string getPlatformType() override { return "X11-EGL"; }
    int internalLoadMouseCursor(const std::shared_ptr<Image>& image, const Point& hotSpot) override;

    // An X11 keysym (the key's unshifted symbol) to the client's key; see x11_keys.h.
    Fw::Key translateKey(uint32_t keysym, bool numLockOn) const;

    // Binds the context to the window surface for drawing and reading (main thread).
    void makeCurrent();

    // Xlib found the connection to the server broken (its I/O error handler, any thread); never returns, see
    // setOnDisplayLost.
    [[noreturn]] void connectionLost() { loseDisplay(); }

    // The X11 window id, 0 before init: lets tools and tests find the window.
    unsigned long getNativeWindow() const;
    // The image cursor in use (-1 for none) and its animation frame; main thread.
    int getCursorIndex() const { return m_cursorIndex; }
    int getCursorFrame() const { return m_cursorFrame; }

private:
    struct Native; // Xlib and EGL handles, defined by the X11 source files

    void createWindow();
    // Posts a change of the native window to the main thread (g_renderDispatcher; at once when called there).
    // Skipped once the display is lost: the dispatcher's last events then run on a thread of the ending.
    void postToMainThread(std::function<void()> operation);
    // A server that went away hangs the connection up: found here even before Xlib next reads (main thread).
    void watchConnection();
    // The EGL display and configuration (before the window: the window takes the configuration's visual).
    void initGL();
    // The window surface and the context, once the window exists.
    void createGLSurface();
    // Software GL on a server with MIT-SHM: draw into a pbuffer and present through shared memory.
    void choosePresentPath();
    // Back to the window surface and EGL's swap (a shared segment could not be made).
    void useWindowSurface();
    // swapBuffers, putting only `damage` when given.
    void presentFrame(const std::vector<Rect>* damage);
    void releaseGL();
    // Shows the pointer until its display count is at least 0, without any image cursor.
    void useDefaultCursor();
    void applyCursor();
    void updateCursorAnimation();
    // The native fullscreen switch (main thread).
    void applyFullscreen(bool fullscreen);

    // Event handling (x11_events.cpp).
    void processEvents();
    void handleEvent(void* event);
    void updateState(bool fromMap);
    enum class SizeChange { Restored, Minimized, Maximized };
    void processSizeChange(SizeChange change, const Size& newSize);
    void serveSelectionRequest(void* request);

    std::unique_ptr<Native> m_native;
    bool m_hidden{true};
    int m_cursorIndex{-1};
    int m_cursorFrame{0};
    Timer m_cursorTimer;
    std::atomic<int> m_cursorDisplayCount{0}; // the pointer shows while it is 0 or more
};
