// The minimap's data (`g_minimap`): for every position whose tile the client has held, a colour index,
// two walkability bits and a rough ground speed, kept in 64 x 64 blocks per floor. The map updates it as
// items change; path searches read it for positions the map no longer holds. Scripts save and load it as a
// VTMM file and colour unseen tiles from images; the minimap widget draws its blocks as textures. The
// logic thread owns files and updates; draws run while it waits for them. The floor tables are guarded
// by a spin lock so that path searches on pool threads may copy records while the logic thread writes;
// records are stored under it as well, so a copy sees the whole record from before or after an update.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <string>

#include <absl/container/flat_hash_map.h>

#include "client/world/position.h"
#include "core/color.h"
#include "core/rect.h"

class Tile;
using TilePtr = std::shared_ptr<Tile>;
class Image;
using ImagePtr = std::shared_ptr<Image>;
class Texture;
using TexturePtr = std::shared_ptr<Texture>;

enum MinimapTileFlags : uint8_t
{
    MinimapTileWasSeen = 1,
    MinimapTileNotPathable = 2,
    MinimapTileNotWalkable = 4,
};

#pragma pack(push, 1)
struct MinimapTile
{
    uint8_t flags{0};
    uint8_t color{255};
    uint8_t speed{10};

    bool operator==(const MinimapTile&) const = default;
};
#pragma pack(pop)

class MinimapBlock
{
public:
    static constexpr int Size = 64;

    MinimapTile& getTile(const Position& position) { return m_tiles[index(position)]; }
    const MinimapTile& getTile(const Position& position) const { return m_tiles[index(position)]; }
    const std::array<MinimapTile, Size * Size>& getTiles() const { return m_tiles; }

    bool needsRedraw() const { return m_needsRedraw; }
    void setNeedsRedraw(bool redraw) { m_needsRedraw = redraw; }
    bool hasMapData() const { return m_hasMapData; }
    void setHasMapData(bool has) { m_hasMapData = has; }

    // Rebuilds the image and texture when the colours changed; the texture is dropped while no tile has a
    // colour. On the thread that prepares the widget's draw.
    void update();
    const ImagePtr& getImage() const { return m_image; }
    const TexturePtr& getTexture() const { return m_texture; }
    // The tiles' bytes in tile order, as the minimap file stores them.
    uint8_t* tileBytes() { return reinterpret_cast<uint8_t*>(m_tiles.data()); }
    const uint8_t* tileBytes() const { return reinterpret_cast<const uint8_t*>(m_tiles.data()); }
    static constexpr size_t TileBytes = Size * Size * sizeof(MinimapTile);

    // The pixel of a colour index: the 6 x 6 x 6 cube for 1..215, opaque black for 255, transparent else.
    static Color colorOf(uint8_t index);

private:
    static size_t index(const Position& position)
    {
        // Unsigned: a square of the block, whatever the position.
        return static_cast<uint32_t>(position.y) % Size * Size + static_cast<uint32_t>(position.x) % Size;
    }

    std::array<MinimapTile, Size * Size> m_tiles{};
    std::atomic<bool> m_needsRedraw{true};
    std::atomic<bool> m_hasMapData{false};
    ImagePtr m_image;
    TexturePtr m_texture;
};

static_assert(sizeof(MinimapTile) == 3, "the minimap file stores tiles as three bytes");

using MinimapBlockPtr = std::shared_ptr<MinimapBlock>;

class Minimap
{
public:
    // Sizes the floor tables to max-z + 1 (client start-up).
    void init();
    // Empties every floor's table.
    void clean();

    // Recomputes the record of the position from the map's tile (null: none) and stores it; the tile
    // remembers that its record is stored (Tile::isMinimapRecordStale).
    void updateTile(const Position& position, const TilePtr& tile);
    // Moves on whenever records may change other than through updateTile (init, clean, a loaded file), so
    // that a tile knows whether the record it stored is still there. Never 0. Logic thread.
    uint32_t getEpoch() const { return m_epoch; }
    // The record; the default one for a floor above max-z or an untouched block. Logic thread.
    const MinimapTile& getTile(const Position& position);
    // The block (kept alive by the reference) and a copy of the record. Any thread.
    std::pair<MinimapBlockPtr, MinimapTile> copyTile(const Position& position);
    bool hasBlock(const Position& position);
    // Made when missing; null for a floor above max-z.
    MinimapBlockPtr getBlock(const Position& position);

    // Draws the blocks around the camera into the current draw pool, clipped to rect (inclusive corners)
    // within the pool's clip after filling it with the colour; scale is in pixels per tile. Returns how many
    // block squares it looked up: only those that can show, so the cost follows the visible part of rect and
    // not its size. On the thread that prepares the UI.
    size_t draw(const Rect& rect, const Position& camera, float scale, const Color& color);

    // Screen conversions of a minimap drawn into rect around camera at scale; only for a valid rect.
    // The centre of the position's square; (-1, -1) off the camera's floor.
    static Point getTilePoint(const Position& position, const Rect& rect, const Position& camera, float scale);
    // The position under the point, on the camera's floor; invalid for an invalid rect.
    static Position getTilePosition(const Point& point, const Rect& rect, const Position& camera, float scale);
    // The square of the position, one sprite scaled; (0, 0, -1, -1) off the camera's floor.
    static Rect getTileRect(const Position& position, const Rect& rect, const Position& camera, float scale);

    // Colours tiles without map data from an image whose top-left pixel lies at topLeft. Logged, false,
    // when the image cannot be loaded.
    bool loadImage(const std::string& fileName, const Position& topLeft, float colorFactor);
    // Kept for scripts; writes nothing.
    void saveImage(const std::string& fileName, const Rect& rect);
    // The minimap file: blocks with map data, floor by floor. Failures are logged; loading keeps the
    // blocks read before a failure.
    bool loadVtmm(const std::string& fileName);
    void saveVtmm(const std::string& fileName);

private:
    using Floor = absl::flat_hash_map<uint32_t, MinimapBlockPtr>;

    static uint32_t blockKey(const Position& position)
    {
        return static_cast<uint32_t>(position.y / MinimapBlock::Size) * 1024 +
            static_cast<uint32_t>(position.x / MinimapBlock::Size);
    }
    // The minimap file's block records, floor by floor, and its end record.
    std::vector<uint8_t> blockRecords();
    // Null when missing or the floor is out of range; callers hold the lock.
    MinimapBlockPtr findBlock(const Position& position) const;
    void nextEpoch() { m_epoch = m_epoch == UINT32_MAX ? 1 : m_epoch + 1; }
    // updateTile's store, under the lock; false for a floor out of range.
    bool storeRecord(const Position& position, uint32_t key, const MinimapTile& record);
    bool isValidFloor(const Position& position) const { return position.z < m_floors.size(); }

    class SpinLock
    {
    public:
        void lock();
        void unlock() { m_flag.clear(std::memory_order_release); }

    private:
        std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
    };

    // The block of the last update, as map changes come square by square; null after init and clean.
    struct LastBlock
    {
        MinimapBlock* block{nullptr};
        uint32_t key{0};
        uint8_t z{0};
    };

    SpinLock m_lock;
    std::vector<Floor> m_floors; // lookups, insertions and clearing guarded by m_lock
    LastBlock m_lastBlock;       // written under m_lock; the logic thread, its only writer, reads it freely
    uint32_t m_epoch{1};         // logic thread
};

extern Minimap g_minimap;
