// The minimap file against zlib alone: "BM_VtmmSaveLoad" saves 1,000 blocks with map data through
// Minimap::saveVtmm and reads them back through Minimap::loadVtmm; "BM_ZlibOnly" compresses (level 3) and
// inflates the same 1,000 x 12,288 bytes with zlib and nothing else. Goal: at most 1.3 times zlib's time.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <vector>

#include "against_reference.h"
#include "client/map/minimap.h"
#include "client/world/game_config.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "support/temp_dir.h"

namespace {

// 40 blocks a row gives 25 rows. Block i lies on floor i % 8.
constexpr int BlockCount = 1000;
constexpr int BlocksPerRow = 40;

// The constructor fills g_minimap with the 1000 blocks and keeps a copy of each block's tile
// bytes. Because of this, zlibOnly compresses exactly the bytes saveLoad writes.
class Minimaps
{
public:
    Minimaps()
    {
        g_resources.init(nullptr);
        if (!g_resources.setWriteDir(m_dir.path().string(), true))
            g_logger.fatal("minimap_bench: no write directory");
        g_minimap.init();
        // Tiles like a seen map: ground colours in patches, walls here and there, a few speeds.
        for (int i = 0; i < BlockCount; ++i) {
            const int blockX = i % BlocksPerRow * MinimapBlock::Size;
            const int blockY = i / BlocksPerRow * MinimapBlock::Size;
            const MinimapBlockPtr block = g_minimap.getBlock(Position(blockX, blockY, static_cast<uint8_t>(i % 8)));
            for (int y = 0; y < MinimapBlock::Size; ++y) {
                for (int x = 0; x < MinimapBlock::Size; ++x) {
                    MinimapTile& tile = block->getTile(Position(blockX + x, blockY + y, 0));
                    // The patch (0 to 4) changes every 8 tiles, and the colour stays in 0 to 98.
                    // For x = y = i = 0: patch 0, colour 0, speed 10, and (0 + 0 + 0) % 11 == 0
                    // marks the tile not walkable.
                    const int patch = (x / 8 + y / 8 + i) % 5;
                    tile.flags = MinimapTileWasSeen | ((x * 7 + y * 3 + i) % 11 == 0 ? MinimapTileNotWalkable : 0);
                    tile.color = static_cast<uint8_t>(patch * 24 + (x * y + i) % 3);
                    tile.speed = static_cast<uint8_t>(10 + patch * 5);
                }
            }
            block->setHasMapData(true);
            // Copies the block's TileBytes bytes as they stand after the tiles are filled.
            m_tiles.emplace_back(block->tileBytes(), block->tileBytes() + MinimapBlock::TileBytes);
        }
        // compressBound is zlib's worst-case output size, so one buffer fits every block's
        // compressed bytes and is reused.
        m_compressed.resize(compressBound(MinimapBlock::TileBytes));
        m_inflated.resize(MinimapBlock::TileBytes);
    }

    ~Minimaps()
    {
        g_minimap.clean();
        g_resources.terminate();
    }

    void saveLoad()
    {
        // Every call writes the whole file and reads it back; a failed load stops the program.
        g_minimap.saveVtmm("minimap.vtmm");
        if (!g_minimap.loadVtmm("/minimap.vtmm"))
            g_logger.fatal("minimap_bench: the file did not load");
    }

    void zlibOnly()
    {
        for (const auto& tiles : m_tiles) {
            // compress2 and uncompress overwrite these lengths with the sizes they produced, so
            // both are reset for every block.
            uLongf length = m_compressed.size();
            compress2(m_compressed.data(), &length, tiles.data(), tiles.size(), 3);
            uLongf inflated = m_inflated.size();
            uncompress(m_inflated.data(), &inflated, m_compressed.data(), length);
            benchmark::DoNotOptimize(m_inflated.data());
        }
    }

private:
    TempDir m_dir;
    std::vector<std::vector<uint8_t>> m_tiles;
    std::vector<uint8_t> m_compressed;
    std::vector<uint8_t> m_inflated;
};

// Built on first use and shared by both benchmarks; its destructor cleans the minimap and the
// resources at exit.
Minimaps& minimaps()
{
    static Minimaps instance;
    return instance;
}

void BM_VtmmSaveLoad(benchmark::State& state)
{
    Minimaps& m = minimaps();
    // The save and load cycle is timed against zlib alone on the same bytes.
    bench::runAgainstReference(state, [&] { m.saveLoad(); }, [&] { m.zlibOnly(); });
}
BENCHMARK(BM_VtmmSaveLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ZlibOnly(benchmark::State& state)
{
    Minimaps& m = minimaps();
    for (auto _ : state)
        m.zlibOnly();
}
BENCHMARK(BM_ZlibOnly)->Unit(benchmark::kMillisecond);

} // namespace
