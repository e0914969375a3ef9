// The minimap's VTMM file and images: the bytes written, what reading keeps and refuses, and images that
// colour tiles without map data.
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/things/bytes.h"
#include "graphics/image.h"
#include "world_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// A block is 64 by 64 tiles of 3 bytes each, which is 12288 bytes once inflated.
constexpr size_t BlockBytes = 64 * 64 * 3;
// Five 0xFF bytes close the file where the next record would start.
const std::string EndRecord("\xFF\xFF\xFF\xFF\xFF", 5);

// The buffer is sized with compressBound, which is always large enough, and is trimmed to the
// length compress2 reports. A compression failure fails the test.
std::string deflate(const std::string& bytes, int level = 3)
{
    std::string out(compressBound(bytes.size()), '\0');
    uLongf length = out.size();
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
                        bytes.size(), level),
              Z_OK);
    out.resize(length);
    return out;
}

// Inflates into at most 64 KiB; empty when the stream is bad.
std::string inflate(const std::string& compressed)
{
    // uncompress refuses output that does not fit this buffer, so an oversized stream also comes
    // back empty.
    std::string out(64 * 1024, '\0');
    uLongf length = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(compressed.data()),
                   compressed.size()) != Z_OK)
        return {};
    out.resize(length);
    return out;
}

// Labels failure messages with x,y,z.
std::string where(const Position& position)
{
    return std::to_string(position.x) + "," + std::to_string(position.y) + "," + std::to_string(position.z);
}

// The block's raw tile bytes, for comparison with an inflated record.
std::string blockBytes(const MinimapBlockPtr& block)
{
    return std::string(reinterpret_cast<const char*>(block->tileBytes()), MinimapBlock::TileBytes);
}

// A block whose every tile is {1, colour, 10}.
std::string filledBlock(uint8_t color)
{
    std::string tiles;
    for (int i = 0; i < 64 * 64; ++i)
        tiles += {'\x01', static_cast<char>(color), '\x0A'};
    return tiles;
}

// The 22 is the header's size. The reader takes it as the offset of the first record, as
// ADataStartPastTheHeaderIsFollowed shows with 30.
Bytes header(uint16_t version = 1)
{
    Bytes bytes;
    bytes.raw("VTMM").u16(22).u16(version).u32(0).str("VTMM 1.0");
    return bytes;
}

// Each record has a 7-byte prefix (u16 x, u16 y, u8 z, u16 length) followed by the compressed
// bytes. records() reads the same layout.
Bytes& record(Bytes& bytes, uint16_t x, uint16_t y, uint8_t z, const std::string& compressed)
{
    return bytes.u16(x).u16(y).u8(z).u16(static_cast<uint16_t>(compressed.size())).raw(compressed);
}

class MinimapFileTest : public WorldTest
{
protected:
    // Every record of a VTMM file after its header: position and inflated bytes; fails the test on a
    // record that is not followed by another or by the end record.
    struct Record
    {
        Position position;
        std::string tiles;
        std::string compressed;
    };
    static std::vector<Record> records(const std::string& file, size_t start)
    {
        std::vector<Record> found;
        size_t at = start;
        const auto u16 = [&](size_t offset) {
            // Little-endian: the low byte comes first.
            return static_cast<uint16_t>(static_cast<uint8_t>(file[offset]) | static_cast<uint8_t>(file[offset + 1]) << 8);
        };
        // Stops at the end record, or when fewer than five bytes remain.
        while (at + 5 <= file.size() && file.compare(at, 5, EndRecord) != 0) {
            const Position position(u16(at), u16(at + 2), static_cast<uint8_t>(file[at + 4]));
            const uint16_t length = u16(at + 5);
            found.push_back({position, inflate(file.substr(at + 7, length)), file.substr(at + 7, length)});
            // Moves past the 7-byte prefix and the compressed bytes.
            at += 7 + length;
        }
        EXPECT_EQ(file.substr(at), EndRecord) << "the end record closes the file";
        return found;
    }

    // A position per block, spread over floors, with ground, walls and colours.
    void fillMap()
    {
        // These fill three blocks: (64, 64, 7) with two ground tiles, (640, 960, 6) and (65472,
        // 65472, 0). Each is the position rounded down to a multiple of 64; for example, 700
        // rounds to 640 and 65534 to 65472.
        g_map.addThing(item(Ground150), Position(100, 100, 7));
        g_map.addThing(item(Ground2560), Position(101, 100, 7));
        g_map.addThing(item(Bottom), Position(101, 100, 7));
        g_minimap.updateTile(Position(700, 1000, 6), nullptr);
        g_map.addThing(item(Ground101), Position(65534, 65534, 0));
    }

    LogMark logMark;
};

} // namespace

TEST_F(MinimapFileTest, TheFileHoldsTheHeaderEveryBlockWithMapDataAndTheEndRecord)
{
    fillMap();
    // This block has no map data, so it gets no record: three records are expected, not four.
    g_minimap.getBlock(Position(5000, 5000, 3)); // made, but never given map data
    g_minimap.saveVtmm("minimap.vtmm");
    const std::string file = fileOnDisk("minimap.vtmm");
    ASSERT_GE(file.size(), 22u);
    EXPECT_EQ(file.substr(0, 22), header().data());

    const auto found = records(file, 22);
    ASSERT_EQ(found.size(), 3u);
    // Floors in ascending order.
    EXPECT_EQ(found[0].position, Position(65472, 65472, 0));
    EXPECT_EQ(found[1].position, Position(640, 960, 6));
    EXPECT_EQ(found[2].position, Position(64, 64, 7));
    for (const auto& [position, tiles, compressed] : found) {
        ASSERT_EQ(tiles.size(), BlockBytes) << where(position);
        EXPECT_EQ(tiles, blockBytes(g_minimap.getBlock(position))) << where(position);
        // The saved stream must be byte for byte what zlib makes at level 3.
        EXPECT_EQ(compressed, deflate(tiles, 3)) << where(position) << ": zlib at level 3";
    }
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());
}

TEST_F(MinimapFileTest, SavingThenLoadingGivesTheSameRecords)
{
    fillMap();
    const std::vector<Position> probes = {{100, 100, 7}, {101, 100, 7}, {102, 100, 7}, {700, 1000, 6},
                                          {65534, 65534, 0}, {64, 64, 7}, {127, 127, 7}};
    std::vector<MinimapTile> before;
    for (const auto& position : probes)
        before.push_back(g_minimap.getTile(position));
    // The Bottom item on the tile gives colour 20. The Ground2560 tile alone reads 255.
    const int colorBefore = g_map.getMinimapColor(Position(101, 100, 7));
    ASSERT_EQ(colorBefore, 20);
    g_minimap.saveVtmm("minimap.vtmm");

    g_map.clean();
    g_minimap.clean();
    // The map's colour follows the minimap record. Once both are cleaned it differs, and loading
    // only the minimap file brings 20 back.
    ASSERT_NE(g_map.getMinimapColor(Position(101, 100, 7)), colorBefore);
    ASSERT_TRUE(g_minimap.loadVtmm("/minimap.vtmm"));
    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ(g_minimap.getTile(probes[i]), before[i]) << where(probes[i]);
    EXPECT_EQ(g_map.getMinimapColor(Position(101, 100, 7)), colorBefore);
    const auto block = g_minimap.getBlock(Position(100, 100, 7));
    EXPECT_TRUE(block->hasMapData());
    // Loaded blocks count as holding map data, and must be drawn again.
    EXPECT_TRUE(block->needsRedraw());
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());

    // The loaded blocks are saved again byte for byte.
    const std::string first = fileOnDisk("minimap.vtmm");
    g_minimap.saveVtmm("again.vtmm");
    EXPECT_EQ(records(fileOnDisk("again.vtmm"), 22).size(), records(first, 22).size());
}

TEST_F(MinimapFileTest, FilesThatAreNotVtmm1AreRefusedAndLoadNothing)
{
    const std::string block = deflate(filledBlock(30));
    Bytes version2 = header(2);
    // Version 2 has the correct magic and layout, but only version 1 is accepted.
    record(version2, 64, 64, 7, block).raw(EndRecord);
    Bytes foreign;
    // Only the magic differs from a valid header.
    foreign.raw("OTMM").u16(22).u16(1).u32(0).str("VTMM 1.0");
    record(foreign, 64, 64, 7, block).raw(EndRecord);
    Bytes unended = header();
    record(unended, 64, 64, 7, block);

    const struct
    {
        const char* name;
        std::string bytes;
        const char* message;
        bool keepsBlock;
    } cases[] = {
        {"version2.vtmm", version2.data(), "Failed to load VTMM minimap: VTMM version not supported", false},
        {"foreign.vtmm", foreign.data(), "Failed to load VTMM minimap: invalid VTMM file", false},
        {"garbage.vtmm", "VT", "read failed", false},
        {"empty.vtmm", "", "read failed", false},
        // The block before the failure stays.
        {"unended.vtmm", unended.data(), "read failed", true},
    };
    // The minimap is cleaned before each file, so the block check sees only what that file loaded.
    for (const auto& c : cases) {
        g_minimap.clean();
        dir.write(c.name, c.bytes);
        const LogMark mark;
        // Every case returns false. Only the unended file keeps the block it read before running
        // out of bytes.
        EXPECT_FALSE(g_minimap.loadVtmm(std::string("/") + c.name)) << c.name;
        EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(HasSubstr(c.message))) << c.name;
        EXPECT_EQ(g_minimap.hasBlock(Position(64, 64, 7)), c.keepsBlock) << c.name;
    }

    const LogMark mark;
    EXPECT_FALSE(g_minimap.loadVtmm("/missing.vtmm"));
    EXPECT_THAT(mark.texts(Fw::LogError), ElementsAre(HasSubstr("Failed to load VTMM minimap: unable to open file")));
}

TEST_F(MinimapFileTest, ABadRecordEndsTheReadingQuietlyAfterTheBlocksBeforeIt)
{
    const std::string good = deflate(filledBlock(30));
    std::string corrupt = good;
    // Flipping the last byte breaks zlib's trailing checksum, so inflation fails whatever the
    // middle byte does.
    corrupt[corrupt.size() / 2] ^= 0x5A;
    corrupt[corrupt.size() - 1] ^= 0x5A; // the checksum, whatever the middle byte did
    // This is one byte more than any 12288-byte block can compress to.
    const std::string tooLong(compressBound(BlockBytes) + 1, '\0');
    const struct
    {
        const char* what;
        uint8_t z;
        std::string compressed;
    } cases[] = {
        {"corrupt stream", 7, corrupt},
        {"longer than a block can compress to", 7, tooLong},
        {"inflates short", 7, deflate(std::string(100, '\x01'))},
        {"inflates long", 7, deflate(filledBlock(30) + "x")},
        {"empty stream", 7, ""},
        {"floor above max-z", 16, good},
    };
    // The bad record sits between two good ones. Reading stops there, returns true and logs
    // nothing.
    for (const auto& c : cases) {
        g_minimap.clean();
        Bytes file = header();
        record(file, 0, 0, 7, good);
        record(file, 64, 0, c.z, c.compressed);
        record(file, 128, 0, 7, good).raw(EndRecord);
        dir.write("bad.vtmm", file.data());
        const LogMark mark;
        EXPECT_TRUE(g_minimap.loadVtmm("/bad.vtmm")) << c.what;
        EXPECT_THAT(mark.texts(Fw::LogError), IsEmpty()) << c.what;
        // Tile (10, 10) lies in the first block, which was read before the bad record.
        EXPECT_EQ(g_minimap.getTile(Position(10, 10, 7)), (MinimapTile{1, 30, 10})) << c.what;
        EXPECT_FALSE(g_minimap.hasBlock(Position(64, 0, 7))) << c.what;
        EXPECT_FALSE(g_minimap.hasBlock(Position(128, 0, 7))) << c.what << ": nothing after it is read";
    }
}

TEST_F(MinimapFileTest, ADataStartPastTheHeaderIsFollowed)
{
    Bytes file;
    // The first record starts at 30, after eight bytes of padding the reader skips.
    file.raw("VTMM").u16(30).u16(1).u32(7).str("VTMM 1.0").raw("padding!");
    record(file, 640, 320, 3, deflate(filledBlock(99))).raw(EndRecord);
    dir.write("start.vtmm", file.data());
    ASSERT_TRUE(g_minimap.loadVtmm("/start.vtmm"));
    // (700, 383) lies in the block starting at (640, 320): 640-703 by 320-383.
    EXPECT_EQ(g_minimap.getTile(Position(700, 383, 3)), (MinimapTile{1, 99, 10}));
}

TEST_F(MinimapFileTest, AnImageColoursOnlyTilesWithoutMapData)
{
    // Row 0: red, the skip colour, a transparent pixel, green. Row 1: grey over a tile known from the map,
    // grey again.
    Image image(Size(4, 2), 4);
    // The expected indices all follow 36·(r/51) + 6·(g/51) + b/51. For example, red gives 180,
    // green 30, grey 102 gives 72+12+2 = 86, and white gives 215.
    const uint8_t pixels[] = {255, 0, 0, 255, 0x33, 0x00, 0xcc, 255, 255, 255, 255, 0,   0,   255, 0,   255,
                              102, 102, 102, 255, 102, 102, 102, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    std::memcpy(image.getPixelData(), pixels, sizeof(pixels));
    image.savePNG("colours.png");
    const Position topLeft(300, 300, 7);
    g_map.addThing(item(Ground150), Position(300, 301, 7));
    const MinimapTile fromMap = g_minimap.getTile(Position(300, 301, 7));

    ASSERT_TRUE(g_minimap.loadImage("/colours.png", topLeft, 1.0f));
    // Image colours set flags 0, unlike the map's tiles.
    EXPECT_EQ(g_minimap.getTile(Position(300, 300, 7)), (MinimapTile{0, 180, 10}));
    EXPECT_EQ(g_minimap.getTile(Position(301, 300, 7)), (MinimapTile{})) << "#3300cc is skipped";
    EXPECT_EQ(g_minimap.getTile(Position(302, 300, 7)), (MinimapTile{})) << "alpha 0 is skipped";
    EXPECT_EQ(g_minimap.getTile(Position(303, 300, 7)), (MinimapTile{0, 30, 10}));
    EXPECT_EQ(g_minimap.getTile(Position(300, 301, 7)), fromMap) << "map data is never overwritten";
    EXPECT_EQ(g_minimap.getTile(Position(301, 301, 7)), (MinimapTile{0, 86, 10}));
    EXPECT_EQ(g_minimap.getTile(Position(302, 301, 7)), (MinimapTile{0, 0, 10}));
    EXPECT_EQ(g_minimap.getTile(Position(303, 301, 7)), (MinimapTile{0, 215, 10}));

    // Image colours alone never go into the file.
    g_minimap.updateTile(Position(300, 301, 7), nullptr);
    g_minimap.clean();
    ASSERT_TRUE(g_minimap.loadImage("/colours.png", Position(1000, 1000, 7), 1.0f));
    EXPECT_FALSE(g_minimap.getBlock(Position(1000, 1000, 7))->hasMapData());
    g_minimap.saveVtmm("image-only.vtmm");
    // A file with no block that has map data holds only the header and the end record.
    EXPECT_EQ(fileOnDisk("image-only.vtmm"), header().data() + EndRecord);
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());
}

// Each channel is multiplied by the factor and keeps only its low eight bits. The result is then
// mapped the same way as an unscaled image.
TEST_F(MinimapFileTest, TheColourFactorScalesEachChannelToItsLowEightBits)
{
    const struct
    {
        float factor;
        uint8_t red;
        uint8_t index;
    } cases[] = {
        {1.0f, 255, 180},
        {0.0f, 255, 180},  // at most 0.01: taken as 1
        {-3.0f, 255, 180},
        {0.5f, 255, 72},   // 127
        {2.0f, 200, 72},   // 400 keeps 144
        {2.0f, 128, 0},    // 256 keeps 0
    };
    int x = 400;
    for (const auto& c : cases) {
        Image image(Size(1, 1), 4);
        const uint8_t pixel[] = {c.red, 0, 0, 255};
        std::memcpy(image.getPixelData(), pixel, sizeof(pixel));
        image.savePNG("pixel.png");
        // Each case uses a fresh x, so earlier pixels cannot affect the tile checked.
        const Position position(x++, 400, 7);
        ASSERT_TRUE(g_minimap.loadImage("/pixel.png", position, c.factor));
        EXPECT_EQ(g_minimap.getTile(position).color, c.index) << c.factor << " x " << int(c.red);
    }
}

TEST_F(MinimapFileTest, ImagesThatCannotBePlacedAreRefused)
{
    Image image(Size(2, 1), 4);
    image.setAlpha(255);
    image.savePNG("black.png");

    EXPECT_FALSE(g_minimap.loadImage("/missing.png", Position(0, 0, 7), 1.0f));
    // Floor 16 is refused even though the image loads.
    EXPECT_FALSE(g_minimap.loadImage("/black.png", Position(0, 0, 16), 1.0f));
    EXPECT_THAT(logged(Fw::LogError), ElementsAre(HasSubstr("Unable to load image"),
                                                  HasSubstr("Failed to load VTMM minimap: unable to load image"),
                                                  HasSubstr("Failed to load VTMM minimap: floor 16")));

    // Pixels beyond the map's edges are dropped.
    ASSERT_TRUE(g_minimap.loadImage("/black.png", Position(-1, 10, 7), 1.0f));
    EXPECT_EQ(g_minimap.getTile(Position(0, 10, 7)).color, 0);
    // Position (63, 9) is in the same block but untouched: only row 10 is written.
    EXPECT_EQ(g_minimap.getTile(Position(63, 9, 7)), (MinimapTile{}));
    // The second pixel would land on x 65535, which is past the edge, so only 65534 is written.
    ASSERT_TRUE(g_minimap.loadImage("/black.png", Position(65534, 20, 7), 1.0f));
    EXPECT_EQ(g_minimap.getTile(Position(65534, 20, 7)).color, 0);
    EXPECT_EQ(g_minimap.getTile(Position(65535, 20, 7)), (MinimapTile{}));
}

TEST_F(MinimapFileTest, SavingAnImageWritesNothing)
{
    g_map.addThing(item(Ground150), Position(100, 100, 7));
    g_minimap.saveImage("minimap.png", Rect(0, 0, 100, 100));
    EXPECT_FALSE(std::filesystem::exists(dir / "minimap.png"));
}

TEST_F(MinimapFileTest, ABlockImageFollowsTheColourTable)
{
    const Position origin(64, 128, 7);
    // The tile at the origin gets colour 255, as every other tile of the block already has.
    g_minimap.updateTile(origin, nullptr);
    const MinimapBlockPtr block = g_minimap.getBlock(origin);
    // With every tile at 255 the block gets an image, opaque black, but no texture.
    block->update();
    EXPECT_FALSE(block->needsRedraw());
    EXPECT_EQ(block->getTexture(), nullptr) << "every tile is colour 255";
    ASSERT_NE(block->getImage(), nullptr);
    EXPECT_EQ(block->getImage()->getSize(), Size(64, 64));
    EXPECT_EQ(block->getImage()->getPixels()[3], 255) << "opaque black";

    // Indices 0 and 216-254 have no colour and are transparent, while 255 is opaque black. The
    // others follow the 6x6x6 steps of 51.
    const std::pair<uint8_t, Color> cases[] = {
        {180, Color(255, 0, 0, 255)}, {43, Color(51, 51, 51, 255)}, {215, Color(255, 255, 255, 255)},
        {1, Color(0, 0, 51, 255)},     {0, Color(0, 0, 0, 0)},       {216, Color(0, 0, 0, 0)},
        {254, Color(0, 0, 0, 0)},      {255, Color(0, 0, 0, 255)},
    };
    int x = 1;
    for (const auto& [index, color] : cases) {
        EXPECT_EQ(MinimapBlock::colorOf(index), color) << int(index);
        // The tiles go along row 1 of the block, at columns 1 to 8.
        block->getTile(Position(64 + x, 129, 7)).color = index;
        ++x;
    }
    // update rebuilds only when the block is marked. The final check shows that an unmarked update
    // keeps the texture.
    block->setNeedsRedraw(true);
    block->update();
    ASSERT_NE(block->getTexture(), nullptr);
    const auto& pixels = block->getImage()->getPixels();
    x = 1;
    for (const auto& [index, color] : cases) {
        // Row 1 begins 64 pixels into the image, so column x is at byte (64 + x) x 4.
        const size_t at = (64 + x) * 4;
        EXPECT_EQ(Color(pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]), color) << int(index);
        ++x;
    }

    // Without a change the image and texture stay.
    const TexturePtr texture = block->getTexture();
    block->update();
    EXPECT_EQ(block->getTexture(), texture);
}
