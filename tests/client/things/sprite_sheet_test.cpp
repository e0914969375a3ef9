// LZMA sprite sheets decode once, cut their cells and give every sprite as the generator's rule draws it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "client/things/generated_assets.h"
#include "client/things/sprite_appearances.h"
#include "client/things/sprite_manager.h"
#include "client/things/sprite_rule.h"
#include "support/temp_dir.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using nlohmann::json;

namespace {

// Returns the whole file under assetsDir() as raw bytes; binary mode stops any byte from being
// translated.
std::string readSheetAsset(const std::string& path)
{
    std::ifstream in(assetsDir() + "/" + path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A sheet cell: the rule's colours, its transparent pixels clear (they are stored as magenta).
std::vector<uint8_t> ruleCell(uint32_t id, int width, int height)
{
    // Unlike rulePixel, no pixel gets the partial alpha 160, so a cell holds only fully clear or
    // fully opaque pixels.
    return picture(width, height, [&](int x, int y) {
        return ruleTransparent(id, x, y) ? RulePixel{0, 0, 0, 0} : ruleColour(id, x, y);
    });
}

// Returns the first manifest sheet whose layout matches and throws when there is none, so a test
// never works on a missing sheet.
const json& sheetWithLayout(int layout)
{
    for (const json& sheet : manifest()["sheets"]) {
        if (sheet["layout"] == layout)
            return sheet;
    }
    throw std::runtime_error("no generated sheet of layout " + std::to_string(layout));
}

// Takes the id range and layout from the manifest but the file name from the caller, so the same
// range can point at a scratch copy.
SpriteSheetPtr sheetOf(const json& sheet, const std::string& file)
{
    return std::make_shared<SpriteSheet>(sheet["firstId"], sheet["lastId"], sheet["layout"], file);
}

class SpriteSheetTest : public GeneratedAssetsTest
{
protected:
    // The scratch folder becomes a search path so scratch sheets are found by name, and the
    // written folder is the write directory where the PNG saves land.
    void SetUp() override
    {
        GeneratedAssetsTest::SetUp();
        ASSERT_TRUE(g_resources.addSearchPath(scratch.path().string(), false));
        ASSERT_TRUE(g_resources.setWriteDir(written.path().string(), false));
    }

    // The global sprite state is unloaded and its path cleared before the folders are removed, so
    // a later test starts with no sheets from this one.
    void TearDown() override
    {
        g_spriteAppearances.unload();
        g_spriteAppearances.setPath({});
        g_resources.removeSearchPath(written.path().string());
        g_resources.removeSearchPath(scratch.path().string());
        GeneratedAssetsTest::TearDown();
    }

    // Every generated sheet, as the asset catalog would list them.
    static void registerGeneratedSheets()
    {
        std::vector<SpriteSheetPtr> sheets;
        for (const json& sheet : manifest()["sheets"])
            sheets.push_back(sheetOf(sheet, sheet["file"]));
        g_spriteAppearances.setPath("/");
        g_spriteAppearances.setSpriteSheets(std::move(sheets));
    }

    // One sheet read from a file of the scratch folder.
    void registerScratchSheet(const json& sheet, const std::string& name, const std::string& bytes)
    {
        scratch.write(name, bytes);
        g_spriteAppearances.setPath("/");
        g_spriteAppearances.setSpriteSheets({sheetOf(sheet, name)});
    }

    // getSpriteImage reports through loading whether the sheet is still being fetched; a caller
    // that needs this passes loadingOut, and other callers ignore it.
    static ImagePtr sprite(int id, bool* loadingOut = nullptr)
    {
        bool loading = false;
        ImagePtr image = g_spriteAppearances.getSpriteImage(id, loading);
        if (loadingOut)
            *loadingOut = loading;
        return image;
    }

    TempDir scratch;
    TempDir written;
};

} // namespace

// Every id of every generated sheet must match its rule cell and transparency mark; then 0, 999
// and 6020 must give null, and no error may be logged.
TEST_F(SpriteSheetTest, EveryCellIsTheRulesPicture)
{
    registerGeneratedSheets();
    for (const json& sheet : manifest()["sheets"]) {
        const int width = sheet["cellWidth"];
        const int height = sheet["cellHeight"];
        for (int id = sheet["firstId"]; id <= sheet["lastId"].get<int>(); ++id) {
            const ImagePtr image = sprite(id);
            const std::vector<uint8_t> expected = ruleCell(static_cast<uint32_t>(id), width, height);
            ASSERT_TRUE(samePixels(image, width, height, expected))
                << "sprite " << id << " of " << sheet["file"] << (sheet["endMarker"] ? " with" : " without")
                << " end marker";
            // image is non-null here, because the ASSERT_TRUE above ends the test when it is not.
            EXPECT_EQ(image->isTransparent(), markedTransparent(expected)) << "sprite " << id;
        }
    }
    EXPECT_EQ(sprite(0), nullptr);
    EXPECT_EQ(sprite(999), nullptr) << "no sheet holds it";
    EXPECT_EQ(sprite(6020), nullptr) << "a cell past the sheet's last id";
    EXPECT_THAT(loggedErrors(), IsEmpty());
}

TEST_F(SpriteSheetTest, CellsRunInRowsFromTheTopLeft)
{
    // The pixel offsets below depend on this sheet starting at 1000.
    const json& layout3 = sheetWithLayout(3);
    ASSERT_EQ(layout3["firstId"], 1000);
    registerGeneratedSheets();
    bool loading = false;
    const SpriteSheetPtr sheet = g_spriteAppearances.getSheetBySpriteId(1000, loading);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->getSpriteSize(), Size(64, 64));
    // 64 x 64 cells on a sheet 384 pixels wide give six per row and 36 in all.
    EXPECT_EQ(sheet->getSpritesPerSheet(), 36);

    // The sheet's top-left pixel of a cell is that sprite's pixel (0, 0); the top row of the sheet was the
    // last row stored in the BMP.
    const auto pixelAt = [&](int x, int y) {
        // The sheet is 384 pixels wide at 4 bytes each; for example (321, 320) starts at byte (320
        // * 384 + 321) * 4.
        const uint8_t* p = sheet->getPixels() + (static_cast<size_t>(y) * 384 + x) * 4;
        return std::vector<uint8_t>(p, p + 4);
    };
    const auto ruleAt = [](uint32_t id, int x, int y) {
        const std::vector<uint8_t> cell = ruleCell(id, 64, 64);
        const size_t i = (static_cast<size_t>(y) * 64 + x) * 4;
        return std::vector<uint8_t>(cell.begin() + static_cast<std::ptrdiff_t>(i),
                                    cell.begin() + static_cast<std::ptrdiff_t>(i + 4));
    };
    // Offset 6 (1006) is row 1, column 0, so it begins at y = 64; offset 35 (1035) is row 5,
    // column 5, so it starts at (320, 320), and x = 321 is its pixel 1.
    EXPECT_EQ(pixelAt(1, 0), ruleAt(1000, 1, 0)) << "1000 is the top-left cell";
    EXPECT_EQ(pixelAt(1, 64), ruleAt(1006, 1, 0)) << "1006 begins the second row of six";
    EXPECT_EQ(pixelAt(321, 320), ruleAt(1035, 1, 0)) << "1035 is the bottom-right cell";
    EXPECT_EQ(pixelAt(383, 383), ruleAt(1035, 63, 63));

    // For layout 40 a 384 x 384 sheet is cut into 32 x 32 cells, 12 by 12, giving 144.
    const SpriteSheet outside(1, 144, 40, "x");
    EXPECT_EQ(outside.getSpriteSize(), Size(32, 32)) << "layouts past 35 cut 32 x 32 cells";
    EXPECT_EQ(outside.getSpritesPerSheet(), 144);
    EXPECT_EQ(SpriteSheet(1, 1, 13, "x").getSpriteSize(), Size(96, 64));
    EXPECT_EQ(SpriteSheet(1, 1, 29, "x").getSpriteSize(), Size(192, 384));
    EXPECT_EQ(SpriteSheet(1, 1, 10, "x").getSpriteSize(), Size(64, 192));
}

TEST_F(SpriteSheetTest, AnIdPastTheSheetsCapacityIsRefused)
{
    const json& layout3 = sheetWithLayout(3);
    g_spriteAppearances.setPath("/");
    // The sheet claims ids up to 1040, but its layout 3 file has 36 cells, so 1036 falls at offset
    // 36 and is refused with the bounds error.
    g_spriteAppearances.setSpriteSheets({std::make_shared<SpriteSheet>(1000, 1040, 3, layout3["file"])});
    EXPECT_NE(sprite(1035), nullptr);
    EXPECT_EQ(sprite(1036), nullptr);
    EXPECT_THAT(loggedErrors(), ElementsAre("Sprite id 1036 is out of bounds for sheet "
                                            "sheets/sprites-1000-1035.bmp.lzma (offset 36, max 36)"));
}

TEST_F(SpriteSheetTest, AMissingFileKeepsTheSheetLoading)
{
    // A sheet file that cannot be found keeps loading true on every attempt and logs nothing, so
    // the caller can simply ask again.
    g_spriteAppearances.setPath("/");
    g_spriteAppearances.setSpriteSheets({std::make_shared<SpriteSheet>(1, 10, 0, "missing.bmp.lzma")});
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool loading = false;
        EXPECT_EQ(sprite(5, &loading), nullptr);
        EXPECT_TRUE(loading) << "attempt " << attempt;
    }
    EXPECT_THAT(loggedErrors(), IsEmpty());
}

TEST_F(SpriteSheetTest, ACorruptSheetIsTriedAgainOnTheNextRequest)
{
    const json& sheet = sheetWithLayout(0);
    const std::string good = readSheetAsset(sheet["file"]);
    std::string flipped = good;
    // Inverting bytes 100 to 399 damages the compressed data while keeping its length.
    for (size_t i = 100; i < 400; ++i)
        flipped[i] = static_cast<char>(~flipped[i]);
    registerScratchSheet(sheet, "flipped.bmp.lzma", flipped);

    // Each failed decode reports loading false and logs once; the second attempt and the recovery
    // below show that the failure is not cached.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool loading = true;
        EXPECT_EQ(sprite(1, &loading), nullptr);
        EXPECT_FALSE(loading);
        ASSERT_EQ(loggedErrors().size(), static_cast<size_t>(attempt + 1)) << "each request decodes again";
        EXPECT_THAT(loggedErrors().back(), StartsWith("Failed to load single sprite sheet 'flipped.bmp.lzma': "));
    }
    // Writing the good bytes under the same name lets the next request decode successfully.
    scratch.write("flipped.bmp.lzma", good);
    EXPECT_TRUE(samePixels(sprite(1), 32, 32, ruleCell(1, 32, 32)));
}

TEST_F(SpriteSheetTest, OnlyTheBytesDecodedNowMakeASheet)
{
    // A sheet decoded on this thread leaves its pixels in the thread's buffer; a cut sheet decoded next must
    // not borrow them.
    registerGeneratedSheets();
    // Decoding the whole layout 3 sheet first leaves complete pixels in this thread's buffer,
    // which the cut copy below must not show.
    ASSERT_NE(sprite(1000), nullptr);
    const json& sheet = sheetWithLayout(3);
    const std::string whole = readSheetAsset(sheet["file"]);
    // Keeps nine tenths of the file; for example, 10000 bytes become 9000.
    registerScratchSheet(sheet, "short.bmp.lzma", whole.substr(0, whole.size() * 9 / 10));
    EXPECT_EQ(sprite(1000), nullptr);
    EXPECT_THAT(loggedErrors(), ElementsAre("Failed to load single sprite sheet 'short.bmp.lzma': "
                                            "sprite sheet image offset out of bounds"));
}

TEST_F(SpriteSheetTest, EveryCutOfASheetFailsCleanly)
{
    struct Case
    {
        int layout;
        size_t step;
    };
    // The layout 3 sheet has no end marker, the layout 0 sheet has one.
    for (const Case& c : {Case{3, 1024}, Case{0, 8192}}) {
        const json& sheet = sheetWithLayout(c.layout);
        const std::string whole = readSheetAsset(sheet["file"]);
        for (size_t length = 0; length < whole.size(); length += c.step) {
            registerScratchSheet(sheet, "cut.bmp.lzma", whole.substr(0, length));
            const size_t before = loggedErrors().size();
            bool loading = true;
            EXPECT_EQ(sprite(sheet["firstId"], &loading), nullptr) << "cut at " << length;
            EXPECT_FALSE(loading);
            ASSERT_EQ(loggedErrors().size(), before + 1) << "cut at " << length;
            EXPECT_THAT(loggedErrors().back(), StartsWith("Failed to load single sprite sheet 'cut.bmp.lzma': "));
        }
    }
}

TEST_F(SpriteSheetTest, ConcurrentRequestsDecodeASheetOnce)
{
    registerGeneratedSheets();
    const json& sheet = sheetWithLayout(3);
    // Each thread spins until all four have started, so their requests overlap; each asks for a
    // different cell of the same sheet.
    constexpr int Threads = 4;
    std::atomic<int> ready{0};
    std::atomic<int> images{0};
    std::atomic<int> waited{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready < Threads)
                std::this_thread::yield();
            const int id = sheet["firstId"].get<int>() + t;
            bool loading = false;
            const ImagePtr image = g_spriteAppearances.getSpriteImage(id, loading);
            if (image)
                ++images;
            else if (loading)
                ++waited;
            if (image && !samePixels(image, 64, 64, ruleCell(static_cast<uint32_t>(id), 64, 64)))
                ++wrong;
            // A null image without loading counts as wrong, because it is neither a result nor a
            // wait.
            if (!image && !loading)
                ++wrong;
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(images, 1);
    // Each thread either gets its image or is told to wait, and at least one must have decoded the
    // sheet.
    EXPECT_EQ(images + waited, Threads) << "the others were told the sheet is loading";
    // After the threads finish the sheet is loaded, so a fresh request for 1001 is served.
    EXPECT_TRUE(samePixels(sprite(1001), 64, 64, ruleCell(1001, 64, 64))) << "a later request gets it";
}

TEST_F(SpriteSheetTest, ReplacingTheSheetListWhileReadersAsk)
{
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        // Each reader cycles through ids 1 to 144 of the 32 x 32 sheet while the list changes
        // under it; a null image is allowed, but a wrong one is not.
        readers.emplace_back([&, t] {
            for (int round = 0; !stop; ++round) {
                const int id = 1 + (round * 3 + t) % 144;
                bool loading = false;
                const ImagePtr image = g_spriteAppearances.getSpriteImage(id, loading);
                if (image && !samePixels(image, 32, 32, ruleCell(static_cast<uint32_t>(id), 32, 32)))
                    ++wrong;
            }
        });
    }
    // Ten rounds of register, yield and unload replace the sheet list while the readers are
    // running.
    for (int round = 0; round < 10; ++round) {
        registerGeneratedSheets();
        std::this_thread::yield();
        g_spriteAppearances.unload();
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(SpriteSheetTest, SavesSpritesAndSheetsAsPng)
{
    registerGeneratedSheets();
    // The saves go to the write directory, so /sprite.png lands in written; id 999 is in no sheet,
    // so no file appears for it.
    g_spriteAppearances.saveSpriteToFile(1006, "/sprite.png");
    g_spriteAppearances.saveSheetToFileBySprite(1006, "/sheet.png");
    g_spriteAppearances.saveSpriteToFile(999, "/none.png");
    EXPECT_TRUE(samePixels(Image::load("/sprite.png"), 64, 64, ruleCell(1006, 64, 64)));
    const ImagePtr sheet = Image::load("/sheet.png");
    ASSERT_NE(sheet, nullptr);
    // The whole layout 3 sheet, 6 x 6 cells of 64 pixels, is 384 x 384.
    EXPECT_EQ(sheet->getSize(), Size(384, 384));
    EXPECT_FALSE(std::filesystem::exists(written / "none.png"));
}

TEST_F(SpriteSheetTest, TheSpriteManagerForwardsToSheetsWithNewProtocols)
{
    registerGeneratedSheets();
    // At protocol 1310 the sprite manager serves the id from the sheets; once feature 100 is
    // enabled, the same id gives null, so the request no longer reaches them.
    g_gameConfig.setLastSupportedVersion(1310);
    g_game.setProtocolVersion(1310);
    bool loading = false;
    EXPECT_TRUE(samePixels(g_sprites.getSpriteImage(1035, loading), 64, 64, ruleCell(1035, 64, 64)));
    g_game.enableFeature(100);
    EXPECT_EQ(g_sprites.getSpriteImage(1035, loading), nullptr) << "feature 100 keeps the legacy files";
}
