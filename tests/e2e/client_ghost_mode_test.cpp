// The real client under Xvfb: a widget drawn while the scripts' ghost mode is on shows at its opacity in a
// screenshot, and at full opacity again after it ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "graphics/image.h"
#include "screenshot_pixels.h"
#include "support/child_process.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"
#include "support/test_time.h"

using ::testing::AllOf;
using ::testing::Each;
using ::testing::Ge;
using ::testing::Le;
using namespace std::chrono_literals;

namespace {

// A white square on the black window; one screenshot in ghost mode at half opacity, one after it. `pause`
// (set before the script) leaves time for a frame between steps.
const std::string GhostScript = onAnEmptyWindow(R"(
  local square = g_ui.loadUIFromString('UIWidget\n  pos: 50 50\n  size: 100 100\n  background-color: white\n', root)
  g_map.beginGhostMode(0.5)
  g_dispatcher.scheduleEvent(function()
    g_app.doScreenshot('ghost.png')
    g_dispatcher.scheduleEvent(function()
      g_map.endGhostMode()
      g_dispatcher.scheduleEvent(function()
        g_app.doScreenshot('solid.png')
        g_dispatcher.scheduleEvent(function() print('done') io.stdout:flush() g_app.exit() end, pause)
      end, pause)
    end, pause)
  end, pause)
)");

} // namespace

TEST(ClientGhostMode, AWidgetDrawnInGhostModeShowsAtItsOpacity)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    PrivateXServer server(true);
    TempDir workDir;
    // A frame of a sanitized client takes several times longer.
    workDir.write("init.lua", "local pause = " + std::to_string(scaledTestTime(500ms).count()) + "\n" + GhostScript);

    const ClientRun run = runClientUntilDone(workDir.path(), server.display());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_FALSE(run.writeDir.empty()) << run.out;
    const ImagePtr ghost = loadScreenshot(run.writeDir + "/ghost.png");
    const ImagePtr solid = loadScreenshot(run.writeDir + "/solid.png");
    ASSERT_NE(ghost, nullptr) << run.err;
    ASSERT_NE(solid, nullptr) << run.err;

    EXPECT_THAT(rgbAt(*ghost, 100, 100), Each(AllOf(Ge(125), Le(131)))) << "half opacity over black";
    EXPECT_THAT(rgbAt(*solid, 100, 100), Each(255)) << "full opacity after endGhostMode";
    EXPECT_THAT(rgbAt(*ghost, 20, 20), Each(0)) << "the black window around it";
}
