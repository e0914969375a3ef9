// Script errors raised while the client looks up or walks a handler (strict tables, a handler table changed
// during its call) are logged, and the client runs on and ends normally.
#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

class ClientScriptErrors : public ::testing::Test
{
protected:
    ChildProcess::Options inWorkDir() const { return {workDir.path(), {}}; }

    TempDir workDir;
};

} // namespace

TEST_F(ClientScriptErrors, AStrictGAppAndAHandlerTableChangedDuringItsCallAreLogged)
{
    workDir.write("init.lua", R"(
local app = g_app
local handlers = {}
function handlers.first()
  -- Removing the running handler and growing the table loses the traversal's place.
  handlers.first = nil
  for i = 1, 64 do handlers['later' .. i] = function() end end
  print('handler table changed')
  io.stdout:flush()
  g_dispatcher.scheduleEvent(function() print('still running'); io.stdout:flush(); app.exit() end, 200)
end
app.onFps = handlers
setmetatable(app, {__index = function(_, key) error('g_app has no field ' .. key) end})
)");
    ChildProcess client(MORLIXA_BINARY, {}, inWorkDir());
    const auto status = client.wait(60s);
    ASSERT_TRUE(status.has_value()) << "the client did not end\n" << client.out() << client.err();
    EXPECT_EQ(*status, 0) << client.out() << client.err();
    const std::string& out = client.out();
    EXPECT_THAT(out, HasSubstr("g_app has no field onRun"));
    EXPECT_THAT(out, HasSubstr("handler table changed"));
    EXPECT_THAT(out, HasSubstr("invalid key to 'next'"));
    EXPECT_THAT(out, HasSubstr("stack traceback:"));
    EXPECT_THAT(out, HasSubstr("still running"));
    EXPECT_THAT(out, HasSubstr("g_app has no field onExit"));
    EXPECT_THAT(out, HasSubstr("g_app has no field onTerminate"));
}

TEST_F(ClientScriptErrors, AStrictGlobalTableIsLoggedOnEveryCallOut)
{
    // g_app is gone, so every call-out asks the strict globals; the numbers tell the look-ups apart.
    workDir.write("init.lua", R"(
local lookups = 0
g_app = nil
setmetatable(_G, {__index = function(_, key)
  lookups = lookups + 1
  error('undefined global ' .. key .. ' #' .. lookups)
end})
)");
    ChildProcess client(MORLIXA_BINARY, {}, inWorkDir());
    // #1 is "onRun" on the render thread; #2 comes from a later call-out, such as "onFps" on the logic loop.
    ASSERT_TRUE(client.waitForOutput("undefined global g_app #2", 30s)) << client.out() << client.err();
    client.signal(SIGTERM);
    const auto status = client.wait(30s);
    ASSERT_TRUE(status.has_value()) << "the client did not end\n" << client.out() << client.err();
    EXPECT_EQ(*status, 0) << client.out() << client.err();
    EXPECT_THAT(client.out(), HasSubstr("Protected lua call failed: LUA ERROR:"));
}
