// spr and cwm files load and give every sprite as the generator's rule draws it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/graphical_application.h"
#include "client/things/generated_assets.h"
#include "client/things/sprite_manager.h"
#include "client/things/sprite_rule.h"
#include "support/temp_dir.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using nlohmann::json;

namespace {

// Side of every spr set's sprites; the cwm tests use 64 directly.
constexpr int SprSize = 32;

// Reads straight from disk, bypassing the resource manager, so tests can cut or patch a copy; a
// missing file gives an empty string.
std::string readSpriteAsset(const std::string& path)
{
    std::ifstream in(assetsDir() + "/" + path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scratch folder is mounted after the assets in SetUp; TearDown unloads the sprites, turns
// async loading off and restores size 32 before unmounting, since g_sprites, g_app and
// g_gameConfig are shared by every test.
class SpriteFilesTest : public GeneratedAssetsTest
{
protected:
    void SetUp() override
    {
        GeneratedAssetsTest::SetUp();
        ASSERT_TRUE(g_resources.addSearchPath(scratch.path().string(), false));
    }

    void TearDown() override
    {
        g_sprites.unload();
        g_app.setLoadingAsyncTexture(false);
        useSpriteSize(32);
        g_resources.removeSearchPath(scratch.path().string());
        GeneratedAssetsTest::TearDown();
    }

    // The game configuration's sprite size comes from its setup file.
    void useSpriteSize(int size)
    {
        // A one-setting setup file is mounted only while g_gameConfig.load reads it, so later
        // lookups of data/setup.vtml do not find it.
        setup.write("data/setup.vtml", "game\n  sprite-size: " + std::to_string(size) + "\n");
        g_resources.addSearchPath(setup.path().string(), false);
        g_gameConfig.load();
        g_resources.removeSearchPath(setup.path().string());
    }

    // A helper for one-thread tests only; the worker tests call getSpriteImage themselves because
    // there "loading" is a valid answer.
    ImagePtr sprite(uint32_t id)
    {
        bool loading = false;
        ImagePtr image = g_sprites.getSpriteImage(id, loading);
        EXPECT_FALSE(loading) << "one thread: the stream is never busy";
        return image;
    }

    // Writes a file below the scratch folder (a search path) and returns its virtual name.
    std::string scratchFile(const std::string& name, const std::string& bytes) const
    {
        scratch.write(name, bytes);
        return "/" + name;
    }

    TempDir scratch;
    TempDir setup;
};

// The base SetUp must run first so the assets are mounted before useAssetSet switches the version.
class SprFileTest : public SpriteFilesTest, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        SpriteFilesTest::SetUp();
        useAssetSet(set());
    }

    const json& set() const { return assetSet(GetParam()); }
    // Drops the last four characters of the dat name, its extension, so loadSpr gets the base name
    // and picks the file itself.
    std::string sprName() const { return "/" + set()["dat"].get<std::string>().substr(0, set()["dat"].get<std::string>().size() - 4); }
    // Passed on to ruleSprite, which draws the expected picture with or without per-pixel alpha.
    bool alphaPixels() const { return set()["sprites"]["alphaPixels"]; }
    // Ids of the sets' hand-made sprites, looked up by the names the cases below use.
    uint32_t special(const char* name) const { return set()["sprites"]["special"][name]; }

    // A special sprite's pixel i is the rule's colour of (i mod 32, i div 32), fully opaque.
    static std::vector<uint8_t> colours(uint32_t id, int count)
    {
        // With count 100, rows 0 to 2 (96 pixels) and x 0 to 3 of row 3 take the rule's colour;
        // every later pixel is all zeros.
        return picture(SprSize, SprSize, [&](int x, int y) {
            return y * SprSize + x < count ? ruleColour(id, x, y) : RulePixel{0, 0, 0, 0};
        });
    }
};

std::string sprVersionName(const testing::TestParamInfo<int>& info) { return "v" + std::to_string(info.param); }

} // namespace

INSTANTIATE_TEST_SUITE_P(Versions, SprFileTest, testing::Values(740, 760, 800, 860, 1098), sprVersionName);

// Every regular sprite is checked: ids that are multiples of 50 must give no image, each other id
// must equal the rule's picture and report transparency as markedTransparent says.
TEST_P(SprFileTest, EverySpriteIsTheRulesPicture)
{
    ASSERT_TRUE(g_sprites.loadSpr(sprName()));
    EXPECT_TRUE(g_sprites.isLoaded());
    EXPECT_EQ(g_sprites.getSprSignature(), set()["sprites"]["signature"]);
    EXPECT_EQ(g_sprites.getSpritesCount(), set()["sprites"]["count"]);

    const uint32_t regular = set()["sprites"]["regular"];
    for (uint32_t id = 1; id <= regular; ++id) {
        const ImagePtr image = sprite(id);
        if (id % 50 == 0) {
            EXPECT_EQ(image, nullptr) << "sprite " << id << " is empty";
            continue;
        }
        const std::vector<uint8_t> expected = ruleSprite(id, SprSize, alphaPixels());
        ASSERT_TRUE(samePixels(image, SprSize, SprSize, expected)) << "sprite " << id;
        EXPECT_EQ(image->isTransparent(), markedTransparent(expected)) << "sprite " << id;
    }
    // Id 0 and the first id past the count must both give no image.
    EXPECT_EQ(sprite(0), nullptr);
    EXPECT_EQ(sprite(g_sprites.getSpritesCount() + 1), nullptr) << "past the address table";
    // Neither the empty sprites nor the two out-of-range ids may log an error.
    EXPECT_THAT(loggedErrors(), IsEmpty());
}

TEST_P(SprFileTest, SpecialSpritesShowTheDecodersEdges)
{
    ASSERT_TRUE(g_sprites.loadSpr(sprName()));
    struct Case
    {
        const char* name;
        std::vector<uint8_t> expected;
        bool transparent;
    };
    // The first `clear` pixels in row order are transparent; with clear 4 that is (0, 0) to (3,
    // 0), the rest keep the rule's colour.
    const auto leading = [&](uint32_t id, int clear) {
        return picture(SprSize, SprSize, [&](int x, int y) {
            return y * SprSize + x < clear ? RulePixel{0, 0, 0, 0} : ruleColour(id, x, y);
        });
    };
    // Four clear leading pixels must leave the image opaque and five must make it transparent, so
    // the boundary sits between those counts.
    std::vector<Case> cases = {
        {"fourTransparent", leading(special("fourTransparent"), 4), false},
        {"fiveTransparent", leading(special("fiveTransparent"), 5), true},
        // A run of 5000 coloured pixels counts as 4096, which the data holds: the whole image is coloured.
        {"longRun", colours(special("longRun"), SprSize * SprSize), false},
        // The data ends after 100 pixels: the rest is transparent.
        {"shortData", colours(special("shortData"), 100), true},
    };
    // Only sets with alpha pixels hold this sprite. Byte 3 is the first pixel's fourth component;
    // lowering it to 254 is expected to make the image count as transparent.
    if (alphaPixels()) {
        std::vector<uint8_t> almostOpaque = colours(special("alpha254"), SprSize * SprSize);
        almostOpaque[3] = 254;
        cases.push_back({"alpha254", almostOpaque, true});
    }
    for (const Case& c : cases) {
        const ImagePtr image = sprite(special(c.name));
        EXPECT_TRUE(samePixels(image, SprSize, SprSize, c.expected)) << c.name;
        // A null image has already failed samePixels; the check is skipped so it is not
        // dereferenced.
        if (image) {
            EXPECT_EQ(image->isTransparent(), c.transparent) << c.name;
        }
    }
}

// Each prefix of the spr is loaded in turn: below 8 bytes loadSpr must fail, from 8 on it must
// succeed, and each sampled sprite must be either the rule's picture or no image.
TEST_P(SprFileTest, EveryCutOfTheFileGivesRightSpritesOrNone)
{
    const std::string whole = readSpriteAsset(set()["spr"]);
    const uint32_t regular = set()["sprites"]["regular"];
    // Every 1 KiB through the header, the address table and the first sprites, then every 64 KiB.
    for (size_t length = 0; length < whole.size(); length += length < 65536 ? 1024 : 65536) {
        const std::string name = scratchFile("cut.spr", whole.substr(0, length));
        const bool loaded = g_sprites.loadSpr("/cut");
        if (length < 8) {
            EXPECT_FALSE(loaded) << "cut at " << length;
            continue;
        }
        // ASSERT stops the test at the first cut that fails to load, since the sprite checks below
        // need a loaded file.
        ASSERT_TRUE(loaded) << "cut at " << length;
        // A few sprites from the start to the end of the file (each failure is logged).
        for (const uint32_t id : {1u, 2u, 3u, 11u, regular / 3, regular / 2, regular - 1}) {
            const ImagePtr image = sprite(id);
            if (image) {
                EXPECT_TRUE(samePixels(image, SprSize, SprSize, ruleSprite(id, SprSize, alphaPixels())))
                    << "sprite " << id << ", cut at " << length;
            }
        }
    }
    // Errors from all cuts are checked together after the loop, each must start with "Failed to ".
    for (const std::string& error : loggedErrors())
        EXPECT_THAT(error, StartsWith("Failed to "));
}

// Four workers step by 3 from ids 1 to 4, so workers 0 and 3 both ask for 4, 7, 10 and on; a
// worker that finds the stream busy yields and asks again until it gets an image.
TEST_F(SpriteFilesTest, ASpriteFileIsLoadedOnceAndSharedByEveryWorker)
{
    useAssetSet(assetSet(860));
    ASSERT_TRUE(g_sprites.loadSpr("/860/things"));
    const uint32_t regular = assetSet(860)["sprites"]["regular"];
    std::atomic<int> busy{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (uint32_t id = 1 + t; id <= regular; id += 3) {
                if (id % 50 == 0)
                    continue;
                // A busy stream says "loading": the caller asks again.
                for (;;) {
                    bool loading = false;
                    const ImagePtr image = g_sprites.getSpriteImage(id, loading);
                    if (image) {
                        if (!samePixels(image, SprSize, SprSize, ruleSprite(id, SprSize, true)))
                            ++wrong;
                        break;
                    }
                    // Ids that are multiples of 50 are skipped, so a null image without "loading"
                    // is always a wrong answer here.
                    if (!loading) {
                        ++wrong;
                        break;
                    }
                    // Busy retries are counted but not checked; only wrong pictures fail the test.
                    ++busy;
                    std::this_thread::yield();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_THAT(loggedErrors(), IsEmpty());
}

// Three readers loop until stopped while the main thread, for 20 rounds, toggles async loading,
// reopens the streams, loads, unloads and loads again. A null image is accepted, since a read may
// fall between unload and load; only a returned image with wrong pixels counts.
TEST_F(SpriteFilesTest, ReloadsAndModeChangesWhileWorkersRead)
{
    useAssetSet(assetSet(860));
    ASSERT_TRUE(g_sprites.loadSpr("/860/things"));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&, t] {
            // id % 600 + 1 cycles 1 to 600: 599 goes to 600 and 600 back to 1.
            for (uint32_t id = 1 + t; !stop; id = id % 600 + 1) {
                bool loading = false;
                const ImagePtr image = g_sprites.getSpriteImage(id, loading);
                if (image && !samePixels(image, SprSize, SprSize, ruleSprite(id, SprSize, true)))
                    ++wrong;
            }
        });
    }
    for (int round = 0; round < 20; ++round) {
        // Even rounds turn async loading on and odd rounds off, so each mode sees reloads while
        // readers run.
        g_app.setLoadingAsyncTexture(round % 2 == 0);
        g_sprites.openFileStreams();
        EXPECT_TRUE(g_sprites.loadSpr("/860/things"));
        g_sprites.unload();
        EXPECT_TRUE(g_sprites.loadSpr("/860/things"));
    }
    // Readers stop only after the last reload, so the file is loaded when they finish.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}

// With async loading on, three workers read ids 1 to 300 at stride 3, so no id is asked for twice;
// a wrong answer is accepted only when "loading" is set.
TEST_F(SpriteFilesTest, EachWorkerReadsThroughItsOwnStreamWithAsyncLoading)
{
    useAssetSet(assetSet(740));
    g_app.setLoadingAsyncTexture(true);
    ASSERT_TRUE(g_sprites.loadSpr("/740/things"));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (uint32_t id = 1 + t; id <= 300; id += 3) {
                bool loading = false;
                const ImagePtr image = g_sprites.getSpriteImage(id, loading);
                // Multiples of 50 must give no image; other ids must equal the rule's picture
                // drawn without alpha, as the 740 set's sprites are checked here.
                const bool right = id % 50 == 0 ? image == nullptr
                                                : samePixels(image, SprSize, SprSize, ruleSprite(id, SprSize, false));
                // Threads whose numbers share a slot may meet; then the answer is "loading".
                if (!right && !loading)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

// Before any load, getSpriteImage gives no image and does not claim to be loading.
TEST_F(SpriteFilesTest, NothingLoadedGivesNoSprite)
{
    bool loading = false;
    EXPECT_EQ(g_sprites.getSpriteImage(1, loading), nullptr);
    EXPECT_FALSE(loading);

    const LogMark mark;
    EXPECT_FALSE(g_sprites.loadSpr("/nowhere/things"));
    EXPECT_FALSE(g_sprites.isLoaded());
    EXPECT_THAT(mark.texts(), IsEmpty()) << "a missing spr file is not logged";

    // A successful load followed by unload must clear count, signature and images.
    useAssetSet(assetSet(740));
    ASSERT_TRUE(g_sprites.loadSpr("/740/things"));
    g_sprites.unload();
    EXPECT_EQ(g_sprites.getSpriteImage(1, loading), nullptr);
    EXPECT_EQ(g_sprites.getSpritesCount(), 0u);
    EXPECT_EQ(g_sprites.getSprSignature(), 0u);
    EXPECT_TRUE(g_sprites.isLoaded()) << "unload keeps the loaded flag";
}

// The cwm file needs size 64; its signature reads as 0, ids the manifest lists must match the
// rule's 64-pixel pictures, and every other id up to the count must give no image.
TEST_F(SpriteFilesTest, CwmSpritesArePngImagesOfSize64)
{
    useSpriteSize(64);
    const json& cwm = manifest()["cwm"];
    ASSERT_TRUE(g_sprites.loadSpr("/cwm/things"));
    EXPECT_EQ(g_sprites.getSpritesCount(), cwm["spritesCount"]);
    EXPECT_EQ(g_sprites.getSprSignature(), 0u);

    // One slot per id plus slot 0, so ids index it directly and id 0 is checked to give no image.
    std::vector<bool> present(cwm["spritesCount"].get<size_t>() + 1, false);
    for (const uint32_t id : cwm["ids"]) {
        present[id] = true;
        EXPECT_TRUE(samePixels(sprite(id), 64, 64, ruleSprite(id, 64, false))) << "sprite " << id;
    }
    for (uint32_t id = 0; id < present.size(); ++id) {
        if (!present[id]) {
            EXPECT_EQ(sprite(id), nullptr) << "sprite " << id;
        }
    }
    // The manifest names an id the file holds twice; it must be present, and its picture was
    // already checked against the rule above.
    EXPECT_TRUE(present[cwm["replaced"].get<uint32_t>()]) << "its later entry replaced the first";
    EXPECT_THAT(loggedErrors(), IsEmpty());
}

// Three cwm files that must each be refused with its own error: one loaded at the smaller sprite
// size, one with byte 0 changed to 2, one with bytes 1 and 2 zeroed.
TEST_F(SpriteFilesTest, CwmFilesNeedLargeSpritesAndVersion1)
{
    // Both files exist: the cwm file is the one loaded, and no spr fallback follows its failure.
    const std::string cwm = readSpriteAsset("cwm/things.cwm");
    scratchFile("both/things.cwm", cwm);
    scratchFile("both/things.spr", readSpriteAsset("740/things.spr"));
    EXPECT_FALSE(g_sprites.loadSpr("/both/things"));
    // The sprite size has not been raised to 64 yet, so the cwm file is refused even though a
    // valid spr sits beside it.
    EXPECT_THAT(loggedErrors(), ElementsAre("Change your sprite size to 64x64 or larger for CWM support '/both/things.cwm'"));
    EXPECT_FALSE(g_sprites.isLoaded());

    useSpriteSize(64);
    std::string version2 = cwm;
    version2[0] = 2;
    scratchFile("v2/things.cwm", version2);
    EXPECT_FALSE(g_sprites.loadSpr("/v2/things"));
    // Byte 0 set to 2 must give the version error.
    EXPECT_EQ(loggedErrors().back(), "Invalid CWM file version - /v2/things.cwm");

    std::string empty = cwm;
    // Zeroing bytes 1 and 2 must give the "no sprites" error.
    empty[1] = 0;
    empty[2] = 0;
    scratchFile("empty/things.cwm", empty);
    EXPECT_FALSE(g_sprites.loadSpr("/empty/things"));
    EXPECT_EQ(loggedErrors().back(), "Failed to load sprites from '/empty/things.cwm' - no sprites");
}

// Each prefix of the cwm file either fails to load with the given error or loads; then each
// sampled id is the rule's picture or gives no image and logs its own failure.
TEST_F(SpriteFilesTest, EveryCutOfACwmFileGivesRightSpritesOrNone)
{
    useSpriteSize(64);
    const std::string whole = readSpriteAsset("cwm/things.cwm");
    const std::vector<uint32_t> ids = {1, 2, 7, 13, 60, 99, 119};
    for (size_t length = 0; length < whole.size(); length += length < 65536 ? 1024 : 32768) {
        scratchFile("cut.cwm", whole.substr(0, length));
        if (!g_sprites.loadSpr("/cut")) {
            EXPECT_THAT(loggedErrors().back(), StartsWith("Failed to load sprites from '/cut.cwm': ")) << length;
            continue;
        }
        for (const uint32_t id : ids) {
            const ImagePtr image = sprite(id);
            if (image) {
                EXPECT_TRUE(samePixels(image, 64, 64, ruleSprite(id, 64, false))) << id << ", cut at " << length;
                continue;
            }
            // A missing sprite must have logged its failure as the latest error.
            EXPECT_THAT(loggedErrors().back(), StartsWith("Failed to get sprite id " + std::to_string(id) + ": "));
        }
    }
}

TEST_F(SpriteFilesTest, AHugeSpriteIdDoesNotWrapToTheTableStart)
{
    // A 32-bit count of 2^32 - 1: id 2^30 + 1 lies 2^32 bytes into the address table, past any file.
    useAssetSet(assetSet(1098));
    std::string spr = readSpriteAsset("1098/things.spr");
    // Bytes 4 to 7 become 0xFF, the count the comment above describes; the rest of the file is
    // unchanged.
    for (int i = 4; i < 8; ++i)
        spr[i] = static_cast<char>(0xFF);
    scratchFile("huge/things.spr", spr);
    ASSERT_TRUE(g_sprites.loadSpr("/huge/things"));
    EXPECT_NE(sprite(1), nullptr);
    EXPECT_EQ(sprite(0x40000001), nullptr);
    // Only the huge id may log an error; sprite 1 must load without one.
    EXPECT_THAT(loggedErrors(), ElementsAre(StartsWith("Failed to get sprite id 1073741825: ")));
}
