// g_graphics, g_textures and the shader program classes from scripts, on a headless GL context.
#include <optional>
#include <thread>

#include "api/api_test_fixture.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "graphics/graphics.h"
#include "graphics/image_builders.h"
#include "graphics/painter_shader_program.h"
#include "graphics/shader_sources.h"
#include "graphics/support/headless_gl.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"

using testing::HasSubstr;
using testing::StartsWith;

namespace {

std::string pngFile(int width, int height)
{
    // Every RGBA byte is 200; e.g. 2 by 2 gives 16 pixel bytes before PNG encoding.
    const std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 200);
    const auto bytes = test_images::encodeRgbaPng(width, height, pixels);
    return std::string(bytes.begin(), bytes.end());
}

class GraphicsApiTest : public ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        m_gl.emplace();
        ASSERT_TRUE(m_gl->ok()) << m_gl->error();
        // The static's initializer runs only on the first SetUp, so the render dispatcher is
        // initialized once per process.
        static const bool dispatcherReady = (g_renderDispatcher.init(1), true);
        (void)dispatcherReady;
        // Pinned at the real time: the tests move it by hand, and their timers count from it.
        g_clock.setMicros(Clock::realMicros());
        g_graphics.init(Size(800, 600));
    }

    void TearDown() override
    {
        // Graphics stop before pending render work is polled, and the GL context is dropped last.
        g_graphics.terminate();
        g_renderDispatcher.poll();
        m_gl.reset();
        ApiTest::TearDown();
    }

    void writeFile(const std::string& name, const std::string& bytes) const { dir.write(name, bytes); }

private:
    std::optional<HeadlessGL> m_gl;
};

} // namespace

TEST_F(GraphicsApiTest, GraphicsTellsTheContextsFacts)
{
    // The renderer and version are those of the software GL behind the headless context. The
    // vendor is compared with the C++ call instead of a fixed string.
    EXPECT_THAT(evalLua<std::string>("g_graphics.getRenderer()"), HasSubstr("llvmpipe"));
    EXPECT_THAT(evalLua<std::string>("g_graphics.getVersion()"), StartsWith("OpenGL ES 3"));
    EXPECT_EQ(evalLua<std::string>("g_graphics.getVendor()"), g_graphics.getVendor());
    g_graphics.setViewportSize(Size(640, 480));
    // A size set from C++ is what the script's getter reports.
    expectPasses({"viewport", "eq(g_graphics.getViewportSize(), {width = 640, height = 480})"});
}

TEST_F(GraphicsApiTest, PreloadFillsTheCacheAndClearCacheEmptiesIt)
{
    writeFile("icon.png", pngFile(2, 2));
    // The script's preload caches the texture under /icon, so cached lookups return the same
    // pointer until clearCache; after that the same lookup gives a new texture.
    runLua("g_textures.preload('icon', true)");
    const TexturePtr cached = g_textures.getTexture("/icon", true);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(g_textures.getTexture("/icon", true), cached);

    runLua("g_textures.clearCache()");
    EXPECT_NE(g_textures.getTexture("/icon", true), cached);
}

TEST_F(GraphicsApiTest, LiveReloadFromScriptsReuploadsAChangedFile)
{
    writeFile("live.png", pngFile(2, 2));
    const TexturePtr texture = g_textures.getTexture("/live");
    texture->create();
    runLua("g_textures.liveReload() g_textures.liveReload()");

    writeFile("live.png", pngFile(4, 3));
    // The rewritten 4 by 3 file is dated an hour ahead, so its modification time is certainly
    // later than the one first loaded.
    std::filesystem::last_write_time(dir / "live.png",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    // A second on the clock makes the reload timer due, and the render dispatcher poll then
    // re-uploads the texture at its new size.
    g_clock.setMicros(g_clock.micros() + 1'000'000);
    g_renderDispatcher.poll();
    EXPECT_EQ(texture->getSize(), Size(4, 3));
}

TEST_F(GraphicsApiTest, AddMultiTextureFromAnotherThreadRunsOnTheRenderThread)
{
    writeFile("noise.png", pngFile(2, 2));
    auto program = std::make_shared<PainterShaderProgram>();
    program->addShaderFromSourceCode(GL_VERTEX_SHADER, std::string(shader_sources::PlainVertexMain) +
                                                           std::string(shader_sources::PositionFunction));
    program->addShaderFromSourceCode(GL_FRAGMENT_SHADER, "void main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_TRUE(program->link());
    g_lua.pushObject(program);
    g_lua.setGlobal("program");

    // Scripts run on the logic thread, never the render thread.
    std::thread([this] { runLua("program:addMultiTexture('noise')"); }).join();
    // Called from another thread, the request is only queued. Nothing is added until the render
    // dispatcher is polled, and then one texture with a nonzero GL id.
    EXPECT_TRUE(program->getMultiTextures().empty());
    g_renderDispatcher.poll();
    ASSERT_EQ(program->getMultiTextures().size(), 1u);
    EXPECT_NE(program->getMultiTextures()[0]->getId(), 0u);
}

TEST_F(GraphicsApiTest, ShaderClassesAreKnownWithoutCreate)
{
    expectPasses({"classes", R"lua(
        eq(type(ShaderProgram), 'table')
        eq(type(PainterShaderProgram), 'table')
        eq(PainterShaderProgram.create, nil)
        eq(type(PainterShaderProgram.addMultiTexture), 'function')
    )lua"});
    runLua("PainterShaderProgram.addMultiTexture(nil, 'x')");
    // A member call on nil is skipped with a Lua warning rather than raising.
    EXPECT_EQ(lastLogText(), "Lua warning: member function call skipped because the passed object is nil");
}
