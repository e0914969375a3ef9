#include "client/map/map.h"

#include <algorithm>

#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/map/map_object_pool.h"
#include "client/map/minimap.h"
#include "app/platform/platform_window.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "graphics/draw_pool_manager.h"
#include "lua/lua_interface.h"
#include "sound/sound_manager.h"

Map g_map;

namespace {

// Pixels between stacked animated texts.
constexpr int AnimatedTextStep = 12;
// Servers that keep every tile the client was sent.
constexpr Vtr::GameFeature GameKeepUnawareTiles = 72;
// Servers that describe four times the view around the player.
constexpr Vtr::GameFeature GameMapCache = 125;

// The slot look-ups' answer where no tile is.
const TilePtr NoTile;

// Whether an item's add onto the tile runs no script hook, so that the tile's slot may keep it through the
// add: the tile callbacks are off and the stack has room (a thing pushed off a full one runs its hooks).
// Creatures' and effects' adds always run theirs.
bool itemAddRunsNoHook(const Tile& tile)
{
    return !g_game.isTileThingLuaCallbackEnabled() && tile.getThingCount() <= g_gameConfig.getTileMaxThings();
}

template<typename T>
bool removeFrom(std::vector<T>& list, const T& item)
{
    const auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace

void Map::init()
{
    // The window reports modifiers on its own thread: the views hear them on the logic thread.
    if (!m_keyboardModifiersHooked) {
        m_keyboardModifiersHooked = true;
        g_window.addKeyListener([this](const InputEvent& event) {
            g_dispatcher.addEvent([this, modifiers = static_cast<int>(event.keyboardModifiers)] {
                const auto views = m_mapViews;
                for (const auto& view : views)
                    view->onKeyboardModifiers(modifiers);
            });
        });
    }
    m_floors.clear();
    m_lastBlock = {};
    m_floors.resize(static_cast<size_t>(g_gameConfig.getMapMaxZ()) + 1);
    resetAwareRange();
}

bool Map::isValidTilePosition(const Position& position) const
{
    return position.isValidFor(g_gameConfig.getMapMaxZ()) && position.z < m_floors.size();
}

// Inline: every change of a tile's stack ends here.
[[gnu::always_inline]] inline void Map::notifyTileUpdate(const Position& position, const ThingPtr& thing,
                                                         TileUpdate operation, const TilePtr& tile)
{
    if (!m_mapViews.empty())
        tellViews(position, thing, operation);
    // Most item changes leave the square's record as the tile last stored it.
    if (thing && thing->isItem() &&
        (!tile || tile->isMinimapRecordStale(g_minimap.getEpoch(), g_things.getGeneration())))
        g_minimap.updateTile(position, tile);
}

void Map::addThing(const ThingPtr& thing, const Position& position, int stackPos)
{
    placeThing(thing, position, stackPos, MinimapUpdate::Now);
}

template<typename ThingPointer>
bool Map::placeThing(ThingPointer&& thing, const Position& position, int stackPos, MinimapUpdate minimapUpdate)
{
    if (!thing)
        return false;
    const bool item = thing->isItem();
    // An item's id is the stored one: no virtual call.
    if (item && thing->Thing::getId() == 0)
        return false;

    if (thing->isMissile()) {
        if (!isValidTilePosition(position))
            return false;
        m_floors[position.z].missiles.push_back(std::static_pointer_cast<Missile>(thing));
        thing->setPosition(position, 0);
        thing->onAppear();
        return false;
    }

    const TilePtr& slot = tileSlot(position);
    if (!slot)
        return false;
    if (!item && thing->isEffect() && !m_floatingEffects && !slot->getGround())
        return false;
    // Hooks that run scripts may clean the square meanwhile: the tile is held then.
    TilePtr held;
    if (!item || !itemAddRunsNoHook(*slot))
        held = slot;
    addToTile(held ? held : slot, std::forward<ThingPointer>(thing), position, stackPos, minimapUpdate);
    if (item)
        g_sounds.markAmbienceDirty(position);
    return item;
}

template<typename ThingPointer>
void Map::addToTile(const TilePtr& tile, ThingPointer&& thing, const Position& position, int stackPos,
                    MinimapUpdate minimapUpdate)
{
    if (minimapUpdate == MinimapUpdate::Deferred && m_mapViews.empty()) {
        // Nothing hears of the thing after: the tile takes the caller's pointer over, an rvalue without a copy.
        tile->addThing(std::forward<ThingPointer>(thing), stackPos);
        return;
    }
    tile->addThing(thing, stackPos);
    if (minimapUpdate == MinimapUpdate::Now) {
        notifyTileUpdate(position, thing, TileUpdate::Added, tile);
    } else {
        for (const auto& view : m_mapViews)
            view->onTileUpdate(position, thing, TileUpdate::Added);
    }
}

bool Map::removeThing(const ThingPtr& thing)
{
    if (!thing)
        return false;

    if (thing->isMissile()) {
        const Position position = thing->getPosition();
        if (!isValidTilePosition(position))
            return false;
        auto& missiles = m_floors[position.z].missiles;
        const auto it = std::find(missiles.begin(), missiles.end(), thing);
        if (it == missiles.end())
            return false;
        missiles.erase(it);
        return true;
    }

    const bool item = thing->isItem();
    if (item && !g_game.isTileThingLuaCallbackEnabled()) {
        // An item's removal runs no hook then, and the slot keeps its tile. (An item's position is the one
        // it stores, which is where its tile is: no virtual call.)
        const Position position = thing->Thing::getPosition();
        const TilePtr& tile = findTileSlot(position);
        if (!tile || !tile->removeThing(thing))
            return false;
        notifyTileUpdate(position, thing, TileUpdate::Removed, tile);
        g_sounds.markAmbienceDirty(position);
        return true;
    }
    // Any other removal may run scripts that clean the square: the tile is held.
    const TilePtr tile = thing->getTile();
    if (!tile || !tile->removeThing(thing))
        return false;
    // The hooks may have moved the thing.
    const Position position = thing->getPosition();
    if (position.isValid())
        notifyTileUpdate(position, thing, TileUpdate::Removed, tile);
    if (item)
        g_sounds.markAmbienceDirty(position);
    return true;
}

bool Map::removeThingByPos(const Position& position, int stackPos)
{
    const TilePtr tile = getTile(position);
    return tile && removeThing(tile->getThing(stackPos));
}

ThingPtr Map::getThing(const Position& position, int stackPos) const
{
    const TilePtr tile = getTile(position);
    return tile ? tile->getThing(stackPos) : nullptr;
}

TilePtr Map::getTile(const Position& position) const { return peekTile(position); }

const TilePtr& Map::peekTile(const Position& position) const
{
    if (!isValidTilePosition(position))
        return NoTile;
    const auto& blocks = m_floors[position.z].tileBlocks;
    const auto it = blocks.find(blockKey(position));
    return it == blocks.end() ? NoTile : (*it->second)[blockSlot(position)];
}

const TilePtr* Map::peekTileBlock(const Position& position) const
{
    if (!isValidTilePosition(position))
        return nullptr;
    const auto& blocks = m_floors[position.z].tileBlocks;
    const auto it = blocks.find(blockKey(position));
    return it == blocks.end() ? nullptr : it->second->data();
}

TilePtr Map::createTile(const Position& position)
{
    if (!isValidTilePosition(position))
        return nullptr;
    auto& block = m_floors[position.z].tileBlocks[blockKey(position)];
    if (!block)
        block = std::make_unique<TileBlock>();
    auto tile = std::allocate_shared<Tile>(MapObjectAllocator<Tile>(), position);
    (*block)[blockSlot(position)] = tile;
    return tile;
}

TilePtr Map::getOrCreateTile(const Position& position) { return tileSlot(position); }

// Inline: every removal looks its tile up here, and a call costs as much as the look-up itself.
[[gnu::always_inline]] inline const TilePtr& Map::findTileSlot(const Position& position)
{
    if (!isValidTilePosition(position))
        return NoTile;
    TileBlock* const block = findBlock(position);
    return block ? (*block)[blockSlot(position)] : NoTile;
}

// Inline: the same for every add.
[[gnu::always_inline]] inline const TilePtr& Map::tileSlot(const Position& position)
{
    if (!isValidTilePosition(position))
        return NoTile;
    // Every thing a description adds comes through here: at most one probe of the blocks.
    const uint32_t key = blockKey(position);
    TileBlock* block = m_lastBlock.block;
    if (!block || m_lastBlock.key != key || m_lastBlock.z != position.z) {
        auto& owned = m_floors[position.z].tileBlocks[key];
        if (!owned)
            owned = std::make_unique<TileBlock>();
        block = owned.get();
        m_lastBlock = {block, key, position.z};
    }
    return occupySlot((*block)[blockSlot(position)], position);
}

const TilePtr& Map::fillSlot(TilePtr& slot, const Position& position)
{
    if (m_spareTile && m_spareTile->getPosition() == position)
        slot = std::move(m_spareTile);
    else
        slot = std::allocate_shared<Tile>(MapObjectAllocator<Tile>(), position);
    return slot;
}

Map::TileBlock* Map::lookUpBlock(const Position& position, uint32_t key)
{
    auto& blocks = m_floors[position.z].tileBlocks;
    const auto it = blocks.find(key);
    if (it == blocks.end())
        return nullptr;
    m_lastBlock = {it->second.get(), key, position.z};
    return m_lastBlock.block;
}

void Map::cleanTile(const Position& position)
{
    if (cleanSquare(position))
        g_minimap.updateTile(position, nullptr);
}

bool Map::cleanSquare(const Position& position, bool keepSpare)
{
    if (!isValidTilePosition(position))
        return false;
    bool squareGone = false;
    if (TileBlock* block = findBlock(position)) {
        TilePtr& slot = (*block)[blockSlot(position)];
        if (slot) {
            if (keepSpare) {
                slot->clean(m_spareItems);
                std::erase_if(m_spareItems, [](const ThingPtr& thing) {
                    return !thing->isItem() || thing.use_count() > 1 || !static_cast<Item&>(*thing).isReusable();
                });
            } else {
                slot->clean();
            }
            if (slot->isEmpty() && slot->getWalkingCreatures().empty() && !slot->hasEffects() &&
                slot->getAttachedEffects().empty()) {
                // Nothing else can tell the kept tile from a new one: no holder, nothing set on it.
                if (keepSpare && slot.use_count() == 1 && slot->isReusable()) {
                    slot->resetForReuse();
                    m_spareTile = std::move(slot);
                } else {
                    slot.reset();
                }
            }
            for (const auto& view : m_mapViews)
                view->onTileUpdate(position, nullptr, TileUpdate::Cleaned);
        }
        squareGone = !slot;
    }
    g_sounds.markAmbienceDirty(position);
    // Descriptions clean every square they cover: post only where there is a text to drop.
    const auto onSquare = [position](const StaticTextPtr& text) {
        return text->getMessageMode() == 0 && text->getPosition() == position;
    };
    if (std::any_of(m_staticTexts.begin(), m_staticTexts.end(), onSquare))
        g_mapTextDispatcher.addEvent([this, onSquare] { std::erase_if(m_staticTexts, onSquare); });
    return squareGone;
}

Map::TileDescription::TileDescription(Map& map, const Position& position)
    : m_map(map), m_position(position), m_validSquare(map.isValidTilePosition(position)),
      m_minimapPending(map.cleanSquare(position, true))
{
    if (m_validSquare) {
        m_blockKey = blockKey(position);
        m_blockSlot = blockSlot(position);
    }
}

Map::TileDescription::~TileDescription()
{
    m_map.m_spareTile.reset();
    m_map.m_spareItems.clear();
    if (!m_minimapPending)
        return;
    // The square's block is the one its things went to: no hash look-up.
    g_minimap.updateTile(m_position, m_map.findTileSlot(m_position));
}

void Map::TileDescription::addThing(ThingPtr thing, int stackPos)
{
    // An item whose add runs no script hook (a view's note of it runs none either): placeThing's work, on the
    // square's tile (made, or the spare one taken, when missing) while the map still uses the block the
    // square's clean or last thing found (it forgets a block it drops). The clean already marked the square's
    // ambience.
    const LastBlock& last = m_map.m_lastBlock;
    if (m_validSquare && last.block && last.key == m_blockKey && last.z == m_position.z && thing &&
        thing->isItem() && thing->Thing::getId() != 0) {
        const TilePtr& tile = m_map.occupySlot((*last.block)[m_blockSlot], m_position);
        if (itemAddRunsNoHook(*tile)) {
            m_map.addToTile(tile, std::move(thing), m_position, stackPos, MinimapUpdate::Deferred);
            m_minimapPending = true;
            return;
        }
    }
    if (m_map.placeThing(std::move(thing), m_position, stackPos, MinimapUpdate::Deferred))
        m_minimapPending = true;
}

ItemPtr Map::TileDescription::makeItem(uint16_t id)
{
    auto& spares = m_map.m_spareItems;
    if (spares.empty())
        return Item::create(id);
    // One of the same id keeps what it knows of its type; a square described again mostly has the same items.
    // (Spares are plain items: their id needs no virtual call.)
    auto it = std::find_if(spares.begin(), spares.end(),
                           [id](const ThingPtr& thing) { return thing->Thing::getId() == id; });
    if (it == spares.end())
        it = spares.end() - 1;
    auto item = std::static_pointer_cast<Item>(std::move(*it));
    *it = std::move(spares.back());
    spares.pop_back();
    item->reuseAs(id);
    return item;
}

std::vector<TilePtr> Map::getTiles(int floor) const
{
    std::vector<TilePtr> tiles;
    if (floor >= static_cast<int>(m_floors.size()))
        return tiles;
    const size_t first = floor < 0 ? 0 : static_cast<size_t>(floor);
    const size_t last = floor < 0 ? m_floors.size() : first + 1;
    for (size_t z = first; z < last; ++z) {
        for (const auto& [key, block] : m_floors[z].tileBlocks) {
            for (const auto& tile : *block) {
                if (tile)
                    tiles.push_back(tile);
            }
        }
    }
    return tiles;
}

std::unordered_map<Position, ItemPtr, PositionHasher> Map::findItemsById(uint16_t itemId, uint32_t max) const
{
    std::unordered_map<Position, ItemPtr, PositionHasher> found;
    uint32_t count = 0;
    for (const auto& floor : m_floors) {
        for (const auto& [key, block] : floor.tileBlocks) {
            for (const auto& tile : *block) {
                if (!tile || tile->isEmpty())
                    continue;
                for (const auto& item : tile->getItems()) {
                    if (item->getId() != itemId)
                        continue;
                    found.try_emplace(tile->getPosition(), item);
                    if (++count >= max)
                        return found;
                }
            }
        }
    }
    return found;
}

void Map::colorizeThing(const ThingPtr& thing, const Color& color)
{
    if (!thing)
        return;
    if (thing->isItem()) {
        std::static_pointer_cast<Item>(thing)->setColor(color);
    } else if (thing->isCreature()) {
        const TilePtr tile = thing->getTile();
        const ThingPtr top = tile ? tile->getTopThing() : nullptr;
        if (top && top->isItem())
            std::static_pointer_cast<Item>(top)->setColor(color);
    }
}

void Map::removeThingColor(const ThingPtr& thing) { colorizeThing(thing, Color(0, 0, 0, 0)); }

uint8_t Map::getMinimapColor(const Position& position) const
{
    if (const TilePtr tile = getTile(position))
        return tile->getMinimapColorByte();
    return g_minimap.getTile(position).color;
}

const std::vector<MissilePtr>& Map::getFloorMissiles(uint8_t z) const
{
    static const std::vector<MissilePtr> none;
    return z < m_floors.size() ? m_floors[z].missiles : none;
}

void Map::addCreature(const CreaturePtr& creature) { m_knownCreatures[creature->getId()] = creature; }

CreaturePtr Map::getCreatureById(uint32_t id) const
{
    const auto it = m_knownCreatures.find(id);
    return it == m_knownCreatures.end() ? nullptr : it->second;
}

void Map::removeCreatureById(uint32_t id)
{
    if (id != 0)
        m_knownCreatures.erase(id);
}

void Map::addMapView(const MapViewHooksPtr& view) { m_mapViews.push_back(view); }

void Map::removeMapView(const MapViewHooksPtr& view) { removeFrom(m_mapViews, view); }

void Map::setCentralPosition(const Position& position)
{
    if (m_centralPosition == position)
        return;
    const Position previous = m_centralPosition;
    m_centralPosition = position;
    removeUnawareThings();
    // Small steps keep the ambience up to date tile by tile; anything else rebuilds it.
    if (!previous.isValid() || previous.z != position.z || previous.distance(position) > 1.5)
        g_sounds.requestAmbienceRebuild();
    // Checked after the message that moved the centre: by then the player should stand on its tile there.
    g_dispatcher.addEvent([] { g_map.correctLocalPlayerPosition(); });
    for (const auto& view : m_mapViews)
        view->requestRefresh();
}

void Map::correctLocalPlayerPosition()
{
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    if (!player || player->getPosition() == m_centralPosition)
        return;
    const TilePtr tile = player->getTile();
    if (tile && tile->getThingStackPos(player) >= 0)
        return;
    if (!player->isRemoved())
        player->onDisappear();
    player->setPosition(m_centralPosition);
    player->onAppear();
    g_logger.debug("Forced player position update");
}

void Map::setAwareRange(const AwareRange& range)
{
    m_awareRange = range;
    removeUnawareThings();
}

void Map::resetAwareRange()
{
    const Size viewport = g_gameConfig.getMapViewPort();
    const auto w = static_cast<uint8_t>(viewport.width());
    const auto h = static_cast<uint8_t>(viewport.height());
    setAwareRange(AwareRange{w, h, static_cast<uint8_t>(w + 1), static_cast<uint8_t>(h + 1)});
}

bool Map::isAwareOfPosition(const Position& position, const AwareRange& range) const
{
    if (range == m_awareRange)
        return isAwareOfPosition(m_centralPosition, m_awareRange, position);
    return isInRange(m_centralPosition, range, position, false);
}

bool Map::isAwareOfPosition(const Position& center, const AwareRange& awareRange, const Position& position)
{
    return isInRange(center, awareRange, position, true);
}

bool Map::isInRange(const Position& c, const AwareRange& range, const Position& position, bool checkFloors)
{
    if (checkFloors) {
        const int seaFloor = g_gameConfig.getMapSeaFloor();
        const int floorRange = g_gameConfig.getMapAwareUndergroundFloorRange();
        const bool underground = c.z > seaFloor;
        const int first = underground ? c.z - floorRange : 0;
        const int last = underground ? std::min<int>(g_gameConfig.getMapMaxZ(), c.z + floorRange) : seaFloor;
        if (position.z < first || position.z > last)
            return false;
    }

    Position projected = position;
    while (projected.z > c.z && projected.x != 65535 && projected.y != 65535) {
        ++projected.x;
        ++projected.y;
        --projected.z;
    }
    while (projected.z < c.z && projected.x != 0 && projected.y != 0) {
        --projected.x;
        --projected.y;
        ++projected.z;
    }
    if (projected.z != c.z)
        return false;
    return c.x - range.left <= projected.x && projected.x <= c.x + range.right && c.y - range.top <= projected.y &&
        projected.y <= c.y + range.bottom;
}

void Map::setLight(const Light& light)
{
    m_light = light;
    for (const auto& view : m_mapViews)
        view->onGlobalLightChange(light);
}

void Map::refreshViews()
{
    for (const auto& view : m_mapViews)
        view->markRefresh();
}

void Map::notifyTileUpdate(const Position& position, const ThingPtr& thing, TileUpdate operation)
{
    if (position.isValid())
        notifyTileUpdate(position, thing, operation, getTile(position));
}

void Map::tellViews(const Position& position, const ThingPtr& thing, TileUpdate operation)
{
    for (const auto& view : m_mapViews)
        view->onTileUpdate(position, thing, operation);
}

void Map::addForegroundTile(const TilePtr& tile)
{
    for (const auto& view : m_mapViews)
        view->addForegroundTile(tile);
}

void Map::removeForegroundTile(const TilePtr& tile)
{
    for (const auto& view : m_mapViews)
        view->removeForegroundTile(tile);
}

void Map::addStaticText(const StaticTextPtr& text, const Position& position)
{
    for (const auto& other : m_staticTexts) {
        if (other->getPosition() == position &&
            other->addMessage(text->getName(), text->getMessageMode(), text->getFirstMessage()))
            return;
    }
    text->setPosition(position);
    m_staticTexts.push_back(text);
}

void Map::addAnimatedText(const AnimatedTextPtr& text, const Position& position)
{
    AnimatedTextPtr previous;
    for (const auto& other : m_animatedTexts) {
        if (other->getPosition() != position)
            continue;
        if (other->merge(text))
            return;
        previous = other;
    }
    if (previous) {
        const float duration = g_gameConfig.getAnimatedTextDuration();
        const auto elapsed = static_cast<float>(previous->getElapsed());
        Point offset = previous->getOffset();
        if (elapsed < duration / 4.0f)
            offset.y += static_cast<int>(AnimatedTextStep - elapsed * 48.0f / duration);
        offset.y = std::min(offset.y, AnimatedTextStep);
        text->setOffset(offset);
    }
    text->setPosition(position);
    m_animatedTexts.push_back(text);
    text->onAppear();
}

bool Map::removeStaticText(const StaticTextPtr& text) { return removeFrom(m_staticTexts, text); }

bool Map::removeAnimatedText(const AnimatedTextPtr& text) { return removeFrom(m_animatedTexts, text); }

void Map::beginGhostMode(float opacity) { g_drawPool.setGhostOpacity(opacity); }

void Map::endGhostMode() { g_drawPool.setGhostOpacity(1.0f); }

void Map::cleanTexts()
{
    m_staticTexts.clear();
    m_animatedTexts.clear();
}

void Map::clean()
{
    cleanDynamicThings();
    g_sounds.clearAmbience();
    for (auto& floor : m_floors)
        floor.tileBlocks.clear();
    m_lastBlock = {};
}

void Map::cleanDynamicThings()
{
    g_sounds.clearAmbience();
    for (const auto& view : m_mapViews)
        view->followCreature(nullptr);
    // Removal runs the creatures' hooks, which must not see the table change under them.
    const auto creatures = m_knownCreatures;
    for (const auto& [id, creature] : creatures) {
        creature->setWidgetInformation(nullptr);
        removeThing(creature);
        // Its step ends here, not in the disappear event: a square crossed holds the walker and the walker
        // holds the square, and the client's last clean runs when no event runs any more.
        creature->stopWalk();
    }
    m_knownCreatures.clear();
    destroyAttachedWidgets();
    for (auto& floor : m_floors) {
        floor.missiles.clear();
        floor.tileBlocks.clear();
    }
    m_lastBlock = {};
    cleanTexts();
    if (g_lua.hasState())
        g_lua.collectGarbage();
}

void Map::removeUnawareStaticTexts()
{
    g_mapTextDispatcher.addEvent([this] {
        std::erase_if(m_staticTexts, [this](const StaticTextPtr& text) {
            return text->getMessageMode() == 0 && !isAwareOfPosition(text->getPosition());
        });
    });
}

void Map::removeUnawareThings()
{
    const auto creatures = m_knownCreatures;
    for (const auto& [id, creature] : creatures) {
        if (!isAwareOfPosition(creature->getPosition()))
            removeThing(creature);
    }
    removeUnawareStaticTexts();

    if (g_game.getFeature(GameKeepUnawareTiles))
        return;

    AwareRange range = m_awareRange;
    if (g_game.getFeature(GameMapCache)) {
        range.left = static_cast<uint8_t>(range.left * 4);
        range.top = static_cast<uint8_t>(range.top * 4);
        range.right = static_cast<uint8_t>(range.right * 4);
        range.bottom = static_cast<uint8_t>(range.bottom * 4);
    }
    bool droppedTiles = false;
    for (auto& floor : m_floors) {
        for (auto it = floor.tileBlocks.begin(); it != floor.tileBlocks.end();) {
            bool anyAware = false;
            for (auto& tile : *it->second) {
                if (!tile)
                    continue;
                const Position position = tile->getPosition();
                if (isAwareOfPosition(position, range)) {
                    anyAware = true;
                    continue;
                }
                if (!tile->isEmpty())
                    tile->clean();
                tile.reset();
                droppedTiles = true;
                for (const auto& view : m_mapViews)
                    view->onTileUpdate(position, nullptr, TileUpdate::Cleaned);
            }
            if (anyAware) {
                ++it;
                continue;
            }
            if (m_lastBlock.block == it->second.get())
                m_lastBlock = {};
            floor.tileBlocks.erase(it++);
        }
    }
    if (droppedTiles)
        g_sounds.requestAmbienceRebuild();
}
