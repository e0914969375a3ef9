// g_platform, g_window and g_mouse: operating-system services, the one window and the cursors.
#include <cstdint>
#include <string_view>

#include "api/framework_api_parts.h"
#include "app/mouse.h"
#include "app/platform/platform.h"
#include "app/platform/platform_window.h"
#include "lua/lua_interface.h"

namespace {

// Key and button codes come from scripts as plain numbers: one outside the enumeration names nothing, and
// must not be cut down to 8 bits onto a real key or button.
bool isKeyCode(int64_t code) { return code >= 0 && code < PlatformWindow::KeyCount; }
// Accepts the closed range from MouseNoButton through MouseExtra2Button, so MouseNoButton itself
// counts as a valid code. A number below the first or above the last fails here, before any cast.
bool isButtonCode(int64_t code) { return code >= Fw::MouseNoButton && code <= Fw::MouseExtra2Button; }

// The && short-circuits, so g_window is asked only about a code that passed isKeyCode.
// static_cast<Fw::Key> therefore never gets a number such as -1 or KeyCount; those return false.
bool isKeyPressed(int64_t key) { return isKeyCode(key) && g_window.isKeyPressed(static_cast<Fw::Key>(key)); }

// Shared by g_window.isMouseButtonPressed and g_mouse.isPressed below, so both script names check
// the same range and ask the same window.
bool isButtonPressed(int64_t button)
{
    return isButtonCode(button) && g_window.isMouseButtonPressed(static_cast<Fw::MouseButton>(button));
}

} // namespace

namespace frameworkapi {

// Builds the g_platform table for scripts. Each bound member runs on the g_platform object,
// reached through the pointer the bind helper passes.
void registerPlatform()
{
    using P = Platform;
    // The helper fixes the table name and the instance, so each line below names only the script
    // function and the Platform member. It captures nothing because g_platform is a global.
    const auto bind = [](std::string_view name, auto member) {
        g_lua.bindSingletonFunction("g_platform", name, member, &g_platform);
    };
    // The singleton name is registered first; the binds below then fill it.
    g_lua.registerSingletonClass("g_platform");
    bind("spawnProcess", &P::spawnProcess);
    bind("getProcessId", &P::getProcessId);
    bind("isProcessRunning", &P::isProcessRunning);
    bind("copyFile", &P::copyFile);
    bind("fileExists", &P::fileExists);
    bind("removeFile", &P::removeFile);
    bind("killProcess", &P::killProcess);
    bind("getTempPath", &P::getTempPath);
    bind("openUrl", &P::openUrl);
    bind("getCPUName", &P::getCPUName);
    bind("getTotalSystemMemory", &P::getTotalSystemMemory);
    bind("getMemoryUsage", &P::getMemoryUsage);
    bind("getOSName", &P::getOSName);
    bind("getFileModificationTime", &P::getFileModificationTime);
    bind("getDevice", &P::getDevice);
    bind("getDeviceShortName", &P::getDeviceShortName);
    bind("getOsShortName", &P::getOsShortName);
    bind("isDesktop", &P::isDesktop);
    bind("isMobile", &P::isMobile);
    bind("isBrowser", &P::isBrowser);
    bind("isConsole", &P::isConsole);
    bind("openDir", &P::openDir);
}

// The changing functions queue their work for the render thread themselves and return at once.
void registerWindow()
{
    using W = PlatformWindow;
    // The window's address is taken once and captured by value, so every binding below targets the
    // object that g_window names when this runs.
    PlatformWindow* window = &g_window;
    const auto bind = [window](std::string_view name, auto member) {
        g_lua.bindSingletonFunction("g_window", name, member, window);
    };
    g_lua.registerSingletonClass("g_window");
    bind("move", &W::move);
    bind("resize", &W::resize);
    bind("show", &W::show);
    bind("hide", &W::hide);
    bind("poll", &W::poll);
    bind("maximize", &W::maximize);
    bind("restoreMouseCursor", &W::restoreMouseCursor);
    bind("setSystemCursor", &W::setSystemCursor);
    bind("showMouse", &W::showMouse);
    bind("hideMouse", &W::hideMouse);
    bind("setTitle", &W::setTitle);
    bind("setMouseCursor", &W::setMouseCursor);
    bind("setMinimumSize", &W::setMinimumSize);
    bind("setFullscreen", &W::setFullscreen);
    bind("setVerticalSync", &W::setVerticalSync);
    bind("setIcon", &W::setIcon);
    bind("setClipboardText", &W::setClipboardText);
    bind("getDisplaySize", &W::getDisplaySize);
    bind("getClipboardText", &W::getClipboardText);
    bind("getPlatformType", &W::getPlatformType);
    bind("getDisplayWidth", &W::getDisplayWidth);
    bind("getDisplayHeight", &W::getDisplayHeight);
    bind("getUnmaximizedSize", &W::getUnmaximizedSize);
    bind("getSize", &W::getSize);
    bind("getWidth", &W::getWidth);
    bind("getHeight", &W::getHeight);
    bind("getUnmaximizedPos", &W::getUnmaximizedPos);
    bind("getPosition", &W::getPosition);
    bind("getX", &W::getX);
    bind("getY", &W::getY);
    bind("getMousePosition", &W::getMousePosition);
    bind("getKeyboardModifiers", &W::getKeyboardModifiers);
    // These two are bound as static functions over the checked helpers rather than as the members.
    // A raw script number therefore passes the range check before it is cast to Fw::Key or
    // Fw::MouseButton.
    g_lua.bindClassStaticFunction("g_window", "isKeyPressed", &isKeyPressed);
    g_lua.bindClassStaticFunction("g_window", "isMouseButtonPressed", &isButtonPressed);
    bind("isVisible", &W::isVisible);
    bind("isFullscreen", &W::isFullscreen);
    bind("isMaximized", &W::isMaximized);
    bind("hasFocus", &W::hasFocus);
    bind("getDisplayDensity", &W::getDisplayDensity);
    // The key arrives as int64_t and is checked like isKeyPressed's. An out-of-range key is
    // dropped with no log and no error. The delay parameter is uint8_t.
    g_lua.bindClassStaticFunction("g_window", "setKeyDelay", [](int64_t key, uint8_t milliseconds) {
        if (isKeyCode(key))
            g_window.setKeyDelay(static_cast<Fw::Key>(key), milliseconds);
    });
}

// Binds the g_mouse members one by one on the g_mouse object, without the bind helper that the
// other two functions use.
void registerMouse()
{
    g_lua.registerSingletonClass("g_mouse");
    g_lua.bindSingletonFunction("g_mouse", "loadCursors", &Mouse::loadCursors, &g_mouse);
    g_lua.bindSingletonFunction("g_mouse", "addCursor", &Mouse::addCursor, &g_mouse);
    g_lua.bindSingletonFunction("g_mouse", "pushCursor", &Mouse::pushCursor, &g_mouse);
    g_lua.bindSingletonFunction("g_mouse", "popCursor", &Mouse::popCursor, &g_mouse);
    g_lua.bindSingletonFunction("g_mouse", "isCursorChanged", &Mouse::isCursorChanged, &g_mouse);
    g_lua.bindSingletonFunction("g_mouse", "setUseNativeCursor", &Mouse::setUseNativeCursor, &g_mouse);
    g_lua.bindSingletonFunction("g_mouse", "isUsingNativeCursor", &Mouse::isUsingNativeCursor, &g_mouse);
    // isPressed reuses isButtonPressed, which asks g_window, so the mouse table's button state
    // comes from the window, not from Mouse.
    g_lua.bindClassStaticFunction("g_mouse", "isPressed", &isButtonPressed);
    g_lua.bindSingletonFunction("g_mouse", "getCursorId", &Mouse::getCursorId, &g_mouse);
}

} // namespace frameworkapi
