// The real client drawing through its pools: atlas statistics from config.ini, a screen shader defined by
// scripts (with a multi texture that live reload replaces) drawn into window screenshots, and shader
// registration reaching scripts one frame later.
#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "graphics/image.h"
#include "graphics/image_builders.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"

#include "screenshot_pixels.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

const char* const ConfigIni = "[graphics]\nmaxAtlasSize=2048\nmapAtlasSize=0\nforegroundAtlasSize=0\n";

// The screen shader paints three bands by window column: the multi texture (x < 100), the screen
// framebuffer it samples, which holds only the black it is cleared to, plus (0.2, 0.4, 0.6) (x < 200), and
// the time (red = u_Time / 20).
// Screenshots at about 1 s and, after the multi texture's file is rewritten and live reload picks it up,
// at about 5 s.
const char* const Script = R"(
local dir = g_resources.getWorkDir()
if dir:sub(-1) ~= '/' then dir = dir .. '/' end
print('stats ' .. g_atlas.getStats())
g_shaders.createFragmentShaderFromCode('screen', [[
  varying mediump vec2 v_TexCoord;
  uniform sampler2D u_Tex0;
  uniform sampler2D u_Tex1;
  uniform highp float u_Time;
  void main()
  {
    if (gl_FragCoord.x < 100.0)
      gl_FragColor = vec4(texture2D(u_Tex1, v_TexCoord).rgb, 1.0);
    else if (gl_FragCoord.x < 200.0)
      gl_FragColor = vec4(texture2D(u_Tex0, v_TexCoord).rgb + vec3(0.2, 0.4, 0.6), 1.0);
    else
      gl_FragColor = vec4(clamp(u_Time / 20.0, 0.0, 1.0), 0.5, 0.0, 1.0);
  }
]], false)
print('screen registered ' .. tostring(g_shaders.getShader('screen') ~= nil))
g_shaders.addMultiTexture('screen', 'tex.png')
g_shaders.setScreenShader('screen')
g_resources.setWriteDir(dir, false)
print('writedir ' .. g_resources.getWriteDir())
io.stdout:flush()
local function copy(from, to)
  local input = assert(io.open(dir .. from, 'rb'))
  local bytes = input:read('*a')
  input:close()
  local output = assert(io.open(dir .. to, 'wb'))
  output:write(bytes)
  output:close()
end
-- Once the render thread made the late shader (or 20 s passed), the screenshots follow.
local function afterLateShader(step)
  local started, event = g_clock.millis()
  event = g_dispatcher.cycleEvent(function()
    if g_shaders.getShader('late') ~= nil or g_clock.millis() - started > 20000 then
      event:cancel()
      step()
    end
  end, 50)
end
g_dispatcher.scheduleEvent(function()
  g_shaders.createShader('late', false)
  print('late at once ' .. tostring(g_shaders.getShader('late')))
  afterLateShader(function()
    print('late later ' .. tostring(g_shaders.getShader('late') ~= nil))
    g_app.doScreenshot('first.png')
    -- Live reload compares whole seconds: the new file must be a second younger than the first load.
    g_dispatcher.scheduleEvent(function()
      copy('green.png', 'tex.png')
      g_textures.liveReload()
      g_dispatcher.scheduleEvent(function()
        g_app.doScreenshot('second.png')
        g_dispatcher.scheduleEvent(function() print('done') io.stdout:flush() g_app.exit() end, 1000)
      end, 2500)
    end, 1500)
  end)
end, 500)
)";

std::vector<uint8_t> solidPng(uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 4 * 4; ++i)
        pixels.insert(pixels.end(), {r, g, b, 255});
    return test_images::encodeRgbaPng(4, 4, pixels);
}

using Pixel = std::array<int, 3>;

// The RGB of the screenshot pixel (x, y), counted from the top-left like window coordinates.
Pixel poolPixelOf(const Image& image, int x, int y)
{
    const auto& pixels = image.getPixels();
    const size_t at = (static_cast<size_t>(y) * image.getWidth() + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

} // namespace

TEST(ClientDrawPools, ScriptsSeeTheAtlasesAndDrawThroughAScreenShader)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    PrivateXServer server(true);
    TempDir workDir;
    workDir.write("init.lua", Script);
    workDir.write("config.ini", ConfigIni);
    const std::vector<uint8_t> blue = solidPng(0, 0, 255), green = solidPng(0, 255, 0);
    workDir.write("tex.png", std::string(blue.begin(), blue.end()));
    workDir.write("green.png", std::string(green.begin(), green.end()));

    const ClientRun run = runClientUntilDone(workDir.path(), server.display());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_FALSE(run.writeDir.empty()) << run.out;

    const std::string atlas = "size=2048x2048 cached=0 | nearest:layers=1 textures=0 free=1 inactive=0 | ";
    EXPECT_THAT(run.out, HasSubstr("stats map=" + atlas + "linear:layers=0 textures=0 free=0 inactive=0 | fg=" +
                                        atlas + "linear:layers=1 textures=0 free=1 inactive=0\n"));
    // During start-up the scripts run on the render thread: the shader exists at once.
    EXPECT_THAT(run.out, HasSubstr("screen registered true"));
    EXPECT_THAT(run.out, HasSubstr("late at once nil"));
    EXPECT_THAT(run.out, HasSubstr("late later true"));

    const ImagePtr first = loadScreenshot(run.writeDir + "/first.png");
    const ImagePtr second = loadScreenshot(run.writeDir + "/second.png");
    ASSERT_NE(first, nullptr) << run.writeDir;
    ASSERT_NE(second, nullptr);
    ASSERT_GT(first->getWidth(), 300);
    const int y = first->getHeight() / 2;

    EXPECT_EQ(poolPixelOf(*first, 50, y), (Pixel{0, 0, 255})) << "the multi texture";
    EXPECT_EQ(poolPixelOf(*second, 50, y), (Pixel{0, 255, 0})) << "the multi texture after its file changed";
    EXPECT_EQ(poolPixelOf(*first, 150, y), (Pixel{51, 102, 153})) << "the screen framebuffer's black";
    EXPECT_EQ(poolPixelOf(*second, 150, y), (Pixel{51, 102, 153}));
    const Pixel earlier = poolPixelOf(*first, 250, y), later = poolPixelOf(*second, 250, y);
    EXPECT_GT(earlier[0], 0);
    // About 4 s apart: 4 / 20 of the channel.
    EXPECT_GE(later[0] - earlier[0], 25) << earlier[0] << " then " << later[0];
    EXPECT_NEAR(later[1], 128, 1);
}
