// PlatformWindow: the client's one top-level window, as every platform sees it: geometry, visibility and
// focus flags, the input event under construction, key states with the client's own auto-repeat, the
// application's three callbacks and the key listeners. `g_window` is the one instance (the X11 window here).
//
// Threads: the native window, its events and its GL context belong to the main (render) thread; init, poll,
// swapBuffers and terminate run there, and do nothing but warn when called from another thread. Operations that change the native window may be called from any
// thread: they are posted to `g_renderDispatcher` (run at once on the main thread, otherwise at its next
// dispatcher poll). Accessors read without locking from any thread; the values they read are atomics written
// by the main thread (and by the caller for the fullscreen and vertical-sync flags).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "app/platform/input_event.h"
#include "core/color.h"
#include "core/point.h"
#include "core/rect.h"
#include "core/size.h"
#include "core/timer.h"

class Image;

class PlatformWindow
{
public:
    using CloseCallback = std::function<void()>;
    using ResizeCallback = std::function<void(const Size&)>;
    using InputEventCallback = std::function<void(const InputEvent&)>;
    using DisplayLostCallback = std::function<void()>;

    // The exit status of a client whose display went away (the I/O error of sysexits.h).
    static constexpr int DisplayLostExitStatus = 74;

    static constexpr int KeyCount = Fw::LastKey + 1;
    static constexpr uint8_t DefaultKeyDelay = 30; // milliseconds between repeated presses of a held key

    PlatformWindow();

    // The operations, in their fixed order.
    virtual void init() = 0;
    virtual void terminate() = 0;
    virtual void move(const Point& pos) = 0;
    // Ignored when smaller than the minimum size in either dimension; keeps the client area's top-left.
    virtual void resize(const Size& size) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // On a hidden window only remembers that the next show maximizes.
    virtual void maximize() = 0;
    // Main thread, once per frame: auto-repeat scan, native events, cursor animation.
    virtual void poll() = 0;
    virtual void swapBuffers() = 0;
    // True when the drawn surface still holds the last presented frame after swapBuffers and the window shows
    // it until the next one: an unchanged frame need not be drawn or presented again, and the next frame may
    // redraw only what changed (main thread).
    virtual bool keepsPresentedFrame() const { return false; }
    // swapBuffers for a frame that differs from the one presented last only inside `damage` (window
    // coordinates from the top-left corner); a surface that cannot put parts presents the whole frame.
    virtual void presentDamage(const std::vector<Rect>& damage) { swapBuffers(); }
    // A display count as the pointer's visibility: shown while it is 0 or more.
    virtual void showMouse() = 0;
    virtual void hideMouse() = 0;
    virtual void displayFatalError(std::string_view message) {}
    // Loads an image file of the virtual file system (".png" when it has no file type) as a cursor.
    // Returns the cursor id, or -1 with an error logged.
    virtual int loadMouseCursor(const std::string& file, const Point& hotSpot);
    virtual void setMouseCursor(int cursorId) = 0;
    virtual void restoreMouseCursor() = 0;
    virtual void setSystemCursor(const std::string& name) {}
    // Latin-1 text.
    virtual void setTitle(std::string_view title) = 0;
    virtual void setMinimumSize(const Size& minimumSize) = 0;
    // The flag changes at once in the caller's thread; the native switch is posted.
    virtual void setFullscreen(bool fullscreen) = 0;
    virtual void setVerticalSync(bool enable) = 0;
    virtual void setIcon(const std::string& file) = 0;
    // Latin-1 text.
    virtual void setClipboardText(std::string_view text) = 0;
    virtual void setTitleBarColor(const Color& color) {}
    virtual Size getDisplaySize() = 0;
    // Latin-1 text; empty when there is none or it cannot be read.
    virtual std::string getClipboardText() = 0;
    virtual std::string getPlatformType() = 0;
    // The image must have 4 channels; returns the cursor id or -1.
    virtual int internalLoadMouseCursor(const std::shared_ptr<Image>& image, const Point& hotSpot) = 0;
    virtual void onDisplayDensityChange() {}

    virtual ~PlatformWindow() = default;

    Size getSize() const { return m_size; }
    int getWidth() const { return getSize().width(); }
    int getHeight() const { return getSize().height(); }
    Size getMinimumSize() const { return m_minimumSize; }
    Point getPosition() const { return m_position; }
    int getX() const { return getPosition().x; }
    int getY() const { return getPosition().y; }
    Size getUnmaximizedSize() const { return m_unmaximizedSize; }
    Point getUnmaximizedPos() const { return m_unmaximizedPos; }
    Point getMousePosition() const { return m_mousePosition; }
    uint32_t getKeyboardModifiers() const { return m_keyboardModifiers; }
    int getDisplayWidth() { return getDisplaySize().width(); }
    int getDisplayHeight() { return getDisplaySize().height(); }

    bool isVisible() const { return m_visible; }
    bool isFullscreen() const { return m_fullscreen; }
    bool isMaximized() const { return m_maximized; }
    bool isVerticalSync() const { return m_verticalSync; }
    bool hasFocus() const { return m_focused; }

    // The divisor of mouse coordinates (the application's HUD scale). The application calls
    // onDisplayDensityChange after changing it.
    float getDisplayDensity() const { return m_displayDensity; }
    void setDisplayDensity(float density) { m_displayDensity = density; }

    // Codes above the last key are never pressed and have no delay.
    bool isKeyPressed(Fw::Key key) const;
    // Button 0 asks whether any button is pressed; codes above the last button are never pressed.
    bool isMouseButtonPressed(Fw::MouseButton button) const;
    void setKeyDelay(Fw::Key key, uint8_t milliseconds);

    void setOnClose(CloseCallback callback) { m_closeCallback = std::move(callback); }
    void setOnResize(ResizeCallback callback) { m_resizeCallback = std::move(callback); }
    void setOnInputEvent(InputEventCallback callback) { m_inputEventCallback = std::move(callback); }
    void addKeyListener(InputEventCallback listener) { m_keyListeners.push_back(std::move(listener)); }
    // Called once when the connection to the display is gone, on the thread that found out, whose native call
    // cannot go on: the callback must hand the program's end to another thread and return, after which that
    // thread stays parked for good. Without a callback the process exits with DisplayLostExitStatus.
    void setOnDisplayLost(DisplayLostCallback callback) { m_displayLostCallback = std::move(callback); }
    // Once true, the window makes no more native calls from any thread.
    bool isDisplayLost() const { return m_displayLost; }

    // Keeps the last windowed geometry: copies position and size while neither maximized nor fullscreen.
    void updateUnmaximizedCoords();

protected:
    struct KeyState
    {
        int64_t firstTime{0}; // clock milliseconds when the key went down
        int64_t lastTime{0};  // clock milliseconds of its last press event
        std::atomic<bool> pressed{false};
        std::atomic<uint8_t> delay{DefaultKeyDelay};
    };

    // Key handling, main thread. Modifier codes only set or clear their modifier bit.
    void processKeyDown(Fw::Key key);
    void processKeyUp(Fw::Key key);
    // Key-up for every pressed key, then no modifiers and no pressed buttons.
    void releaseAllKeys();
    // First step of poll: presses for held keys at each key's delay, at most once every 2 ms.
    void updateKeyRepeat();

    void fireInputEvent();
    void fireKeyListeners();
    void setKeyboardModifiers(uint32_t modifiers);
    void setMousePosition(const Point& position);

    // What a platform does on finding its display gone (see setOnDisplayLost); never returns.
    [[noreturn]] void loseDisplay();

    // True on the main thread; elsewhere warns that the named operation was ignored and returns false.
    static bool isOnMainThread(std::string_view operation);

    static bool isModifierKey(Fw::Key key);
    static uint32_t modifierOf(Fw::Key key);

    absl::flat_hash_map<uint32_t, Fw::Key> m_keyMap; // platform key code to framework key
    std::array<KeyState, KeyCount> m_keys;
    Timer m_keyRepeatTimer;
    std::atomic<Size> m_size{Size(-1, -1)};
    std::atomic<Size> m_minimumSize{Size(-1, -1)};
    std::atomic<Point> m_position{Point(0, 0)};
    std::atomic<Size> m_unmaximizedSize{Size(-1, -1)};
    std::atomic<Point> m_unmaximizedPos{Point(0, 0)};
    InputEvent m_inputEvent; // main thread only; the atomics below mirror what other threads may read
    std::atomic<uint32_t> m_keyboardModifiers{0};
    std::atomic<Point> m_mousePosition{Point(0, 0)};
    std::atomic<uint32_t> m_mouseButtonsPressed{0}; // bit 1 << button while that button is down
    std::atomic<bool> m_visible{false};
    std::atomic<bool> m_focused{false};
    std::atomic<bool> m_fullscreen{false};
    std::atomic<bool> m_maximized{false};
    std::atomic<bool> m_verticalSync{false};
    std::atomic<float> m_displayDensity{1.0f};
    std::atomic<bool> m_displayLost{false};
    CloseCallback m_closeCallback;
    ResizeCallback m_resizeCallback;
    InputEventCallback m_inputEventCallback;
    DisplayLostCallback m_displayLostCallback;
    std::vector<InputEventCallback> m_keyListeners;
};

extern PlatformWindow& g_window;
