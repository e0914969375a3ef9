// The widget's image: sources from files and base64 data, auto-resizing, stretched, fixed-ratio, tiled and
// nine-slice coordinates, and the cache that builds them once per drawn rectangle.
#include <array>
#include <filesystem>
#include <fstream>

#include "core/base64.h"
#include "html/html_node.h"
#include "graphics/image_builders.h"
#include "graphics/texture_manager.h"
#include "ui/ui_draw_fixture.h"

using testing::ElementsAre;
using testing::SizeIs;

namespace {

// Writes PNG files into the test's directory, where "/name.png" sources find them, and reads back
// the texel rectangles of the quads the widget recorded.
class WidgetImageTest : public UiDrawTest
{
protected:
    static test_images::Bytes solidPng(int width, int height)
    {
        // Width times height times 4 bytes, all 0xFF: every RGBA texel is opaque white.
        test_images::Bytes pixels(static_cast<size_t>(width * height * 4), 0xFF);
        return test_images::encodeRgbaPng(width, height, pixels);
    }

    void writePng(const std::string& name, int width, int height)
    {
        const test_images::Bytes png = solidPng(width, height);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // any widget loads it.
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                          static_cast<std::streamsize>(png.size()));
    }

    // A PNG whose every texel has a colour of its own, opaque.
    void writePatternPng(const std::string& name, int width, int height)
    {
        test_images::Bytes pixels;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto [r, g, b, a] = patternTexel(x, y);
                pixels.insert(pixels.end(), {r, g, b, a});
            }
        }
        const test_images::Bytes png = test_images::encodeRgbaPng(width, height, pixels);
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                          static_cast<std::streamsize>(png.size()));
    }

    static std::array<uint8_t, 4> patternTexel(int x, int y)
    {
        // The channels stay within 0-255 while x is at most 5, y at most 4 and x + y at most 8.
        // That covers the 3x2 and 5x5 images written below; for example, (1,0) gives
        // (60,30,220,255).
        return {static_cast<uint8_t>(20 + 40 * x), static_cast<uint8_t>(30 + 50 * y),
                static_cast<uint8_t>(250 - 30 * (x + y)), 255};
    }

    // The texel rectangles of the image's recorded quads.
    static std::vector<Rect> sources()
    {
        std::vector<Rect> result;
        for (const RecordedQuad& quad : quads())
            result.push_back(quad.source);
        return result;
    }
};

} // namespace

TEST_F(WidgetImageTest, FixedRatioCropsTheCentreOfTheTextureToTheDestinationShape)
{
    writePng("wide.png", 100, 50);
    struct Case
    {
        Rect widget;
        Rect expectedSource;
    };
    // Judging by the expected widths, corners takes inclusive edges. A 100x50 texture into 50x50
    // keeps the middle square, x 25 to 74. Into 100x25 it keeps 25 rows starting at (50-25)/2,
    // which is 12. Into 100x50 it keeps the whole texture.
    const Case cases[] = {
        {Rect(0, 0, 50, 50), corners(25, 0, 74, 49)},
        {Rect(0, 0, 100, 25), corners(0, 12, 99, 36)},
        {Rect(0, 0, 100, 50), corners(0, 0, 99, 49)},
    };
    for (const Case& c : cases) {
        const UIWidgetPtr widget = make(c.widget);
        widget->setImageSource("/wide.png");
        widget->setImageFixedRatio(true);
        record(widget);
        EXPECT_THAT(sources(), ElementsAre(c.expectedSource)) << c.widget.width() << "x" << c.widget.height();
    }
}

TEST_F(WidgetImageTest, NineSlicesOfFourIntoSixBySixGiveOnlyTheFourOverlappingCorners)
{
    writePng("frame.png", 12, 12);
    const UIWidgetPtr widget = make(Rect(10, 10, 6, 6));
    widget->setImageSource("/frame.png");
    widget->setImageBorder(4);

    record(widget);
    // In a 6x6 widget, the 4-pixel corners overlap: the left ones span 10-13 and the right ones
    // 12-15, with no room left for edges or a centre. In the 12x12 texture, the sources are the
    // outer 4 texels, 0-3 and 8-11.
    EXPECT_THAT(rects(quads()), ElementsAre(corners(10, 10, 13, 13), corners(12, 10, 15, 13),
                                            corners(10, 12, 13, 15), corners(12, 12, 15, 15)));
    EXPECT_THAT(sources(), ElementsAre(corners(0, 0, 3, 3), corners(8, 0, 11, 3), corners(0, 8, 3, 11),
                                       corners(8, 8, 11, 11)));
}

TEST_F(WidgetImageTest, NineSlicesTileTheCentreAndEdges)
{
    writePng("frame.png", 12, 12);
    const UIWidgetPtr widget = make(Rect(0, 0, 20, 12));
    widget->setImageSource("/frame.png");
    widget->setImageBorder(4);

    record(widget);
    const std::vector<Rect> drawn = rects(quads());
    // Centre 12 x 4 from a 4 x 4 source: three tiles; then corners and edges (the top and bottom edges tile
    // three times too, the left and right ones once).
    ASSERT_THAT(drawn, SizeIs(3 + 1 + 3 + 1 + 1 + 1 + 1 + 3 + 1));
    EXPECT_EQ(drawn[0], corners(4, 4, 7, 7));
    // The third centre tile ends at 15, leaving 16-19 for the right border.
    EXPECT_EQ(drawn[2], corners(12, 4, 15, 7));
    // The last quad drawn is the bottom-right corner.
    EXPECT_EQ(drawn.back(), corners(16, 8, 19, 11));
}

TEST_F(WidgetImageTest, CoordinatesAreBuiltOncePerDrawnRectangle)
{
    writePng("small.png", 8, 8);
    const UIWidgetPtr widget = make(Rect(0, 0, 20, 20));
    widget->setImageSource("/small.png");
    widget->setImageRepeated(true);

    record(widget);
    // Drawing again with nothing changed reuses the coordinates, so only one build is counted.
    record(widget);
    EXPECT_EQ(widget->getImageBuildCount(), 1u);
    // 20 divided into 8-pixel tiles gives 8, 8 and 4 per axis, so 3 by 3 quads.
    EXPECT_THAT(quads(), SizeIs(9)) << "8 x 8 tiled over 20 x 20";

    // Moving the widget changes the drawn rectangle and forces a rebuild, and so does a new image
    // colour below.
    widget->move(1, 0);
    record(widget);
    EXPECT_EQ(widget->getImageBuildCount(), 2u);
    widget->setImageColor(Color(255, 0, 0, 255));
    record(widget);
    EXPECT_EQ(widget->getImageBuildCount(), 3u);
}

TEST_F(WidgetImageTest, ImageRectangleAndClipPlaceAndCutTheImage)
{
    writePng("big.png", 64, 64);
    const UIWidgetPtr widget = make(Rect(100, 100, 50, 50));
    widget->setImageSource("/big.png");
    widget->setImageRect(Rect(5, 6, 20, 10));
    widget->setImageClip(Rect(8, 8, 16, 16));
    widget->setImageDrawOrder(3);

    record(widget);
    const auto recorded = quads();
    ASSERT_THAT(recorded, SizeIs(1));
    // The image rectangle is offset from the widget's corner, (100+5, 100+6), and keeps its own
    // size. The clip becomes the source, and the draw order goes with the quad.
    EXPECT_EQ(recorded[0].rect, Rect(105, 106, 20, 10));
    EXPECT_EQ(recorded[0].source, Rect(8, 8, 16, 16));
    EXPECT_EQ(recorded[0].order, 3);
}

TEST_F(WidgetImageTest, LoadingResizesOnlyWidgetsWithoutAValidRectangleOrWithAutoResize)
{
    writePng("pic.png", 32, 24);
    // A widget with an empty rectangle takes the texture's 32x24. A sized widget keeps its size
    // unless auto-resize is on.
    const UIWidgetPtr fresh = make(Rect());
    fresh->setImageSource("/pic.png");
    EXPECT_EQ(fresh->getSize(), Size(32, 24));
    EXPECT_EQ(fresh->getImageSource(), "/pic.png");
    EXPECT_EQ(fresh->getImageTextureWidth(), 32);

    const UIWidgetPtr sized = make(Rect(0, 0, 100, 100));
    sized->setImageSource("/pic.png");
    EXPECT_EQ(sized->getSize(), Size(100, 100));
    sized->setImageAutoResize(true);
    sized->setImageSource("/pic.png");
    EXPECT_EQ(sized->getSize(), Size(32, 24));

    // An empty source drops the texture and draws nothing, but leaves the size from the last
    // image.
    sized->setImageSource("");
    EXPECT_EQ(sized->getImageTextureWidth(), 0);
    EXPECT_EQ(sized->getImageSource(), "");
    EXPECT_EQ(sized->getSize(), Size(32, 24));
    record(sized);
    EXPECT_TRUE(quads().empty());
}

// An image that gives an HTML widget its size reaches the flow: a parent whose height fits its content is
// sized again and the siblings are laid out again. An image that leaves the size alone asks for nothing.
TEST_F(WidgetImageTest, ImageSizingAnHtmlWidgetRefreshesTheFlowAroundIt)
{
    writePng("pic.png", 32, 24);
    const UIWidgetPtr parent = make(Rect(0, 0, 200, 100));
    parent->setHtmlNode(HtmlNode::create());
    parent->setHeight("fit-content");
    const UIWidgetPtr image = make(Rect(), parent);
    image->setHtmlNode(HtmlNode::create());
    const UIWidgetPtr sibling = make(Rect(), parent);
    sibling->setHtmlNode(HtmlNode::create());
    // Settles whatever the setup queued.
    for (int i = 0; i < 4; ++i)
        poll();
    ASSERT_FALSE(parent->testFlag(UIWidget::PropSizeUpdatePending));
    ASSERT_FALSE(sibling->testFlag(UIWidget::PropDisplayRelayoutPending));

    // The image is given the texture's own size first, so loading it changes nothing and no flag
    // may be raised.
    image->setRect(Rect(0, 0, 32, 24));
    image->setImageSource("/pic.png");
    EXPECT_FALSE(parent->testFlag(UIWidget::PropSizeUpdatePending)) << "the size did not change";
    EXPECT_FALSE(sibling->testFlag(UIWidget::PropDisplayRelayoutPending));

    image->setImageAutoResize(true);
    // The widget is made 10x10 and settled first, so the auto-resize to 32x24 is a real change.
    image->setRect(Rect(0, 0, 10, 10));
    for (int i = 0; i < 4; ++i)
        poll();
    image->setImageSource("/pic.png");
    EXPECT_EQ(image->getSize(), Size(32, 24));
    EXPECT_TRUE(parent->testFlag(UIWidget::PropSizeUpdatePending));
    EXPECT_TRUE(sibling->testFlag(UIWidget::PropDisplayRelayoutPending));
}

TEST_F(WidgetImageTest, StyleSourcesResolveAgainstTheStyleFileOrCarryBase64Data)
{
    std::filesystem::create_directories(dir / "styles");
    writePng("styles/pic.png", 32, 24);
    const test_images::Bytes png = solidPng(4, 2);
    const std::string data = base64::encode(std::string(png.begin(), png.end()));

    const UIWidgetPtr widget = make(Rect());
    VTMLNodePtr style = VTMLNode::create("Style");
    style->setSource("/styles/button.vtui");
    // The lambda captures `style` by reference, so it adds to whichever node `style` holds when
    // called, and each key carries that node's source path.
    const auto addKey = [&](const std::string& tag, const std::string& value) {
        VTMLNodePtr key = VTMLNode::create(tag, value);
        key->setSource(style->source());
        style->addChild(key);
    };
    addKey("image-source", "pic.png");
    addKey("image-smooth", "true");
    // "pic.png" resolves against /styles/button.vtui, which gives /styles/pic.png.
    widget->applyStyle(style);
    EXPECT_EQ(widget->getImageSource(), "/styles/pic.png");
    EXPECT_TRUE(widget->isImageSmooth());
    EXPECT_TRUE(widget->getImageTexture()->isSmooth()) << "smoothing applies before the source in the same style";

    style = VTMLNode::create("Style");
    // The data encodes the 4x2 PNG, so the texture width read back is 4.
    addKey("image-source", "base64:" + data);
    addKey("image-border", "0");
    widget->applyStyle(style);
    EXPECT_EQ(widget->getImageSource(), "/styles/pic.png") << "base64 data leaves the source path";
    EXPECT_EQ(widget->getImageTextureWidth(), 4);

    style = VTMLNode::create("Style");
    // "none" removes the texture.
    addKey("image-source", "none");
    widget->applyStyle(style);
    EXPECT_EQ(widget->getImageTexture(), nullptr);
}

TEST_F(WidgetImageTest, PiecesTiledPastTheBoundAreOneQuadEachWhateverTheWidgetSize)
{
    writePng("dot.png", 1, 1);
    writePng("checks.png", 2, 2);
    writePng("frame.png", 3, 3);
    struct Case
    {
        const char* image;
        Rect widget;
        bool repeated;
        int border; // -1: not sliced
        size_t quads;
    };
    // A 1x1 or 2x2 image repeated over a large widget is expected as a single quad. A 3x3 frame
    // with a 1-pixel border gives the centre and each edge one quad, plus the four corners.
    const Case cases[] = {
        {"/dot.png", Rect(0, 0, 4000, 4000), true, -1, 1},
        {"/checks.png", Rect(0, 0, 1280, 720), true, -1, 1},
        // A one-pixel centre: the centre and the four edges each become one quad, with the four corners.
        {"/frame.png", Rect(0, 0, 4000, 4000), false, 1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const UIWidgetPtr widget = make(c.widget);
        widget->setImageSource(c.image);
        widget->setImageRepeated(c.repeated);
        if (c.border >= 0)
            widget->setImageBorder(c.border);
        record(widget);
        const auto recorded = quads();
        EXPECT_THAT(recorded, SizeIs(c.quads));
        if (c.repeated && recorded.size() == 1) {
            EXPECT_EQ(recorded[0].rect, c.widget);
            // The source grows to the widget's size from the origin, so sampling wraps instead of
            // drawing one quad per tile.
            EXPECT_EQ(recorded[0].source, Rect(Point(), c.widget.size())) << "texels past the copy wrap";
        }
        // Destroyed so the next case starts from a fresh widget.
        widget->destroy();
    }
}

TEST_F(WidgetImageTest, TiledImagesShowTheSamePixelsWithQuadsOrRepeatingCopies)
{
    writePatternPng("pattern.png", 3, 2);
    writePatternPng("frame.png", 5, 5);
    struct Case
    {
        const char* name;
        const char* image;
        Rect widget;
        bool smooth;
        int border; // -1: repeated, not sliced
    };
    const Case cases[] = {
        {"few tiles, drawn as quads", "/pattern.png", Rect(7, 9, 30, 20), false, -1},
        {"many tiles, drawn from a copy", "/pattern.png", Rect(7, 9, 301, 157), false, -1},
        {"many smooth tiles", "/pattern.png", Rect(7, 9, 301, 157), true, -1},
        // The centre and the top and bottom edges pass the bound, the left and right edges do not.
        {"nine slices with a one-pixel centre", "/frame.png", Rect(20, 30, 300, 200), false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the texture cache so this case's smoothing is not met by a texture loaded in an
        // earlier case.
        g_textures.clearCache();
        const UIWidgetPtr widget = make(c.widget, g_ui.getRootWidget());
        // Smoothing is set before the source, so the texture is loaded with it.
        widget->setImageSmooth(c.smooth);
        widget->setImageSource(c.image);
        if (c.border >= 0)
            widget->setImageBorder(c.border);
        else
            widget->setImageRepeated(true);
        const Size texture(widget->getImageTextureWidth(), widget->getImageTextureHeight());

        // The texel a pixel of the widget shows along one axis: borders stay, the middle repeats.
        const auto texel = [&](int at, int length, int textureLength) {
            if (c.border < 0)
                return at % textureLength;
            if (at < c.border)
                return at;
            if (at >= length - c.border)
                return textureLength - (length - at);
            return c.border + (at - c.border) % (textureLength - 2 * c.border);
        };
        const Rect& w = c.widget;
        // Twice: the second frame draws atlas-placed textures from the atlas.
        for (int frame = 0; frame < 2; ++frame) {
            renderFrame();
            const std::vector<uint8_t> pixels = readAllPixels(Size(SurfaceWidth, SurfaceHeight));
            int wrong = 0;
            std::string first;
            // Scans one pixel beyond each side, where the expected colour is opaque black. The
            // widget rectangles start at 7 or more, so the ring stays on the surface.
            for (int y = w.top() - 1; y <= w.bottom() + 1; ++y) {
                for (int x = w.left() - 1; x <= w.right() + 1; ++x) {
                    std::array<uint8_t, 4> expected{0, 0, 0, 255};
                    if (w.contains(Point(x, y)))
                        expected = patternTexel(texel(x - w.left(), w.width(), texture.width()),
                                                texel(y - w.top(), w.height(), texture.height()));
                    // Row-major offset of an RGBA pixel in the read-back buffer.
                    const size_t at = (static_cast<size_t>(y) * SurfaceWidth + static_cast<size_t>(x)) * 4;
                    const std::array<uint8_t, 4> got{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
                    // Counts every mismatch but keeps only the position of the first one for the
                    // failure message.
                    if (got != expected && wrong++ == 0)
                        first = "first at " + std::to_string(x) + "," + std::to_string(y);
                }
            }
            EXPECT_EQ(wrong, 0) << "frame " << frame << ": " << first;
        }
        widget->destroy();
    }
}
