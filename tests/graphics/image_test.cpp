/*
 * Tests Image itself: pixel storage, the transparency flag, mipmap halving, blitting, flipping,
 * alpha and mask rewriting, QR-code rendering, and saving and loading through the global resource
 * manager. ImageFilesTest points the resource manager's write directory at a fresh TempDir folder,
 * so a name such as "/saved.png" lands in m_dir and the test can inspect it with std::filesystem.
 * Pixels are compared byte by byte, RGBA unless a three-channel image is built.
 */
#include "graphics/image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/exception.h"
#include "core/resource_manager.h"
#include "graphics/image_builders.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

using namespace test_images;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Reads a whole file so its bytes can be compared before and after a failed save.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every caller passes width × height × 4 bytes.
ImagePtr rgba(int width, int height, const Bytes& pixels)
{
    return std::make_shared<Image>(Size(width, height), 4, pixels.data());
}

// The write directory of the resource manager, searchable for reading, in a fresh folder.
class ImageFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // init comes before setWriteDir; the ASSERT stops the test if the folder cannot become the
        // write directory.
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path().string(), true));
    }
    // terminate undoes init, so each test starts from a fresh resource manager.
    void TearDown() override { g_resources.terminate(); }

    TempDir m_dir;
};

} // namespace

TEST(Image, ConstructionCopiesThePixels)
{
    const Bytes pixels = {1, 2, 3, 4, 5, 6};
    const Image image(Size(2, 1), 3, pixels.data());
    EXPECT_EQ(image.getBpp(), 3);
    EXPECT_THAT(image.getPixels(), ElementsAre(1, 2, 3, 4, 5, 6));
    EXPECT_FALSE(image.isTransparent());
    EXPECT_EQ(image.getLoops(), 0);
    // The two-argument constructor zero-fills, so every byte is 0, alpha included.
    EXPECT_THAT(Image(Size(2, 2), 4).getPixels(), Each(0));
}

TEST(Image, FourZeroBytesAnywhereMarkTheImageTransparent)
{
    const struct
    {
        Bytes pixels;
        bool transparent;
    } cases[] = {
        {{0, 0, 0, 255, 255, 0, 255, 255}, true}, // black opaque pixel and one zero byte elsewhere
        {{0, 0, 0, 255, 255, 255, 255, 255}, false},
        {{9, 9, 9, 0, 9, 9, 9, 255}, false},
        {{255, 0, 0, 0, 0, 0, 0, 0}, true},
    };
    // The flag counts zero bytes, not invisible pixels: the first case has exactly four zeros over
    // two pixels and is transparent, while the third has an alpha-0 pixel but one zero byte and is
    // not. Each image goes through a PNG round trip.
    for (const auto& c : cases) {
        const Bytes png = encodeRgbaPng(2, 1, c.pixels);
        const ImagePtr image = Image::loadFromMemory(png.data(), png.size());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->isTransparent(), c.transparent) << testing::PrintToString(c.pixels);
    }
}

TEST(Image, NextMipmapHalvesAndAveragesVisiblePixels)
{
    Image image(Size(4, 4), 4);
    EXPECT_TRUE(image.nextMipmap());
    EXPECT_EQ(image.getSize(), Size(2, 2));
    EXPECT_TRUE(image.nextMipmap());
    EXPECT_EQ(image.getSize(), Size(1, 1));
    // At 1 × 1 there is nothing to halve, so the call reports false.
    EXPECT_FALSE(image.nextMipmap());

    const ImagePtr faint = rgba(2, 2, {255, 255, 255, 15, 255, 255, 255, 15, 255, 255, 255, 15, 255, 255, 255, 15});
    ASSERT_TRUE(faint->nextMipmap());
    // Alpha 15 counts as invisible, so a block of only such pixels averages to all zeros.
    EXPECT_THAT(faint->getPixels(), ElementsAre(0, 0, 0, 0));

    const ImagePtr half = rgba(2, 2, {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0});
    ASSERT_TRUE(half->nextMipmap());
    // Colour averages only the two visible red pixels, while alpha averages all four: (255 + 255 +
    // 0 + 0) / 4 = 127.5, kept as 127.
    EXPECT_THAT(half->getPixels(), ElementsAre(255, 0, 0, 127));

    // One pixel thin: pairs along the long side are averaged.
    const ImagePtr thin = rgba(2, 1, {100, 0, 0, 255, 200, 0, 0, 255});
    ASSERT_TRUE(thin->nextMipmap());
    EXPECT_EQ(thin->getSize(), Size(1, 1));
    EXPECT_THAT(thin->getPixels(), ElementsAre(150, 0, 0, 255));
}

TEST(Image, BlitCopiesVisiblePixelsAndDropsWhatFallsOutside)
{
    Image target(Size(2, 2), 4);
    const ImagePtr source = rgba(2, 2, {1, 1, 1, 255, 2, 2, 2, 0, 3, 3, 3, 255, 4, 4, 4, 255});
    // Only the source's top-left pixel falls inside, at the target's bottom-right; the other three
    // are dropped.
    target.blit(Point(1, 1), source);
    EXPECT_THAT(target.getPixels(), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 255));

    Image fresh(Size(2, 1), 4);
    // At x = −1 only the source's second column lands; its top pixel has alpha 0 and its bottom
    // one falls below the 2 × 1 target.
    fresh.blit(Point(-1, 0), source);
    EXPECT_THAT(fresh.getPixels(), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0)); // the alpha-0 pixel lands, ignored
    fresh.blit(Point(0, 0), nullptr);
}

TEST(Image, FlipSetAlphaAndMask)
{
    Image image(Size(1, 3), 4);
    image.getPixels() = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    image.flipVertically();
    EXPECT_THAT(image.getPixels(), ElementsAre(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1));
    image.setAlpha(255);
    EXPECT_THAT(image.getPixels(), ElementsAre(3, 3, 3, 255, 2, 2, 2, 255, 1, 1, 1, 255));

    // After setAlpha the middle pixel equals the mask colour 2,2,2,255 and becomes white; the
    // other two become 0,0,0,0.
    image.overwriteMask(Color(2, 2, 2, 255), Color(255, 255, 255, 255), Color(0, 0, 0, 0));
    EXPECT_THAT(image.getPixels(), ElementsAre(0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0));
}

TEST(Image, QRCodeHasALightBorderAroundTheModules)
{
    const ImagePtr image = Image::fromQRCode("morlixa", 2);
    ASSERT_TRUE(image);
    // One pixel per module with a 2-module border: 21 + 2 × 2 = 25.
    EXPECT_EQ(image->getSize(), Size(25, 25)); // version 1: 21 modules
    const auto pixel = [&image](int x, int y) {
        const uint8_t* p = &image->getPixels()[(static_cast<size_t>(y) * 25 + x) * 4];
        return std::vector<uint8_t>(p, p + 4);
    };
    for (int i = 0; i < 25; ++i) {
        for (int ring = 0; ring < 2; ++ring) {
            for (const auto& [x, y] : {std::pair{i, ring}, {i, 24 - ring}, {ring, i}, {24 - ring, i}})
                EXPECT_THAT(pixel(x, y), ElementsAre(255, 255, 255, 255)) << x << "," << y;
        }
    }
    EXPECT_THAT(pixel(2, 2), ElementsAre(0, 0, 0, 255)); // corner of a finder pattern

    // Encoding 2400 characters fails: the result is null and the log quotes the start of the text.
    EXPECT_EQ(Image::fromQRCode(std::string(2400, 'x'), 2), nullptr);
    EXPECT_THAT(lastLogText(), HasSubstr("Failed to encode qr-code: 'xxxx"));
    EXPECT_EQ(Image::fromQRCode("x", -1), nullptr);
}

TEST_F(ImageFilesTest, SavedImageLoadsBackByNameWithoutFileType)
{
    const ImagePtr image = rgba(2, 1, {10, 20, 30, 255, 40, 50, 60, 128});
    image->savePNG("/saved.png");
    ASSERT_TRUE(std::filesystem::exists(m_dir / "saved.png"));

    // Without a file type, load appends ".png", as the error text in the next test shows.
    const ImagePtr loaded = Image::load("/saved");
    ASSERT_TRUE(loaded);
    // The half-transparent pixel comes back exactly, since PNG is lossless.
    EXPECT_THAT(loaded->getPixels(), ElementsAre(10, 20, 30, 255, 40, 50, 60, 128));

    // A name with a file type is used as it is.
    const Bytes gif = encodeGif(1, 1, {{1, 1, 0, 0, 0, {2}}});
    m_dir.write("green.gif", std::string(gif.begin(), gif.end()));
    const ImagePtr green = Image::load("/green.gif");
    ASSERT_TRUE(green);
    EXPECT_THAT(green->getPixels(), ElementsAre(0, 255, 0, 255));

    // A three-channel image is saved as RGB, not read past its end.
    const Bytes rgb = {1, 2, 3};
    Image(Size(1, 1), 3, rgb.data()).savePNG("/rgb.png");
    // Loaded back, the RGB image gains alpha 255.
    EXPECT_THAT(Image::load("/rgb.png")->getPixels(), ElementsAre(1, 2, 3, 255));
}

TEST_F(ImageFilesTest, UnreadableFileIsLoggedAndUndecodableBytesAreNot)
{
    EXPECT_EQ(Image::load("/missing"), nullptr);
    EXPECT_THAT(lastLogText(), HasSubstr("Unable to load image '/missing.png': "));

    m_dir.write("text.png", "not an image");
    // LogMark collects only what is logged after it, so bytes that read fine but decode to nothing
    // must log nothing.
    const LogMark mark;
    EXPECT_EQ(Image::load("/text.png"), nullptr);
    EXPECT_THAT(mark.texts(), IsEmpty());
}

TEST_F(ImageFilesTest, SavingAnEmptyImageFailsWithTheEncoderTextAndLeavesNoFile)
{
    const Image empty(Size(0, 0), 4);
    try {
        empty.savePNG("/empty.png");
        FAIL() << "no exception";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "failed to save PNG: invalid image");
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir / "empty.png"));

    // A file that was there before a failed save keeps its content.
    rgba(1, 1, {1, 2, 3, 4})->savePNG("/kept.png");
    const std::string before = readFile(m_dir / "kept.png");
    // A failed save over an existing file leaves its bytes unchanged.
    EXPECT_THROW(empty.savePNG("/kept.png"), stdext::exception);
    EXPECT_EQ(readFile(m_dir / "kept.png"), before);
}

TEST_F(ImageFilesTest, SavingWhereNoFileCanBeWrittenThrowsAndLeavesNoFile)
{
    EXPECT_THROW(rgba(1, 1, {1, 2, 3, 4})->savePNG("/missing-folder/a.png"), stdext::exception);
    // The attempt does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing-folder"));
}
