/*
 * Checks the decoders declared in graphics/image_codecs.h (loadGIF, scanGIF, loadJPEG) and how
 * Image::loadFromMemory picks among them. Most inputs are built in memory by the encoders in
 * image_builders.h and jpeg_builder.h, so each file holds just the case under test; two fixture
 * files come from disk. The GIF tests cover delays, loop counts, disposal on a shared canvas,
 * interlacing, truncation and pixel limits, and the JPEG tests cover conversion to RGBA and
 * refusal of corrupt or oversized input. Every failure case expects null rather than an exception,
 * and some tests read the last log line through log_history.h.
 */
#include "graphics/image_codecs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "graphics/image_builders.h"
#include "graphics/jpeg_builder.h"
#include "support/log_history.h"

using namespace test_images;
using testing::ElementsAre;
using testing::Each;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// A missing file leaves the stream failed and yields an empty vector, which each caller rejects
// with ASSERT_FALSE(bytes.empty()) before decoding.
Bytes readFixture(const std::string& name)
{
    std::ifstream in(std::string(MORLIXA_FIXTURES_DIR) + "/images/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A null image gives no pixels, so a failed decode makes the matcher fail instead of dereferencing
// null.
Bytes pixelsOf(const ImagePtr& image) { return image ? image->getPixels() : Bytes{}; }

// Each channel within `tolerance` of the expected one (JPEG is lossy even at full quality).
MATCHER_P2(PixelsNear, expected, tolerance, "")
{
    // A length mismatch fails before any byte is compared, so an image with no pixels never
    // passes.
    if (arg.size() != expected.size())
        return false;
    for (size_t i = 0; i < arg.size(); ++i) {
        // The bytes are widened to int so the difference can go negative: with tolerance 2 and 200
        // expected, 198 passes and 197 fails.
        if (std::abs(int(arg[i]) - int(expected[i])) > tolerance) {
            *result_listener << "byte " << i << " is " << int(arg[i]);
            return false;
        }
    }
    return true;
}

} // namespace

TEST(Gif, AnimatedFileGivesEveryFrameWithDelaysAndLoops)
{
    const Bytes bytes = readFixture("two_frames.gif");
    ASSERT_FALSE(bytes.empty());

    const ImagePtr image = loadGIF(bytes.data(), bytes.size());
    ASSERT_TRUE(image);
    // getPixels is the still picture (red, green), while getFrames holds each frame as its own
    // image.
    EXPECT_EQ(image->getSize(), Size(2, 1));
    EXPECT_THAT(image->getPixels(), ElementsAre(255, 0, 0, 255, 0, 255, 0, 255));
    ASSERT_EQ(image->getFrames().size(), 2u);
    EXPECT_THAT(image->getFrames()[1].image->getPixels(), ElementsAre(0, 0, 255, 255, 0, 0, 0, 255));
    // Durations are in milliseconds; the short-delay test below shows a stored 2 centiseconds
    // giving 20.
    EXPECT_EQ(image->getFrames()[0].duration, 20);
    EXPECT_EQ(image->getFrames()[1].duration, 100); // no delay plays at the usual pace
    EXPECT_EQ(image->getLoops(), 6);

    // The general entry point reaches the GIF decoder once PNG and JPEG refuse the bytes.
    const ImagePtr viaImage = Image::loadFromMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(viaImage);
    EXPECT_EQ(viaImage->getFrames().size(), 2u);
}

// Loop counts are plays, not repeats: no block means one play, a stored 0 means for ever and is
// reported as 0, and a stored n means n + 1 plays.
TEST(Gif, ScanCountsFramesAndReadsTheLoopCount)
{
    const GifFrame frame{1, 1, 0, 0, 0, {1}};
    const struct
    {
        const char* name;
        Bytes bytes;
        int frames;
        // This is 16-bit, so for 65535 the n + 1 rule would wrap to 0, which reads as for ever;
        // the last case expects 65535 to be kept.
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
    // The file ends with a sub-block length of 2, its two data bytes, the block terminator and the
    // 0x3B trailer, so dropping four bytes leaves the length with nothing after it.
    cut.resize(cut.size() - 4); // inside the image data
    EXPECT_FALSE(scanGIF(cut.data(), cut.size()).valid);
    Bytes unknownBlock = encodeGif(1, 1, {frame});
    // 0x99 replaces the trailer and is neither an extension (0x21), an image (0x2C) nor a trailer.
    unknownBlock.back() = 0x99;
    EXPECT_FALSE(scanGIF(unknownBlock.data(), unknownBlock.size()).valid);
    // Twelve bytes stop one short of the 13-byte signature and screen descriptor.
    EXPECT_FALSE(scanGIF(unknownBlock.data(), 12).valid);
}

TEST(Gif, ShortDelaysPlayAtTheUsualPace)
{
    // Delays of 1, 2 and 0 centiseconds: below 2 becomes 100 ms, while 2 becomes 20 ms.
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
    // A refused animation still loads, keeping the canvas size, as a still image with no frame
    // list.
    EXPECT_TRUE(image->getFrames().empty());
    // Only the first pixel is checked: it is frame 0's red index 1, not the green of the later
    // frames.
    EXPECT_THAT(std::vector<uint8_t>(image->getPixels().begin(), image->getPixels().begin() + 4),
                ElementsAre(255, 0, 0, 255));
    EXPECT_EQ(lastLogText(), "GIF animation too large (200x100, 900 frames); only the first frame is shown.");
}

TEST(Gif, RefusesWhatIsNotAGifWithinTheLimits)
{
    const Bytes valid = encodeGif(1, 1, {{1, 1, 0, 0, 0, {1}}});
    Bytes badSignature = valid;
    // Byte 4 is the second '9' of "GIF89a", so the signature becomes "GIF88a".
    badSignature[4] = '8';
    // A screen of 5000 x 5000 is above the pixel limit, whatever its frames hold.
    const Bytes tooWide = encodeGif(5000, 5000, {{1, 1, 0, 0, 0, {1}}});
    // Signature, screen and palette with no image block: a GIF without frames gives null.
    const Bytes noFrames = encodeGif(1, 1, {});

    EXPECT_TRUE(loadGIF(valid.data(), valid.size()));
    EXPECT_FALSE(loadGIF(badSignature.data(), badSignature.size()));
    EXPECT_FALSE(loadGIF(tooWide.data(), tooWide.size()));
    EXPECT_FALSE(loadGIF(noFrames.data(), noFrames.size()));
    // Five bytes end inside the six-byte signature.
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
    // The fixture is lossy, so red is checked with margins; the alpha byte is filled with 255.
    EXPECT_GT(image->getPixels()[0], 240);
    EXPECT_LT(image->getPixels()[1], 16);
    EXPECT_EQ(image->getPixels()[3], 255);

    const Bytes gif = encodeGif(1, 1, {{1, 1, 0, 0, 0, {1}}});
    // GIF bytes lack the JPEG start marker, and two bytes are too few to hold a header.
    EXPECT_FALSE(loadJPEG(gif.data(), gif.size()));
    EXPECT_FALSE(loadJPEG(bytes.data(), 2));
    EXPECT_TRUE(Image::loadFromMemory(bytes.data(), bytes.size()));
}

TEST(Gif, FramesAreComposedOnTheCanvasByTheirDisposal)
{
    // Palette indices are 0 black, 1 red, 2 green, 3 blue; these constants are the disposal codes.
    const uint8_t none = 1, background = 2, previous = 3;
    const GifFrame redGreen{2, 1, 0, 0, 0, {1, 2}, none};
    const struct
    {
        const char* name;
        std::vector<GifFrame> frames;
        Bytes last; // the last frame's canvas
    } cases[] = {
        {"a smaller frame at its offset", {redGreen, {1, 1, 1, 0, 0, {3}}}, {255, 0, 0, 255, 0, 0, 255, 255}},
        {"the transparent index leaves the canvas",
         {redGreen, {2, 1, 0, 0, 0, {0, 3}, none, 0}},
         {255, 0, 0, 255, 0, 0, 255, 255}},
        {"clearing to the background",
         {{2, 1, 0, 0, 0, {1, 2}, background}, {1, 1, 1, 0, 0, {3}}},
         {0, 0, 0, 0, 0, 0, 255, 255}},
        {"restoring the previous canvas",
         {redGreen, {1, 1, 0, 0, 0, {3}, previous}, {1, 1, 1, 0, 0, {3}}},
         {255, 0, 0, 255, 0, 0, 255, 255}},
        {"what lies beyond the canvas is dropped",
         {redGreen, {2, 1, 1, 0, 0, {3, 3}}},
         {255, 0, 0, 255, 0, 0, 255, 255}},
    };
    // Each case starts from red, green: a 1 × 1 blue frame at x = 1 replaces green; with index 0
    // transparent only blue lands; disposal 2 clears both pixels to 0,0,0,0, not opaque palette
    // black, before blue lands; disposal 3 undoes the blue at x = 0 so the next frame draws onto
    // red, green; a 2 × 1 frame at x = 1 keeps only its first pixel.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = encodeGif(2, 1, c.frames);
        const ImagePtr image = loadGIF(bytes.data(), bytes.size());
        ASSERT_TRUE(image);
        ASSERT_EQ(image->getFrames().size(), c.frames.size());
        // Each frame's image is a whole 2 × 1 canvas, and the first is red, green whatever
        // follows.
        EXPECT_THAT(image->getFrames().front().image->getPixels(), ElementsAre(255, 0, 0, 255, 0, 255, 0, 255));
        EXPECT_EQ(image->getFrames().back().image->getPixels(), c.last);
    }
}

TEST(Gif, InterlacedRowsLandInTheirPlaces)
{
    // Stored pass by pass: row 0, then row 2, then rows 1 and 3.
    const Bytes bytes = encodeGif(1, 4, {{1, 4, 0, 0, 0, {1, 2, 3, 0}, 0, -1, true}});
    // With height 4 the passes take row 0, no row, row 2, then rows 1 and 3, so stored red, green,
    // blue, black come out red, blue, green, black.
    EXPECT_THAT(pixelsOf(loadGIF(bytes.data(), bytes.size())),
                ElementsAre(255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 0, 0, 0, 255));
}

TEST(Gif, AFrameWhoseDataEndsEarlyKeepsWhatItHas)
{
    // A 2 × 2 frame with only two indices: row 0 is red, green and row 1 stays at its zero fill.
    const Bytes cut = encodeGif(2, 2, {{2, 2, 0, 0, 0, {1, 2}}});
    EXPECT_THAT(pixelsOf(loadGIF(cut.data(), cut.size())),
                ElementsAre(255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(Gif, AFrameAboveThePixelLimitGivesNull)
{
    // The screen is small; the frame's own size is what would be decoded.
    const Bytes hugeFrame = encodeGif(1, 1, {{5000, 5000, 0, 0, 0, {1}}});
    // The frame's own 25,000,000 pixels are refused even on a 1 × 1 screen.
    EXPECT_FALSE(loadGIF(hugeFrame.data(), hugeFrame.size()));
}

TEST(Jpeg, HostileBytesGiveNullWithoutEndingTheProgram)
{
    // A Huffman table whose counts pass 256, cut short after nine bytes.
    const Bytes hostile = {0xFF, 0xD8, 0xFF, 0xC4, 0x62, 0xA6, 0x01, 0xE0, 0x62};
    // libjpeg's default error handler exits the process, so reaching the end of this test shows
    // fatal decode errors come back as null.
    EXPECT_EQ(Image::loadFromMemory(hostile.data(), hostile.size()), nullptr);
    EXPECT_EQ(loadJPEG(hostile.data(), hostile.size()), nullptr);

    const Bytes valid = encodeJpeg(4, 2, JCS_RGB, 3, Bytes(4 * 2 * 3, 128));
    // A corrupt table in an otherwise whole file.
    Bytes badTable = valid;
    // After the two-byte start marker, the first DHT marker is followed by two length bytes and a
    // class byte, so i + 5 to i + 20 are the sixteen code-length counts; setting each to 255 makes
    // them sum to 4080, far beyond 256.
    for (size_t i = 2; i + 4 < badTable.size(); ++i) {
        if (badTable[i] == 0xFF && badTable[i + 1] == 0xC4) {
            std::fill(badTable.begin() + i + 5, badTable.begin() + i + 21, 0xFF);
            break;
        }
    }
    EXPECT_EQ(loadJPEG(badTable.data(), badTable.size()), nullptr);
    // A size above the pixel limit is refused before anything is decoded.
    const Bytes huge = withJpegSize(valid, 5000, 5000);
    EXPECT_EQ(loadJPEG(huge.data(), huge.size()), nullptr);
    const Bytes empty = withJpegSize(valid, 0, 2);
    // A zero width is refused as well.
    EXPECT_EQ(loadJPEG(empty.data(), empty.size()), nullptr);
}

TEST(Jpeg, GreyAndCmykBecomeRgba)
{
    // Grey becomes equal R, G and B with alpha 255, within 2 for compression loss.
    const Bytes grey = encodeJpeg(2, 1, JCS_GRAYSCALE, 1, {200, 200});
    EXPECT_THAT(pixelsOf(loadJPEG(grey.data(), grey.size())),
                PixelsNear(Bytes{200, 200, 200, 255, 200, 200, 200, 255}, 2));

    // Adobe's inverted CMYK: full yellow and magenta ink over no black is red.
    const Bytes cmyk = encodeJpeg(1, 1, JCS_CMYK, 4, {255, 0, 0, 255});
    EXPECT_THAT(pixelsOf(loadJPEG(cmyk.data(), cmyk.size())), PixelsNear(Bytes{255, 0, 0, 255}, 3));
}

TEST(ImageDecoding, BytesNoDecoderAcceptsGiveNull)
{
    const std::string text = "plain text, not an image";
    EXPECT_EQ(Image::loadFromMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size()), nullptr);
    // A null pointer with size 0 gives null too.
    EXPECT_EQ(Image::loadFromMemory(nullptr, 0), nullptr);
}
