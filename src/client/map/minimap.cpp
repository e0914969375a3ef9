#include "client/map/minimap.h"

#include <algorithm>
#include <mutex>

#include "client/map/item.h"
#include "client/map/tile.h"
#include "client/world/game_config.h"
#include "graphics/image.h"
#include "graphics/texture.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

Minimap g_minimap;

namespace {

const MinimapTile DefaultTile;
constexpr MinimapTile NoTileRecord{MinimapTileNotPathable | MinimapTileNotWalkable, 255, 10};

MinimapTile recordOf(const Tile& tile)
{
    // The ground is looked up once for walkability and speed (Tile::isWalkable(true), getGroundSpeed).
    const auto& things = tile.getThings();
    const ThingType* groundType = nullptr;
    if (!things.empty() && !things.front()->isCreature()) {
        // A stack's bottom is nearly always an item: its type through Item, without a virtual call.
        const Thing& bottom = *things.front();
        const ThingType* type =
            bottom.isItem() ? static_cast<const Item&>(bottom).getThingType() : bottom.getThingType();
        if (type && type->isGround())
            groundType = type;
    }
    MinimapTile record;
    record.color = tile.getMinimapColorByte();
    record.flags = MinimapTileWasSeen;
    if (tile.hasFlag(TileNotPathable))
        record.flags |= MinimapTileNotPathable;
    if (tile.hasFlag(TileNotWalkable) || !groundType)
        record.flags |= MinimapTileNotWalkable;
    // The speed in tens, rounded up and capped at the byte's top; 100 without a ground.
    const int speed = groundType ? groundType->getGroundSpeed() : 100;
    record.speed = static_cast<uint8_t>(std::min((speed + 9) / 10, 255));
    return record;
}

void cpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

} // namespace

Color MinimapBlock::colorOf(uint8_t index)
{
    if (index == 255)
        return Color(0, 0, 0, 255);
    if (index == 0 || index > 215)
        return Color(0, 0, 0, 0);
    return Color(static_cast<uint8_t>(index / 36 % 6 * 51), static_cast<uint8_t>(index / 6 % 6 * 51),
                 static_cast<uint8_t>(index % 6 * 51), 255);
}

void MinimapBlock::update()
{
    if (!m_needsRedraw)
        return;
    auto image = std::make_shared<Image>(::Size(Size, Size), 4);
    uint8_t* pixel = image->getPixelData();
    bool anyColor = false;
    for (const MinimapTile& tile : m_tiles) {
        const Color color = colorOf(tile.color);
        pixel[0] = static_cast<uint8_t>(color.r());
        pixel[1] = static_cast<uint8_t>(color.g());
        pixel[2] = static_cast<uint8_t>(color.b());
        pixel[3] = static_cast<uint8_t>(color.a());
        pixel += 4;
        anyColor |= tile.color != 255;
    }
    m_image = image;
    // The upload shrinks its image into the mip chain, so the texture gets its own copy.
    if (anyColor)
        m_texture = std::make_shared<Texture>(std::make_shared<Image>(*m_image), true);
    else
        m_texture.reset();
    m_needsRedraw = false;
}

void Minimap::SpinLock::lock()
{
    while (m_flag.test_and_set(std::memory_order_acquire))
        cpuPause();
}

void Minimap::init()
{
    std::lock_guard guard(m_lock);
    m_floors.resize(static_cast<size_t>(g_gameConfig.getMapMaxZ()) + 1);
    m_lastBlock = {};
    nextEpoch();
}

void Minimap::clean()
{
    std::lock_guard guard(m_lock);
    for (auto& floor : m_floors)
        floor.clear();
    m_lastBlock = {};
    nextEpoch();
}

MinimapBlockPtr Minimap::findBlock(const Position& position) const
{
    if (!isValidFloor(position))
        return nullptr;
    const auto& floor = m_floors[position.z];
    const auto it = floor.find(blockKey(position));
    return it == floor.end() ? nullptr : it->second;
}

MinimapBlockPtr Minimap::getBlock(const Position& position)
{
    std::lock_guard guard(m_lock);
    if (!isValidFloor(position))
        return nullptr;
    auto& block = m_floors[position.z][blockKey(position)];
    if (!block)
        block = std::make_shared<MinimapBlock>();
    return block;
}

bool Minimap::hasBlock(const Position& position)
{
    std::lock_guard guard(m_lock);
    return findBlock(position) != nullptr;
}

const MinimapTile& Minimap::getTile(const Position& position)
{
    MinimapBlockPtr block;
    {
        std::lock_guard guard(m_lock);
        block = findBlock(position);
    }
    // The table keeps the block; only clean() on this same thread could drop it.
    return block ? block->getTile(position) : DefaultTile;
}

std::pair<MinimapBlockPtr, MinimapTile> Minimap::copyTile(const Position& position)
{
    std::lock_guard guard(m_lock);
    MinimapBlockPtr block = findBlock(position);
    if (!block)
        return {nullptr, DefaultTile};
    const MinimapTile record = block->getTile(position);
    return {std::move(block), record};
}

void Minimap::updateTile(const Position& position, const TilePtr& tile)
{
    if (!position.isValidFor(g_gameConfig.getMapMaxZ()))
        return;
    const MinimapTile record = tile ? recordOf(*tile) : NoTileRecord;
    const uint32_t key = blockKey(position);
    // The logic thread is the only writer, so it may read without the lock; most item changes leave the
    // record as it was, and then there is nothing to store.
    if (m_lastBlock.block && m_lastBlock.key == key && m_lastBlock.z == position.z &&
        m_lastBlock.block->getTile(position) == record && m_lastBlock.block->hasMapData()) {
        if (tile)
            tile->onMinimapRecordStored(m_epoch);
        return;
    }
    if (storeRecord(position, key, record) && tile)
        tile->onMinimapRecordStored(m_epoch);
}

bool Minimap::storeRecord(const Position& position, uint32_t key, const MinimapTile& record)
{
    // Stored under the lock too, so a copy on a pool thread never reads a half-written record.
    std::lock_guard guard(m_lock);
    if (!isValidFloor(position))
        return false;
    if (!m_lastBlock.block || m_lastBlock.key != key || m_lastBlock.z != position.z) {
        auto& slot = m_floors[position.z][key];
        if (!slot)
            slot = std::make_shared<MinimapBlock>();
        // The table keeps the block until init or clean, which forget it here too.
        m_lastBlock = {slot.get(), key, position.z};
    }
    MinimapBlock* block = m_lastBlock.block;
    MinimapTile& stored = block->getTile(position);
    // The flags are atomic: writing them when already set would cost a full barrier on every update.
    if (stored.color != record.color && !block->needsRedraw())
        block->setNeedsRedraw(true);
    stored = record;
    if (!block->hasMapData())
        block->setHasMapData(true);
    return true;
}
