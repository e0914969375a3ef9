// The satellite map's chunk index (file names, floors, directories) and its decoders (LZMA-alone, BMP).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "chunk_files.h"
#include "client/map/satellite_map.h"
#include "core/work_dir_fixture.h"
#include "graphics/image.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class SatelliteMapTest : public WorkDirTest
{
protected:
    void TearDown() override
    {
        // g_satelliteMap is global, so chunks and the cached directory scan from one test would
        // otherwise leak into the next. It is cleared before the work directory is removed.
        g_satelliteMap.clear();
        WorkDirTest::TearDown();
    }

    // Only the file names matter to the index, so each file gets a one-byte body.
    void touch(const std::string& name) const { dir.write(name, "x"); }

    LogMark logMark;
};

// Gives each pixel an RGBA value derived from its position, e.g. (2, 1) gives {14, 13, 3, 200}.
// Alpha 200 shows whether a decoder keeps the stored alpha or overwrites it.
std::array<uint8_t, 4> pattern(int x, int y)
{
    return {static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 13), static_cast<uint8_t>(x + y), 200};
}

} // namespace

TEST_F(SatelliteMapTest, ChunkFilesAreKnownByTheirNames)
{
    // Each case is a file name, whether it should be indexed, whether as a satellite or a minimap
    // chunk, and the key (level, x, y, floor) it should be found under.
    const struct
    {
        const char* name;
        bool indexed;
        bool satellite;
        SatelliteChunkKey key;
    } cases[] = {
        {"satellite-16-10-20-7-a.bmp.lzma", true, true, {16, 10, 20, 7}},
        {"minimap-32-0-0-7.bmp.lzma", true, false, {32, 0, 0, 7}},
        {"satellite-64--5-3-0.bmp.lzma.old", true, true, {64, -5, 3, 0}}, // ".bmp.lzma" anywhere
        {"satellite-48-0-0-7-a.bmp.lzma", false, false, {}}, // level
        {"satellite-16-0-0-16-a.bmp.lzma", false, false, {}}, // floor
        {"satellite-16-0-0--1-a.bmp.lzma", false, false, {}}, // floor, as unsigned
        {"other-16-0-0-7-a.bmp.lzma", false, false, {}}, // kind
        {"Satellite-16-0-0-7-a.bmp.lzma", false, false, {}}, // kind, lower case only
        {"satellite-16-1-2.bmp.lzma", false, false, {}}, // four fields
        {"satellite-16-1-2-3.bmp", false, false, {}},
        {"a.bmp.lzm", false, false, {}},
    };
    for (const auto& c : cases)
        touch(std::string("chunks/") + c.name);
    touch("chunks/inner/satellite-16-0-0-6-a.bmp.lzma"); // not recursive

    // Of the eleven names plus the nested file, only the first three are indexed. Levels 16, 32
    // and 64 pass and 48 fails. Floors must lie in 0 to 15. The kind must be lower-case satellite
    // or minimap, followed by four numeric fields. The name must contain .bmp.lzma, while the
    // trailing -a is optional.
    EXPECT_EQ(g_satelliteMap.loadDirectory("/chunks"), 3);
    // The scanned list holds only the three indexed files, not all twelve names written to the
    // folder.
    EXPECT_EQ(g_satelliteMap.getScannedFiles().size(), 3u);
    for (const auto& c : cases) {
        if (!c.indexed)
            continue;
        // A lookup needs both the key and the kind, and the same key under the other kind must
        // miss.
        const SatelliteChunk* chunk = g_satelliteMap.findChunk(c.key, c.satellite);
        ASSERT_NE(chunk, nullptr) << c.name;
        EXPECT_EQ(chunk->path, std::string("/chunks/") + c.name);
        // A freshly indexed chunk is not decoded yet, so it carries no failure mark and no
        // texture.
        EXPECT_FALSE(chunk->failed);
        EXPECT_EQ(chunk->texture, nullptr);
        EXPECT_EQ(g_satelliteMap.findChunk(c.key, !c.satellite), nullptr) << c.name << ": the other kind";
    }

    // Floor 0 comes from the level-64 .old file and floor 7 from the other two chunks. Nothing
    // sits on 6 or 16.
    EXPECT_TRUE(g_satelliteMap.hasChunksForFloor(7));
    EXPECT_TRUE(g_satelliteMap.hasChunksForFloor(0));
    EXPECT_FALSE(g_satelliteMap.hasChunksForFloor(6));
    EXPECT_FALSE(g_satelliteMap.hasChunksForFloor(16));
    // Only the minimap chunk sits on floor 7, so the minimap check fails on floor 0.
    EXPECT_TRUE(g_satelliteMap.hasMinimapChunksForFloor(7));
    EXPECT_FALSE(g_satelliteMap.hasMinimapChunksForFloor(0));
    // A view from floor z counts every held floor numbered z or higher. So 6 sees floor 7, while 8
    // sees neither 7 nor 0.
    EXPECT_TRUE(g_satelliteMap.hasChunksForView(6)) << "floor 7 shows through";
    EXPECT_TRUE(g_satelliteMap.hasChunksForView(7));
    EXPECT_FALSE(g_satelliteMap.hasChunksForView(8));
    // The lowest int still finds floors 0 and 7.
    EXPECT_TRUE(g_satelliteMap.hasChunksForView(INT_MIN)) << "at once";
}

TEST_F(SatelliteMapTest, FloorsOutsideTheMapHaveNoChunks)
{
    // Both kinds on every floor and level, so that no floor outside them can borrow another's chunks.
    for (int z = 0; z <= 15; ++z) {
        for (const int lod : {16, 32, 64}) {
            touch("chunks/satellite-" + std::to_string(lod) + "-0-0-" + std::to_string(z) + "-a.bmp.lzma");
            touch("chunks/minimap-" + std::to_string(lod) + "-0-0-" + std::to_string(z) + "-a.bmp.lzma");
        }
    }
    // 16 floors times three levels times two kinds gives 96 chunks.
    ASSERT_EQ(g_satelliteMap.loadDirectory("/chunks"), 96);
    EXPECT_TRUE(g_satelliteMap.hasChunksForFloor(15));
    EXPECT_TRUE(g_satelliteMap.hasMinimapChunksForFloor(0));

    // Negative floors, 16, and large values up to INT_MAX all miss, so no out-of-range value is
    // taken for a floor from 0 to 15.
    for (const int z : {INT_MIN, INT_MIN + 1, -1, 16, 42949673, INT_MAX - 1, INT_MAX}) {
        EXPECT_FALSE(g_satelliteMap.hasChunksForFloor(z)) << z;
        EXPECT_FALSE(g_satelliteMap.hasMinimapChunksForFloor(z)) << z;
    }
    EXPECT_FALSE(g_satelliteMap.hasChunksForView(INT_MAX));
    // A view from INT_MAX covers no floor, while one from INT_MIN covers all 16.
    EXPECT_TRUE(g_satelliteMap.hasChunksForView(INT_MIN));
    // loadFloors returns how many chunks it added. With every floor held, even the full int range
    // adds none.
    EXPECT_EQ(g_satelliteMap.loadFloors("/chunks", INT_MIN, INT_MAX), 0) << "every floor is already held";
}

TEST_F(SatelliteMapTest, FloorsAreAddedFromOneScanOfTheDirectory)
{
    touch("chunks/satellite-16-0-0-7-a.bmp.lzma");
    touch("chunks/satellite-32-0-0-5-a.bmp.lzma");
    touch("chunks/minimap-16-0-0-7-a.bmp.lzma");
    touch("chunks/minimap-16-0-0-9-a.bmp.lzma");

    // Only the range 7..7 is added: the satellite and the minimap chunk on floor 7. Floors 5 and 9
    // stay out.
    EXPECT_EQ(g_satelliteMap.loadFloors("/chunks", 7, 7), 2);
    EXPECT_FALSE(g_satelliteMap.hasChunksForFloor(5));
    touch("chunks/satellite-16-0-0-6-a.bmp.lzma"); // unseen until the folder is scanned again
    // The second call reuses the first call's scan. It adds satellite floor 5 and minimap floor 9,
    // but not the floor-6 file written after that scan.
    EXPECT_EQ(g_satelliteMap.loadFloors("/chunks", 0, 15), 2);
    EXPECT_TRUE(g_satelliteMap.hasChunksForFloor(5));
    EXPECT_TRUE(g_satelliteMap.hasMinimapChunksForFloor(9));
    EXPECT_FALSE(g_satelliteMap.hasChunksForFloor(6));
    // Nothing in the cached scan is left to add, so the count is 0.
    EXPECT_EQ(g_satelliteMap.loadFloors("/chunks", 0, 15), 0);

    // loadDirectory scans again and indexes all five files, now including floor 6.
    EXPECT_EQ(g_satelliteMap.loadDirectory("/chunks"), 5);
    EXPECT_TRUE(g_satelliteMap.hasChunksForFloor(6));

    // Another folder replaces the chunks held.
    touch("other/minimap-64-1-1-3-a.bmp.lzma");
    // Loading from a different folder drops the old folder's chunks instead of adding to them, so
    // floor 7 is gone.
    EXPECT_EQ(g_satelliteMap.loadFloors("/other", 0, 15), 1);
    EXPECT_FALSE(g_satelliteMap.hasChunksForFloor(7));
    EXPECT_TRUE(g_satelliteMap.hasMinimapChunksForFloor(3));

    // clear drops both the chunks and the cached scan.
    g_satelliteMap.clear();
    EXPECT_FALSE(g_satelliteMap.hasMinimapChunksForFloor(3));
    EXPECT_THAT(g_satelliteMap.getScannedFiles(), IsEmpty());
    // None of these steps logs an error.
    EXPECT_THAT(logged(Fw::LogError), IsEmpty());
}

TEST_F(SatelliteMapTest, TheLzmaStreamBehindThePrefixIsDecodedWhateverItsStoredSize)
{
    const std::string bmp = makeBmp({.width = 8, .height = 4}, pattern);
    // chunkFile puts the LZMA-alone header at offset 32, behind the prefix that decodeLzma skips.
    std::vector<uint8_t> file = asBytes(chunkFile(bmp));
    EXPECT_EQ(SatelliteMap::decodeLzma(file), asBytes(bmp));

    // A wrong stored size changes nothing: the end marker ends the stream.
    const uint64_t wrongSize = 5;
    // In the LZMA-alone header, the 64-bit uncompressed size follows the one properties byte and
    // the four dictionary-size bytes, hence offset 32 + 5.
    std::memcpy(file.data() + 32 + 5, &wrongSize, sizeof(wrongSize));
    EXPECT_EQ(SatelliteMap::decodeLzma(file), asBytes(bmp));
    EXPECT_THAT(logged(Fw::LogWarning), IsEmpty());

    // Too short to hold a stream: refused without a word.
    EXPECT_THAT(SatelliteMap::decodeLzma(std::vector<uint8_t>(45, 0x5D)), IsEmpty());
    EXPECT_THAT(logged(Fw::LogWarning), IsEmpty());

    // A cut stream and a damaged one are decoder errors.
    std::vector<uint8_t> cut(file.begin(), file.end() - 10);
    EXPECT_THAT(SatelliteMap::decodeLzma(cut), IsEmpty());
    std::vector<uint8_t> garbage(200, 0xA5);
    // Only the byte at offset 32 is set, and the rest is filler. The input is long enough to reach
    // the decoder and fails there.
    garbage[32] = 0x5D;
    EXPECT_THAT(SatelliteMap::decodeLzma(garbage), IsEmpty());
    // Each of the two failures logs its own decoder warning, and nothing else is logged.
    EXPECT_THAT(logged(Fw::LogWarning), ElementsAre(HasSubstr("SatelliteMap: LZMA decompression error ("),
                                                    HasSubstr("SatelliteMap: LZMA decompression error (")));
}

TEST_F(SatelliteMapTest, DecodingStopsAtTheSizeLimit)
{
    const std::string atLimit(SatelliteMap::DecodedSizeLimit, '\0');
    // An output of exactly DecodedSizeLimit bytes is still returned whole, with no warning.
    EXPECT_EQ(SatelliteMap::decodeLzma(asBytes(chunkFile(atLimit))).size(), SatelliteMap::DecodedSizeLimit);
    EXPECT_THAT(logged(Fw::LogWarning), IsEmpty());

    const std::string bomb(80 * 1024 * 1024, '\0');
    // 80 MiB of zeros decodes past the limit. Decoding is abandoned, nothing is returned, and the
    // warning names the chunk.
    EXPECT_THAT(SatelliteMap::decodeLzma(asBytes(chunkFile(bomb))), IsEmpty());
    EXPECT_THAT(logged(Fw::LogWarning),
                ElementsAre("SatelliteMap: decompressed size exceeds limit, aborting 'chunk'"));
}

TEST_F(SatelliteMapTest, BmpsOfEveryKindDecodeTopRowFirst)
{
    // At 24 bpp a width of 5 is 15 bytes a row, padded to 16. A positive height stores rows
    // bottom-up and a negative one top-down. The last spec moves red to the low byte and blue to
    // the third.
    const BmpSpec specs[] = {
        {.width = 5, .height = 3, .bitsPerPixel = 24},  // bottom-up, rows padded
        {.width = 5, .height = -3, .bitsPerPixel = 24}, // top-down
        {.width = 3, .height = 2, .bitsPerPixel = 32},
        {.width = 3, .height = 2, .bitsPerPixel = 32, .bitFields = true},
        {.width = 3, .height = -2, .bitsPerPixel = 32, .bitFields = true, .redMask = 0x000000FF,
         .greenMask = 0x0000FF00, .blueMask = 0x00FF0000},
    };
    for (const auto& spec : specs) {
        const ImagePtr image = SatelliteMap::decodeBmp(asBytes(makeBmp(spec, pattern)));
        ASSERT_NE(image, nullptr) << spec.width << "x" << spec.height << "x" << spec.bitsPerPixel;
        const int rows = std::abs(spec.height);
        // The image is width by the absolute height, whatever the row order.
        ASSERT_EQ(image->getSize(), Size(spec.width, rows));
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < spec.width; ++x) {
                auto expected = pattern(x, y);
                // A 24-bit file stores no alpha, so every pixel decodes as opaque.
                if (spec.bitsPerPixel == 24)
                    expected[3] = 255;
                // Pixels come out as four bytes each, RGBA, top row first.
                const uint8_t* pixel = image->getPixelData() + (y * spec.width + x) * 4;
                EXPECT_EQ((std::array<uint8_t, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}), expected)
                    << x << "," << y << " of " << spec.width << "x" << spec.height << "x" << spec.bitsPerPixel;
            }
        }
    }

    // Masks that cover every bit leave no alpha: opaque. Narrow masks keep their low 8 bits.
    const std::string full = makeBmp({.width = 1, .height = 1, .bitsPerPixel = 32, .bitFields = true,
                                      .redMask = 0xFFF00000, .greenMask = 0x000FF000, .blueMask = 0x00000FFF},
                                     [](int, int) { return std::array<uint8_t, 4>{1, 2, 3, 4}; });
    // Red takes 12 bits, green 8 and blue 12, which is all 32 bits. No bits are left for alpha, so
    // the pixel is opaque while 1, 2 and 3 come back unchanged.
    const ImagePtr opaque = SatelliteMap::decodeBmp(asBytes(full));
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(opaque->getPixels(), (std::vector<uint8_t>{1, 2, 3, 255}));
}

TEST_F(SatelliteMapTest, BmpsOutsideTheSupportedFormsAreRefused)
{
    const std::string good = makeBmp({.width = 2, .height = 2, .bitsPerPixel = 24}, pattern);
    // Copies the good file and writes value little-endian into width bytes at offset. For example,
    // (28, 16, 2) sets the two-byte bits-per-pixel field to 16.
    const auto patched = [&](size_t offset, uint32_t value, size_t width = 4) {
        std::string bytes = good;
        for (size_t i = 0; i < width; ++i)
            bytes[offset + i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    // Each case names the fault, its bytes, and the one warning it must log, or nullptr when it
    // must be refused silently. Offsets follow the BMP headers: 10 pixel-data offset, 18 width, 22
    // height, 28 bits per pixel, 30 compression. 53 bytes is one short of the 54 header bytes, and
    // height 3 asks for a row the two-row data lacks.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* warning;
    } cases[] = {
        {"short header", good.substr(0, 53), nullptr},
        {"no BM", "XM" + good.substr(2), nullptr},
        {"width 0", patched(18, 0), nullptr},
        {"width 4097", patched(18, 4097), nullptr},
        {"height 0", patched(22, 0), nullptr},
        {"height -4097", patched(22, static_cast<uint32_t>(-4097)), nullptr},
        {"height INT_MIN", patched(22, 0x80000000u), nullptr},
        {"16 bits", patched(28, 16, 2), nullptr},
        {"RLE", patched(30, 1), "SatelliteMap: unsupported BMP compression 1"},
        {"24-bit bit fields", patched(30, 3), "SatelliteMap: BI_BITFIELDS only supported for 32-bpp"},
        {"pixels past the end", patched(10, static_cast<uint32_t>(good.size())), nullptr},
        {"one byte short", good.substr(0, good.size() - 1), nullptr},
        {"rows beyond the file", patched(22, 3), nullptr},
    };
    for (const auto& c : cases) {
        // A fresh mark per case, so each case's warnings are checked on their own.
        const LogMark mark;
        EXPECT_EQ(SatelliteMap::decodeBmp(asBytes(c.bytes)), nullptr) << c.what;
        if (c.warning)
            EXPECT_THAT(mark.texts(Fw::LogWarning), ElementsAre(c.warning)) << c.what;
        else
            EXPECT_THAT(mark.texts(Fw::LogWarning), IsEmpty()) << c.what;
    }

    // Bit fields need their three masks.
    std::string bitFields = makeBmp({.width = 1, .height = 1, .bitsPerPixel = 32, .bitFields = true}, pattern);
    // 65 bytes is one short of the 54 header bytes plus three 4-byte masks. A pixel offset of 20
    // keeps the one 4-byte pixel inside the file.
    bitFields.resize(65);
    bitFields[10] = 20; // pixel offset inside the file
    EXPECT_EQ(SatelliteMap::decodeBmp(asBytes(bitFields)), nullptr);
}
