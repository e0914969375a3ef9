/*
 * Starts the client on a private X server with a script that vetoes the first close request. The
 * test finds the client's window with xdotool and sends a close through the window manager twice.
 * The first close must leave the client running; the second must end it with status 0.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/private_x_server.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

// Scripts keep the client open on the first close request and let the second one through.
const char* const VetoFirstClose = R"(
g_app = g_app or {}
local closes = 0
function g_app.onClose()
  closes = closes + 1
  print('close request ' .. closes)
  io.stdout:flush()
  return closes == 1
end
print('ready')
io.stdout:flush()
)";

} // namespace

TEST(ClientWindow, CloseThroughTheWindowManagerAsksTheScriptsFirst)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    PrivateXServer server(true);
    TempDir workDir;
    workDir.write("init.lua", VetoFirstClose);

    ChildProcess client(MORLIXA_BINARY, {}, {workDir.path(), {{"DISPLAY", server.display()}, {"MORLIXA_RENDERER", "cpu"}}});
    // Waiting for 'ready' ensures the close handler is in place before any close arrives.
    ASSERT_TRUE(client.waitForOutput("ready", 20s)) << client.err();

    // --sync waits until a visible window of the client's process exists, then prints its id.
    const auto found = server.run("xdotool", {"search", "--sync", "--onlyvisible", "--pid", std::to_string(client.pid())});
    ASSERT_EQ(found.status, 0) << found.err;
    const Window window = std::stoul(found.out);

    sendToWindowManager(server.connection(), window, "_NET_CLOSE_WINDOW", CurrentTime, 2);
    ASSERT_TRUE(client.waitForOutput("close request 1", 20s)) << client.err();
    // The client still running after 300 ms is taken as the veto having held.
    EXPECT_FALSE(client.wait(300ms).has_value()) << "the scripts kept the client open";

    sendToWindowManager(server.connection(), window, "_NET_CLOSE_WINDOW", CurrentTime, 2);
    const auto status = client.wait(20s);
    ASSERT_TRUE(status.has_value()) << "the second close did not end the client";
    EXPECT_EQ(*status, 0) << client.err();
    EXPECT_THAT(client.out(), HasSubstr("close request 2"));
}
