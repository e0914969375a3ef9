// The real client under Xvfb: what scripts change in the interface (a background colour, a size, an image
// colour, a rotation, an opacity nested in another) shows in the next screenshot, and a translucent widget
// shows at its opacity once.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "graphics/image.h"
#include "screenshot_pixels.h"
#include "graphics/image_builders.h"
#include "support/child_process.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"
#include "support/test_time.h"

using namespace std::chrono_literals;

namespace {

// Widgets on the black window, a screenshot, the changes, and a screenshot `pause` later.
const std::string ChangesScript = onAnEmptyWindow(R"(
  local function add(style) return g_ui.loadUIFromString('UIWidget\n' .. style, root) end
  local coloured = add('  pos: 10 10\n  size: 100 100\n  background-color: blue\n')
  local sized = add('  pos: 150 10\n  size: 50 50\n  background-color: white\n')
  local image = add('  pos: 300 10\n  size: 32 32\n  image-source: /white.png\n')
  local turned = add('  pos: 400 10\n  size: 100 20\n  background-color: white\n')
  local parent = add('  pos: 550 10\n  size: 100 100\n')
  local child = g_ui.loadUIFromString('UIWidget\n  size: 100 100\n  background-color: red\n', parent)
  add('  size: 32 32\n  anchors.centerIn: parent\n  image-source: /white.png\n')
  g_dispatcher.scheduleEvent(function()
    g_app.doScreenshot('before.png')
    g_dispatcher.scheduleEvent(function()
      coloured:setBackgroundColor('red')
      sized:setSize({width = 80, height = 80})
      image:setImageColor('green')
      turned:setRotation(90)
      parent:setOpacity(0.8)
      child:setOpacity(0.5)
      g_dispatcher.scheduleEvent(function()
        g_app.doScreenshot('after.png')
        g_dispatcher.scheduleEvent(function() print('done') io.stdout:flush() g_app.exit() end, pause)
      end, pause)
    end, pause)
  end, pause)
)");

using Rgb = std::array<int, 3>;

} // namespace

// Runs the client once on a script that takes a screenshot, applies every change in one event and
// takes a second screenshot a `pause` later; the checks then compare pixels of the two PNGs.
TEST(ClientUiChanges, ScriptChangesShowInTheNextScreenshot)
{
    // Without DISPLAY in the environment the test is skipped, not failed.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    PrivateXServer server(true);
    TempDir workDir;
    // `pause` is prepended as a Lua local because ChangesScript reads it in each scheduled event;
    // scaledTestTime scales the 700 ms to the run.
    workDir.write("init.lua", "local pause = " + std::to_string(scaledTestTime(700ms).count()) + "\n" + ChangesScript);
    // Every byte is 255, so the icon is opaque white and an image colour shows unmixed: the green
    // tint gives (0, 255, 0) at (310, 20).
    const std::vector<uint8_t> white(32 * 32 * 4, 255);
    const std::vector<uint8_t> png = test_images::encodeRgbaPng(32, 32, white);
    workDir.write("white.png", std::string(png.begin(), png.end()));

    const ClientRun run = runClientUntilDone(workDir.path(), server.display());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_FALSE(run.writeDir.empty()) << run.out;
    const ImagePtr before = loadScreenshot(run.writeDir + "/before.png");
    const ImagePtr after = loadScreenshot(run.writeDir + "/after.png");
    ASSERT_NE(before, nullptr) << run.err;
    ASSERT_NE(after, nullptr) << run.err;

    // The 32 x 32 icon centred in the 800 x 600 root spans x 384-415 and y 284-315, so (400, 300)
    // is white in both shots.
    EXPECT_EQ(rgbAt(*before, 400, 300), (Rgb{255, 255, 255})) << "the centred icon";
    EXPECT_EQ(rgbAt(*before, 50, 50), (Rgb{0, 0, 255}));
    EXPECT_EQ(rgbAt(*after, 50, 50), (Rgb{255, 0, 0})) << "the new background colour";
    // The white square at x 150 is 50 wide, ending at 199; grown to 80 it reaches 229, so x 210
    // turns from black to white.
    EXPECT_EQ(rgbAt(*before, 210, 50), (Rgb{0, 0, 0}));
    EXPECT_EQ(rgbAt(*after, 210, 50), (Rgb{255, 255, 255})) << "the new size";
    EXPECT_EQ(rgbAt(*after, 310, 20), (Rgb{0, 255, 0})) << "the new image colour";
    EXPECT_EQ(rgbAt(*before, 410, 20), (Rgb{255, 255, 255}));
    // The 100 x 20 bar at (400, 10) turns about its centre (450, 20) into a 20 x 100 bar over x
    // 440-459, leaving (410, 20) black and covering (450, 55).
    EXPECT_EQ(rgbAt(*after, 410, 20), (Rgb{0, 0, 0})) << "turned upright about its centre";
    EXPECT_EQ(rgbAt(*after, 450, 55), (Rgb{255, 255, 255}));
    // The lowest opacity on the path, 0.5, once: red 128 over black.
    const Rgb nested = rgbAt(*after, 600, 50);
    // Red at 0.5 over black is 255 x 0.5 = 127.5, so either rounding passes.
    EXPECT_NEAR(nested[0], 128, 1);
    EXPECT_EQ(nested[1], 0);
    EXPECT_EQ(rgbAt(*after, 400, 300), (Rgb{255, 255, 255})) << "the centred icon";
}
