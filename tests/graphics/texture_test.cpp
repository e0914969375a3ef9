// Textures on a headless GL context: lazy creation, sizes, formats, filters and their GL calls.
#include "graphics/texture.h"

#include <regex>
#include <thread>

#include "core/stats.h"
#include "graphics/coords_buffer.h"
#include "graphics/support/gl_call_log.h"
#include "graphics/support/graphics_fixture.h"
#include "graphics/support/pixel_colors.h"
#include "graphics/texture_manager.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

// Makes an image of the given size and bytes per pixel with every byte set to value, so the
// default is opaque white RGBA.
ImagePtr solidImage(int width, int height, int bpp = 4, uint8_t value = 255)
{
    auto image = std::make_shared<Image>(Size(width, height), bpp);
    std::fill(image->getPixels().begin(), image->getPixels().end(), value);
    return image;
}

GLint textureParameter(const Texture& texture, GLenum name)
{
    GLint value = 0;
    // Binds the texture to read its parameter, which leaves it bound on GL_TEXTURE_2D.
    glBindTexture(GL_TEXTURE_2D, texture.getId());
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// Multiplies by an odd constant and folds the high 33 bits into the low ones. The tests expect a
// texture's hash to be this function of its unique id before creation and of its GL name after.
uint64_t mixedHash(uint64_t x)
{
    x *= 0xff51afd7ed558ccdull;
    return x ^ (x >> 33);
}

// The created and destroyed counts of the statistics' "Textures: " line.
std::pair<uint32_t, uint32_t> textureCounts()
{
    const std::string report = g_stats.getWidgetsInfo(0, true);
    std::smatch match;
    // The parenthesised pair reads destroyed/created, so the captures are swapped on return. For
    // example, "Textures: 1 (2/3)" gives {3, 2}. A report without the line gives {0, 0}.
    const std::regex line(R"(Textures: -?\d+ \((\d+)/(\d+)\))");
    if (!std::regex_search(report, match, line))
        return {0, 0};
    return {static_cast<uint32_t>(std::stoul(match[2])), static_cast<uint32_t>(std::stoul(match[1]))};
}

using TextureTest = GraphicsTest;

} // namespace

// The threadsafe death-test style re-runs the test binary to execute the body, so the two textures
// are the first of a new process. Their ids must be 65535 and 65536.
TEST(TextureIds, TheFirstTextureOfTheProcessGetsTheFirstIdAndTheNextOnesCountUp)
{
    // A fresh process: nothing else made a texture before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Texture first;
            Texture second;
            std::exit(first.getUniqueId() == 65535 && second.getUniqueId() == 65536 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A texture built from an image is lazy. It has no GL name and issues no GL calls, but it already
// knows its size and keeps the image pending until create() uploads it.
TEST_F(TextureTest, AnImageTextureWaitsForCreateAndThenHasAGLName)
{
    GlCallLog log;
    Texture texture(solidImage(4, 2), false);
    EXPECT_EQ(texture.getId(), 0u);
    EXPECT_EQ(texture.getSize(), Size(4, 2));
    EXPECT_EQ(texture.getHash(), mixedHash(texture.getUniqueId()));
    EXPECT_NE(texture.getPendingImage(), nullptr);
    EXPECT_THAT(log.calls(), IsEmpty());

    texture.create();
    EXPECT_NE(texture.getId(), 0u);
    EXPECT_EQ(texture.getPendingImage(), nullptr);
    // Once a GL name exists, the hash is taken from it instead of the unique id.
    EXPECT_EQ(texture.getHash(), mixedHash(texture.getId()));
    EXPECT_THAT(log.calls("glTexImage2D"),
                ElementsAre(GlCall{"glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGBA, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE}}));
    // With neither smooth nor mipmaps, filtering defaults to nearest, and wrapping defaults to
    // clamp-to-edge.
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);

    // Nothing pending any more.
    log.clear();
    // create() with no pending image does nothing, so calling it twice is harmless.
    texture.create();
    EXPECT_THAT(log.calls("glTexImage2D"), IsEmpty());
}

TEST_F(TextureTest, EachChannelCountUploadsItsFormatAndOthersAreRefused)
{
    const struct
    {
        int bpp;
        GLenum format;
    } cases[] = {{1, GL_LUMINANCE}, {2, GL_LUMINANCE_ALPHA}, {3, GL_RGB}, {4, GL_RGBA}};
    for (const auto& c : cases) {
        GlCallLog log;
        Texture texture(solidImage(3, 3, c.bpp), false);
        texture.create();
        EXPECT_THAT(log.calls("glTexImage2D"),
                    ElementsAre(GlCall{"glTexImage2D", {GL_TEXTURE_2D, 0, double(c.format), 3, 3, 0,
                                                        double(c.format), GL_UNSIGNED_BYTE}}))
            << c.bpp;
        // Each format must also be accepted by GL, not only logged as a call.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.bpp;
    }

    GlCallLog log;
    const LogMark mark;
    Texture texture(solidImage(3, 3, 5), false);
    texture.create();
    EXPECT_THAT(log.calls("glTexImage2D"), IsEmpty());
    // A 5-byte image logs an error naming the count and uploads nothing.
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(HasSubstr("5 bytes per pixel")));
}

// One pixel past the card's maximum width is refused: the size reads -1 by -1. The same error
// appears twice between construction and create(), the texture still gets a GL name, and nothing
// is uploaded.
TEST_F(TextureTest, AnImageWiderThanTheMaximumLogsTwiceAndDrawsBlank)
{
    const int max = g_graphics.getMaxTextureSize();
    const std::string expected = fmt::format(
        "Loading texture with size {}x1 failed, the maximum size allowed by the graphics card is {}x{}, to prevent "
        "crashes the texture will be displayed as a blank texture",
        max + 1, max, max);

    const LogMark mark;
    GlCallLog log;
    Texture texture(solidImage(max + 1, 1), false);
    EXPECT_EQ(texture.getSize(), Size(-1, -1));
    texture.create();
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(expected, expected));
    EXPECT_NE(texture.getId(), 0u);
    EXPECT_THAT(log.calls("glTexImage2D"), IsEmpty());

    Texture largest;
    // Exactly the maximum on both sides is accepted.
    EXPECT_TRUE(largest.setupSize(Size(max, max)));
    EXPECT_EQ(largest.getSize(), Size(max, max));
}

TEST_F(TextureTest, BuildMipmapsUploadsASoftwareChainWithoutMipmapFilters)
{
    GlCallLog log;
    // The second argument asks for mipmaps built in software. A 4x4 image uploads levels 0, 1 and
    // 2 at widths 4, 2 and 1.
    Texture texture(solidImage(4, 4), true);
    texture.create();
    std::vector<std::pair<double, double>> levels;
    for (const GlCall& call : log.calls("glTexImage2D"))
        levels.emplace_back(call.args[1], call.args[3]);
    EXPECT_THAT(levels, ElementsAre(std::pair(0.0, 4.0), std::pair(1.0, 2.0), std::pair(2.0, 1.0)));
    // The software chain does not count as mipmaps, so the minifying filter stays nearest.
    EXPECT_FALSE(texture.hasMipmaps());
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
}

// Smooth picks linear filters. After hardware mipmaps, the minifying filter becomes the mipmap
// variant of smooth or nearest.
TEST_F(TextureTest, FiltersFollowTheSmoothAndMipmapFlags)
{
    Texture texture(solidImage(4, 4), false);
    texture.create();
    texture.setSmooth(true);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);

    GlCallLog log;
    texture.buildHardwareMipmaps();
    EXPECT_EQ(log.count("glGenerateMipmap"), 1u);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    texture.setSmooth(false);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);

    texture.setRepeat(true);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_WRAP_T), GL_REPEAT);

    // Repeating settings that are already in effect issues no GL calls at all, including a second
    // buildHardwareMipmaps.
    log.clear();
    texture.buildHardwareMipmaps();
    texture.setSmooth(false);
    texture.setRepeat(true);
    EXPECT_THAT(log.calls(), IsEmpty());
}

// An atlas-cacheable texture reports smooth but keeps nearest filters on its own GL texture, and
// toggling smooth then issues no GL calls.
TEST_F(TextureTest, AtlasCacheableTexturesKeepNearestFiltersOnTheirOwnGLTexture)
{
    Texture texture(solidImage(4, 4), false);
    texture.create();
    texture.setSmooth(true);
    texture.allowAtlasCache();
    EXPECT_TRUE(texture.isSmooth());
    EXPECT_TRUE(texture.isAtlasCacheable());
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);

    GlCallLog log;
    texture.setSmooth(false);
    texture.setSmooth(true);
    EXPECT_THAT(log.calls(), IsEmpty());
}

TEST_F(TextureTest, TheSizeConstructorMakesAnEmptyRGBATextureAtOnce)
{
    GlCallLog log;
    // A size alone creates an empty RGBA texture immediately, with no pending image.
    Texture texture(Size(64, 32));
    EXPECT_NE(texture.getId(), 0u);
    EXPECT_THAT(log.calls("glTexImage2D"),
                ElementsAre(GlCall{"glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGBA, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE}}));

    const LogMark mark;
    // A width past the maximum leaves the GL name at 0 and logs one error.
    Texture refused(Size(g_graphics.getMaxTextureSize() + 1, 1));
    EXPECT_EQ(refused.getId(), 0u);
    EXPECT_THAT(mark.texts(Fw::LogError), SizeIs(1));
}

// The matrix scales pixel coordinates by 1/width and 1/height. For 8x4 that is 0.125 and 0.25. The
// flipped one negates the vertical scale and adds 1, so y = 0 maps to the bottom.
TEST_F(TextureTest, UpsideDownTakesTheFlippedMatrix)
{
    Texture texture(Size(8, 4));
    const Matrix3* normal = g_textures.getMatrixById(texture.getMatrixId());
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->values(), (Matrix3::Values{1.0f / 8, 0, 0, 0, 1.0f / 4, 0, 0, 0, 1}));

    texture.setUpsideDown(true);
    const Matrix3* flipped = g_textures.getMatrixById(texture.getMatrixId());
    ASSERT_NE(flipped, nullptr);
    EXPECT_EQ(flipped->values(), (Matrix3::Values{1.0f / 8, 0, 0, 0, -1.0f / 4, 0, 0, 1, 1}));
    // Matrices are shared by size and orientation.
    EXPECT_EQ(Texture(Size(8, 4)).getMatrixId(), g_textures.getMatrixId(Size(8, 4), false));
    // An id with no registered matrix gives null.
    EXPECT_EQ(g_textures.getMatrixById(60000), nullptr);
}

// The 2x2 texture is drawn onto the 2x2 pixel block from (100, 100) to (101, 101), one texel per
// pixel, so each corner must show its own colour unblended.
TEST_F(TextureTest, ADrawnTextureShowsItsPixelsThroughThePainter)
{
    // Red, green on the first row; blue, white on the second.
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto texture = std::make_shared<Texture>(std::make_shared<Image>(Size(2, 2), 4, pixels.data()), false);
    texture->create();

    g_painter->setAlphaWriting(true);
    g_painter->clear(Color(0, 0, 0, 255));
    CoordsBuffer coords;
    coords.vertices().addRect(Rect(Point(100, 100), Point(101, 101)));
    coords.textureCoords().addRect(Rect(Point(0, 0), Point(1, 1)));
    g_painter->setTexture(texture);
    g_painter->drawCoords(coords);

    EXPECT_EQ(pixelAt(100, 100), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(101, 100), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(100, 101), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(101, 101), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(g_painter->getDrawProgram(), g_painter->getTexturedProgram().get());
}

TEST_F(TextureTest, UploadPixelsReplacesALevelAtTheTexturesSize)
{
    auto texture = std::make_shared<Texture>(Size(2, 1));
    const std::vector<uint8_t> grey = {10, 250};
    GlCallLog log;
    // The third argument of 1 uploads the bytes as luminance at the texture's own 2x1 size.
    texture->uploadPixels(grey.data(), 0, 1);
    EXPECT_THAT(log.calls("glTexImage2D"), ElementsAre(GlCall{"glTexImage2D", {GL_TEXTURE_2D, 0, GL_LUMINANCE, 2, 1,
                                                                                0, GL_LUMINANCE, GL_UNSIGNED_BYTE}}));

    g_painter->setAlphaWriting(true);
    CoordsBuffer coords;
    coords.vertices().addRect(Rect(Point(0, 0), Point(1, 0)));
    coords.textureCoords().addRect(Rect(Point(0, 0), Point(1, 0)));
    g_painter->setTexture(texture);
    g_painter->drawCoords(coords);
    // Luminance repeats each byte into red, green and blue, and alpha is full.
    EXPECT_EQ(pixelAt(0, 0), (Pixel{10, 10, 10, 255}));
    EXPECT_EQ(pixelAt(1, 0), (Pixel{250, 250, 250, 255}));
}

// Dropping the last owner of a bound texture resets both GL's binding and the painter's record to
// 0.
TEST_F(TextureTest, ADeletedBoundTextureIsForgottenAsGLForgetsIt)
{
    // GL may give the name to a later texture, which must then be bound again.
    auto texture = std::make_shared<Texture>(solidImage(2, 2), false);
    texture->create();
    g_painter->setTexture(texture);
    ASSERT_NE(g_painter->getBoundTexture(), 0u);
    texture.reset();

    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(g_painter->getBoundTexture(), 0u);
}

TEST_F(TextureTest, DestructionPostsTheDeletionToTheRenderThreadUnlessGraphicsIsGone)
{
    auto texture = std::make_shared<Texture>(Size(4, 4));
    const GLuint name = texture->getId();
    GlCallLog log;
    // The texture is released on another thread, and join() ensures this has finished before
    // checking that no deletion ran yet.
    std::thread([&texture] { texture.reset(); }).join();
    EXPECT_THAT(log.calls("glDeleteTextures"), IsEmpty());
    pollRender();
    // The deletion runs only when the render loop is polled, and it deletes exactly the texture's
    // GL name.
    EXPECT_THAT(log.calls("glDeleteTextures"), ElementsAre(GlCall{"glDeleteTextures", {1, double(name)}}));

    auto late = std::make_shared<Texture>(Size(4, 4));
    g_graphics.terminate();
    log.clear();
    // After terminate(), releasing a texture posts no deletion.
    late.reset();
    pollRender();
    EXPECT_THAT(log.calls("glDeleteTextures"), IsEmpty());
}

TEST_F(TextureTest, ConstructionAndDestructionFeedTheStatistics)
{
    const auto [created, destroyed] = textureCounts();
    {
        Texture first;
        Texture second(Size(2, 2));
    }
    Texture kept;
    const auto [createdAfter, destroyedAfter] = textureCounts();
    // "first" and "second" were created and destroyed inside the block. "kept" adds a third
    // creation only.
    EXPECT_EQ(createdAfter - created, 3u);
    EXPECT_EQ(destroyedAfter - destroyed, 2u);
}

TEST_F(TextureTest, OnlyAnImageWithEveryTexelAtFullAlphaMakesAnOpaqueTexture)
{
    // Builds a 2x2 image whose bytes are all 255 except the very last one, which lets a case set
    // the last texel's alpha.
    const auto image = [](int bpp, uint8_t lastByte) {
        std::vector<uint8_t> bytes(static_cast<size_t>(4 * bpp), 255);
        bytes.back() = lastByte;
        return std::make_shared<Image>(Size(2, 2), bpp, bytes.data());
    };
    const struct
    {
        const char* what;
        ImagePtr image;
        bool opaque;
    } cases[] = {
        {"RGBA at full alpha", image(4, 255), true},
        {"RGBA with one texel below full alpha", image(4, 254), false},
        {"RGB", image(3, 0), true},
        {"grey and alpha", image(2, 255), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Texture texture(c.image, false);
        EXPECT_EQ(texture.isOpaque(), c.opaque) << "as given";
        texture.create();
        EXPECT_EQ(texture.isOpaque(), c.opaque) << "once uploaded";
    }

    // New pixels of any other kind are not looked at: the texture no longer counts as opaque.
    Texture texture(image(4, 255), false);
    texture.create();
    const std::vector<uint8_t> pixels(16, 255);
    // Raw pixel uploads are not inspected, so even all-255 RGBA bytes clear the opaque flag.
    // uploadImage and setPendingImage recompute it from the image.
    texture.uploadPixels(pixels.data(), 0, 4);
    EXPECT_FALSE(texture.isOpaque());
    texture.uploadImage(image(4, 255), false);
    EXPECT_TRUE(texture.isOpaque());
    texture.setPendingImage(image(4, 0));
    EXPECT_FALSE(texture.isOpaque());
    EXPECT_FALSE(Texture(Size(4, 4)).isOpaque()) << "an empty texture is transparent";
}
