// The satellite map (`g_satelliteMap`): pre-rendered pictures of the world drawn under the minimap widget.
// Scripts index a folder of chunk files ("satellite" chunks of the surface floors, "minimap" chunks of one
// floor each), named kind-lod-x-y-z-...bmp.lzma; each chunk is a 512 x 512 BMP packed as LZMA-alone and is
// decoded on its first draw, then kept as a texture. A chunk that fails once is never retried.
//
// One object for the process. Indexing runs on the logic thread; drawing on the thread that prepares the
// foreground UI while the logic thread waits for it, so there is no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "client/world/position.h"
#include "core/color.h"
#include "core/rect.h"

class Image;
using ImagePtr = std::shared_ptr<Image>;
class Texture;
using TexturePtr = std::shared_ptr<Texture>;

struct SatelliteChunkKey
{
    int32_t lod{0}; // 16, 32 or 64: the chunk covers lod x 16 tiles each way
    int32_t x{0};   // world x / 32 of the top-left tile
    int32_t y{0};
    int32_t z{0};

    bool operator==(const SatelliteChunkKey&) const = default;
    template<typename H>
    friend H AbslHashValue(H hash, const SatelliteChunkKey& key)
    {
        return H::combine(std::move(hash), key.lod, key.x, key.y, key.z);
    }
};

struct SatelliteChunk
{
    std::string path;
    TexturePtr texture; // empty until first drawn
    bool failed{false};
};

struct SatelliteChunkFile
{
    int32_t lod{0};
    int32_t x{0};
    int32_t y{0};
    int32_t z{0};
    std::string path;
    bool isSatellite{false};
};

class SatelliteMap
{
public:
    static constexpr int ChunkPixels = 512;
    // What the decoder may use and give: a 512 x 512 x 4 BMP needs far less; more is a bomb.
    static constexpr uint64_t DecoderMemoryLimit = 64ull * 1024 * 1024;
    static constexpr size_t DecodedSizeLimit = 64 * 1024 * 1024 + 2048;
    static constexpr int MaxBmpSide = 4096;

    // Forgets everything, then indexes floors 0 to 15 of the directory. Returns the chunks added.
    int loadDirectory(const std::string& directory);
    // Indexes the chunks of floors first..last; another directory first forgets the chunks held.
    int loadFloors(const std::string& directory, int firstFloor, int lastFloor);
    void clear();

    bool hasChunksForFloor(int z) const;
    // Any satellite chunk on the floors from z up to the sea floor 7; false below it.
    bool hasChunksForView(int z) const;
    bool hasMinimapChunksForFloor(int z) const;

    // Into the current draw pool, clipped to rect (inclusive corners) within the pool's clip; scale in pixels
    // per tile. Only chunks that can show are drawn, and read when first drawn.
    void draw(const Rect& rect, const Position& camera, float scale, const Color& color,
              float floorSeparatorOpacity);
    void drawMinimapChunks(const Rect& rect, const Position& camera, float scale, const Color& color);

    // The BMP inside a chunk file: 32 bytes skipped, then LZMA-alone. Empty (logged) when it cannot be
    // decoded or grows past DecodedSizeLimit.
    static std::vector<uint8_t> decodeLzma(const std::vector<uint8_t>& fileBytes);
    // 24-bit, or 32-bit plain or with bit fields; null when the bytes are not such a BMP.
    static ImagePtr decodeBmp(const std::vector<uint8_t>& bytes);

    const std::vector<SatelliteChunkFile>& getScannedFiles() const { return m_scanned; }
    const SatelliteChunk* findChunk(const SatelliteChunkKey& key, bool satellite) const;

private:
    using ChunkTable = absl::flat_hash_map<SatelliteChunkKey, SatelliteChunk>;
    // Key z x 100 + lod.
    using FloorIndex = absl::flat_hash_map<uint32_t, std::vector<SatelliteChunkKey>>;

    struct Kind
    {
        ChunkTable chunks;
        FloorIndex floors;
    };

    void clearTables();
    void scanDirectory(const std::string& directory);
    static bool hasFloor(const FloorIndex& index, int z);
    // Texture of a chunk read now; null when it cannot be (logged).
    static TexturePtr loadChunkTexture(const SatelliteChunk& chunk);
    // The chunks of one floor and level, placed around rect's centre, that meet the visible part of rect;
    // loaded when first seen.
    void drawLevel(Kind& kind, int z, int lod, const Rect& rect, const Rect& visible, const Position& camera,
                   float scale, bool satellite);

    Kind m_satellite;
    Kind m_minimap;
    std::vector<SatelliteChunkFile> m_scanned;
    std::string m_directory;
};

extern SatelliteMap g_satelliteMap;
