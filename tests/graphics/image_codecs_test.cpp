#include "graphics/image_codecs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "graphics/image_builders.h"
#include "support/log_history.h"

using namespace test_images;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

Bytes readFixture(const std::string& name)
{
    std::ifstream in(std::string(MORLIXA_FIXTURES_DIR) + "/images/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(Gif, AnimatedFileGivesEveryFrameWithDelaysAndLoops)
{
    const Bytes bytes = readFixture("two_frames.gif");
    ASSERT_FALSE(bytes.empty());

    const ImagePtr image = loadGIF(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getSize(), Size(2, 1));
    EXPECT_THAT(image->getPixels(), ElementsAre(255, 0, 0, 255, 0, 255, 0, 255));
    ASSERT_EQ(image->getFrames().size(), 2u);
    EXPECT_THAT(image->getFrames()[1].image->getPixels(), ElementsAre(0, 0, 255, 255, 0, 0, 0, 255));
    EXPECT_EQ(image->getFrames()[0].duration, 20);
    EXPECT_EQ(image->getFrames()[1].duration, 100); // no delay plays at the usual pace
    EXPECT_EQ(image->getLoops(), 6);

    // The general entry point reaches the GIF decoder once PNG and JPEG refuse the bytes.
    const ImagePtr viaImage = Image::loadFromMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(viaImage);
    EXPECT_EQ(viaImage->getFrames().size(), 2u);
}

TEST(Gif, ScanCountsFramesAndReadsTheLoopCount)
{
    const GifFrame frame{1, 1, 0, 0, 0, {1}};
    const struct
    {
        const char* name;
        Bytes bytes;
        int frames;
        uint16_t loops;
    } cases[] = {
        {"no loop block plays once", encodeGif(1, 1, {frame}), 1, 1},
        {"loop value 0 plays for ever", encodeGif(1, 1, {frame, frame}, 0), 2, 0},
        {"loop value 5 plays six times", encodeGif(1, 1, {frame, frame, frame}, 5), 3, 6},
        {"loop value 65535 stays in range", encodeGif(1, 1, {frame}, 65535), 1, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GifScan scan = scanGIF(c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(scan.valid);
        EXPECT_EQ(scan.frames, c.frames);
        EXPECT_EQ(scan.loops, c.loops);
    }

    Bytes cut = encodeGif(1, 1, {frame});
    cut.resize(cut.size() - 4); // inside the image data
    EXPECT_FALSE(scanGIF(cut.data(), cut.size()).valid);
    Bytes unknownBlock = encodeGif(1, 1, {frame});
    unknownBlock.back() = 0x99;
    EXPECT_FALSE(scanGIF(unknownBlock.data(), unknownBlock.size()).valid);
    EXPECT_FALSE(scanGIF(unknownBlock.data(), 12).valid);
}

TEST(Gif, ShortDelaysPlayAtTheUsualPace)
{
    const Bytes bytes = encodeGif(1, 1, {{1, 1, 0, 0, 1, {1}}, {1, 1, 0, 0, 2, {2}}, {1, 1, 0, 0, 0, {3}}});
    const ImagePtr image = loadGIF(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getFrames().size(), 3u);
    EXPECT_EQ(image->getFrames()[0].duration, 100); // 10 ms
    EXPECT_EQ(image->getFrames()[1].duration, 20);
    EXPECT_EQ(image->getFrames()[2].duration, 100); // none
}

TEST(Gif, OversizedAnimationFallsBackToItsFirstFrame)
{
    // 200 x 100 with 900 frames is 18,000,000 pixels in all; the frames themselves are one pixel each.
    std::vector<GifFrame> frames(900, GifFrame{1, 1, 0, 0, 5, {2}});
    frames[0].indices = {1};
    const Bytes bytes = encodeGif(200, 100, frames, 0);

    const ImagePtr image = loadGIF(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getSize(), Size(200, 100));
    EXPECT_TRUE(image->getFrames().empty());
    EXPECT_THAT(std::vector<uint8_t>(image->getPixels().begin(), image->getPixels().begin() + 4),
                ElementsAre(255, 0, 0, 255));
    EXPECT_EQ(lastLogText(), "GIF animation too large (200x100, 900 frames); only the first frame is shown.");
}

TEST(Gif, RefusesWhatIsNotAGifWithinTheLimits)
{
    const Bytes valid = encodeGif(1, 1, {{1, 1, 0, 0, 0, {1}}});
    Bytes badSignature = valid;
    badSignature[4] = '8';
    // A screen of 5000 x 5000 is above the pixel limit, whatever its frames hold.
    const Bytes tooWide = encodeGif(5000, 5000, {{1, 1, 0, 0, 0, {1}}});
    const Bytes noFrames = encodeGif(1, 1, {});

    EXPECT_TRUE(loadGIF(valid.data(), valid.size()));
    EXPECT_FALSE(loadGIF(badSignature.data(), badSignature.size()));
    EXPECT_FALSE(loadGIF(tooWide.data(), tooWide.size()));
    EXPECT_FALSE(loadGIF(noFrames.data(), noFrames.size()));
    EXPECT_FALSE(loadGIF(valid.data(), 5));
    EXPECT_FALSE(loadGIF(nullptr, 0));
}

TEST(Jpeg, DecodesToRgbaAndRefusesOtherBytes)
{
    const Bytes bytes = readFixture("red_4x2.jpg");
    ASSERT_FALSE(bytes.empty());
    const ImagePtr image = loadJPEG(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getSize(), Size(4, 2));
    EXPECT_EQ(image->getBpp(), 4);
    EXPECT_GT(image->getPixels()[0], 240);
    EXPECT_LT(image->getPixels()[1], 16);
    EXPECT_EQ(image->getPixels()[3], 255);

    const Bytes gif = encodeGif(1, 1, {{1, 1, 0, 0, 0, {1}}});
    EXPECT_FALSE(loadJPEG(gif.data(), gif.size()));
    EXPECT_FALSE(loadJPEG(bytes.data(), 2));
    EXPECT_TRUE(Image::loadFromMemory(bytes.data(), bytes.size()));
}

TEST(ImageDecoding, BytesNoDecoderAcceptsGiveNull)
{
    const std::string text = "plain text, not an image";
    EXPECT_EQ(Image::loadFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()), nullptr);
    EXPECT_EQ(Image::loadFromMemory(nullptr, 0), nullptr);
}
