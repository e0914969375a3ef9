/*
 * Indexes and draws prerendered map chunks. loadFloors, or loadDirectory for every floor, lists
 * the directory once through scanDirectory and parses each file name into a kind, level, x, y and
 * floor. It records the path in the kind's chunk table plus a key list per floor and level, and
 * decodes nothing at that point. draw and drawMinimapChunks look up the key lists for the levels
 * the scale calls for. drawLevel loads each chunk's texture the first time the chunk is on screen
 * and remembers failures, so a broken file is tried only once. Clearing the tables drops every
 * loaded texture with them.
 */
#include "client/map/satellite_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/world/game_config.h"
#include "core/clamped_cast.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/scoped_clip_rect.h"
#include "graphics/image.h"
#include "graphics/texture.h"

SatelliteMap g_satelliteMap;

namespace {

constexpr std::string_view ChunkFileType = ".bmp.lzma";
constexpr int Levels[] = {16, 32, 64};
// Satellite chunks show the surface: the floors from the sea floor's number up to the camera.
constexpr int LowestSurfaceFloor = 7;
constexpr int HighestFloor = 15;
// A chunk's x and y count in steps of this many tiles.
constexpr int ChunkUnit = 32;
// Beyond this a chunk is far off any screen.
constexpr double ScreenLimit = 1 << 30;

// Unique while the level stays under 100: floor 7 at level 32 gives 732.
uint32_t floorKey(int z, int lod) { return static_cast<uint32_t>(z * 100 + lod); }

bool isLevel(int lod) { return lod == 16 || lod == 32 || lod == 64; }

// "satellite-16-10-20-7-a.bmp.lzma": kind, lod, x, y, z, then anything.
bool parseChunkName(const std::string& name, const std::string& directory, SatelliteChunkFile& out)
{
    // The type suffix may appear anywhere in the name, not only at its end.
    if (name.size() < ChunkFileType.size() || name.find(ChunkFileType) == std::string::npos)
        return false;
    char kind[16] = {};
    int lod = 0;
    int x = 0;
    int y = 0;
    int z = 0;
    // The trailing dash is not counted in the return value, so "satellite-16-10-20-7.bmp.lzma"
    // parses too. The kind takes at most 15 lowercase letters.
    if (std::sscanf(name.c_str(), "%15[a-z]-%d-%d-%d-%d-", kind, &lod, &x, &y, &z) != 5)
        return false;
    const std::string_view kindName(kind);
    if (kindName != "satellite" && kindName != "minimap")
        return false;
    // The unsigned cast turns a negative floor into a huge value, so one comparison rejects both
    // ends.
    if (!isLevel(lod) || static_cast<unsigned>(z) > HighestFloor)
        return false;
    out = {lod, x, y, z, directory + "/" + name, kindName == "satellite"};
    return true;
}

// Sea blue on the sea floor, black elsewhere, under the chunks.
void fillChunkBackground(const Rect& rect, const Position& camera, const Color& color)
{
    // The background's alpha is scaled by the caller's colour alpha, so an alpha of 0.5 gives a
    // half-transparent fill.
    Color background = camera.z == g_gameConfig.getMapSeaFloor() ? Color(39, 76, 165, 255) : Color(0, 0, 0, 255);
    background.setAlphaF(background.aF() * color.aF());
    g_drawPool.addFilledRect(rect, background);
}

// The finer level draws over the coarser one; both are 64 when zoomed far out.
std::pair<int, int> levelsForScale(float scale)
{
    // Scale 4 gives 0.25 tiles per pixel and levels 32 and 16. Scale 1 gives levels 64 and 32.
    // Scale 0.5 gives 64 for both, so the second pass is skipped.
    const float tilesPerPixel = 1.0f / scale;
    const int fine = tilesPerPixel <= 0.5f ? 16 : tilesPerPixel <= 1.0f ? 32 : 64;
    return {fine == 16 ? 32 : 64, fine};
}

} // namespace

void SatelliteMap::clearTables()
{
    m_satellite = {};
    m_minimap = {};
}

void SatelliteMap::clear()
{
    // Forgetting the directory makes the next scan list it again.
    clearTables();
    m_scanned.clear();
    m_directory.clear();
}

int SatelliteMap::loadDirectory(const std::string& directory)
{
    clear();
    return loadFloors(directory, 0, HighestFloor);
}

void SatelliteMap::scanDirectory(const std::string& directory)
{
    // The listing is cached per directory. loadDirectory clears the cache first, so only
    // loadFloors reuses it.
    if (directory == m_directory)
        return;
    m_scanned.clear();
    m_directory = directory;
    for (const std::string& name : g_resources.listDirectoryFiles(directory, false, false, false)) {
        SatelliteChunkFile file;
        if (parseChunkName(name, directory, file))
            m_scanned.push_back(std::move(file));
    }
    g_logger.debug("SatelliteMap: scanned {} chunk files from '{}'", m_scanned.size(), directory);
}

int SatelliteMap::loadFloors(const std::string& directory, int firstFloor, int lastFloor)
{
    // Tables from another directory are dropped, together with their loaded textures.
    if (directory != m_directory)
        clearTables();
    scanDirectory(directory);

    int added = 0;
    for (const SatelliteChunkFile& file : m_scanned) {
        if (file.z < firstFloor || file.z > lastFloor)
            continue;
        Kind& kind = file.isSatellite ? m_satellite : m_minimap;
        const SatelliteChunkKey key{file.lod, file.x, file.y, file.z};
        // A chunk already indexed is skipped before its key list grows. Repeated or overlapping
        // loads therefore neither duplicate keys nor lose loaded textures, and the count covers
        // only new chunks.
        if (!kind.chunks.try_emplace(key, SatelliteChunk{file.path, nullptr, false}).second)
            continue;
        kind.floors[floorKey(file.z, file.lod)].push_back(key);
        ++added;
    }
    if (added > 0)
        g_logger.debug("SatelliteMap: indexed {} chunks (floors {}-{}) from '{}'", added, firstFloor, lastFloor,
                       directory);
    return added;
}

bool SatelliteMap::hasFloor(const FloorIndex& index, int z)
{
    // Only floors a chunk name can give are indexed: a script's far-off floor is answered at once, before
    // its key could overflow.
    if (z < 0 || z > HighestFloor)
        return false;
    for (const int lod : Levels) {
        if (index.contains(floorKey(z, lod)))
            return true;
    }
    return false;
}

bool SatelliteMap::hasChunksForFloor(int z) const { return hasFloor(m_satellite.floors, z); }

bool SatelliteMap::hasChunksForView(int z) const
{
    // No floor lies below 0: a script's far-negative number must not walk billions of them.
    for (int floor = std::max(z, 0); floor <= LowestSurfaceFloor; ++floor) {
        if (hasChunksForFloor(floor))
            return true;
    }
    // Reached at once for a floor number above 7, so those views report no chunks.
    return false;
}

bool SatelliteMap::hasMinimapChunksForFloor(int z) const { return hasFloor(m_minimap.floors, z); }

const SatelliteChunk* SatelliteMap::findChunk(const SatelliteChunkKey& key, bool satellite) const
{
    const ChunkTable& chunks = satellite ? m_satellite.chunks : m_minimap.chunks;
    const auto it = chunks.find(key);
    // The pointer refers into the table. Anything that clears the table leaves it dangling: clear,
    // loadDirectory, or loadFloors with another directory.
    return it == chunks.end() ? nullptr : &it->second;
}

TexturePtr SatelliteMap::loadChunkTexture(const SatelliteChunk& chunk)
{
    std::string contents;
    try {
        contents = g_resources.readFileContents(chunk.path);
    } catch (const std::exception& e) {
        g_logger.warning("SatelliteMap: cannot read '{}': {}", chunk.path, e.what());
        return nullptr;
    }
    // Decoding failures are not logged here. drawLevel logs one warning per chunk when this
    // returns null.
    const std::vector<uint8_t> bmp = decodeLzma(std::vector<uint8_t>(contents.begin(), contents.end()));
    if (bmp.empty())
        return nullptr;
    const ImagePtr image = decodeBmp(bmp);
    if (!image)
        return nullptr;
    if (image->getWidth() != ChunkPixels || image->getHeight() != ChunkPixels) {
        g_logger.error("SatelliteMap: chunk '{}' has unexpected size {}x{} (expected 512x512), skipping", chunk.path,
                       image->getWidth(), image->getHeight());
        return nullptr;
    }
    return std::make_shared<Texture>(image, false);
}

void SatelliteMap::drawLevel(Kind& kind, int z, int lod, const Rect& rect, const Rect& visible,
                             const Position& camera, float scale, bool satellite)
{
    const auto list = kind.floors.find(floorKey(z, lod));
    if (list == kind.floors.end())
        return;
    // Level 32 at scale 0.5 gives ceil(256) = 256 pixels a side.
    const int size = stdext::clampedCast<int>(std::ceil(lod * 16 * scale));
    const float centerX = static_cast<float>((rect.left() + rect.right()) / 2);
    const float centerY = static_cast<float>((rect.top() + rect.bottom()) / 2);
    const Rect source(0, 0, ChunkPixels, ChunkPixels);
    for (const SatelliteChunkKey& key : list->second) {
        // Coordinates come from file names: far-off ones must not overflow on the way to the screen.
        const double left = std::floor((static_cast<double>(key.x) * ChunkUnit - camera.x) * scale + centerX);
        const double top = std::floor((static_cast<double>(key.y) * ChunkUnit - camera.y) * scale + centerY);
        if (std::abs(left) > ScreenLimit || std::abs(top) > ScreenLimit)
            continue;
        const int screenX = stdext::clampedCast<int>(left);
        const int screenY = stdext::clampedCast<int>(top);
        // The rect is inclusive, so it ends size - 1 pixels after its start.
        const Rect dest(Point(screenX, screenY), Point(screenX + size - 1, screenY + size - 1));
        if (!dest.intersects(visible))
            continue;
        const auto it = kind.chunks.find(key);
        if (it == kind.chunks.end())
            continue;
        SatelliteChunk& chunk = it->second;
        if (!chunk.texture) {
            // A chunk that failed once is never retried, so a broken file costs one read and one
            // warning.
            if (chunk.failed)
                continue;
            chunk.texture = loadChunkTexture(chunk);
            if (!chunk.texture) {
                chunk.failed = true;
                if (satellite)
                    g_logger.warning("SatelliteMap: failed to load chunk '{}'", chunk.path);
                else
                    g_logger.warning("SatelliteMap: failed to load minimap chunk '{}'", chunk.path);
                continue;
            }
        }
        g_drawPool.addTexturedRect(dest, chunk.texture, source);
    }
}

void SatelliteMap::draw(const Rect& rect, const Position& camera, float scale, const Color& color,
                        float floorSeparatorOpacity)
{
    // Nothing is drawn, background included, when no satellite chunk is indexed.
    if (rect.right() < rect.left() || rect.bottom() < rect.top() || m_satellite.chunks.empty())
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    ScopedClipRect clip(*pool, rect);
    if (clip.isHidden())
        return;

    fillChunkBackground(rect, camera, color);

    const Rect& visible = clip.getVisibleArea();
    const auto [coarse, fine] = levelsForScale(scale);
    // Floors run from 7 down to the camera's number, so the camera's floor is drawn last, over the
    // others. With a camera number above 7, only the background is drawn.
    for (int z = LowestSurfaceFloor; z >= camera.z; --z) {
        const bool cameraFloor = z == camera.z;
        if (!cameraFloor && floorSeparatorOpacity <= 0.0f)
            continue;
        const bool faded = !cameraFloor && floorSeparatorOpacity < 1.0f;
        // The opacity goes back to 1 afterwards, not to whatever the pool had before.
        if (faded)
            pool->setOpacity(floorSeparatorOpacity);
        // The coarse level goes first so that the finer one covers it where both exist.
        drawLevel(m_satellite, z, coarse, rect, visible, camera, scale, true);
        if (fine != coarse)
            drawLevel(m_satellite, z, fine, rect, visible, camera, scale, true);
        if (faded)
            pool->setOpacity(1.0f);
    }
}

void SatelliteMap::drawMinimapChunks(const Rect& rect, const Position& camera, float scale, const Color& color)
{
    if (rect.right() < rect.left() || rect.bottom() < rect.top() || m_minimap.chunks.empty())
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    ScopedClipRect clip(*pool, rect);
    if (clip.isHidden())
        return;

    fillChunkBackground(rect, camera, color);

    const Rect& visible = clip.getVisibleArea();
    const auto [coarse, fine] = levelsForScale(scale);
    // Only the camera's floor is drawn, at full opacity, unlike the satellite view.
    drawLevel(m_minimap, camera.z, coarse, rect, visible, camera, scale, false);
    if (fine != coarse)
        drawLevel(m_minimap, camera.z, fine, rect, visible, camera, scale, false);
}
