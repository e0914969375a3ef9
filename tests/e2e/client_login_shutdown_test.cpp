#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "net/silent_server.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

namespace {

// A login whose server never answers must not hold the client's exit: its read would only time out after
// half a minute, and the exit waits for every pool task.
TEST(ClientLoginShutdown, APendingLoginDoesNotHoldTheExit)
{
    SilentServer silent;
    TempDir workDir;
    workDir.write("init.lua", R"(
EnterGame = {}
function EnterGame.loginSuccess() print('login answered') io.stdout:flush() end
function EnterGame.loginFailed() print('login answered') io.stdout:flush() end
pendingLogin = LoginHttp.create()
pendingLogin:httpLogin('127.0.0.1', '/login', )" + std::to_string(silent.port()) +
                                  R"(, 'a@b.c', 'pw', 1, true, '')
)");
    ChildProcess client(MORLIXA_BINARY, {}, {workDir.path(), {}});
    ASSERT_TRUE(silent.awaitBytes(20s)) << client.out() << client.err();

    client.signal(SIGTERM);
    const auto status = client.wait(20s);
    ASSERT_TRUE(status.has_value()) << "the client did not end while its login was pending";
    EXPECT_EQ(*status, 0) << client.err();
    EXPECT_THAT(client.out(), Not(HasSubstr("login answered")));
}

} // namespace
