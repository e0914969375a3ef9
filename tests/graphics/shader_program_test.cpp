// Shaders and programs compiled by Mesa's GLSL compiler on a headless context.
#include "graphics/painter_shader_program.h"

#include "graphics/coords_buffer.h"
#include "graphics/image_builders.h"
#include "graphics/shader_sources.h"
#include "graphics/texture.h"
#include "graphics/support/gl_call_log.h"
#include "graphics/support/graphics_fixture.h"

using testing::AllOf;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

namespace {

// Declares u_Color, so programs built with it have a Color uniform location.
constexpr std::string_view SolidFragment = R"glsl(
    uniform lowp vec4 u_Color;
    void main() { gl_FragColor = u_Color; }
)glsl";

// A program of the standard vertex source and a small fragment shader, linked.
PainterShaderProgramPtr makeLinkedProgram(std::string_view fragment = SolidFragment)
{
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros return from the function, which
    // a function returning a value cannot do.
    auto program = std::make_shared<PainterShaderProgram>();
    std::string vertex(shader_sources::TexturedVertexMain);
    vertex += shader_sources::PositionFunction;
    EXPECT_TRUE(program->addShaderFromSourceCode(GL_VERTEX_SHADER, vertex));
    EXPECT_TRUE(program->addShaderFromSourceCode(GL_FRAGMENT_SHADER, fragment));
    EXPECT_TRUE(program->link());
    return program;
}

// Reads a compiled shader's source back from GL to check what was actually compiled.
std::string shaderSource(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    std::string source(static_cast<size_t>(length), '\0');
    glGetShaderSource(shader, length, nullptr, source.data());
    // GL_SHADER_SOURCE_LENGTH counts the terminating null, so the string is cut at the first '\0'.
    source.resize(source.find('\0'));
    return source;
}

class ShaderProgramTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // Unbinding here means program 0 is current at the start of each test, so a first bind
        // must issue glUseProgram.
        ShaderProgram::release();
    }
};

} // namespace

TEST_F(ShaderProgramTest, BuiltInProgramsLinkWhenFirstBoundAndEverySourceStartsWithThePrecisionHeader)
{
    // Pins the header's length, so any change to the header, which shifts the line numbers in
    // compiler logs, shows up here.
    EXPECT_EQ(shader_sources::PrecisionHeader.size(), 87u);
    for (const auto* program : {&g_painter->getTexturedProgram(), &g_painter->getSolidColorProgram(),
                                &g_painter->getReplaceColorProgram(), &g_painter->getLineProgram()}) {
        ASSERT_TRUE(*program);
        // The built-in programs are not linked until their first bind links them.
        EXPECT_FALSE((*program)->isLinked());
        EXPECT_TRUE((*program)->bind());
        EXPECT_TRUE((*program)->isLinked());
        ASSERT_THAT((*program)->getShaders(), SizeIs(2));
        for (const ShaderPtr& shader : (*program)->getShaders())
            EXPECT_THAT(shaderSource(shader->getShaderId()), StartsWith(std::string(shader_sources::PrecisionHeader)));
    }
    EXPECT_NE(g_painter->getTexturedProgram()->getUniformLocation(ShaderUniform::TextureMatrix), -1);
    EXPECT_NE(g_painter->getSolidColorProgram()->getUniformLocation(ShaderUniform::Color), -1);
    // A uniform the program does not declare has location -1, as the solid-colour program shows
    // for the texture matrix.
    EXPECT_EQ(g_painter->getSolidColorProgram()->getUniformLocation(ShaderUniform::TextureMatrix), -1);
}

TEST_F(ShaderProgramTest, ABadSourceLogsTheCompilerLogWithLinesShiftedByTheHeader)
{
    auto program = makeLinkedProgram();
    const LogMark mark;
    // Adding a bad shader to a linked program returns false but leaves its two shaders and its
    // link in place.
    EXPECT_FALSE(program->addShaderFromSourceCode(GL_FRAGMENT_SHADER, "this is not glsl;\n"));

    const auto errors = mark.texts(Fw::LogError);
    ASSERT_THAT(errors, SizeIs(1));
    // Mesa names the line as "0:<line>(<column>)": the source's first line is the fifth compiled.
    EXPECT_THAT(errors[0], AllOf(StartsWith("Failed to compile shader: "), HasSubstr("0:5("), HasSubstr("error")));
    EXPECT_THAT(program->getShaders(), SizeIs(2));
    EXPECT_TRUE(program->isLinked());
}

TEST_F(ShaderProgramTest, AnUnreadableShaderFileLogsBothFailures)
{
    ShaderProgram program;
    const LogMark mark;
    // The unreadable file gives two errors: the read failure, then a compile failure whose
    // compiler log is empty.
    EXPECT_FALSE(program.addShaderFromSourceFile(GL_FRAGMENT_SHADER, "/missing.frag"));
    const auto errors = mark.texts(Fw::LogError);
    ASSERT_THAT(errors, SizeIs(2));
    EXPECT_THAT(errors[0], StartsWith("Unable to load shader source form file '/missing.frag': "));
    EXPECT_EQ(errors[1], "Failed to compile shader: ");
    EXPECT_EQ(program.getHash(), 0u);
}

TEST_F(ShaderProgramTest, AProgramWithoutShadersHasHashZeroAndFailsToLinkWithAWarning)
{
    ShaderProgram program;
    EXPECT_EQ(program.getHash(), 0u);
    const LogMark mark;
    // Linking with no shaders fails with one warning, and binding then fails without changing the
    // current program.
    EXPECT_FALSE(program.link());
    EXPECT_THAT(mark.texts(Fw::LogWarning), SizeIs(1));
    EXPECT_FALSE(program.bind());
    EXPECT_EQ(ShaderProgram::getCurrentProgramId(), 0u);
}

TEST_F(ShaderProgramTest, TheHashMixesTheProgramId)
{
    auto program = makeLinkedProgram();
    // For a small program id such as 3, h >> 33 is 0, so the first xor leaves 3; the multiply
    // spreads it over the high bits, which the second xor folds back down.
    uint64_t h = program->getProgramId();
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    EXPECT_EQ(program->getHash(), h);
}

TEST_F(ShaderProgramTest, BindingTheCurrentProgramAgainIssuesNoCall)
{
    auto program = makeLinkedProgram();
    GlCallLog log;
    EXPECT_TRUE(program->bind());
    // The second bind finds the program already current, returns false and makes no GL call;
    // likewise a second release issues no glUseProgram(0).
    EXPECT_FALSE(program->bind());
    EXPECT_THAT(log.calls("glUseProgram"), ElementsAre(GlCall{"glUseProgram", {double(program->getProgramId())}}));

    log.clear();
    ShaderProgram::release();
    ShaderProgram::release();
    EXPECT_THAT(log.calls("glUseProgram"), ElementsAre(GlCall{"glUseProgram", {0}}));
}

TEST_F(ShaderProgramTest, UnchangedUniformsAreNotUploadedAgain)
{
    auto program = makeLinkedProgram();
    GlCallLog log;
    // Each setter uploads only when its value changes, so every repeated pair gives one glUniform
    // call, and the three matrix setters give one glUniformMatrix3fv in all.
    program->setColor(Color(255, 0, 0));
    program->setColor(Color(255, 0, 0));
    program->setOpacity(0.5f);
    program->setOpacity(0.5f);
    program->setResolution(Size(800, 600));
    program->setResolution(Size(800, 600));
    program->setProjectionMatrix(Painter::getProjectionMatrix(Size(800, 600)));
    program->setProjectionMatrix(Painter::getProjectionMatrix(Size(800, 600)));
    program->setTransformMatrix(Matrix3::identity);
    program->setTextureMatrix(nullptr);
    EXPECT_EQ(log.count("glUniform4f"), 1u);
    EXPECT_EQ(log.count("glUniform1f"), 1u);
    EXPECT_EQ(log.count("glUniform2f"), 1u);
    EXPECT_EQ(log.count("glUniformMatrix3fv"), 1u);
    EXPECT_EQ(log.count("glUseProgram"), 1u);

    // The uploaded colour is what the shader sees.
    GLfloat color[4] = {};
    // Color(255, 0, 0) reads back as (1, 0, 0, 1): channels are scaled to 0..1 and alpha is
    // opaque.
    glGetUniformfv(program->getProgramId(), program->getUniformLocation(ShaderUniform::Color), color);
    EXPECT_THAT(color, ElementsAre(1.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(ShaderProgramTest, AttachingAfterALinkRelinksAtTheNextBindAndRestartsTheTime)
{
    // The clock is set to 10 s before the link; advanceClock(2000) adds 2000 ms, so u_Time reads
    // 2.0 seconds.
    g_clock.setMicros(10'000'000);
    auto program = makeLinkedProgram(R"glsl(
        uniform lowp vec4 u_Color;
        uniform highp float u_Time;
        void main() { gl_FragColor = u_Color * u_Time; }
    )glsl");
    advanceClock(2000);
    program->updateTime();
    GLfloat time = 0;
    glGetUniformfv(program->getProgramId(), program->getUniformLocation(ShaderUniform::Time), &time);
    EXPECT_FLOAT_EQ(time, 2.0f);

    ShaderProgram::release();
    // Attaching a shader marks the program unlinked; the next bind relinks it and restarts u_Time
    // at 0.
    EXPECT_TRUE(program->addShaderFromSourceCode(GL_VERTEX_SHADER, "highp float unusedHelper() { return 1.0; }\n"));
    EXPECT_FALSE(program->isLinked());
    EXPECT_TRUE(program->bind());
    EXPECT_TRUE(program->isLinked());
    program->updateTime();
    glGetUniformfv(program->getProgramId(), program->getUniformLocation(ShaderUniform::Time), &time);
    EXPECT_FLOAT_EQ(time, 0.0f);
}

TEST_F(ShaderProgramTest, TheTimeCountsMillisecondsSinceTheLinkAtAnyUptime)
{
    constexpr int64_t Hour = 3'600'000'000;
    // A year of uptime is 31,536,000,000,000 µs, far beyond the integers a float holds exactly
    // (2^24), so u_Time can read 0.016 only if it is measured from the link.
    for (const int64_t uptime : {int64_t{10'000'000}, 100 * Hour, 365 * 24 * Hour}) {
        SCOPED_TRACE(std::to_string(uptime / 1'000'000) + " s up");
        g_clock.setMicros(uptime);
        auto program = makeLinkedProgram(R"glsl(
            uniform lowp vec4 u_Color;
            uniform highp float u_Time;
            void main() { gl_FragColor = u_Color * u_Time; }
        )glsl");
        GLfloat time = -1;
        for (const int64_t millis : {16, 33, 1000}) {
            g_clock.setMicros(uptime + millis * 1000);
            program->updateTime();
            glGetUniformfv(program->getProgramId(), program->getUniformLocation(ShaderUniform::Time), &time);
            EXPECT_FLOAT_EQ(time, static_cast<float>(millis) / 1000.0f) << millis << " ms after the link";
        }
    }
}

TEST_F(ShaderProgramTest, AMissingStandardUniformStillLinksAndItsUploadsGoNowhere)
{
    // This fragment shader declares no standard uniforms, yet the program still links.
    auto program = makeLinkedProgram("void main() { gl_FragColor = vec4(1.0); }\n");
    EXPECT_TRUE(program->isLinked());
    EXPECT_EQ(program->getUniformLocation(ShaderUniform::Color), -1);
    EXPECT_EQ(program->getUniformLocation(ShaderUniform::Opacity), -1);
    // Uploads to location -1 are ignored under the GL rules, so setColor raises no GL error.
    program->setColor(Color(1, 2, 3));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderProgramTest, AtMostThreeMultiTexturesAreBoundToUnitsOneToThreeForTexturedDraws)
{
    // Four identical 2 x 2 white PNGs, one more than the multi-texture limit.
    const std::vector<uint8_t> pixels(2 * 2 * 4, 255);
    const auto png = test_images::encodeRgbaPng(2, 2, pixels);
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        writeFile(name, std::string(png.begin(), png.end()));

    const auto program = makeLinkedProgram();
    const LogMark mark;
    // The missing texture is logged and skipped, /a to /c are added, and /d is refused with the
    // limit message.
    program->addMultiTexture("/missing");
    for (const char* name : {"/a", "/b", "/c", "/d"})
        program->addMultiTexture(name);
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(StartsWith("Unable to load texture '/missing'"),
                                                      "Cannot add more multi textures to shader, the max is 3"));
    ASSERT_THAT(program->getMultiTextures(), SizeIs(3));
    for (const TexturePtr& texture : program->getMultiTextures()) {
        EXPECT_NE(texture->getId(), 0u);
        EXPECT_TRUE(texture->isSmooth());
        EXPECT_TRUE(texture->isRepeat());
    }

    // The drawn texture goes to unit 0, so the multi textures use units 1 to 3.
    auto drawn = std::make_shared<Texture>(std::make_shared<Image>(Size(2, 2), 4, pixels.data()), false);
    drawn->create();
    g_painter->setTexture(drawn);
    g_painter->setShaderProgram(program);
    CoordsBuffer coords;
    coords.vertices().addRect(Rect(Point(0, 0), Point(1, 1)));

    GlCallLog log;
    g_painter->drawCoords(coords);
    // Without texture coordinates, the draw binds no multi textures and makes no glActiveTexture
    // call.
    EXPECT_THAT(log.calls("glActiveTexture"), IsEmpty());

    coords.textureCoords().addRect(Rect(Point(0, 0), Point(1, 1)));
    g_painter->drawCoords(coords);
    // With texture coordinates, units 1 to 3 are bound in turn and unit 0 is made active again
    // afterwards.
    EXPECT_THAT(log.calls("glActiveTexture"),
                ElementsAre(GlCall{"glActiveTexture", {GL_TEXTURE1}}, GlCall{"glActiveTexture", {GL_TEXTURE2}},
                            GlCall{"glActiveTexture", {GL_TEXTURE3}}, GlCall{"glActiveTexture", {GL_TEXTURE0}}));
    std::vector<double> bound;
    for (const GlCall& call : log.calls("glBindTexture"))
        bound.push_back(call.args[1]);
    EXPECT_THAT(bound, ElementsAre(program->getMultiTextures()[0]->getId(), program->getMultiTextures()[1]->getId(),
                                   program->getMultiTextures()[2]->getId()));
}
