/*
 * Implements the platform-independent half of the window: cursor image checks, main-thread guards
 * and the key state machine. Native code feeds processKeyDown and processKeyUp and calls
 * updateKeyRepeat each poll. These update m_keys, reuse the single m_inputEvent record and pass it
 * to the input callback. The sequence is KeyDown then KeyPress on press, further KeyPress events
 * while the key is held, and KeyUp on release. Modifier keys only change the mirrored modifier
 * mask.
 */
#include "app/platform/platform_window.h"

#include <unistd.h>

#include <cstdlib>

#include "core/clock.h"
#include "core/logger.h"
#include "core/thread_number.h"
#include "graphics/image.h"

namespace {

// The repeat scan runs at most this often, whatever the frame rate.
constexpr int64_t KeyRepeatScanInterval = 2;

} // namespace

PlatformWindow::PlatformWindow() = default;

int PlatformWindow::loadMouseCursor(const std::string& file, const Point& hotSpot)
{
    const auto image = Image::load(file);
    if (!image) {
        g_logger.traceError("unable to load cursor image file {}", file);
        return -1;
    }
    if (image->getBpp() != 4) {
        g_logger.error("The cursor image must have 4 channels");
        return -1;
    }
    return internalLoadMouseCursor(image, hotSpot);
}

void PlatformWindow::loseDisplay()
{
    // exchange lets only the first thread to find the display gone log it and run the callback.
    // Any later caller goes straight to parking.
    if (!m_displayLost.exchange(true)) {
        g_logger.error("The connection to the display was lost");
        if (!m_displayLostCallback)
            std::exit(DisplayLostExitStatus);
        m_displayLostCallback();
    }
    // This thread is inside a native call that cannot go on; another thread ends the process.
    for (;;)
        pause();
}

bool PlatformWindow::isOnMainThread(std::string_view operation)
{
    if (stdext::threadNumber() == g_mainThreadNumber)
        return true;
    g_logger.warning("Window operation '{}' ignored: it may run on the main thread only", operation);
    return false;
}

bool PlatformWindow::isKeyPressed(Fw::Key key) const
{
    return key < KeyCount && m_keys[key].pressed;
}

bool PlatformWindow::isMouseButtonPressed(Fw::MouseButton button) const
{
    if (button == Fw::MouseNoButton)
        return m_mouseButtonsPressed != 0;
    if (button > Fw::MouseExtra2Button)
        return false;
    // The bit index is the button code, so bit 0 is unused. E.g. MouseRightButton (2) tests the
    // mask 0x4.
    return (m_mouseButtonsPressed & (1u << button)) != 0;
}

void PlatformWindow::setKeyDelay(Fw::Key key, uint8_t milliseconds)
{
    if (key < KeyCount)
        m_keys[key].delay = milliseconds;
}

void PlatformWindow::updateUnmaximizedCoords()
{
    if (!m_maximized && !m_fullscreen) {
        m_unmaximizedPos = m_position.load();
        m_unmaximizedSize = m_size.load();
    }
}

bool PlatformWindow::isModifierKey(Fw::Key key)
{
    return modifierOf(key) != Fw::KeyboardNoModifier;
}

uint32_t PlatformWindow::modifierOf(Fw::Key key)
{
    switch (key) {
        case Fw::KeyCtrl: return Fw::KeyboardCtrlModifier;
        case Fw::KeyShift: return Fw::KeyboardShiftModifier;
        case Fw::KeyAlt: return Fw::KeyboardAltModifier;
        case Fw::KeyMeta: return Fw::KeyboardMetaModifier;
        default: return Fw::KeyboardNoModifier;
    }
}

void PlatformWindow::setKeyboardModifiers(uint32_t modifiers)
{
    // Both the event record and the atomic mirror are written, so later events and other threads
    // see the same value.
    m_inputEvent.keyboardModifiers = modifiers;
    m_keyboardModifiers = modifiers;
}

void PlatformWindow::setMousePosition(const Point& position)
{
    m_inputEvent.mousePos = position;
    m_mousePosition = position;
}

void PlatformWindow::fireInputEvent()
{
    if (m_inputEventCallback)
        m_inputEventCallback(m_inputEvent);
}

void PlatformWindow::fireKeyListeners()
{
    for (const auto& listener : m_keyListeners)
        listener(m_inputEvent);
}

void PlatformWindow::processKeyDown(Fw::Key key)
{
    if (key == Fw::KeyUnknown || key >= KeyCount)
        return;
    if (isModifierKey(key)) {
        // Ctrl's mask 0x11 is set and later cleared as one, so its two bits never differ.
        setKeyboardModifiers(m_inputEvent.keyboardModifiers | modifierOf(key));
        return;
    }

    KeyState& state = m_keys[key];
    // The system's own repeated key-down messages add nothing: the client repeats by itself.
    if (state.pressed)
        return;
    state.pressed = true;
    state.lastTime = -1;

    m_inputEvent.reset(Fw::KeyDownInputEvent);
    m_inputEvent.keyCode = key;
    // Without a callback the method returns here: no event is sent, yet the key stays pressed for
    // isKeyPressed and repeat scans.
    if (!m_inputEventCallback)
        return;
    m_inputEventCallback(m_inputEvent);

    m_inputEvent.reset(Fw::KeyPressInputEvent);
    m_inputEvent.keyCode = key;
    // firstTime is the base of autoRepeatTicks, and lastTime starts the repeat delay. E.g. down at
    // 1000 ms with a delay of 30 repeats at the first scan at or after 1030.
    state.lastTime = state.firstTime = g_clock.millis();
    m_inputEventCallback(m_inputEvent);
}

void PlatformWindow::processKeyUp(Fw::Key key)
{
    if (key == Fw::KeyUnknown || key >= KeyCount)
        return;
    if (isModifierKey(key)) {
        setKeyboardModifiers(m_inputEvent.keyboardModifiers & ~modifierOf(key));
        return;
    }

    // Num Lock changes what the keypad sends: release its digits first so none stays stuck.
    if (key == Fw::KeyNumLock) {
        // Each digit goes through processKeyUp itself, so it gets its own KeyUp before Num Lock's.
        for (int digit = Fw::KeyNumpad0; digit <= Fw::KeyNumpad9; ++digit) {
            if (m_keys[digit].pressed)
                processKeyUp(static_cast<Fw::Key>(digit));
        }
    }

    KeyState& state = m_keys[key];
    // Releasing a key that is not held, e.g. one already released by releaseAllKeys, sends
    // nothing.
    if (!state.pressed)
        return;
    state.pressed = false;
    if (m_inputEventCallback) {
        m_inputEvent.reset(Fw::KeyUpInputEvent);
        m_inputEvent.keyCode = key;
        m_inputEventCallback(m_inputEvent);
    }
}

void PlatformWindow::releaseAllKeys()
{
    for (int key = 0; key < KeyCount; ++key) {
        if (m_keys[key].pressed)
            processKeyUp(static_cast<Fw::Key>(key));
    }
    // Modifier keys are never marked in m_keys, so the loop cannot clear them. Their bits are
    // cleared here instead.
    setKeyboardModifiers(Fw::KeyboardNoModifier);
    m_mouseButtonsPressed = 0;
}

void PlatformWindow::updateKeyRepeat()
{
    if (m_keyRepeatTimer.ticksElapsed() < KeyRepeatScanInterval)
        return;
    m_keyRepeatTimer.restart();

    const int64_t now = g_clock.millis();
    for (int key = 0; key < KeyCount; ++key) {
        KeyState& state = m_keys[key];
        // E.g. delay 30 and lastTime 1000: a scan at 1029 skips the key, and one at 1031 sends a
        // press.
        if (!state.pressed || now - state.lastTime < state.delay)
            continue;
        if (m_inputEventCallback) {
            m_inputEvent.reset(Fw::KeyPressInputEvent);
            m_inputEvent.keyCode = static_cast<Fw::Key>(key);
            // E.g. firstTime 1000 and now 1031 give autoRepeatTicks 31.
            m_inputEvent.autoRepeatTicks = static_cast<int32_t>(now - state.firstTime);
            m_inputEventCallback(m_inputEvent);
        }
        // lastTime advances even without a callback, so no backlog of repeats builds up.
        state.lastTime = now;
    }
}
