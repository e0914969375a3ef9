/*
 * Checks PNG and APNG decoding against files built by the test_images encoders. Every colour type
 * comes out as 8-bit RGBA, written PNGs read back, and animations are composed frame by frame with
 * their blend and disposal operations and their delays. Images are decoded through
 * Image::loadFromMemory, while loadBytes runs loadPNG directly to inspect the ApngFrames record it
 * fills. Damaged, truncated and oversized files must fail whole, returning -1 and leaving the
 * record empty.
 */
#include "graphics/apng.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "core/exception.h"
#include "graphics/image.h"
#include "graphics/image_builders.h"

using namespace test_images;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// width x height copies of one RGBA pixel, row after row.
Bytes solid(uint32_t width, uint32_t height, std::initializer_list<uint8_t> rgba)
{
    Bytes pixels;
    for (uint32_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), rgba);
    return pixels;
}

ImagePtr decode(const Bytes& bytes) { return Image::loadFromMemory(bytes.data(), bytes.size()); }

// loadPNG reads from a stream, so the bytes are wrapped in one; it returns 0 on success and -1 on
// failure.
int loadBytes(const Bytes& bytes, ApngFrames& frames)
{
    std::stringstream stream(std::string(bytes.begin(), bytes.end()));
    return loadPNG(stream, &frames);
}

// at() throws when the image has fewer frames than asked, which fails the test instead of reading
// past the end.
Bytes framePixels(const ImagePtr& image, size_t frame) { return image->getFrames().at(frame).image->getPixels(); }

} // namespace

TEST(Png, DecodesEveryColourTypeToEightBitRgba)
{
    // Palette entries 0 and 1; only entry 0 gets a transparency value, 128, so entry 1 stays
    // opaque.
    const png_color palette[] = {{10, 20, 30}, {40, 50, 60}};
    // A grey key of 0: grey pixels of value 0 become fully transparent.
    const png_color_16 greyKey{0, 0, 0, 0, 0};
    struct Case
    {
        const char* name;
        PngRecipe recipe;
        Bytes expected;
    };
    // Worked cases: the 1-bit grey row 0x40 holds the bits 0 then 1, giving black then white;
    // 16-bit samples keep their high bytes, so 0x1234 gives 0x12; RGB and grey without alpha come
    // out with alpha 255.
    const Case cases[] = {
        {"palette with transparency", {2, 1, 8, PNG_COLOR_TYPE_PALETTE, {{0, 1}}, {palette[0], palette[1]}, {128}, nullptr},
         {10, 20, 30, 128, 40, 50, 60, 255}},
        {"grey 1-bit", {2, 1, 1, PNG_COLOR_TYPE_GRAY, {{0x40}}, {}, {}, nullptr}, {0, 0, 0, 255, 255, 255, 255, 255}},
        {"16-bit RGBA", {1, 1, 16, PNG_COLOR_TYPE_RGBA, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF}}, {}, {}, nullptr},
         {0x12, 0x56, 0x9A, 0xFF}},
        {"RGB", {1, 1, 8, PNG_COLOR_TYPE_RGB, {{1, 2, 3}}, {}, {}, nullptr}, {1, 2, 3, 255}},
        {"grey and alpha", {1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {{7, 9}}, {}, {}, nullptr}, {7, 7, 7, 9}},
        {"grey with a transparent key", {2, 1, 8, PNG_COLOR_TYPE_GRAY, {{0, 5}}, {}, {}, &greyKey},
         {0, 0, 0, 0, 5, 5, 5, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImagePtr image = decode(encodePng(c.recipe));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getBpp(), 4);
        EXPECT_EQ(image->getSize(), Size(static_cast<int>(c.recipe.width), static_cast<int>(c.recipe.height)));
        EXPECT_THAT(image->getPixels(), ElementsAreArray(c.expected));
        // A still image has no frame list.
        EXPECT_TRUE(image->getFrames().empty());
    }
}

TEST(Png, WrittenImageReadsBack)
{
    const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    std::stringstream out;
    // Three pixels by two rows of four channels, read back byte for byte.
    writePNG(out, 3, 2, 4, rgba.data());
    const std::string written = out.str();
    const ImagePtr image = Image::loadFromMemory(reinterpret_cast<const uint8_t*>(written.data()), written.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getSize(), Size(3, 2));
    EXPECT_THAT(image->getPixels(), ElementsAreArray(rgba));

    const Bytes rgb = {9, 8, 7};
    std::stringstream rgbOut;
    // Three channels are written without alpha and read back opaque.
    writePNG(rgbOut, 1, 1, 3, rgb.data());
    const std::string rgbWritten = rgbOut.str();
    EXPECT_THAT(Image::loadFromMemory(reinterpret_cast<const uint8_t*>(rgbWritten.data()), rgbWritten.size())->getPixels(),
                ElementsAre(9, 8, 7, 255));
}

TEST(Png, WriterRefusesWhatItCannotEncode)
{
    const Bytes pixels(16, 0);
    std::stringstream out;
    // A zero width is refused with "invalid image"; missing pixels and five channels also throw.
    EXPECT_THAT([&] { writePNG(out, 0, 1, 4, pixels.data()); }, ThrowsMessage<PngError>(StrEq("invalid image")));
    EXPECT_THROW(writePNG(out, 1, 1, 4, nullptr), PngError);
    EXPECT_THAT([&] { writePNG(out, 1, 1, 5, pixels.data()); },
                ThrowsMessage<PngError>(StrEq("unsupported channel count")));
    // writePNGFile puts "failed to save PNG: " before the same message and throws
    // stdext::exception.
    EXPECT_THAT([&] { writePNGFile(out, 1, 0, 4, pixels.data()); },
                ThrowsMessage<stdext::exception>(StrEq("failed to save PNG: invalid image")));
}

TEST(Apng, AnimationGivesItsFirstFrameAndEveryComposedFrame)
{
    // The hidden default image is blue, so the red still pixels show that it is not used as the
    // first frame.
    const Bytes hidden = solid(2, 2, {0, 0, 255, 255});
    const std::vector<ApngFrame> frames = {
        {2, 2, 0, 0, 1, 10, 0, 0, solid(2, 2, {255, 0, 0, 255})},
        {2, 2, 0, 0, 1, 20, 0, 0, solid(2, 2, {0, 255, 0, 255})},
    };
    // Delays of 1/10 and 1/20 s give 100 and 50 ms, and the 3 is the number of plays.
    const ImagePtr image = decode(encodeApng(2, 2, 3, frames, &hidden));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixels(), solid(2, 2, {255, 0, 0, 255}));
    ASSERT_EQ(image->getFrames().size(), 2u);
    EXPECT_EQ(framePixels(image, 0), solid(2, 2, {255, 0, 0, 255}));
    EXPECT_EQ(framePixels(image, 1), solid(2, 2, {0, 255, 0, 255}));
    EXPECT_EQ(image->getFrames()[0].duration, 100);
    EXPECT_EQ(image->getFrames()[1].duration, 50);
    EXPECT_EQ(image->getLoops(), 3);

    ApngFrames record;
    ASSERT_EQ(loadBytes(encodeApng(2, 2, 3, frames, &hidden), record), 0);
    // The record counts the hidden image: 3 images in all, 2 of them declared frames.
    EXPECT_EQ(record.hidden, 1u);
    EXPECT_EQ(record.total, 3u);
    EXPECT_EQ(record.declaredFrames, 2u);
    EXPECT_EQ(record.plays, 3u);
    EXPECT_THAT(record.delays, ElementsAre(100, 50));
}

TEST(Apng, SingleFrameAnimationIsAStillImage)
{
    // One declared frame gives that frame's pixels and no frame list.
    const ImagePtr image = decode(encodeApng(1, 1, 0, {{1, 1, 0, 0, 1, 10, 0, 0, solid(1, 1, {1, 2, 3, 255})}}));
    ASSERT_TRUE(image);
    EXPECT_THAT(image->getPixels(), ElementsAre(1, 2, 3, 255));
    EXPECT_TRUE(image->getFrames().empty());
}

TEST(Apng, FirstShownFrameIsCopiedEvenWhenItBlendsOver)
{
    // The first frame asks to blend over and to restore the previous canvas, yet its
    // half-transparent pixel comes out unchanged, alpha 128 included.
    const std::vector<ApngFrame> frames = {
        {1, 1, 0, 0, 1, 10, 2, 1, solid(1, 1, {200, 100, 50, 128})},
        {1, 1, 0, 0, 1, 10, 0, 0, solid(1, 1, {0, 0, 0, 255})},
    };
    const ImagePtr image = decode(encodeApng(1, 1, 0, frames));
    ASSERT_TRUE(image);
    EXPECT_THAT(framePixels(image, 0), ElementsAre(200, 100, 50, 128));
}

TEST(Apng, BlendOverMixesIntoTheCanvas)
{
    // Pixels: half-covered, untouched (alpha 0) and replaced (alpha 255).
    const std::vector<ApngFrame> frames = {
        {3, 1, 0, 0, 1, 10, 0, 0, solid(3, 1, {10, 20, 30, 255})},
        {3, 1, 0, 0, 1, 10, 0, 1, {255, 0, 0, 51, 9, 9, 9, 0, 1, 2, 3, 255}},
    };
    const ImagePtr image = decode(encodeApng(3, 1, 0, frames));
    ASSERT_TRUE(image);
    // Over with alpha 51, that is 0.2: red 255 x 0.2 + 10 x 0.8 = 59, green 20 x 0.8 = 16, blue 30
    // x 0.8 = 24, and alpha stays 255. Alpha 0 leaves the canvas as it was, and 255 replaces it.
    EXPECT_THAT(framePixels(image, 1), ElementsAre(59, 16, 24, 255, 10, 20, 30, 255, 1, 2, 3, 255));
}

TEST(Apng, DisposalOperationsShapeTheNextFrame)
{
    // On a 2 x 1 canvas, frame 0 paints both pixels red, frame 1 paints pixel 1 green with the
    // disposal under test, and frame 2 paints pixel 0 blue; pixel 1 of frame 2 shows what the
    // disposal left.
    const auto run = [](uint8_t dispose) {
        const std::vector<ApngFrame> frames = {
            {2, 1, 0, 0, 1, 10, 0, 0, solid(2, 1, {255, 0, 0, 255})},
            {1, 1, 1, 0, 1, 10, dispose, 0, solid(1, 1, {0, 255, 0, 255})},
            {1, 1, 0, 0, 1, 10, 0, 0, solid(1, 1, {0, 0, 255, 255})},
        };
        const ImagePtr image = decode(encodeApng(2, 1, 0, frames));
        return image ? framePixels(image, 2) : Bytes{};
    };
    EXPECT_THAT(run(0), ElementsAre(0, 0, 255, 255, 0, 255, 0, 255)); // none: the green stays
    EXPECT_THAT(run(1), ElementsAre(0, 0, 255, 255, 0, 0, 0, 0));     // background: its region cleared
    EXPECT_THAT(run(2), ElementsAre(0, 0, 255, 255, 255, 0, 0, 255)); // previous: the red comes back
}

TEST(Apng, HiddenDefaultImageIsNotPartOfTheCanvas)
{
    const Bytes hidden = solid(2, 1, {0, 0, 255, 255});
    const std::vector<ApngFrame> frames = {
        {1, 1, 1, 0, 1, 10, 0, 0, solid(1, 1, {255, 0, 0, 255})},
        {1, 1, 0, 0, 1, 10, 0, 0, solid(1, 1, {0, 255, 0, 255})},
    };
    const ImagePtr image = decode(encodeApng(2, 1, 0, frames, &hidden));
    ASSERT_TRUE(image);
    // The canvas starts fully transparent, not from the blue hidden image, so pixel 0 is (0, 0, 0,
    // 0) while the first frame's red sits at x = 1.
    EXPECT_THAT(image->getPixels(), ElementsAre(0, 0, 0, 0, 255, 0, 0, 255));
    // Frame 1 paints only pixel 0, and the red from frame 0 stays because its disposal is none.
    EXPECT_THAT(framePixels(image, 1), ElementsAre(0, 255, 0, 255, 255, 0, 0, 255));
}

TEST(Apng, DelayOfAFrame)
{
    // A zero denominator counts as hundredths, so 1/0 is 10 ms and 0/0 is 0.
    EXPECT_EQ(apngDelayMillis(1, 0), 10);
    EXPECT_EQ(apngDelayMillis(0, 0), 0);
    // 100/1 is 100 s, more than a 16-bit millisecond count holds, so it is capped at 65535.
    EXPECT_EQ(apngDelayMillis(100, 1), 65535);
    EXPECT_EQ(apngDelayMillis(1, 10), 100);
    // 3/1000 s is exactly 3 ms.
    EXPECT_EQ(apngDelayMillis(3, 1000), 3);
}

TEST(Apng, MalformedFilesFailWhole)
{
    const Bytes hidden = solid(2, 2, {0, 0, 255, 255});
    // An x offset of 1 puts a 2-wide frame past the 2-wide canvas; fits has offset 0.
    const ApngFrame beyond{2, 2, 1, 0, 1, 10, 0, 0, solid(2, 2, {255, 0, 0, 255})};
    const ApngFrame fits{2, 2, 0, 0, 1, 10, 0, 0, solid(2, 2, {255, 0, 0, 255})};

    Bytes outOfOrder = encodeApng(2, 2, 0, {fits, fits});
    // The second fcTL's sequence number (0, fcTL 1, fdAT 2): find "fcTL" the second time and bump it.
    const std::string text(outOfOrder.begin(), outOfOrder.end());
    const size_t second = text.find("fcTL", text.find("fcTL") + 4);
    // The sequence number's four big-endian bytes follow the type, at second + 4 to second + 7, so
    // this sets its low byte.
    outOfOrder[second + 7] = 7;

    Bytes badCrc = encodeRgbaPng(1, 1, {1, 2, 3, 4});
    // IEND takes the last 12 bytes (length, type and CRC), so size - 13 is the last byte of the
    // IDAT's CRC.
    badCrc[badCrc.size() - 13] ^= 0xFF; // inside the IDAT's CRC, before IEND

    // Image data that is no zlib stream, under a correct CRC: libpng itself fails.
    Bytes garbled = encodeRgbaPng(2, 2, solid(2, 2, {1, 2, 3, 4}));
    const std::string garbledText(garbled.begin(), garbled.end());
    const size_t idat = garbledText.find("IDAT");
    // A chunk's big-endian length sits in the four bytes before its type, and this small IDAT's
    // length fits in the low two.
    const uint32_t idatLength = static_cast<uint32_t>(garbled[idat - 2] << 8 | garbled[idat - 1]);
    for (size_t i = 0; i < idatLength; ++i)
        garbled[idat + 4 + i] = static_cast<uint8_t>(0xA5 ^ i);
    // The CRC covers the type and the data, idatLength + 4 bytes from the type, and is stored
    // big-endian right after the data, so the chunk itself stays valid.
    const auto idatCrc = static_cast<uint32_t>(crc32(0, &garbled[idat], idatLength + 4));
    for (int i = 0; i < 4; ++i)
        garbled[idat + 4 + idatLength + i] = static_cast<uint8_t>(idatCrc >> (24 - 8 * i));

    Bytes truncated = encodeRgbaPng(1, 1, {1, 2, 3, 4});
    // Dropping 20 bytes removes IEND's 12 bytes and the last 8 of the IDAT chunk, its CRC
    // included.
    truncated.resize(truncated.size() - 20);

    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"frame beyond the canvas", encodeApng(2, 2, 0, {beyond}, &hidden)},
        {"out-of-order sequence number", outOfOrder},
        {"damaged image data chunk", badCrc},
        {"image data that does not inflate", garbled},
        {"truncated", truncated},
        {"fewer frames than declared", encodeApng(2, 2, 0, {fits, fits}, nullptr, 3)},
        {"not a PNG", {'G', 'I', 'F', '8'}},
    };
    // Every failure gives -1 and leaves the record with no images and no pixels, however far
    // decoding got.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApngFrames record;
        EXPECT_EQ(loadBytes(c.bytes, record), -1);
        EXPECT_EQ(record.total, 0u);
        EXPECT_TRUE(record.pixels.empty());
    }
    ApngFrames record;
    // An empty stream fails, whether or not a record is given to fill.
    std::stringstream empty;
    EXPECT_EQ(loadPNG(empty, &record), -1);
    EXPECT_EQ(loadPNG(empty, nullptr), -1);
}

TEST(Apng, HostileSizesAreRefusedBeforeDecoding)
{
    // A header claiming a huge canvas, and a small canvas claiming a huge number of frames; neither may
    // allocate what it claims.
    Bytes huge = encodeRgbaPng(1, 1, {1, 2, 3, 4});
    const auto setU32 = [&huge](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            huge[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    // IHDR's width and height are big-endian at bytes 16 and 20, after the 8-byte signature and
    // the chunk's length and type; 100000 x 100000 RGBA pixels would take 40 billion bytes.
    setU32(16, 100000);
    setU32(20, 100000);
    // The IHDR CRC at byte 29 covers its type and 13 data bytes, 17 bytes from byte 12, so the
    // header is valid apart from its sizes.
    setU32(29, static_cast<uint32_t>(crc32(0, huge.data() + 12, 17)));

    // A single 64 x 64 frame in a file that declares 0x7FFFFFFF frames.
    const Bytes manyFrames =
        encodeApng(64, 64, 0, {{64, 64, 0, 0, 1, 10, 0, 0, solid(64, 64, {1, 1, 1, 255})}}, nullptr, 0x7FFFFFFF);

    // Both the direct loader and Image::loadFromMemory must refuse them.
    for (const Bytes& bytes : {huge, manyFrames}) {
        ApngFrames record;
        EXPECT_EQ(loadBytes(bytes, record), -1);
        EXPECT_EQ(decode(bytes), nullptr);
    }
}
