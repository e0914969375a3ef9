// Scripts that keep the client busy for ever must not keep it from ending.
#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

namespace {

// Gives each test its own temporary work directory, which inWorkDir hands to runProgram or
// ChildProcess as the client's options.
class ClientShutdown : public ::testing::Test
{
protected:
    ChildProcess::Options inWorkDir() const { return {workDir.path(), {}}; }

    TempDir workDir;
};

} // namespace

// The handler both logs and raises; the client must neither loop on its own log lines nor hang on
// exit.
TEST_F(ClientShutdown, ExitEndsAClientWhoseOnLogHandlerLogsAndFails)
{
    // A global, because the client holds script callbacks weakly.
    workDir.write("init.lua", R"(
function heard(level, text)
  g_logger.info('heard: ' .. text)
  error('the handler fails')
end
g_logger.setOnLog(heard)
g_logger.info('first')
g_dispatcher.scheduleEvent(function() g_logger.info('leaving'); g_app.exit() end, 100)
)");
    const auto result = runProgram(MORLIXA_BINARY, {}, inWorkDir());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr("heard: first"));
    EXPECT_THAT(result.out, HasSubstr("the handler fails"));
    // Neither the handler's own message nor its failure comes back to it.
    EXPECT_THAT(result.out, Not(HasSubstr("heard: heard")));
    EXPECT_THAT(result.out, Not(HasSubstr("heard: Lua function callback failed")));
}

TEST_F(ClientShutdown, TerminateEndsAClientWithAnEventThatPostsItselfEveryFrame)
{
    // again posts itself anew each time it runs, so the dispatcher queue is never empty and
    // shutdown cannot wait for it to drain.
    workDir.write("init.lua", R"(
local rounds = 0
function again()
  rounds = rounds + 1
  if rounds == 10 then
    print('spinning')
    io.stdout:flush()
  end
  g_dispatcher.addEvent(again)
end
again()
)");
    ChildProcess client(MORLIXA_BINARY, {}, inWorkDir());
    ASSERT_TRUE(client.waitForOutput("spinning", 20s)) << client.out() << client.err();

    // Sent only after "spinning" appears, so the self-posting loop is already running when the
    // close begins.
    client.signal(SIGTERM);
    const auto status = client.wait(20s);
    ASSERT_TRUE(status.has_value()) << "the client did not stop";
    EXPECT_EQ(*status, 0) << client.err();
    // The dispatcher gives up after 10000 rounds and drops the one event still queued, which it
    // reports in this line.
    EXPECT_THAT(client.out(), HasSubstr("EventDispatcher: events kept posting more for 10000 rounds during "
                                        "shutdown; 1 dropped unrun"));
}
