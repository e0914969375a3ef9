// The real client drawing a vtui screen under Xvfb: a bordered box, an auto-sized image, a nine-slice frame,
// a fixed-ratio image and a particles widget, checked in a screenshot taken by the scripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <regex>

#include "graphics/image.h"
#include "graphics/image_builders.h"
#include "support/child_process.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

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

const char* const Script = R"(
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
  local q = screen:getChildById('quadrants'):getSize()
  print(string.format('quadrants %dx%d', q.width, q.height))
  io.stdout:flush()
  g_dispatcher.scheduleEvent(function()
    g_app.doScreenshot('ui.png')
    g_dispatcher.scheduleEvent(function() print('done') io.stdout:flush() g_app.exit() end, 1000)
  end, 700)
end, 20)
)";

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<int, 3>;

// A PNG whose pixel (x, y) has the colour colourAt gives.
std::string png(int width, int height, const std::function<Rgb(int, int)>& colourAt)
{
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

constexpr Rgb Black{0, 0, 0}, Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255}, White{255, 255, 255},
    Yellow{255, 255, 0};

Rgb pixelOf(const Image& image, int x, int y)
{
    const auto& pixels = image.getPixels();
    const size_t at = (static_cast<size_t>(y) * image.getWidth() + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

} // namespace

TEST(ClientUiDraw, AVtuiScreenIsDrawnWithBordersImagesAndParticles)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    PrivateXServer server(true);
    TempDir workDir;
    workDir.write("init.lua", Script);
    workDir.write("screen.vtui", ScreenLayout);
    workDir.write("sparks.vtps", Particles);
    workDir.write("quad.png", png(32, 32, [](int x, int y) {
                      return y < 16 ? (x < 16 ? Red : Green) : (x < 16 ? Blue : White);
                  }));
    workDir.write("frame.png", png(12, 12, [](int x, int y) {
                      return x < 4 || x >= 8 || y < 4 || y >= 8 ? White : Blue;
                  }));
    // Blue outer quarters: stretched, they would show at the widget's sides; cropped to the ratio, they do not.
    workDir.write("wide.png", png(100, 50, [](int x, int) { return x < 25 || x >= 75 ? Blue : (x < 50 ? Red : Green); }));

    ChildProcess client(MORLIXA_BINARY, {}, {workDir.path(), {{"DISPLAY", server.display()}, {"MORLIXA_RENDERER", "cpu"}}});
    ASSERT_TRUE(client.waitForOutput("done", 60s)) << client.out() << client.err();
    const auto status = client.wait(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << client.err();
    EXPECT_THAT(client.out(), HasSubstr("quadrants 32x32\n"));

    std::smatch match;
    const std::string out = client.out();
    ASSERT_TRUE(std::regex_search(out, match, std::regex("writedir ([^\n]*)")));
    std::ifstream file(match[1].str() + "/ui.png", std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const ImagePtr shot = Image::loadFromMemory(bytes.data(), bytes.size());
    ASSERT_NE(shot, nullptr) << client.err();
    ASSERT_EQ(shot->getWidth(), 800);
    ASSERT_EQ(shot->getHeight(), 600);

    EXPECT_EQ(pixelOf(*shot, 70, 50), Blue) << "the box";
    EXPECT_EQ(pixelOf(*shot, 21, 50), Red) << "its left border";
    EXPECT_EQ(pixelOf(*shot, 70, 78), Red) << "its bottom border";
    EXPECT_EQ(pixelOf(*shot, 70, 75), Blue) << "inside the 3-pixel border";

    EXPECT_EQ(pixelOf(*shot, 205, 25), Red) << "the quadrants";
    EXPECT_EQ(pixelOf(*shot, 226, 25), Green);
    EXPECT_EQ(pixelOf(*shot, 205, 46), Blue);
    EXPECT_EQ(pixelOf(*shot, 226, 46), White);
    EXPECT_EQ(pixelOf(*shot, 233, 25), Black) << "auto-sized to 32 x 32";

    EXPECT_EQ(pixelOf(*shot, 301, 21), White) << "the frame's corner";
    EXPECT_EQ(pixelOf(*shot, 330, 22), White) << "its top edge";
    EXPECT_EQ(pixelOf(*shot, 330, 40), Blue) << "its tiled centre";
    EXPECT_EQ(pixelOf(*shot, 358, 58), White);

    EXPECT_EQ(pixelOf(*shot, 402, 45), Red) << "the fixed-ratio image starts at the texture's second quarter";
    EXPECT_EQ(pixelOf(*shot, 447, 45), Green);

    EXPECT_EQ(pixelOf(*shot, 630, 130), Yellow) << "the particle";
    EXPECT_EQ(pixelOf(*shot, 601, 101), Yellow);
    EXPECT_EQ(pixelOf(*shot, 595, 130), Black) << "clipped to its widget";
    EXPECT_EQ(pixelOf(*shot, 665, 130), Black);
}
