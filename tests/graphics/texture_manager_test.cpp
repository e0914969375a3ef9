// The texture cache over a temporary folder, on a headless GL context.
#include "graphics/texture_manager.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/download_cache.h"
#include "core/http_result.h"
#include "graphics/animated_texture.h"
#include "graphics/image_builders.h"
#include "graphics/support/gl_call_log.h"
#include "graphics/support/graphics_fixture.h"
#include "graphics/texture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

namespace {

// Builds a fully opaque RGBA PNG as a byte string that writeFile accepts. Every byte starts at
// 255, and then only the red byte of each pixel is set. For example, pngFile(2, 2) has 16 pixel
// bytes, with red at indices 0, 4, 8 and 12.
std::string pngFile(int width, int height, uint8_t red = 255)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 255);
    // Stepping by 4 lands on the first byte of each pixel, so green, blue and alpha stay at 255.
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = red;
    const auto bytes = test_images::encodeRgbaPng(width, height, pixels);
    return std::string(bytes.begin(), bytes.end());
}

std::string readFixtureText(const std::string& name)
{
    // Binary mode keeps the encoded JPEG or GIF bytes unaltered on every platform.
    std::ifstream in(std::string(MORLIXA_FIXTURES_DIR) + "/images/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs every texture-cache test over the fixture's temporary folder and resets the global download
// cache afterwards.
class TextureManagerTest : public GraphicsTest
{
protected:
    void TearDown() override
    {
        // Drops the download cache a test may have installed on the global resources, so later
        // tests resolve paths only through the folder.
        g_resources.setDownloadCache(nullptr);
        GraphicsTest::TearDown();
    }

    // Gives the file a modification time well after now, so it counts as changed since any load.
    void touchLater(const std::string& name) const
    {
        // Writing the file again within the same clock tick could leave its time unchanged, so the
        // time is pushed one hour ahead to make the change certain.
        std::filesystem::last_write_time(dir() / name,
                                         std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    }
};

} // namespace

// The cache key is the path after resolution, without adding an extension. So "/x" and "/x.png"
// are two entries for one file, while "//x" collapses onto "/x".
TEST_F(TextureManagerTest, TexturesAreCachedByTheResolvedPathAsGiven)
{
    writeFile("x.png", pngFile(2, 2));
    const TexturePtr bare = g_textures.getTexture("/x");
    const TexturePtr withType = g_textures.getTexture("/x.png");
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(withType, nullptr);
    EXPECT_NE(bare, withType);
    EXPECT_EQ(g_textures.getTexture("/x"), bare);
    EXPECT_EQ(g_textures.getTexture("//x"), bare);
    // Loaded from a file: atlas-cacheable, with its load time.
    EXPECT_TRUE(bare->isAtlasCacheable());
    EXPECT_GT(bare->getLoadTime(), 0);
}

// A failed load logs exactly one error and leaves nothing cached. Once the file exists, the same
// name loads.
TEST_F(TextureManagerTest, AMissingFileIsLoggedAndNotCached)
{
    const LogMark mark;
    EXPECT_EQ(g_textures.getTexture("x"), nullptr);
    const auto errors = mark.texts(Fw::LogError);
    ASSERT_THAT(errors, SizeIs(1));
    // The message shows the resolution: "x" gains a leading slash and the ".png" extension.
    EXPECT_THAT(errors[0], StartsWith("Unable to load texture 'x': unable to open file '/x.png'"));

    writeFile("x.png", pngFile(2, 2));
    // A null from the earlier miss would have hidden this load if failures were cached.
    EXPECT_NE(g_textures.getTexture("x"), nullptr);
}

// A file that exists but holds bytes no decoder accepts gives null without any log line, unlike a
// missing file.
TEST_F(TextureManagerTest, BytesNoDecoderTakesGiveNullWithoutALogLine)
{
    writeFile("notes.png", "plain text");
    const LogMark mark;
    EXPECT_EQ(g_textures.getTexture("/notes"), nullptr);
    EXPECT_THAT(mark.texts(), IsEmpty());
}

TEST_F(TextureManagerTest, JpegGifAndAnimatedPngFilesDecode)
{
    writeFile("photo.jpg", readFixtureText("red_4x2.jpg"));
    writeFile("clip.gif", readFixtureText("two_frames.gif"));
    const TexturePtr photo = g_textures.getTexture("/photo.jpg");
    ASSERT_NE(photo, nullptr);
    EXPECT_FALSE(photo->isAnimatedTexture());
    EXPECT_EQ(photo->getSize(), Size(4, 2));
    // The cast gives null for a still texture, so the assertion also checks that the GIF became an
    // AnimatedTexture.
    const auto clip = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.getTexture("/clip.gif"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getFramesCount(), 2u);
}

// The APNG default image (all 9s) is not shown as a frame. Three frames give an animation, and a
// single frame gives a still texture with that frame's pixels.
TEST_F(TextureManagerTest, AHiddenDefaultImageIsNotAFrame)
{
    const std::vector<uint8_t> hidden(4 * 4 * 4, 9);
    std::vector<test_images::ApngFrame> frames;
    for (uint8_t red : {1, 2, 3}) {
        test_images::ApngFrame frame{4, 4};
        frame.pixels.assign(4 * 4 * 4, red);
        frames.push_back(frame);
    }
    const auto three = test_images::encodeApng(4, 4, 0, frames, &hidden);
    std::istringstream threeStream(std::string(three.begin(), three.end()));
    const auto animation = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.loadTexture(threeStream));
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->getFramesCount(), 3u);
    const auto first = animation->getCurrentFrame();
    ASSERT_NE(first->getPendingImage(), nullptr);
    // A first pixel of 1 means frame 0, not the hidden default image of 9s.
    EXPECT_EQ(first->getPendingImage()->getPixels()[0], 1);

    const auto one = test_images::encodeApng(4, 4, 0, {frames[1]}, &hidden);
    std::istringstream oneStream(std::string(one.begin(), one.end()));
    const TexturePtr still = g_textures.loadTexture(oneStream);
    ASSERT_NE(still, nullptr);
    EXPECT_FALSE(still->isAnimatedTexture());
    // 2 is the red value of frames[1], the only frame.
    EXPECT_EQ(still->getPendingImage()->getPixels()[0], 2);
}

// One texture object is shared per path, so each getTexture call resets its smooth flag, and the
// last call wins for every holder.
TEST_F(TextureManagerTest, TheLastSmoothRequestHoldsForEveryHolder)
{
    writeFile("icon.png", pngFile(2, 2));
    const TexturePtr smooth = g_textures.getTexture("/icon", true);
    EXPECT_TRUE(smooth->isSmooth());
    const TexturePtr plain = g_textures.getTexture("/icon", false);
    EXPECT_EQ(smooth, plain);
    EXPECT_FALSE(smooth->isSmooth());
}

// Paths under "/downloads/" are served from the download cache by the key after that prefix. Each
// request decodes a new texture, which is neither atlas-cacheable nor stamped with a load time.
TEST_F(TextureManagerTest, DownloadsAreDecodedAfreshOnEveryRequest)
{
    auto download = std::make_shared<HttpResult>();
    download->response = pngFile(3, 3);
    auto downloads = std::make_shared<DownloadCache>();
    downloads->add("icons/a.png", download);
    g_resources.setDownloadCache(downloads);

    const TexturePtr first = g_textures.getTexture("/downloads/icons/a.png");
    const TexturePtr second = g_textures.getTexture("/downloads/icons/a.png");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getSize(), Size(3, 3));
    EXPECT_FALSE(first->isAtlasCacheable());
    EXPECT_EQ(first->getLoadTime(), 0);
}

// releaseUnused drops an entry only when it is old enough and the cache is its sole owner. A
// reload then shows as a new unique id.
TEST_F(TextureManagerTest, ReleaseUnusedDropsOldTexturesOnlyTheCacheHolds)
{
    writeFile("old.png", pngFile(2, 2));
    writeFile("held.png", pngFile(2, 2));
    writeFile("recent.png", pngFile(2, 2));
    // Only the id is kept, so the returned pointer dies with this statement and the cache becomes
    // the texture's sole owner.
    const uint32_t oldId = g_textures.getTexture("/old")->getUniqueId();
    const TexturePtr held = g_textures.getTexture("/held");
    // 26 * 60 * 1000 = 1,560,000 ms, which makes "/old" and "/held" 26 minutes old; "/recent" is
    // loaded after this.
    advanceClock(26 * 60 * 1000);
    const uint32_t recentId = g_textures.getTexture("/recent")->getUniqueId();

    g_textures.releaseUnused();
    EXPECT_NE(g_textures.getTexture("/old")->getUniqueId(), oldId);
    EXPECT_EQ(g_textures.getTexture("/held"), held);
    EXPECT_EQ(g_textures.getTexture("/recent")->getUniqueId(), recentId);
}

TEST_F(TextureManagerTest, ClearCacheForgetsTexturesOthersStillHold)
{
    writeFile("a.png", pngFile(2, 2));
    const TexturePtr before = g_textures.getTexture("/a");
    // clearCache forgets the entries but does not touch textures still held elsewhere. "before"
    // was never created, so it keeps its pending image.
    g_textures.clearCache();
    EXPECT_NE(g_textures.getTexture("/a"), before);
    EXPECT_NE(before->getPendingImage(), nullptr);
}

TEST_F(TextureManagerTest, PollStepsAnimationsAtMostEverySixteenMilliseconds)
{
    // Starts the clock at 500,000,000 µs, which is 500 s.
    g_clock.setMicros(500'000'000);
    std::vector<ImagePtr> images{std::make_shared<Image>(Size(2, 2)), std::make_shared<Image>(Size(2, 2))};
    const auto bytes = test_images::encodeApng(2, 2, 0, [] {
        std::vector<test_images::ApngFrame> frames(2, test_images::ApngFrame{2, 2});
        frames[0].pixels.assign(16, 1);
        frames[1].pixels.assign(16, 2);
        frames[0].delayNum = frames[1].delayNum = 0; // frames of no duration advance at every step
        return frames;
    }());
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    const auto animation = std::dynamic_pointer_cast<AnimatedTexture>(g_textures.loadTexture(stream));
    ASSERT_NE(animation, nullptr);
    // create() runs before polling, so the animation already has its frames uploaded when poll
    // steps it.
    animation->create();

    g_textures.poll(); // shows frame 0
    advanceClock(1);
    g_textures.poll(); // 1 ms later: no step
    EXPECT_EQ(animation->getCurrentFrameIndex(), 0u);
    advanceClock(15);
    g_textures.poll(); // 16 ms after the last step
    EXPECT_EQ(animation->getCurrentFrameIndex(), 1u);
    // Only 15 ms have passed since the step at 16 ms, which is under the 16 ms gap, so the frame
    // stays at 1.
    advanceClock(15);
    g_textures.poll();
    EXPECT_EQ(animation->getCurrentFrameIndex(), 1u);
}

// Calling liveReload twice must start a single reload event. Exactly one upload after the change
// proves that no second event re-uploaded.
TEST_F(TextureManagerTest, LiveReloadStartsOneEventThatReuploadsChangedFiles)
{
    writeFile("live.png", pngFile(2, 2));
    const TexturePtr texture = g_textures.getTexture("/live");
    texture->create();
    g_textures.liveReload();
    g_textures.liveReload();

    writeFile("live.png", pngFile(3, 5));
    touchLater("live.png");
    GlCallLog log;
    // Advancing the clock by one second and polling the render loop lets the reload event run.
    advanceClock(1000);
    pollRender();
    // The re-upload uses the new 3x5 size, and getSize follows it.
    EXPECT_THAT(log.calls("glTexImage2D"),
                ElementsAre(GlCall{"glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGBA, 3, 5, 0, GL_RGBA, GL_UNSIGNED_BYTE}}));
    EXPECT_EQ(texture->getSize(), Size(3, 5));
}

// A texture that was never created has no GL name to update, so the reload swaps its pending image
// instead, and the later create() uploads the new 6x6 image.
TEST_F(TextureManagerTest, LiveReloadOfANeverDrawnTextureReplacesItsPendingImage)
{
    writeFile("pending.png", pngFile(2, 2));
    const TexturePtr texture = g_textures.getTexture("/pending");
    g_textures.liveReload();
    writeFile("pending.png", pngFile(6, 6));
    touchLater("pending.png");

    GlCallLog log;
    advanceClock(1000);
    pollRender();
    EXPECT_THAT(log.calls("glTexImage2D"), IsEmpty());
    ASSERT_NE(texture->getPendingImage(), nullptr);
    EXPECT_EQ(texture->getPendingImage()->getSize(), Size(6, 6));

    texture->create();
    EXPECT_EQ(texture->getSize(), Size(6, 6));
}

// When the file's modification time is unchanged, the reload event skips it and issues no
// glTexImage2D.
TEST_F(TextureManagerTest, AnUnchangedFileIsNotReloaded)
{
    writeFile("same.png", pngFile(2, 2));
    const TexturePtr texture = g_textures.getTexture("/same");
    texture->create();
    g_textures.liveReload();
    GlCallLog log;
    advanceClock(1000);
    pollRender();
    EXPECT_THAT(log.calls("glTexImage2D"), IsEmpty());
}

TEST_F(TextureManagerTest, TerminateEmptiesTheManager)
{
    writeFile("a.png", pngFile(2, 2));
    const TexturePtr before = g_textures.getTexture("/a");
    ASSERT_NE(g_textures.getEmptyTexture(), nullptr);
    // Terminating graphics clears the manager's empty texture and its matrix table, so id 0 no
    // longer maps to a matrix.
    g_graphics.terminate();
    EXPECT_EQ(g_textures.getEmptyTexture(), nullptr);
    EXPECT_EQ(g_textures.getMatrixById(0), nullptr);
}
