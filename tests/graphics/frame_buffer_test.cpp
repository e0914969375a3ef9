// Framebuffers on a headless GL context: drawing into them, drawing them back, nesting and screenshots.
#include "graphics/frame_buffer.h"

#include <fstream>
#include <iterator>

#include "app/thread_pool.h"
#include "graphics/support/gl_call_log.h"
#include "graphics/support/painting_fixture.h"
#include "graphics/support/pixel_colors.h"
#include "graphics/support/rect_corners.h"

using testing::AllOf;
using testing::ElementsAre;
using testing::Each;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

namespace {

// Asks GL itself which framebuffer is bound, so tests can check it against FrameBuffer's own
// bookkeeping. The id starts at -1, which matches no framebuffer if the query writes nothing.
GLint boundFramebuffer()
{
    GLint id = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &id);
    return id;
}

// Shared helpers for the tests below: a small framebuffer with known content, and reading back a
// file a screenshot wrote.
class FrameBufferTest : public PaintingTest
{
protected:
    // A 4 x 4 framebuffer of 2 x 2 quadrants: red, green above blue, white.
    static FrameBufferPtr quadrants()
    {
        auto frameBuffer = std::make_shared<FrameBuffer>();
        frameBuffer->resize(Size(4, 4));
        // Binding first makes the four fills land in the framebuffer's texture rather than on the
        // surface.
        frameBuffer->bind();
        fillRect(corners(0, 0, 1, 1), Color(255, 0, 0));
        fillRect(corners(2, 0, 3, 1), Color(0, 255, 0));
        fillRect(corners(0, 2, 1, 3), Color(0, 0, 255));
        fillRect(corners(2, 2, 3, 3), Color(255, 255, 255));
        frameBuffer->release();
        // Sets the painter colour back to white after the fills, so later draws start from white.
        g_painter->setColor(Color::white);
        return frameBuffer;
    }

    // Returns nullptr for a missing or empty file, so callers can assert on it instead of decoding
    // zero bytes.
    static ImagePtr loadWritten(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses around the first iterator stop this from parsing as a function
        // declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.empty() ? nullptr : Image::loadFromMemory(bytes.data(), bytes.size());
    }
};

} // namespace

TEST_F(FrameBufferTest, ResizeMakesAnUpsideDownTextureOnlyWhenTheSizeChanges)
{
    FrameBuffer frameBuffer;
    EXPECT_EQ(frameBuffer.getTexture(), nullptr);
    EXPECT_TRUE(frameBuffer.resize(Size(32, 16)));
    const TexturePtr texture = frameBuffer.getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->isUpsideDown());
    EXPECT_TRUE(texture->isSmooth());
    // A resize to the size it already has returns false and keeps the very same texture object.
    EXPECT_FALSE(frameBuffer.resize(Size(32, 16)));
    EXPECT_EQ(frameBuffer.getTexture(), texture);

    // Turning smoothing off drops the texture, so a resize to the unchanged size builds a new one
    // and returns true.
    frameBuffer.setSmooth(false);
    EXPECT_EQ(frameBuffer.getTexture(), nullptr);
    EXPECT_TRUE(frameBuffer.resize(Size(32, 16)));
    EXPECT_FALSE(frameBuffer.getTexture()->isSmooth());
}

TEST_F(FrameBufferTest, DrawingGoesIntoTheTextureAndBackWithEachFlip)
{
    const FrameBufferPtr frameBuffer = quadrants();
    // Each row lists where the four quadrants end up. MirrorHorizontally swaps left with right:
    // red moves from top-left to top-right. UpsideDown swaps top with bottom: blue moves to
    // top-left.
    const struct
    {
        uint8_t flip;
        Pixel topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {FrameBuffer::NoFlip, Red, Green, Blue, White},
        {FrameBuffer::MirrorHorizontally, Green, Red, White, Blue},
        {FrameBuffer::UpsideDown, Blue, White, Red, Green},
    };
    for (const auto& c : cases) {
        // The cast makes the uint8_t trace print as a number rather than a character.
        SCOPED_TRACE(static_cast<int>(c.flip));
        // Corners 100..103 give a 4 x 4 destination for the 4 x 4 texture, one texel per pixel.
        // The invalid source rectangle takes the whole texture.
        frameBuffer->prepare(corners(100, 100, 103, 103), Rect(), Color::alpha, c.flip);
        frameBuffer->draw();
        EXPECT_EQ(pixelAt(100, 100), c.topLeft);
        EXPECT_EQ(pixelAt(103, 100), c.topRight);
        EXPECT_EQ(pixelAt(100, 103), c.bottomLeft);
        EXPECT_EQ(pixelAt(103, 103), c.bottomRight);
    }
}

TEST_F(FrameBufferTest, PrepareOfInvalidRectanglesMapsTheWholeTextureOntoItsSize)
{
    const FrameBufferPtr frameBuffer = quadrants();
    frameBuffer->prepare(Rect(), Rect());
    frameBuffer->draw();
    EXPECT_EQ(pixelAt(0, 0), Red);
    EXPECT_EQ(pixelAt(3, 3), White);
    // Just past the 4 x 4 the draw covers, the surface keeps its opaque black background.
    EXPECT_EQ(pixelAt(4, 4), (Pixel{0, 0, 0, 255}));

    // A part of the source.
    frameBuffer->prepare(corners(10, 10, 11, 11), corners(2, 2, 3, 3));
    // The 2 x 2 source at 2..3 is the white quadrant, drawn onto the 2 x 2 at 10..11 with nothing
    // scaled.
    frameBuffer->draw();
    EXPECT_EQ(pixelAt(10, 10), White);
    EXPECT_EQ(pixelAt(11, 11), White);
    EXPECT_EQ(pixelAt(12, 12), (Pixel{0, 0, 0, 255}));
}

TEST_F(FrameBufferTest, NestedBindsRestoreTheOuterFramebufferAndItsResolution)
{
    FrameBuffer outer;
    outer.resize(Size(64, 32));
    FrameBuffer inner;
    inner.resize(Size(16, 16));

    // Binding sets the painter resolution to the bound framebuffer's size.
    outer.bind();
    EXPECT_EQ(g_painter->getResolution(), Size(64, 32));
    inner.bind();
    EXPECT_EQ(g_painter->getResolution(), Size(16, 16));
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(inner.getFramebufferId()));
    // Releasing the inner framebuffer must restore the outer one in all four places: the class's
    // current id, GL's binding, the resolution and the projection matrix.
    inner.release();
    EXPECT_EQ(FrameBuffer::getCurrentId(), outer.getFramebufferId());
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(outer.getFramebufferId()));
    EXPECT_EQ(g_painter->getResolution(), Size(64, 32));
    EXPECT_EQ(g_painter->getProjectionMatrix(), Painter::getProjectionMatrix(Size(64, 32)));
    outer.release();
    EXPECT_EQ(FrameBuffer::getCurrentId(), 0u);
    EXPECT_EQ(boundFramebuffer(), 0);
    // After the last release the painter goes back to the surface resolution it had before any
    // bind.
    EXPECT_EQ(g_painter->getResolution(), Size(800, 600));
}

TEST_F(FrameBufferTest, BindClearsWithTheFillColourOrToTransparent)
{
    FrameBuffer frameBuffer;
    frameBuffer.resize(Size(8, 8));
    frameBuffer.bind();
    // With nothing prepared, binding clears to fully transparent black.
    EXPECT_EQ(readPixel(3, 3, 8), (Pixel{0, 0, 0, 0}));
    fillRect(corners(0, 0, 7, 7), Color(255, 0, 0));
    frameBuffer.release();

    // The third argument of prepare becomes the clear colour of later binds, so the red fill is
    // replaced by green.
    frameBuffer.prepare(Rect(), Rect(), Color(0, 255, 0));
    frameBuffer.bind();
    EXPECT_EQ(readPixel(3, 3, 8), Green);
    frameBuffer.release();

    frameBuffer.setClearOnBind(false);
    frameBuffer.bind();
    // With clearing off, only pixel 0,0 gets blue, and 3,3 still shows the green left by the
    // previous bind.
    fillRect(corners(0, 0, 0, 0), Color(0, 0, 255));
    EXPECT_EQ(readPixel(3, 3, 8), Green);
    frameBuffer.release();
}

TEST_F(FrameBufferTest, ResetStateOnBindAndDisabledBlendAreApplied)
{
    auto frameBuffer = quadrants();
    frameBuffer->setResetPainterStateOnBind(true);
    // The clip rectangle is set before the bind, so it is gone afterwards only if the bind reset
    // the painter state.
    g_painter->setClipRect(corners(0, 0, 0, 0));
    frameBuffer->bind();
    EXPECT_FALSE(g_painter->getClipRect().isValid());
    frameBuffer->release();

    frameBuffer->disableBlend();
    frameBuffer->prepare(corners(0, 0, 3, 3), Rect());
    // The log starts after prepare, so it sees only the draw's calls: blending turned off once and
    // back on once.
    GlCallLog log;
    frameBuffer->draw();
    EXPECT_THAT(log.calls("glDisable"), ElementsAre(GlCall{"glDisable", {GL_BLEND}}));
    EXPECT_THAT(log.calls("glEnable"), ElementsAre(GlCall{"glEnable", {GL_BLEND}}));
}

TEST_F(FrameBufferTest, AScreenshotReadsInsideTheMarginsAndSavesAnOpaquePng)
{
    auto frameBuffer = std::make_shared<FrameBuffer>();
    frameBuffer->resize(Size(1000, 800));
    frameBuffer->bind();
    // Translucent everywhere but in the first pixel read: x = 96 / 3 from the left, and 96 / 1.5 rows from
    // the bottom with 704 rows read, so 32 from the top.
    fillRect(corners(0, 0, 999, 799), Color(0, 0, 255, 128));
    // The single opaque red pixel marks where the read area begins.
    fillRect(corners(32, 32, 32, 32), Color(255, 0, 0));
    frameBuffer->release();

    GlCallLog log;
    frameBuffer->doScreenshot("shot.png", 96, 96);
    // The file is written on the thread pool, so it exists only once the pool is idle.
    g_threadPool->waitForIdle();
    EXPECT_THAT(log.calls("glReadPixels"),
                ElementsAre(GlCall{"glReadPixels", {32, 64, 904, 704, GL_RGBA, GL_UNSIGNED_BYTE}}));
    // The screenshot leaves no framebuffer bound.
    EXPECT_EQ(FrameBuffer::getCurrentId(), 0u);

    const ImagePtr image = loadWritten(dir() / "shot.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getSize(), Size(904, 704));
    const auto& pixels = image->getPixels();
    // The red pixel comes first, so the image's rows run from the top. Its neighbour shows the
    // translucent blue as stored in the framebuffer, 0,0,128, with alpha forced to 255.
    EXPECT_THAT(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 8), ElementsAre(255, 0, 0, 255, 0, 0, 128, 255));
    // Every fourth byte is alpha, and each one must be opaque even though the content is
    // translucent.
    for (size_t i = 3; i < pixels.size(); i += 4)
        ASSERT_EQ(pixels[i], 255) << "pixel " << i / 4;
}

TEST_F(FrameBufferTest, ScreenshotsThatCannotBeTakenLogOneLineAndReadNothing)
{
    auto frameBuffer = std::make_shared<FrameBuffer>();
    GlCallLog log;
    const LogMark mark;
    // The two calls made before any resize give only one no-texture line between them.
    frameBuffer->doScreenshot("", 0, 0);
    frameBuffer->doScreenshot("no-texture.png", 0, 0);
    frameBuffer->resize(Size(10, 10));
    // A horizontal margin of 10 on a width of 10 leaves no columns to read.
    frameBuffer->doScreenshot("no-pixels.png", 10, 0);
    frameBuffer->doScreenshot("missing/folder/shot.png", 0, 0);
    g_threadPool->waitForIdle();

    // Only the missing-folder shot passes the size checks, so the single read is its. It fails
    // later, when the file is created.
    EXPECT_THAT(log.calls("glReadPixels"), SizeIs(1));
    EXPECT_THAT(mark.texts(Fw::LogError),
                ElementsAre("Can't do map screenshot: the framebuffer has no texture",
                            "Can't do map screenshot: margins of 10x0 leave no pixels of 10x10",
                            StartsWith("Can't do map screenshot: failed to create file 'missing/folder/shot.png'")));
    EXPECT_FALSE(std::filesystem::exists(dir() / "no-pixels.png"));
}

TEST_F(FrameBufferTest, DestructionPostsTheDeletionUnlessGraphicsIsGone)
{
    auto frameBuffer = std::make_shared<FrameBuffer>();
    const GLuint id = frameBuffer->getFramebufferId();
    GlCallLog log;
    frameBuffer.reset();
    // The framebuffer's own id is deleted as soon as the last reference goes.
    EXPECT_THAT(log.calls("glDeleteFramebuffers"), ElementsAre(GlCall{"glDeleteFramebuffers", {1, double(id)}}));

    auto late = std::make_shared<FrameBuffer>();
    // Once graphics is terminated, destroying a framebuffer must issue no deletion, even after the
    // render queue is polled.
    g_graphics.terminate();
    log.clear();
    late.reset();
    pollRender();
    EXPECT_THAT(log.calls("glDeleteFramebuffers"), IsEmpty());
}

TEST_F(FrameBufferTest, ASmoothTextureDrawnTexelForPixelGivesTheSamePixelsAsLinearFiltering)
{
    // Noise of every channel, alpha too, so each pixel blends differently over what lies beneath.
    const auto noise = [](const Size& size) {
        // The linear congruential steps use a fixed seed, so every run gives the same noise. Each
        // byte takes the top 8 bits, because the low bits of such a generator repeat quickly.
        std::vector<uint8_t> bytes(static_cast<size_t>(size.area()) * 4);
        uint32_t x = 12345;
        for (uint8_t& byte : bytes) {
            x = x * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(x >> 24);
        }
        return bytes;
    };
    const auto readAll = [] {
        std::vector<uint8_t> pixels(static_cast<size_t>(SurfaceWidth) * SurfaceHeight * 4);
        glReadPixels(0, 0, SurfaceWidth, SurfaceHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const auto filterOf = [](GLuint texture) {
        GLint min = 0, mag = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        // The texture was bound behind the painter's back, so the painter must forget it and not
        // skip a bind it thinks is already done.
        g_painter->forgetTexture(texture);
        return std::pair(min, mag);
    };
    const struct
    {
        Size size;
        Rect dest;
        uint8_t flip;
    } cases[] = {
        {Size(SurfaceWidth, SurfaceHeight), Rect(), FrameBuffer::UpsideDown},
        {Size(333, 217), corners(5, 7, 337, 223), FrameBuffer::NoFlip},
        {Size(333, 217), corners(5, 7, 337, 223), FrameBuffer::MirrorHorizontally},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.width());
        FrameBuffer frameBuffer;
        frameBuffer.resize(c.size);
        ASSERT_TRUE(frameBuffer.getTexture()->isSmooth());
        const GLuint texture = frameBuffer.getTexture()->getId();
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, c.size.width(), c.size.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                        noise(c.size).data());
        g_painter->forgetTexture(texture);
        frameBuffer.prepare(c.dest, Rect(), Color::alpha, c.flip);

        // An opaque background of mixed channels makes every alpha value in the noise blend to a
        // different result.
        g_painter->clear(Color(40, 90, 140, 255));
        GlCallLog log;
        frameBuffer.draw();
        const std::vector<uint8_t> nearest = readAll();
        // Four filter changes: min and mag set to nearest for the draw, then both set back to
        // linear.
        EXPECT_EQ(log.count("glTexParameteri"), 4U) << "nearest for the draw, then linear again";
        EXPECT_EQ(filterOf(texture), std::pair(GL_LINEAR, GL_LINEAR));

        g_painter->clear(Color(40, 90, 140, 255));
        // The same draw through the same program, set as a caller's, which keeps linear filtering.
        g_painter->setShaderProgram(g_painter->getTexturedProgram());
        log.clear();
        frameBuffer.draw();
        g_painter->setShaderProgram(nullptr);
        EXPECT_EQ(log.count("glTexParameteri"), 0U);
        EXPECT_TRUE(readAll() == nearest) << "the pixels differ from linear filtering's";
    }
}
