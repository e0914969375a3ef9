// The shader registry on a headless GL context (the test thread is the render thread, so posted work runs
// at once): ids, duplicate names, files, failures and the screen shader drawn through the draw pools.
#include "graphics/shader_manager.h"

#include "graphics/draw_pool_manager.h"
#include "graphics/support/graphics_fixture.h"
#include "graphics/support/pixel_colors.h"
#include "support/log_history.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsNull;
using testing::NotNull;

namespace {

// A fragment shader with no uniforms, enough for the registry cases that only need something that
// compiles.
constexpr const char* RedShader = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";
// The screen image's left half as it is, the right half blue.
constexpr const char* HalfBlue = R"glsl(
    varying mediump vec2 v_TexCoord;
    uniform sampler2D u_Tex0;
    void main() {
        if (v_TexCoord.x > 0.5) gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0);
        else gl_FragColor = texture2D(u_Tex0, v_TexCoord);
    }
)glsl";

class ShaderManagerTest : public GraphicsTest
{
protected:
    void TearDown() override
    {
        // Emptying the registry after each test restarts ids at 1 for the next one.
        g_shaders.clear();
        GraphicsTest::TearDown();
    }
};

TEST_F(ShaderManagerTest, IdsCountFromOneAndADuplicateNameKeepsTheFirst)
{
    g_shaders.createFragmentShaderFromCode("first", RedShader, false);
    // The third argument becomes the shader's useFramebuffer() flag.
    g_shaders.createFragmentShaderFromCode("second", RedShader, true);
    const auto first = g_shaders.getShader("first");
    ASSERT_THAT(first, NotNull());
    EXPECT_EQ(first->getId(), 1);
    EXPECT_EQ(g_shaders.getShader("second")->getId(), 2);
    EXPECT_TRUE(g_shaders.getShader("second")->useFramebuffer());

    // A second shader under an existing name keeps the first object and uses up no id, so id 3
    // stays unassigned.
    g_shaders.createShader("first", true);
    EXPECT_EQ(g_shaders.getShader("first"), first);
    EXPECT_EQ(g_shaders.getShaderById(1), first);
    EXPECT_THAT(g_shaders.getShaderById(0), IsNull());
    EXPECT_THAT(g_shaders.getShaderById(3), IsNull());

    // Clearing also resets the id counter, so the next shader gets 1 again.
    g_shaders.clear();
    EXPECT_THAT(g_shaders.getShader("first"), IsNull());
    g_shaders.createShader("third", false);
    EXPECT_EQ(g_shaders.getShader("third")->getId(), 1);
}

TEST_F(ShaderManagerTest, AFileNameWithoutTheTypeGetsIt)
{
    writeFile("glow.frag", RedShader);
    // The file is written as glow.frag but requested as /glow; it is found only if the manager
    // adds the fragment extension.
    g_shaders.createFragmentShader("glow", "/glow", false);
    EXPECT_THAT(g_shaders.getShader("glow"), NotNull());
}

TEST_F(ShaderManagerTest, FailuresAreLoggedAndRegisterNothing)
{
    // Collects only the log lines written after this point.
    LogMark mark;
    g_shaders.createFragmentShader("missing", "/none.frag", false);
    g_shaders.createFragmentShaderFromCode("broken", "void main() { not glsl }", false);
    EXPECT_THAT(g_shaders.getShader("missing"), IsNull());
    EXPECT_THAT(g_shaders.getShader("broken"), IsNull());
    const auto texts = mark.texts();
    EXPECT_THAT(texts, testing::Contains(HasSubstr("Unable to load fragment shader 'missing' from source file '/none.frag'")));
    EXPECT_THAT(texts, testing::Contains(HasSubstr("Unable to load fragment shader 'broken'")));
}

TEST_F(ShaderManagerTest, ThereAreIdsFor255Programs)
{
    // Registers ids 1 to 255; the next registration must fail and log exactly one message.
    for (int i = 0; i < 255; ++i)
        g_shaders.createShader("s" + std::to_string(i), false);
    EXPECT_EQ(g_shaders.getShader("s254")->getId(), 255);
    LogMark mark;
    g_shaders.createShader("s255", false);
    EXPECT_THAT(g_shaders.getShader("s255"), IsNull());
    EXPECT_THAT(mark.texts(), ElementsAre(HasSubstr("Unable to register shader 's255'")));
}

TEST_F(ShaderManagerTest, TheScreenShaderDrawsTheWholeFrame)
{
    // The draw pool draws over this viewport size, so the screen shader covers the whole surface.
    g_graphics.setViewportSize(Size(SurfaceWidth, SurfaceHeight));
    g_drawPool.init();
    g_shaders.createFragmentShaderFromCode("screen", HalfBlue, false);
    g_shaders.setScreenShader("screen");
    EXPECT_EQ(g_drawPool.getScreenShader(), g_shaders.getShader("screen"));

    // The light pool fills the surface white; the screen shader keeps x 100 white and turns x 700
    // blue.
    g_drawPool.preDraw(DrawPoolType::LIGHT, [] { g_drawPool.addFilledRect(Rect(0, 0, SurfaceWidth, SurfaceHeight), Color(255, 255, 255, 255)); });
    g_painter->setAlphaWriting(true);
    g_drawPool.draw();
    EXPECT_EQ(pixelAt(100, 300), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(700, 300), (Pixel{0, 0, 255, 255}));

    // An unknown name clears the screen shader rather than keeping the previous one, and so does
    // an empty name.
    g_shaders.setScreenShader("unknown");
    EXPECT_THAT(g_drawPool.getScreenShader(), IsNull());
    g_shaders.setScreenShader("screen");
    g_shaders.setScreenShader("");
    EXPECT_THAT(g_drawPool.getScreenShader(), IsNull());
    // Undoes init so later tests start without draw pools.
    g_drawPool.terminate();
}

} // namespace
