// Repeating copies of a rectangle of a texture: the pixels copied from image textures and from upside-down
// framebuffer textures, tiled by one quad.
#include "graphics/repeat_texture.h"

#include "graphics/frame_buffer.h"
#include "graphics/support/painting_fixture.h"
#include "graphics/support/pixel_colors.h"
#include "graphics/support/rect_corners.h"

namespace {

// The colour of texel (x, y) of the 4 x 4 quadrants: red, green above blue, white.
Pixel quadrant(int x, int y)
{
    // For example, texel (3, 1) is in the top rows and right half, so it is Green; texel (1, 2) is
    // Blue.
    if (y < 2)
        return x < 2 ? Red : Green;
    return x < 2 ? Blue : White;
}

class RepeatTextureTest : public PaintingTest
{
protected:
    // Fills the 4 x 4 RGBA image row by row at 4 bytes a texel, so texel (x, y) starts at byte (y
    // * 4 + x) * 4; texel (1, 2) starts at byte 36.
    static TexturePtr imageQuadrants()
    {
        auto image = std::make_shared<Image>(Size(4, 4));
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const Pixel pixel = quadrant(x, y);
                std::copy(pixel.begin(), pixel.end(), image->getPixelData() + (y * 4 + x) * 4);
            }
        }
        return std::make_shared<Texture>(image, false);
    }

    // Paints each 2 x 2 quadrant as one filled rect, taking its colour from the quadrant's
    // top-left texel. The framebuffer texture comes out upside down, which the test checks.
    static FrameBufferPtr frameBufferQuadrants()
    {
        auto frameBuffer = std::make_shared<FrameBuffer>();
        frameBuffer->resize(Size(4, 4));
        frameBuffer->bind();
        for (int y = 0; y < 4; y += 2) {
            for (int x = 0; x < 4; x += 2) {
                const Pixel p = quadrant(x, y);
                CoordsBuffer coords;
                coords.vertices().addRect(corners(x, y, x + 1, y + 1));
                g_painter->setColor(Color(p[0], p[1], p[2]));
                g_painter->drawCoords(coords);
            }
        }
        frameBuffer->release();
        // Leaves the painter colour white for the draws that follow.
        g_painter->setColor(Color::white);
        return frameBuffer;
    }

    // Draws the copy over dest with texture coordinates from 0 to dest's size.
    static void drawTiled(RepeatTexture& copy, const Rect& dest)
    {
        copy.create();
        CoordsBuffer coords;
        coords.vertices().addRect(dest);
        // Texture coordinates run past the copy's size (0 to 7 across for a 2-texel copy), so the
        // tiling must repeat the copy about 3.5 times across the quad.
        coords.textureCoords().addRect(Rect(Point(), dest.size()));
        g_painter->setTexture(&copy);
        g_painter->drawCoords(coords);
    }
};

} // namespace

TEST_F(RepeatTextureTest, OneQuadTilesTheCopiedRectangleFromImagesAndUpsideDownFramebuffers)
{
    const FrameBufferPtr frameBuffer = frameBufferQuadrants();
    ASSERT_TRUE(frameBuffer->getTexture()->isUpsideDown());
    struct Case
    {
        const char* name;
        TexturePtr source;
        Rect rect;
        Size copied;
    };
    // The corners are inclusive: (1,1)-(2,2) is 2 x 2, (0,3)-(3,3) is 4 x 1, and (3,3)-(9,9) keeps
    // only texel (3,3) inside the texture.
    const Case cases[] = {
        {"image, the four centre texels", imageQuadrants(), corners(1, 1, 2, 2), Size(2, 2)},
        {"framebuffer, the four centre texels", frameBuffer->getTexture(), corners(1, 1, 2, 2), Size(2, 2)},
        {"framebuffer, a bottom strip", frameBuffer->getTexture(), corners(0, 3, 3, 3), Size(4, 1)},
        {"image, a rectangle reaching past it keeps the part inside", imageQuadrants(), corners(3, 3, 9, 9),
         Size(1, 1)},
    };
    // Seven by five pixels, so neither side is a multiple of the copy sizes and partial tiles are
    // checked.
    const Rect dest(10, 10, 7, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opaque black marks pixels the quad did not draw, which the check past the right edge
        // relies on.
        g_painter->clear(Color(0, 0, 0, 255));
        RepeatTexture copy(c.source, c.rect);
        EXPECT_TRUE(copy.copies(c.source.get(), c.rect));
        EXPECT_EQ(copy.getSize(), c.copied);
        drawTiled(copy, dest);
        int wrong = 0;
        for (int y = dest.top(); y <= dest.bottom(); ++y) {
            for (int x = dest.left(); x <= dest.right(); ++x) {
                // For the bottom strip, pixel (15, 12) maps to (0 + 5 % 4, 3 + 2 % 1) = (1, 3),
                // which is Blue.
                const Pixel expected = quadrant(c.rect.left() + (x - dest.left()) % c.copied.width(),
                                                c.rect.top() + (y - dest.top()) % c.copied.height());
                // Counts every mismatch but reports only the first, so a broken case gives one
                // failure instead of up to 35.
                if (pixelAt(x, y) != expected && wrong++ == 0)
                    ADD_FAILURE() << "first wrong pixel at " << x << "," << y;
            }
        }
        EXPECT_EQ(pixelAt(dest.right() + 1, dest.top()), (Pixel{0, 0, 0, 255})) << "nothing past the quad";
    }
}
