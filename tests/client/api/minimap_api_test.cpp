// A work directory's init.lua saves, cleans and loads the minimap, colours it from an image, and indexes
// satellite chunk folders through g_minimap and g_satelliteMap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>

#include "client/api/client_api_fixture.h"
#include "client/map/map.h"
#include "client/map/minimap.h"
#include "client/map/satellite_map.h"
#include "client/things/dat_bytes.h"
#include "graphics/image.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// init.lua loads things.dat itself. The fixture writes the file and initialises the map and
// minimap so the script finds them ready.
class MinimapApiTest : public ClientApiTest
{
protected:
    void SetUp() override
    {
        ClientApiTest::SetUp();
        startWorldAt860();
        // Items 100 ground (minimap colour 30), 101 ground (colour 140), 102 not walkable; creature 1.
        Bytes dat;
        dat.u32(0x00120034).u16(102).u16(1).u16(1).u16(1);
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(150).u8(ThingAttrMinimapColor).u16(30));
        plainEntry(dat, Bytes().u8(ThingAttrGround).u16(250).u8(ThingAttrMinimapColor).u16(140));
        plainEntry(dat, Bytes().u8(ThingAttrNotWalkable));
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes());
        dir.write("things.dat", dat.data());
        g_map.init();
        g_minimap.init();
    }

    void TearDown() override
    {
        // Resets the central position that the first test sets, and clears the map, the minimap
        // and the satellite index, which later tests share.
        g_map.clean();
        g_map.setCentralPosition(Position());
        g_minimap.clean();
        g_satelliteMap.clear();
        g_dispatcher.poll();
        ClientApiTest::TearDown();
    }

    // A VTMM file of one block at (0, 0, 7) whose tiles all read {1, 99, 10}, in the given version.
    static std::string vtmmFile(uint16_t version)
    {
        // 64 x 64 tiles of three bytes each, which is 12288 bytes before compression.
        std::string tiles;
        for (int i = 0; i < 64 * 64; ++i)
            tiles += {'\x01', '\x63', '\x0A'};
        // compressBound gives the most space compress2 may need, and the string is then cut to the
        // real length. The block's length field is 16 bits, so the data must compress below 65536
        // bytes.
        std::string compressed(compressBound(tiles.size()), '\0');
        uLongf length = compressed.size();
        compress2(reinterpret_cast<Bytef*>(compressed.data()), &length, reinterpret_cast<const Bytef*>(tiles.data()),
                  tiles.size(), 3);
        compressed.resize(length);
        Bytes file;
        // Only the version field varies between calls; vtmmFile(2) is the file the test expects to
        // be refused as unsupported.
        file.raw("VTMM").u16(22).u16(version).u32(0).str("VTMM 1.0");
        // One block at x 0, y 0, floor 7, followed by the compressed tiles with their length in
        // front.
        file.u16(0).u16(0).u8(7).u16(static_cast<uint16_t>(length)).raw(compressed);
        file.u16(0xFFFF).u16(0xFFFF).u8(0xFF);
        return file.data();
    }
};

} // namespace

// Items 100 and 101 give their ground colours and a tile with no ground gives 255. The
// not-walkable 102 on (100, 100, 7) leaves its 30. Saving, cleaning and loading restores all six
// probes. Each refused load logs one error, in the order checked below. The image gives (99, 100,
// 7), which had no colour, the value 180 but leaves the 30 at (100, 100, 7), and floor 16 is
// refused.
TEST_F(MinimapApiTest, InitScriptSavesCleansAndLoadsTheMinimap)
{
    dir.write("version2.vtmm", vtmmFile(2));
    dir.write("garbage.vtmm", std::string(300, '\x5A'));
    // A 2 x 1 image with four bytes per pixel: red first, then a second colour.
    Image red(Size(2, 1), 4);
    const uint8_t pixels[] = {255, 0, 0, 255, 0x33, 0x00, 0xcc, 255};
    std::memcpy(red.getPixelData(), pixels, sizeof(pixels));
    red.savePNG("red.png");
    dir.write("init.lua", R"lua(
        assert(g_things.loadDat('/things'))
        g_map.setCentralPosition({x = 100, y = 100, z = 7})
        local ground = {
            {{x = 100, y = 100, z = 7}, 100}, {{x = 101, y = 100, z = 7}, 101}, {{x = 163, y = 40, z = 7}, 101},
            {{x = 2000, y = 3000, z = 6}, 100}, {{x = 0, y = 0, z = 0}, 101},
        }
        for _, entry in ipairs(ground) do g_map.addThing(Item.create(entry[2]), entry[1], -1) end
        g_map.addThing(Item.create(102), {x = 100, y = 100, z = 7}, -1)
        local probes = {{x = 100, y = 100, z = 7}, {x = 101, y = 100, z = 7}, {x = 163, y = 40, z = 7},
                        {x = 2000, y = 3000, z = 6}, {x = 0, y = 0, z = 0}, {x = 102, y = 100, z = 7}}
        local function colours()
            local found = {}
            for i, pos in ipairs(probes) do found[i] = g_map.getMinimapColor(pos) end
            return found
        end
        local before = colours()
        eq(before, {30, 140, 140, 30, 140, 255})

        eq(g_minimap.saveVtmm('minimap.vtmm'), nil)
        g_map.clean()
        g_minimap.clean()
        eq(colours(), {255, 255, 255, 255, 255, 255})
        eq(g_minimap.loadVtmm('/minimap.vtmm'), true)
        eq(colours(), before)

        -- Refused files leave the minimap as it was.
        eq(g_minimap.loadVtmm('/version2.vtmm'), false)
        eq(g_minimap.loadVtmm('/garbage.vtmm'), false)
        eq(g_minimap.loadVtmm('/missing.vtmm'), false)
        eq(colours(), before)
        eq(g_map.getMinimapColor({x = 10, y = 10, z = 7}), 255)

        -- Images colour only what the map never showed.
        eq(g_minimap.loadImage('/red.png', {x = 99, y = 100, z = 7}, 1.0), true)
        eq(g_map.getMinimapColor({x = 99, y = 100, z = 7}), 180)
        eq(g_map.getMinimapColor({x = 100, y = 100, z = 7}), 30)
        eq(g_minimap.loadImage('/red.png', {x = 99, y = 100, z = 16}, 1.0), false)
        eq(g_minimap.saveImage('minimap.png', {x = 0, y = 0, width = 10, height = 10}), nil)
        done = true
    )lua");

    // done is set only on the script's last line, so it is true only if the script ran to its end.
    ASSERT_TRUE(g_lua.safeRunScript("/init.lua"));
    EXPECT_TRUE(evalLua<bool>("done == true"));
    // The missing file's message is matched only by its prefix, and the image load on floor 16
    // logs the fourth error.
    EXPECT_THAT(logged(Fw::LogError),
                ElementsAre("Failed to load VTMM minimap: VTMM version not supported",
                            "Failed to load VTMM minimap: invalid VTMM file", HasSubstr("Failed to load VTMM minimap: "),
                            HasSubstr("Failed to load VTMM minimap: floor 16")));
    // The test expects saveImage to leave no minimap.png in the work directory, while saveVtmm
    // writes minimap.vtmm.
    EXPECT_FALSE(std::filesystem::exists(dir / "minimap.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "minimap.vtmm"));
}

// The chunk files hold only "x", and loadFloors and loadDirectory return counts. Floor 6 is
// present only after the second loadFloors, which covers floors 0 to 15. Every query at an int's
// extremes reads false, and clear empties the index.
TEST_F(MinimapApiTest, InitScriptIndexesChunkFolders)
{
    for (const char* name : {"satellite-16-0-0-7-a.bmp.lzma", "satellite-32-0-0-6-a.bmp.lzma",
                             "satellite-64-1-1-5-a.bmp.lzma", "minimap-16-0-0-7-a.bmp.lzma",
                             "minimap-16-0-0-9-a.bmp.lzma", "satellite-48-0-0-7-a.bmp.lzma", "notes.txt"})
        dir.write(std::string("chunks/") + name, "x");
    dir.write("init.lua", R"lua(
        eq(g_satelliteMap.loadFloors('/chunks', 7, 7), 2)
        eq(g_satelliteMap.hasChunksForFloor(6), false)
        eq(g_satelliteMap.loadFloors('/chunks', 0, 15), 3)
        eq(g_satelliteMap.hasChunksForFloor(6), true)
        eq(g_satelliteMap.hasChunksForView(3), true)
        eq(g_satelliteMap.hasChunksForView(8), false)
        eq(g_satelliteMap.hasMinimapChunksForFloor(9), true)
        eq(g_satelliteMap.hasMinimapChunksForFloor(8), false)
        -- Floors at an int's ends hold nothing.
        eq(g_satelliteMap.hasChunksForFloor(2147483647), false)
        eq(g_satelliteMap.hasChunksForFloor(-2147483648), false)
        eq(g_satelliteMap.hasMinimapChunksForFloor(2147483647), false)
        eq(g_satelliteMap.hasMinimapChunksForFloor(-2147483648), false)
        eq(g_satelliteMap.hasChunksForView(2147483647), false)
        eq(g_satelliteMap.loadDirectory('/chunks'), 5)
        eq(g_satelliteMap.clear(), nil)
        eq(g_satelliteMap.hasChunksForFloor(7), false)
        done = true
    )lua");
    ASSERT_TRUE(g_lua.safeRunScript("/init.lua"));
    EXPECT_TRUE(evalLua<bool>("done == true"));
}

// Scripts must find each listed name as a function field, and g_satelliteMap must be a table with
// no metatable.
TEST_F(MinimapApiTest, TheTablesHoldTheirFunctions)
{
    expectPasses({"tables", R"(
        for _, name in ipairs({'clean', 'loadImage', 'saveImage', 'loadVtmm', 'saveVtmm'}) do
            eq(type(g_minimap[name]), 'function', 'g_minimap.' .. name)
        end
        for _, name in ipairs({'loadDirectory', 'loadFloors', 'clear', 'hasChunksForFloor', 'hasChunksForView',
                               'hasMinimapChunksForFloor'}) do
            eq(type(g_satelliteMap[name]), 'function', 'g_satelliteMap.' .. name)
        end
        eq(getmetatable(g_satelliteMap), nil)
    )"});
}
