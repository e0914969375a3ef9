// The real client drawing through its pools: atlas statistics from config.ini, a screen shader defined by
// scripts drawn into a window screenshot, and shader registration reaching scripts one frame later.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "graphics/image.h"
#include "support/child_process.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

const char* const ConfigIni = "[graphics]\nmaxAtlasSize=2048\nmapAtlasSize=0\nforegroundAtlasSize=0\n";

const char* const Script = R"(
print('stats ' .. g_atlas.getStats())
g_shaders.createFragmentShaderFromCode('screen', [[
  varying mediump vec2 v_TexCoord;
  uniform sampler2D u_Tex0;
  void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }
]], false)
print('screen registered ' .. tostring(g_shaders.getShader('screen') ~= nil))
g_shaders.setScreenShader('screen')
g_resources.setWriteDir(g_resources.getWorkDir(), false)
print('writedir ' .. g_resources.getWriteDir())
io.stdout:flush()
g_dispatcher.scheduleEvent(function()
  g_shaders.createShader('late', false)
  print('late at once ' .. tostring(g_shaders.getShader('late')))
  g_dispatcher.scheduleEvent(function()
    print('late later ' .. tostring(g_shaders.getShader('late') ~= nil))
    g_app.doScreenshot('shot.png')
    g_dispatcher.scheduleEvent(function() print('done') io.stdout:flush() g_app.exit() end, 1500)
  end, 500)
end, 500)
)";

} // namespace

TEST(ClientDrawPools, ScriptsSeeTheAtlasesAndDrawThroughAScreenShader)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    PrivateXServer server(true);
    TempDir workDir;
    workDir.write("init.lua", Script);
    workDir.write("config.ini", ConfigIni);

    ChildProcess client(MORLIXA_BINARY, {}, {workDir.path(), {{"DISPLAY", server.display()}, {"MORLIXA_RENDERER", "cpu"}}});
    ASSERT_TRUE(client.waitForOutput("done", 60s)) << client.err();
    const auto status = client.wait(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << client.err();

    const std::string atlas = "size=2048x2048 cached=0 | nearest:layers=1 textures=0 free=1 inactive=0 | ";
    EXPECT_THAT(client.out(), HasSubstr("stats map=" + atlas + "linear:layers=0 textures=0 free=0 inactive=0 | fg=" +
                                        atlas + "linear:layers=1 textures=0 free=1 inactive=0\n"));
    // During start-up the scripts run on the render thread: the shader exists at once.
    EXPECT_THAT(client.out(), HasSubstr("screen registered true"));
    EXPECT_THAT(client.out(), HasSubstr("late at once nil"));
    EXPECT_THAT(client.out(), HasSubstr("late later true"));

    std::smatch match;
    const std::string out = client.out();
    ASSERT_TRUE(std::regex_search(out, match, std::regex("writedir ([^\n]*)")));
    std::ifstream file(match[1].str() + "/shot.png", std::ios::binary);
    ASSERT_TRUE(file) << match[1].str();
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const ImagePtr image = Image::loadFromMemory(bytes.data(), bytes.size());
    ASSERT_NE(image, nullptr);
    const auto& pixels = image->getPixels();
    const size_t centre = (static_cast<size_t>(image->getHeight() / 2) * image->getWidth() + image->getWidth() / 2) * 4;
    EXPECT_EQ(pixels[centre], 255);
    EXPECT_NEAR(pixels[centre + 1], 128, 1);
    EXPECT_EQ(pixels[centre + 2], 0);
}
