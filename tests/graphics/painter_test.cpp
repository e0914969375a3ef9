// The painter's GL state tracking and drawing on a headless 800 x 600 surface.
#include "graphics/painter.h"

#include "graphics/coords_buffer.h"
#include "graphics/support/gl_call_log.h"
#include "graphics/support/painting_fixture.h"
#include "graphics/support/pixel_colors.h"
#include "graphics/support/rect_corners.h"
#include "graphics/image.h"
#include "graphics/shader_sources.h"
#include "graphics/support/headless_gl.h"
#include "graphics/texture.h"
#include "graphics/vertex_stream.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

namespace {

// Adds nothing to PaintingTest, so these tests run under their own suite name on the fixture's
// headless surface and helpers.
class PainterTest : public PaintingTest
{
};

// The programs solid and textured rectangles drew with before they shared one: the colour and opacity as
// fragment-stage uniforms. What the shared program draws must match them bit for bit.
PainterShaderProgramPtr colourStageProgram(bool textured)
{
    using namespace shader_sources;
    // Only declares calculatePosition; its body comes from PositionFunction, which is appended
    // after this main when the vertex source is assembled.
    constexpr std::string_view plainVertex = R"glsl(
    highp vec4 calculatePosition();
    void main() { gl_Position = calculatePosition(); }
)glsl";
    // The texel is multiplied by u_Color per fragment at lowp precision, so colour and opacity are
    // applied in the fragment stage, which is what the shared program's output is compared
    // against.
    constexpr std::string_view texturePixel = R"glsl(
    varying mediump vec2 v_TexCoord;
    uniform lowp vec4 u_Color;
    uniform sampler2D u_Tex0;
    lowp vec4 calculatePixel() { return texture2D(u_Tex0, v_TexCoord) * u_Color; }
)glsl";
    // Returns u_Color unchanged for every fragment, so a solid rectangle's colour comes entirely
    // from this uniform.
    constexpr std::string_view solidPixel = R"glsl(
    uniform lowp vec4 u_Color;
    lowp vec4 calculatePixel() { return u_Color; }
)glsl";
    // A new program is compiled and linked on every call and nothing caches it, so each call also
    // tests that compilation still works.
    auto program = std::make_shared<PainterShaderProgram>();
    // Main comes first and PositionFunction second, so the forward declaration in plainVertex is
    // resolved by the text that follows it.
    EXPECT_TRUE(program->addShaderFromSourceCode(
        GL_VERTEX_SHADER, std::string(textured ? TexturedVertexMain : plainVertex) + std::string(PositionFunction)));
    EXPECT_TRUE(program->addShaderFromSourceCode(
        GL_FRAGMENT_SHADER, std::string(FragmentMain) + std::string(textured ? texturePixel : solidPixel)));
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function with a
    // value; a failed link is recorded and the program is still returned.
    EXPECT_TRUE(program->link());
    return program;
}

} // namespace

TEST_F(PainterTest, InitLogsTheRendererAndTheVersion)
{
    // Terminating first makes init run again inside this test, so its log lines fall after the
    // mark taken below.
    g_graphics.terminate();
    const LogMark mark;
    g_graphics.init(Size(SurfaceWidth, SurfaceHeight));
    // ElementsAre requires exactly these two info lines in this order; the headless context is
    // expected to be llvmpipe on OpenGL ES 3.
    EXPECT_THAT(mark.texts(Fw::LogInfo), ElementsAre(StartsWith("GPU llvmpipe"), StartsWith("OpenGL OpenGL ES 3")));
    EXPECT_THAT(g_graphics.getRenderer(), HasSubstr("llvmpipe"));
    EXPECT_THAT(g_graphics.getVersion(), StartsWith("OpenGL ES 3"));
    EXPECT_FALSE(g_graphics.getVendor().empty());
    EXPECT_GE(g_graphics.getMaxTextureSize(), 2048);
}

TEST_F(PainterTest, TheWindowSizeBecomesResolutionAndProjection)
{
    EXPECT_EQ(g_painter->getResolution(), Size(800, 600));
    // The painter's own matrix must equal what the static helper builds for the same size.
    EXPECT_EQ(g_painter->getProjectionMatrix(), Painter::getProjectionMatrix(Size(800, 600)));
    // Maps pixel x to 2x/800 - 1 and y to 1 - 2y/600; e.g. (0, 0) lands on (-1, 1), (400, 300) on
    // (0, 0) and (800, 600) on (1, -1), flipping y so the origin is the top-left corner.
    EXPECT_EQ(Painter::getProjectionMatrix(Size(800, 600)).values(),
              (Matrix3::Values{2.0f / 800, 0, 0, 0, -2.0f / 600, 0, -1, 1, 1}));
}

TEST_F(PainterTest, AfterTheCompilerIsReleasedTheProgramsDrawAndNewOnesStillCompile)
{
    g_graphics.releaseShaderCompiler();
    // Programs linked before the release must still draw: the red pixel shows the existing program
    // ran.
    fillRect(corners(0, 0, 3, 3), Color(255, 0, 0));
    EXPECT_EQ(pixelAt(1, 1), (Pixel{255, 0, 0, 255}));

    // Built-in functions (texture2D) need what the release freed.
    for (const bool textured : {true, false}) {
        // Building fresh programs after the release checks that the compiler can still be used.
        const PainterShaderProgramPtr program = colourStageProgram(textured);
        EXPECT_TRUE(program->isLinked());
        // -1 is the GL location for a uniform the linked program lacks, so u_Color has to survive
        // linking in both variants.
        EXPECT_NE(program->getUniformLocation(ShaderUniform::Color), -1);
    }
    // No GL error may be left over from compiling after the release.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PainterTest, AOnePixelRectLightsExactlyThatPixel)
{
    // corners takes inclusive right and bottom edges, so (0, 0, 0, 0) covers exactly one pixel and
    // its right, lower and diagonal neighbours stay black.
    fillRect(corners(0, 0, 0, 0), Color::white);
    EXPECT_EQ(pixelAt(0, 0), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(1, 0), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(0, 1), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(1, 1), (Pixel{0, 0, 0, 255}));

    // Inclusive corners 10..29 by 20..59 make a 20 x 40 rectangle; the first pixel past each edge
    // must stay unlit.
    fillRect(corners(10, 20, 29, 59), Color::white);
    EXPECT_EQ(pixelAt(10, 20), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(29, 59), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(30, 59), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(29, 60), (Pixel{0, 0, 0, 255}));
}

TEST_F(PainterTest, OpacityAndNormalBlendingMixWithTheBackground)
{
    g_painter->setOpacity(0.5f);
    // Red at 0.5 over black blends to 255 * 0.5 = 127.5, hence 128 with a tolerance of 1, while
    // green and blue stay 0.
    fillRect(corners(0, 0, 3, 3), Color(255, 0, 0));
    const Pixel pixel = pixelAt(1, 1);
    EXPECT_NEAR(pixel[0], 128, 1);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
}

TEST_F(PainterTest, TheClipRectBecomesABottomUpScissorBox)
{
    GlCallLog log;
    g_painter->setClipRect(corners(10, 20, 29, 59));
    // The inclusive 20 x 40 rect becomes a scissor box counted from the bottom: y = 600 - 20 - 40
    // = 540.
    EXPECT_THAT(log.calls(), ElementsAre(GlCall{"glEnable", {GL_SCISSOR_TEST}}, GlCall{"glScissor", {10, 540, 20, 40}}));

    log.clear();
    g_painter->setClipRect(corners(10, 20, 29, 59));
    // Setting the same clip again must issue no GL call at all.
    EXPECT_THAT(log.calls(), IsEmpty());

    // A 100 x 100 fill is cut down to the clip rect, so only pixels inside 10..29 by 20..59 turn
    // white.
    fillRect(corners(0, 0, 99, 99), Color::white);
    EXPECT_EQ(pixelAt(10, 20), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(29, 59), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(9, 20), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(30, 60), (Pixel{0, 0, 0, 255}));

    log.clear();
    g_painter->setClipRect(Rect());
    // An empty Rect resets the scissor box to the whole 800 x 600 surface before disabling the
    // test, in this order.
    EXPECT_THAT(log.calls(), ElementsAre(GlCall{"glScissor", {0, 0, 800, 600}}, GlCall{"glDisable", {GL_SCISSOR_TEST}}));
}

TEST_F(PainterTest, ClearRectClearsOnlyTheRectangle)
{
    // The inclusive corners 5..6 give a 2 x 2 block; the pixels just outside on the left and right
    // must stay black.
    g_painter->clearRect(Color(0, 0, 255), corners(5, 5, 6, 6));
    EXPECT_EQ(pixelAt(5, 5), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(6, 6), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(4, 5), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(7, 6), (Pixel{0, 0, 0, 255}));
}

TEST_F(PainterTest, EachCompositionModeAppliesItsBlendFunctionOnlyWhenItChanges)
{
    const struct
    {
        CompositionMode mode;
        GlCall call;
    } cases[] = {
        {CompositionMode::Multiply, {"glBlendFunc", {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA}}},
        {CompositionMode::Addition, {"glBlendFunc", {GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR}}},
        {CompositionMode::Replace, {"glBlendFunc", {GL_ONE, GL_ZERO}}},
        {CompositionMode::DestBlending, {"glBlendFunc", {GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA}}},
        {CompositionMode::Light, {"glBlendFunc", {GL_ZERO, GL_SRC_COLOR}}},
        {CompositionMode::Normal, {"glBlendFuncSeparate", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE}}},
    };
    // Each mode is set twice in a row and exactly one blend call is expected, so the second set
    // must find nothing changed.
    for (const auto& c : cases) {
        GlCallLog log;
        g_painter->setCompositionMode(c.mode);
        // Normal keeps the source alpha factors GL_ONE, GL_ONE through glBlendFuncSeparate, while
        // the other modes use plain glBlendFunc.
        g_painter->setCompositionMode(c.mode);
        // The numeric mode is streamed so a failure names the case.
        EXPECT_THAT(log.calls(), ElementsAre(c.call)) << static_cast<int>(c.mode);
    }

    GlCallLog log;
    g_painter->setCompositionMode(static_cast<CompositionMode>(6));
    EXPECT_THAT(log.calls(), IsEmpty());
}

TEST_F(PainterTest, SettersSkipGLWhenNothingChanges)
{
    GlCallLog log;
    // These values match the state the fixture starts in, so every setter must see no change and
    // skip GL.
    g_painter->setBlendEquation(GL_FUNC_ADD);
    g_painter->setAlphaWriting(true);
    g_painter->setTexture(0, 0);
    // The same size with another projection changes nothing.
    g_painter->setResolution(Size(800, 600), Painter::getProjectionMatrix(Size(10, 10)));
    EXPECT_THAT(log.calls(), IsEmpty());
    // The projection passed with an unchanged size is ignored and the 800 x 600 projection stays.
    EXPECT_EQ(g_painter->getProjectionMatrix(), Painter::getProjectionMatrix(Size(800, 600)));

    g_painter->setBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    g_painter->setAlphaWriting(false);
    EXPECT_THAT(log.calls(), ElementsAre(GlCall{"glBlendEquation", {GL_FUNC_REVERSE_SUBTRACT}},
                                         GlCall{"glColorMask", {1, 1, 1, 0}}));
}

TEST_F(PainterTest, SetResolutionTakesTheSizesOwnProjectionUnlessGivenOne)
{
    GlCallLog log;
    g_painter->setResolution(Size(256, 128));
    // A size with no matrix sets the viewport and takes the projection the static helper builds
    // for that size.
    EXPECT_THAT(log.calls(), ElementsAre(GlCall{"glViewport", {0, 0, 256, 128}}));
    EXPECT_EQ(g_painter->getProjectionMatrix(), Painter::getProjectionMatrix(Size(256, 128)));

    const Matrix3 custom({1, 0, 0, 0, 1, 0, 0.5f, 0.5f, 1});
    // A given matrix replaces the derived one while the resolution still follows the size.
    g_painter->setResolution(Size(64, 64), custom);
    EXPECT_EQ(g_painter->getProjectionMatrix(), custom);
    EXPECT_EQ(g_painter->getResolution(), Size(64, 64));
}

TEST_F(PainterTest, ResetStateRestoresTheDefaultsWithOnlyTheNeededCalls)
{
    g_painter->setColor(Color::red);
    g_painter->setOpacity(0.25f);
    g_painter->setCompositionMode(CompositionMode::Addition);
    g_painter->setClipRect(corners(1, 1, 2, 2));
    g_painter->setTransformMatrix(Matrix3({1, 0, 0, 0, 1, 0, 5, 5, 1}));
    g_painter->setShaderProgram(g_painter->getReplaceColorProgram());

    GlCallLog log;
    g_painter->resetState();
    // Only the state that differs from the defaults reaches GL: the blend of Addition, the clip
    // (scissor reset, then disable) and alpha writing, which the fixture starts with on; colour,
    // opacity, transform and program add no GL call here.
    EXPECT_THAT(log.calls(), ElementsAre(GlCall{"glBlendFuncSeparate", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE}},
                                         GlCall{"glScissor", {0, 0, 800, 600}}, GlCall{"glDisable", {GL_SCISSOR_TEST}},
                                         GlCall{"glColorMask", {1, 1, 1, 0}}));
    EXPECT_EQ(g_painter->getColor(), Color::white);
    EXPECT_EQ(g_painter->getOpacity(), 1.0f);
    EXPECT_EQ(g_painter->getTransformMatrix(), Matrix3::identity);
    EXPECT_EQ(g_painter->getShaderProgram(), nullptr);
    EXPECT_FALSE(g_painter->getAlphaWriting());
}

TEST_F(PainterTest, DrawsPickTheirProgramAndSkipWhatCannotBeDrawn)
{
    GlCallLog log;
    // An empty buffer has nothing to draw and must not reach glDrawArrays.
    g_painter->drawCoords(CoordsBuffer());
    CoordsBuffer textured;
    textured.vertices().addRect(corners(0, 0, 1, 1));
    textured.textureCoords().addRect(corners(0, 0, 1, 1));
    // Texture coordinates with no texture bound make the draw be skipped as well.
    g_painter->drawCoords(textured); // no texture bound
    EXPECT_EQ(log.count("glDrawArrays"), 0u);

    fillRect(corners(0, 0, 1, 1), Color::white);
    // At full opacity a solid fill is expected to go through the textured program.
    EXPECT_EQ(g_painter->getDrawProgram(), g_painter->getTexturedProgram().get());
    g_painter->setOpacity(0.5f);
    fillRect(corners(0, 0, 1, 1), Color::white);
    // Below full opacity the same fill switches to the solid-colour program.
    EXPECT_EQ(g_painter->getDrawProgram(), g_painter->getSolidColorProgram().get());
    g_painter->setOpacity(1.0f);
    // Each rect is two triangles, six vertices, whichever program draws it.
    EXPECT_THAT(log.calls("glDrawArrays"), ElementsAre(GlCall{"glDrawArrays", {GL_TRIANGLES, 0, 6}},
                                                       GlCall{"glDrawArrays", {GL_TRIANGLES, 0, 6}}));

    g_painter->setShaderProgram(g_painter->getReplaceColorProgram());
    log.clear();
    CoordsBuffer strip;
    strip.vertices().addRect(corners(0, 0, 1, 1));
    // A program set explicitly overrides the painter's own choice; a rect added to a strip buffer
    // still counts six vertices.
    g_painter->drawCoords(strip, GL_TRIANGLE_STRIP);
    EXPECT_EQ(g_painter->getDrawProgram(), g_painter->getReplaceColorProgram().get());
    EXPECT_THAT(log.calls("glDrawArrays"), ElementsAre(GlCall{"glDrawArrays", {GL_TRIANGLE_STRIP, 0, 6}}));
}

TEST_F(PainterTest, ARunOfDrawsWithOneStateUploadsNothingTwice)
{
    // The first fill sets up program and uniforms before the log starts, so the log sees only the
    // two repeat draws.
    fillRect(corners(0, 0, 1, 1), Color::white);
    GlCallLog log;
    fillRect(corners(2, 2, 3, 3), Color::white);
    fillRect(corners(4, 4, 5, 5), Color::white);
    EXPECT_EQ(log.count("glDrawArrays"), 2u);
    EXPECT_EQ(log.count("glUseProgram"), 0u);
    // Same colour, opacity and transform: no uniform of any of these kinds may be re-sent.
    EXPECT_EQ(log.count("glUniform4f") + log.count("glUniform2f") + log.count("glUniformMatrix3fv"), 0u);
}

TEST_F(PainterTest, DrawLinesDrawsALineStripInTheColour)
{
    // Interleaved x, y pairs: two points on the pixel-centre row 10.5, so the line lights row 10
    // and leaves row 12 black.
    const float points[] = {0.5f, 10.5f, 20.5f, 10.5f};
    g_painter->setColor(Color(0, 255, 0));
    GlCallLog log;
    // Two points give one segment drawn as a two-vertex line strip.
    g_painter->drawLines(points, 2, 1.0f);
    EXPECT_THAT(log.calls("glDrawArrays"), ElementsAre(GlCall{"glDrawArrays", {GL_LINE_STRIP, 0, 2}}));
    EXPECT_EQ(pixelAt(5, 10), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(5, 12), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(g_painter->getDrawProgram(), g_painter->getLineProgram().get());
}

TEST_F(PainterTest, ConsecutiveSolidColoursEachReachTheirPixels)
{
    // Near-equal pairs such as 128/127, 255/254 and 90/91 catch a colour change that is lost or
    // skipped because it is small.
    const Color colours[] = {Color(255, 0, 0),   Color(0, 255, 0),   Color(0, 0, 255),    Color(255, 255, 255),
                             Color(1, 2, 3),     Color(128, 64, 32), Color(127, 63, 31), Color(255, 0, 0),
                             Color(254, 0, 0),   Color(0, 0, 0),     Color(10, 200, 90), Color(10, 200, 91)};
    int x = 0;
    for (const Color& colour : colours) {
        // Each colour fills its own 4 x 4 block starting at x, so the twelve blocks cover x 0..47.
        fillRect(corners(x, 0, x + 3, 3), colour);
        EXPECT_EQ(pixelAt(x + 1, 1), (Pixel{uint8_t(colour.r()), uint8_t(colour.g()), uint8_t(colour.b()), 255}))
            << colour.toString();
        x += 4;
    }
    // Read again once all are drawn: a later draw must not have changed an earlier one.
    x = 0;
    for (const Color& colour : colours) {
        EXPECT_EQ(pixelAt(x + 2, 2), (Pixel{uint8_t(colour.r()), uint8_t(colour.g()), uint8_t(colour.b()), 255}))
            << colour.toString();
        x += 4;
    }
}

TEST_F(PainterTest, SolidAndTexturedRectsDrawWhatTheColourStageProgramsDrew)
{
    // Every channel and alpha varies across the texture, drawn stretched and smooth over solid rectangles of
    // several colours, opacities and composition modes.
    auto image = std::make_shared<Image>(Size(64, 4));
    // Red runs 0..252 and green 255..3 across x, blue is y * 60 + x up to 243, and alpha runs
    // 3..255, so every channel differs between neighbouring texels.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint8_t* pixel = image->getPixelData() + (y * 64 + x) * 4;
            pixel[0] = uint8_t(x * 4);
            pixel[1] = uint8_t(255 - x * 4);
            pixel[2] = uint8_t(y * 60 + x);
            pixel[3] = uint8_t(x * 4 + 3);
        }
    }
    Texture texture(image, false);
    // Smooth sampling with the 64 x 4 texture stretched over a 128 x 18 rectangle makes
    // interpolated texels part of the comparison.
    texture.setSmooth(true);
    texture.create();
    const Color colours[] = {Color(255, 255, 255), Color(200, 100, 50, 180), Color(1, 2, 3), Color(90, 250, 10, 77)};
    const float opacities[] = {1.0f, 0.5f, 0.3f};
    const CompositionMode modes[] = {CompositionMode::Normal, CompositionMode::Multiply, CompositionMode::Addition,
                                     CompositionMode::DestBlending, CompositionMode::Light, CompositionMode::Replace};

    // Null programs let the painter choose its own; the reference scene passes the fragment-stage
    // programs instead.
    const auto drawScene = [&](const PainterShaderProgramPtr& solid, const PainterShaderProgramPtr& textured) {
        g_painter->clear(Color(30, 60, 90, 255));
        int y = 0;
        // Six modes times three opacities make 18 rows of 32 px, 576 of the 600 rows; four colours
        // at 140 px use 560 of the 800 columns.
        for (const CompositionMode mode : modes) {
            g_painter->setCompositionMode(mode);
            for (const float opacity : opacities) {
                g_painter->setOpacity(opacity);
                int x = 0;
                for (const Color& colour : colours) {
                    g_painter->setShaderProgram(solid);
                    fillRect(corners(x, y, x + 40, y + 27), colour);
                    g_painter->setShaderProgram(textured);
                    g_painter->setTexture(&texture);
                    CoordsBuffer coords;
                    coords.vertices().addRect(corners(x + 5, y + 3, x + 132, y + 20));
                    coords.textureCoords().addRect(Rect(0, 0, 64, 4));
                    // The colour is set just before the textured draw so it tints the texture, as
                    // u_Color did in the reference program.
                    g_painter->setColor(colour);
                    g_painter->drawCoords(coords);
                    x += 140;
                }
                y += 32;
            }
        }
        // Resetting after each scene makes the next scene start from the default state.
        g_painter->resetState();
        return readAllPixels(Size(SurfaceWidth, SurfaceHeight));
    };

    // The same scene from a vertex stream, each vertex with its colour: at full opacity a row's solid and
    // textured rectangles in one call.
    const auto drawStreamedScene = [&] {
        g_painter->clear(Color(30, 60, 90, 255));
        VertexStream stream;
        int y = 0;
        for (const CompositionMode mode : modes) {
            g_painter->setCompositionMode(mode);
            for (const float opacity : opacities) {
                g_painter->setOpacity(opacity);
                // Each colour adds a solid buffer and then a textured one, so buffer i belongs to
                // colours[i / 2].
                std::vector<CoordsBuffer> row;
                int x = 0;
                for (size_t i = 0; i < std::size(colours); ++i, x += 140) {
                    row.emplace_back().vertices().addRect(corners(x, y, x + 40, y + 27));
                    CoordsBuffer& coords = row.emplace_back();
                    coords.vertices().addRect(corners(x + 5, y + 3, x + 132, y + 20));
                    coords.textureCoords().addRect(Rect(0, 0, 64, 4));
                }
                // The total float count is summed first so the stream can be begun with room for
                // the whole row.
                size_t floats = 0;
                for (const CoordsBuffer& coords : row)
                    floats += VertexStream::floatsFor(coords);
                EXPECT_TRUE(stream.begin(floats));
                std::vector<VertexStream::Range> ranges;
                for (size_t i = 0; i < row.size(); ++i)
                    ranges.push_back(stream.write(row[i], colours[i / 2]));
                stream.finish();
                g_painter->setTexture(&texture);
                if (opacity >= 1.0f) {
                    // The ranges follow each other from vertex 0, so the last range's first vertex
                    // plus its count is the whole row's vertex count.
                    g_painter->drawStreamRange(stream.id(), 0, ranges.back().firstVertex + ranges.back().vertexCount, true);
                } else {
                    // Below full opacity each range is drawn on its own, with the painter colour
                    // set to that range's colour.
                    for (size_t i = 0; i < ranges.size(); ++i) {
                        g_painter->setColor(colours[i / 2]);
                        g_painter->drawStreamRange(stream.id(), ranges[i].firstVertex, ranges[i].vertexCount,
                                                   ranges[i].textured);
                    }
                }
                y += 32;
            }
        }
        g_painter->resetState();
        return readAllPixels(Size(SurfaceWidth, SurfaceHeight));
    };

    // The reference pixels come from the fragment-stage programs; both other paths must match them
    // byte for byte.
    const std::vector<uint8_t> expected = drawScene(colourStageProgram(false), colourStageProgram(true));
    for (const auto& [path, drawn] : {std::pair{"client arrays", drawScene(nullptr, nullptr)},
                                      std::pair{"vertex stream", drawStreamedScene()}}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(drawn.size(), expected.size());
        size_t firstDifference = 0;
        // Walks to the first byte that differs, or to the end when all match.
        while (firstDifference < drawn.size() && drawn[firstDifference] == expected[firstDifference])
            ++firstDifference;
        // Bytes are RGBA, so byte / 4 is the pixel index; e.g. byte 3204 is pixel 801, which is
        // (1, 1) on an 800-wide surface.
        EXPECT_EQ(firstDifference, drawn.size()) << "pixel " << firstDifference / 4 % SurfaceWidth << ", "
                                                 << firstDifference / 4 / SurfaceWidth;
    }
    // The scene reached the pixels at all: a textured rectangle is not the background.
    EXPECT_NE(pixelAt(60, 10), (Pixel{30, 60, 90, 255}));
}

TEST_F(PainterTest, ASolidDrawBetweenTwoDrawsOfOneTextureLeavesItBound)
{
    Texture texture(std::make_shared<Image>(Size(2, 2)), false);
    texture.create();
    Texture other(std::make_shared<Image>(Size(2, 2)), false);
    other.create();
    CoordsBuffer textured;
    textured.vertices().addRect(corners(0, 0, 3, 3));
    textured.textureCoords().addRect(Rect(0, 0, 2, 2));
    GlCallLog log;
    // Unbinding for each solid fill between textured draws must not force a rebind of the same
    // texture.
    for (const Texture* drawn : {&texture, &texture, &other, &texture}) {
        g_painter->setTexture(drawn);
        g_painter->drawCoords(textured);
        g_painter->setTexture(nullptr);
        fillRect(corners(0, 0, 3, 3), Color::red);
    }
    // Only three binds are expected: the first texture, the other one, then the first again; the
    // repeated first draw reuses the binding.
    EXPECT_THAT(log.calls("glBindTexture"),
                ElementsAre(GlCall{"glBindTexture", {GL_TEXTURE_2D, static_cast<double>(texture.getId())}},
                            GlCall{"glBindTexture", {GL_TEXTURE_2D, static_cast<double>(other.getId())}},
                            GlCall{"glBindTexture", {GL_TEXTURE_2D, static_cast<double>(texture.getId())}}));
    // Four textured and four solid draws, each reaching glDrawArrays.
    EXPECT_EQ(log.count("glDrawArrays"), 8u);
}

TEST_F(PainterTest, SolidAndTexturedDrawsAtFullOpacitySwitchNeitherProgramNorFragmentUniforms)
{
    Texture texture(std::make_shared<Image>(Size(2, 2)), false);
    texture.create();
    CoordsBuffer textured;
    textured.vertices().addRect(corners(0, 0, 3, 3));
    textured.textureCoords().addRect(Rect(0, 0, 2, 2));
    g_painter->setTexture(&texture);
    // This fill prepares program and uniforms before logging starts.
    fillRect(corners(0, 0, 3, 3), Color::red);
    GlCallLog log;
    for (const Color& colour : {Color::green, Color::blue, Color::white}) {
        fillRect(corners(0, 0, 3, 3), colour);
        g_painter->setColor(colour);
        g_painter->drawCoords(textured);
    }
    EXPECT_EQ(log.count("glDrawArrays"), 6u);
    // At full opacity the solid and textured draws share one program, so switching between them
    // never calls glUseProgram.
    EXPECT_EQ(log.count("glUseProgram"), 0u);
    EXPECT_EQ(g_painter->getDrawProgram(), g_painter->getTexturedProgram().get());
}
