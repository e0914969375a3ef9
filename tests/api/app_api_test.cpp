/*
 * Checks, through Lua scripts run by the ApiTest fixture, that the globals scripts rely on exist
 * and that g_app, g_window, g_mouse and g_platform report and change state as scripts expect.
 * These are process-wide singletons, so most tests that change them (names, target fps, HUD scale,
 * pressed keys, device, native cursor) set them back before ending. The C++ checks after each
 * script confirm what the script left behind. WindowInput re-exports protected PlatformWindow
 * members, and tests reach them on g_window through member pointers to set key and button state
 * without real input events.
 */
#include <unistd.h>

#include "api/api_test_fixture.h"
#include "app/graphical_application.h"
#include "app/platform/platform.h"
#include "app/platform/platform_window.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Each name is looked up in _G and its Lua type compared, with the name as eq's label so a failure
// says which one is missing. Each class is expected as three tables: the class itself, its
// _fieldmethods and its _mt.
TEST_F(ApiTest, EveryRegisteredTableIsPresent)
{
    expectPasses({"Tables", R"(
        for _, name in ipairs({'torect', 'topoint', 'tocolor', 'tosize', 'recttostring', 'pointtostring',
                               'colortostring', 'sizetostring', 'iptostring', 'stringtoip',
                               'listSubnetAddresses', 'ucwords', 'regexMatch'}) do
          eq(type(_G[name]), 'function', name)
        end
        for _, name in ipairs({'g_platform', 'g_app', 'g_crypt', 'g_clock', 'g_configs', 'g_logger', 'g_http',
                               'g_modules', 'g_dispatcher', 'g_resources', 'g_stats', 'g_window', 'g_mouse'}) do
          eq(type(_G[name]), 'table', name)
        end
        for _, name in ipairs({'LoginHttp', 'Config', 'Module', 'Event', 'ScheduledEvent'}) do
          for _, suffix in ipairs({'', '_fieldmethods', '_mt'}) do
            eq(type(_G[name .. suffix]), 'table', name .. suffix)
          end
        end
        -- both groups of the application's functions share one table
        eq(type(g_app.getName), 'function')
        eq(type(g_app.getFps), 'function'))"});
}

TEST_F(ApiTest, ApplicationNamesAndBuildFacts)
{
    // The current names are saved before the script overwrites them and restored at the end,
    // because every later test shares g_app.
    const std::string name = g_app.getName();
    const std::string compactName = g_app.getCompactName();
    const std::string organization = g_app.getOrganizationName();
    // The build facts are the values this test build reports. The build date is matched by a Lua
    // pattern instead: three letters, a day number and a four-digit year.
    expectPasses({"App", R"(
        g_app.setName('Test Name')
        g_app.setCompactName('testname')
        g_app.setOrganizationName('testorg')
        eq(g_app.getName(), 'Test Name')
        eq(g_app.getCompactName(), 'testname')
        eq(g_app.getVersion(), '4.x')
        eq(g_app.getBuildCommit(), 'desenv')
        eq(g_app.getBuildType(), '')
        eq(g_app.getBuildRevision(), '0.000')
        eq(g_app.getBuildArch(), 'x64')
        eq(g_app.getOs(), 'linux')
        eq(type(g_app.getBuildCompiler()), 'string')
        assert(g_app.getBuildDate():match('^%a%a%a +%d+ %d%d%d%d$'), g_app.getBuildDate())
        eq({g_app.isRunning(), g_app.isStopping()}, {false, false})
        eq(g_app.getStartupOptions(), ''))"});
    // Checked from C++ because the script sets the organization name but never reads it back.
    EXPECT_EQ(g_app.getOrganizationName(), "testorg");
    g_app.setName(name);
    g_app.setCompactName(compactName);
    g_app.setOrganizationName(organization);
}

TEST_F(ApiTest, ApplicationFrameRatesAndDrawingSwitches)
{
    // The script expects a target of 60 at the start. resetTargetFps makes it 0, and the script
    // sets it back to 60 before ending. Max fps is left at 0.
    expectPasses({"Fps", R"(
        eq(g_app.getTargetFps(), 60)
        g_app.setMaxFps(500)
        eq(g_app.getMaxFps(), 500)
        g_app.resetTargetFps()
        eq(g_app.getTargetFps(), 0)
        g_app.setTargetFps(60)
        g_app.setMaxFps(0)
        eq(g_app.getFps(), g_app.getGraphicsFps())
        eq(g_app.getProcessingFps(), 0)
        eq(g_app.isOnInputEvent(), false)
        g_app.setDrawTexts(false)
        eq(g_app.isDrawingTexts(), false)
        g_app.setDrawTexts(true)
        eq(g_app.isDrawingTexts(), true))"});
    // Confirms that the script's own restore step reached the shared g_app.
    EXPECT_EQ(g_app.getTargetFps(), 60);
}

TEST_F(ApiTest, HudScaleIsTheWindowsDisplayDensity)
{
    // The HUD scale is seen through the window's display density. In the values tried here,
    // isScaled is true at 2 and false at 1.
    expectPasses({"HudScale", R"(
        eq(g_app.isScaled(), false)
        g_app.setHUDScale(2)
        eq(g_app.isScaled(), true)
        eq(g_window.getDisplayDensity(), 2)
        g_app.setHUDScale(1)
        eq(g_app.isScaled(), false))"});
}

TEST_F(ApiTest, HudScaleRefusesScalesThatAreNotPositive)
{
    // 1.5 is set first so each refused value can be shown to leave the density at 1.5. 0/0 yields
    // NaN and math.huge yields infinity. The last line returns the scale to 1.
    expectPasses({"BadHudScale", R"(
        g_app.setHUDScale(1.5)
        for _, scale in ipairs({0, -2, 0 / 0, math.huge}) do
          g_app.setHUDScale(scale)
          eq(g_window.getDisplayDensity(), 1.5, tostring(scale))
        end
        g_app.setHUDScale(1))"});
    // One warning per refused scale, in the order tried, each naming the value as formatted text
    // shows it.
    EXPECT_THAT(logged(Fw::LogWarning), ElementsAre(HasSubstr("scale 0"), HasSubstr("scale -2"),
                                                    HasSubstr("nan"), HasSubstr("scale inf")));
}

// The window's key and button states, as its own input handling sets them.
struct WindowInput : PlatformWindow
{
    using PlatformWindow::m_keys;
    using PlatformWindow::m_mouseButtonsPressed;
    using PlatformWindow::processKeyDown;
    using PlatformWindow::processKeyUp;
};

TEST_F(ApiTest, CodesBeyondTheKeysAndButtonsAreNeverPressed)
{
    (g_window.*(&WindowInput::processKeyDown))(Fw::KeyA);
    // Sets only the left-button bit in the pressed mask, written directly through the exposed
    // member instead of through a button event.
    g_window.*(&WindowInput::m_mouseButtonsPressed) = 1u << Fw::MouseLeftButton;
    // 65 is A, 1 the left button; each code below lands on them when cut to 8 bits or used as a shift.
    expectPasses({"Codes", R"(
        eq({g_window.isKeyPressed(65), g_window.isMouseButtonPressed(1), g_mouse.isPressed(1)}, {true, true, true})
        for _, key in ipairs({65 + 256, 65 - 256, 151, 4294967296 + 65}) do
          eq(g_window.isKeyPressed(key), false, 'key ' .. key)
        end
        for _, button in ipairs({33, 1 + 256, -255, 6}) do
          eq(g_window.isMouseButtonPressed(button), false, 'button ' .. button)
          eq(g_mouse.isPressed(button), false, 'g_mouse button ' .. button)
        end
        g_window.setKeyDelay(65 + 256, 200))"});
    // setKeyDelay with a code that aliases A must not write into A's slot, so A keeps the default
    // delay.
    EXPECT_EQ((g_window.*(&WindowInput::m_keys))[Fw::KeyA].delay.load(), PlatformWindow::DefaultKeyDelay);

    (g_window.*(&WindowInput::processKeyUp))(Fw::KeyA);
    // Clears the button mask so later tests see no button pressed; key A was released on the line
    // before.
    g_window.*(&WindowInput::m_mouseButtonsPressed) = 0;
}

TEST_F(ApiTest, PlatformFactsAndFiles)
{
    // The source file lives in the fixture's dir, and both full paths are handed to the script as
    // the globals native and copy.
    dir.write("native.txt", "n");
    const std::string native = (dir / "native.txt").string();
    const std::string copy = (dir / "copy.txt").string();
    g_lua.pushString(native);
    g_lua.setGlobal("native");
    g_lua.pushString(copy);
    g_lua.setGlobal("copy");
    // Pins the device so the script's getDevice and is* checks do not depend on the host; a
    // default Device is restored at the end.
    g_platform.setDevice({DeviceType::Desktop, OperatingSystem::Linux});
    // The process id is spliced into the script text so the script compares against getpid. Device
    // fields come back as numbers (type 1, os 2 for this device). Short names are looked up by
    // number, and device number 3 gives an empty string. After the copy is removed, its
    // modification time reads 0.
    expectPasses({"Platform", R"(
        eq(g_platform.getProcessId(), )" + std::to_string(getpid()) + R"()
        eq(g_platform.getDevice(), {type = 1, os = 2})
        eq(g_platform.getOsShortName(0), 'linux')
        eq({g_platform.isDesktop(), g_platform.isMobile(), g_platform.isBrowser(), g_platform.isConsole()},
           {true, false, false, false})
        eq(g_platform.getDeviceShortName(2), 'mobile')
        eq(g_platform.getDeviceShortName(3), '')
        eq(g_platform.getOsShortName(5), 'ios')
        eq(g_platform.fileExists(native), true)
        eq(g_platform.copyFile(native, copy), true)
        eq(g_platform.removeFile(copy), true)
        eq(g_platform.fileExists(copy), false)
        assert(g_platform.getFileModificationTime(native) > 0)
        eq(g_platform.getFileModificationTime(copy), 0)
        eq(g_platform.getTempPath():sub(-1), '/')
        assert(g_platform.getTotalSystemMemory() > 0)
        eq(type(g_platform.getOSName()), 'string'))"});
    // Restores a default-constructed Device so later tests see no pinned device.
    g_platform.setDevice(Device{});
}

} // namespace

namespace {

// Only what needs no open window: unknown cursors and the window's platform name.
TEST_F(ApiTest, MouseRefusesUnknownCursorsWithoutAWindow)
{
    // The native-cursor flag is flipped and then set back to its first value, so the shared
    // g_mouse ends as it began. An unknown cursor name gives id -1, and pushing it fails without
    // marking the cursor changed.
    expectPasses({"Mouse", R"(
        eq(g_mouse.getCursorId('no-such-cursor'), -1)
        eq(g_mouse.pushCursor('no-such-cursor'), false)
        eq(g_mouse.isCursorChanged(), false)
        local native = g_mouse.isUsingNativeCursor()
        g_mouse.setUseNativeCursor(not native)
        eq(g_mouse.isUsingNativeCursor(), not native)
        g_mouse.setUseNativeCursor(native)
        eq(g_window.getPlatformType(), 'X11-EGL')
        eq(g_window.isKeyPressed(151), false))"});
}

} // namespace
