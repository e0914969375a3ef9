// The real client drawing a vtui screen under Xvfb: a bordered box, an auto-sized image, a nine-slice frame,
// a fixed-ratio image, a particles widget, a TrueType label and coloured runs, checked in a screenshot taken by
// the scripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/rect.h"
#include "graphics/image.h"
#include "graphics/image_builders.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"
#include "support/test_time.h"

#include "screenshot_pixels.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

// The screen fills the root; `quadrants` has no size, so its size comes from its image, which the
// script prints and the test expects as 32 x 32.
const char* const ScreenLayout = R"(UIWidget
  id: screen
  anchors.fill: parent

  UIWidget
    id: box
    pos: 20 20
    size: 100 60
    background-color: blue
    border: 3 solid red

  UIWidget
    id: quadrants
    pos: 200 20
    image-source: quad.png

  UIWidget
    id: frame
    pos: 300 20
    size: 60 40
    image-source: frame.png
    image-border: 4

  UIWidget
    id: fixed
    pos: 400 20
    size: 50 50
    image-source: wide.png
    image-fixed-ratio: true

  UIWidget
    id: label
    pos: 20 120
    size: 200 40
    text: Label
    color: white
    ttf-font: /DejaVuSans.ttf
    ttf-font-size: 24
    text-align: center

  UIWidget
    id: runs
    pos: 20 220
    size: 300 40
    color: white
    ttf-font: /DejaVuSans.ttf
    ttf-font-size: 24
    text-align: left

  UIParticles
    id: sparks
    pos: 600 100
    size: 60 60
    effect: sparks
)";

// A 200 x 200 yellow particle that stays still at the effect's origin for 30 s.
const char* const Particles = R"(Particle
  name: spark
  colors: yellow
  duration: 30
  size: 200 200
  velocity: 0

Effect
  name: sparks
  System
    Emitter
      particle-type: spark
      burst-count: 1
      burst-rate: 1
)";

// A cycle event waits until the root is 800 x 600, then, once only, displays the screen, gives
// `runs` two coloured runs and prints the quadrants' size; the screenshot follows a `pause` later
// and the exit two pauses after that.
const char* const UiScript = R"(
local dir = g_resources.getWorkDir()
if dir:sub(-1) ~= '/' then dir = dir .. '/' end
g_resources.setWriteDir(dir, false)
print('writedir ' .. g_resources.getWriteDir())
g_particles.importParticle('/sparks.vtps')
local root = g_ui.getRootWidget()
g_window.show()
g_window.resize({width = 800, height = 600})
local shot = false
g_dispatcher.cycleEvent(function()
  local size = root:getSize()
  if shot or size.width ~= 800 or size.height ~= 600 then return end
  shot = true
  local screen = g_ui.displayUI('/screen.vtui')
  screen:getChildById('runs'):setColoredText('{MMMM, red}{MMMM, blue}')
  local q = screen:getChildById('quadrants'):getSize()
  print(string.format('quadrants %dx%d', q.width, q.height))
  io.stdout:flush()
  g_dispatcher.scheduleEvent(function()
    g_app.doScreenshot('ui.png')
    g_dispatcher.scheduleEvent(function() print('done') io.stdout:flush() g_app.exit() end, 2 * pause)
  end, pause)
end, 20)
)";

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<int, 3>;

// A PNG whose pixel (x, y) has the colour colourAt gives.
std::string png(int width, int height, const std::function<Rgb(int, int)>& colourAt)
{
    // Row-major RGBA, four bytes a pixel with alpha always 255, the order pixelOf reads back.
    Bytes pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colourAt(x, y);
            pixels.insert(pixels.end(), {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]),
                                         static_cast<uint8_t>(c[2]), 255});
        }
    }
    const Bytes bytes = test_images::encodeRgbaPng(width, height, pixels);
    return {bytes.begin(), bytes.end()};
}

// Exact 8-bit values: pixel checks against them pass only on unblended, unfiltered colour.
constexpr Rgb Black{0, 0, 0}, Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255}, White{255, 255, 255},
    Yellow{255, 255, 0};

Rgb pixelOf(const Image& image, int x, int y)
{
    const auto& pixels = image.getPixels();
    // Four bytes a pixel in rows of the image's width: (70, 50) of an 800-wide shot starts at (50
    // x 800 + 70) x 4 = 160280.
    const size_t at = (static_cast<size_t>(y) * image.getWidth() + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

std::string readHostFile(const std::string& path)
{
    // Binary, whole file; a path that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bounding box of the pixels of `area` that `isInk` accepts; empty when there are none.
Rect inkBox(const Image& image, const Rect& area, const std::function<bool(const Rgb&)>& isInk)
{
    // Start inverted, each bound past the opposite edge, so the first ink pixel sets all four;
    // with no ink right stays below left and an empty Rect comes back.
    int left = area.right() + 1, top = area.bottom() + 1, right = area.left() - 1, bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!isInk(pixelOf(image, x, y)))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < left ? Rect() : Rect(Point(left, top), Point(right, bottom));
}

// Neutral grey brighter than half, so the label's white glyph cores count and the black background
// does not.
bool isWhiteInk(const Rgb& c) { return c[0] > 128 && c[0] == c[1] && c[1] == c[2]; }
bool isAnyInk(const Rgb& c) { return c != Black; }
// One channel above 128 and the other two below 64, which keeps the red and blue runs apart.
bool isRedInk(const Rgb& c) { return c[0] > 128 && c[1] < 64 && c[2] < 64; }
bool isBlueInk(const Rgb& c) { return c[2] > 128 && c[0] < 64 && c[1] < 64; }

} // namespace

// Writes the layout, particle file, font and three generated PNGs into a work directory, runs the
// client to its exit and checks the 800 x 600 screenshot pixel by pixel and by ink boxes.
TEST(ClientUiDraw, AVtuiScreenIsDrawnWithBordersImagesAndParticles)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    PrivateXServer server(true);
    TempDir workDir;
    // `pause` leaves time for the screen's first frames; a sanitized client's take several times longer.
    workDir.write("init.lua", "local pause = " + std::to_string(scaledTestTime(700ms).count()) + "\n" + UiScript);
    workDir.write("screen.vtui", ScreenLayout);
    workDir.write("sparks.vtps", Particles);
    // The layout names /DejaVuSans.ttf, so the host's font is copied into the work directory.
    workDir.write("DejaVuSans.ttf", readHostFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // Four 16 x 16 quadrants: red, green on top, blue, white below.
    workDir.write("quad.png", png(32, 32, [](int x, int y) {
                      return y < 16 ? (x < 16 ? Red : Green) : (x < 16 ? Blue : White);
                  }));
    // A 4-pixel white ring round a 4 x 4 blue centre, matching image-border: 4.
    workDir.write("frame.png", png(12, 12, [](int x, int y) {
                      return x < 4 || x >= 8 || y < 4 || y >= 8 ? White : Blue;
                  }));
    // Blue outer quarters: stretched, they would show at the widget's sides; cropped to the ratio, they do not.
    workDir.write("wide.png", png(100, 50, [](int x, int) { return x < 25 || x >= 75 ? Blue : (x < 50 ? Red : Green); }));

    const ClientRun run = runClientUntilDone(workDir.path(), server.display());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_FALSE(run.writeDir.empty()) << run.out;
    EXPECT_THAT(run.out, HasSubstr("quadrants 32x32\n"));
    const ImagePtr shot = loadScreenshot(run.writeDir + "/ui.png");
    ASSERT_NE(shot, nullptr) << run.err;
    ASSERT_EQ(shot->getWidth(), 800);
    ASSERT_EQ(shot->getHeight(), 600);

    EXPECT_EQ(pixelOf(*shot, 70, 50), Blue) << "the box";
    EXPECT_EQ(pixelOf(*shot, 21, 50), Red) << "its left border";
    // The box covers y 20-79; a 3-pixel border puts rows 77-79 in red and leaves row 75 blue.
    EXPECT_EQ(pixelOf(*shot, 70, 78), Red) << "its bottom border";
    EXPECT_EQ(pixelOf(*shot, 70, 75), Blue) << "inside the 3-pixel border";

    EXPECT_EQ(pixelOf(*shot, 205, 25), Red) << "the quadrants";
    EXPECT_EQ(pixelOf(*shot, 226, 25), Green);
    EXPECT_EQ(pixelOf(*shot, 205, 46), Blue);
    EXPECT_EQ(pixelOf(*shot, 226, 46), White);
    // 32 wide from x 200 ends at 231.
    EXPECT_EQ(pixelOf(*shot, 233, 25), Black) << "auto-sized to 32 x 32";

    // The 60 x 40 frame spans x 300-359, y 20-59; its 4-pixel corners and edges stay white, so
    // (358, 58) falls in the bottom-right corner.
    EXPECT_EQ(pixelOf(*shot, 301, 21), White) << "the frame's corner";
    EXPECT_EQ(pixelOf(*shot, 330, 22), White) << "its top edge";
    EXPECT_EQ(pixelOf(*shot, 330, 40), Blue) << "its tiled centre";
    EXPECT_EQ(pixelOf(*shot, 358, 58), White);

    // The 100 x 50 texture cropped to the 50 x 50 widget keeps columns 25-74 at 1:1: red at widget
    // x 400-424, green at 425-449.
    EXPECT_EQ(pixelOf(*shot, 402, 45), Red) << "the fixed-ratio image starts at the texture's second quarter";
    EXPECT_EQ(pixelOf(*shot, 447, 45), Green);

    // The label's ink is white, centred well inside its 200 x 40 rectangle at (20,120), and nothing spills out.
    const Rect labelRect(20, 120, 200, 40);
    const Rect labelInk = inkBox(*shot, labelRect, isWhiteInk);
    ASSERT_TRUE(labelInk.isValid()) << "no white ink in the label";
    EXPECT_GT(labelInk.width(), 40);
    EXPECT_GT(labelInk.left(), labelRect.left() + 20);
    EXPECT_LT(labelInk.right(), labelRect.right() - 20);
    EXPECT_GT(labelInk.top(), labelRect.top());
    EXPECT_LT(labelInk.bottom(), labelRect.bottom());
    // Any non-black pixel in the wider band around the label must lie in the label's own
    // rectangle.
    EXPECT_EQ(inkBox(*shot, Rect(0, 100, 300, 90), isAnyInk), inkBox(*shot, labelRect, isAnyInk))
        << "ink around the label";

    // "{MMMM, red}{MMMM, blue}": red glyphs, then blue ones to their right.
    const Rect runsRect(20, 220, 300, 40);
    const Rect redInk = inkBox(*shot, runsRect, isRedInk);
    const Rect blueInk = inkBox(*shot, runsRect, isBlueInk);
    ASSERT_TRUE(redInk.isValid()) << "no red run";
    ASSERT_TRUE(blueInk.isValid()) << "no blue run";
    // Left alignment places the red run before the blue one, with no column shared.
    EXPECT_LT(redInk.right(), blueInk.left());
    EXPECT_GT(redInk.width(), 40);
    EXPECT_GT(blueInk.width(), 40);

    // The widget spans x 600-659, y 100-159; the 200 x 200 particle covers it, so points inside
    // are yellow and points at 595 and 665 just outside stay black.
    EXPECT_EQ(pixelOf(*shot, 630, 130), Yellow) << "the particle";
    EXPECT_EQ(pixelOf(*shot, 601, 101), Yellow);
    EXPECT_EQ(pixelOf(*shot, 595, 130), Black) << "clipped to its widget";
    EXPECT_EQ(pixelOf(*shot, 665, 130), Black);
}
