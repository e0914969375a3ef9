/*
 * Tests Application the way the program starts it: the resource system starts once per suite, and
 * each init makes a Lua state that is closed afterwards. TestApplication turns run into a no-op
 * and counts close calls while keeping the base behaviour of close. This lets the tests check
 * startup arguments, signal handling, default identity and the script hooks onClose and onExit
 * without any main loop.
 */
#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/platform/platform.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "lua/lua_interface.h"

namespace {

// The program entry starts the virtual file system before the application; so do these tests.
class ApplicationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { g_resources.init("app_tests"); }
    static void TearDownTestSuite() { g_resources.terminate(); }
    // Each init makes a Lua state of its own; the last one goes with the test.
    void TearDown() override
    {
        // A test that already closed its state leaves none, so this check avoids closing it twice.
        if (g_lua.hasState())
            g_lua.closeLuaState();
    }
};

class TestApplication : public Application
{
public:
    void run() override {}
    // Every close call is counted, including ones a script vetoes; the result is whatever the base
    // close returns.
    bool close() override
    {
        ++closes;
        return Application::close();
    }

    int closes{0};
};

} // namespace

TEST_F(ApplicationTest, StartupOptionsJoinTheArgumentsAfterTheProgram)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string options;
        bool mobile;
    };
    // Options join each argument after the program, each preceded by one space: {"/bin/client",
    // "a", "b c"} gives " a b c". An argument such as "--x-mobile-y" makes the device mobile.
    const std::vector<Case> cases{
        {{"/bin/client"}, "", false},
        {{"/bin/client", "a", "b c"}, " a b c", false},
        {{"/bin/client", "--x-mobile-y"}, " --x-mobile-y", true},
    };
    for (const auto& c : cases) {
        TestApplication app;
        auto args = c.args;
        // The device is reset to desktop Linux before every init, so one case's switch to mobile
        // does not carry into the next.
        g_platform.setDevice({DeviceType::Desktop, OperatingSystem::Linux});
        app.init(args, nullptr);
        EXPECT_EQ(app.getStartupOptions(), c.options);
        EXPECT_EQ(app.getStartupArgs(), c.args);
        EXPECT_EQ(g_platform.getDevice().type == DeviceType::Mobile, c.mobile) << c.options;
        g_lua.closeLuaState(); // the next init makes a fresh one
    }
}

TEST_F(ApplicationTest, TwoQuickSignalsCloseOnceAndLaterOnesAreIgnored)
{
    TestApplication app;
    std::vector<std::string> args{"/bin/client"};
    app.init(args, nullptr);

    // Two signals raised before any poll lead to a single close, and the third, sent after
    // stopping began, is ignored as well.
    std::raise(SIGTERM);
    std::raise(SIGINT);
    app.poll();
    EXPECT_EQ(app.closes, 1);
    EXPECT_TRUE(app.isStopping());

    std::raise(SIGTERM);
    app.poll();
    EXPECT_EQ(app.closes, 1);

    // The signals belonged to that application: a later one starts without an exit request.
    g_lua.closeLuaState();
    TestApplication next;
    next.init(args, nullptr);
    next.poll();
    EXPECT_EQ(next.closes, 0);
    EXPECT_FALSE(next.isStopping());
}

TEST_F(ApplicationTest, IdentityDefaults)
{
    TestApplication app;
    EXPECT_EQ(app.getName(), "Vantor - Ashfall");
    EXPECT_EQ(app.getCompactName(), "vantor");
    EXPECT_EQ(app.getOrganizationName(), "dulm");
    EXPECT_EQ(app.getVersion(), "4.x");
    EXPECT_EQ(app.getBuildRevision(), "0.000");
    EXPECT_EQ(app.getOs(), "linux");
    EXPECT_FALSE(app.isRunning());
    EXPECT_FALSE(app.isStopping());
}

TEST_F(ApplicationTest, ScriptsCanVetoTheCloseAndHearTheExit)
{
    TestApplication app;
    std::vector<std::string> args{"/bin/client"};
    app.init(args, nullptr);
    const auto runLua = [](std::string_view code) {
        g_lua.loadBuffer(code, "test");
        g_lua.safeCall();
    };
    // When onClose returns true the close is vetoed: close returns true, the application does not
    // stop and onExit is not called.
    runLua("g_app = { exits = 0, veto = true }\n"
           "function g_app.onClose() return g_app.veto end\n"
           "function g_app.onExit() g_app.exits = g_app.exits + 1 end\n"
           "function g_app.exitCount() return g_app.exits end\n");

    EXPECT_TRUE(app.close());
    EXPECT_FALSE(app.isStopping());
    EXPECT_EQ(g_lua.callGlobalField<int>("g_app", "exitCount"), 0);

    runLua("g_app.veto = false");
    // Without the veto, close returns false, the application is stopping and onExit has run once.
    EXPECT_FALSE(app.close());
    EXPECT_TRUE(app.isStopping());
    EXPECT_EQ(g_lua.callGlobalField<int>("g_app", "exitCount"), 1);
}
