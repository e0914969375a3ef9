// The X server going away under a running client.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

namespace {

// Reads the whole file in binary; if the file was never written, nothing is read and the result is
// empty, so the comparison below fails visibly instead of throwing.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(ClientDisplayLost, AKilledServerEndsTheClientThroughItsTerminationSteps)
{
    PrivateXServer server(false);
    TempDir workDir;
    // The note is written where scripts save their state when the client ends.
    workDir.write("init.lua", R"(
g_app = g_app or {}
function g_app.onRun()
  g_dispatcher.addEvent(function() print('running'); io.stdout:flush() end)
end
function g_app.onTerminate()
  local note = io.open('terminated.txt', 'w')
  note:write('ended in order')
  note:close()
end
)");
    ChildProcess client(MORLIXA_BINARY, {},
                        {workDir.path(), {{"DISPLAY", server.display()}, {"MORLIXA_RENDERER", "cpu"}}});
    // Killing the server only after "running" is printed means the client has reached its main
    // loop and onRun has already run.
    ASSERT_TRUE(client.waitForOutput("running", 20s)) << client.out() << client.err();

    server.kill();
    const auto status = client.wait(30s);
    ASSERT_TRUE(status.has_value()) << "the client did not end\n" << client.out() << client.err();
    // Exit status 74 marks the lost display, not a crash or a clean exit.
    EXPECT_EQ(*status, 74) << client.out() << client.err();
    EXPECT_THAT(client.out(), HasSubstr("The connection to the display was lost"));
    // The note exists only if onTerminate ran, which proves that the termination steps still ran
    // after the display was gone.
    EXPECT_EQ(readFile(workDir / "terminated.txt"), "ended in order") << client.out() << client.err();
    // No crash report and no crash message must appear.
    EXPECT_FALSE(std::filesystem::exists(workDir / "crashreport.log"));
    EXPECT_THAT(client.err(), Not(HasSubstr("The application has crashed")));
}
