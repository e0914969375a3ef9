// The game world's map (`g_map`): the tiles of each floor around the central position and its aware
// range, the missiles in flight, the creatures the client knows by id, the map texts and the views that
// show it. The protocol fills it, the views read it, scripts reach it as `g_map`. Logic thread only (the
// text work arrives through the map-text dispatcher; views read tiles while the logic thread waits).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <memory>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "client/map/animated_text.h"
#include "client/map/missile.h"
#include "client/map/path_find.h"
#include "client/map/static_text.h"
#include "client/map/thing.h"
#include "client/map/tile.h"
#include "client/world/map_view_hooks.h"
#include "client/world/position.h"
#include "core/size.h"

class Creature;
class Item;
class MapView;
class UIWidget;
using UIWidgetPtr = std::shared_ptr<UIWidget>;
using CreaturePtr = std::shared_ptr<Creature>;
using ItemPtr = std::shared_ptr<Item>;

// Squares the map keeps around its centre: left, top, right, bottom.
struct AwareRange
{
    uint8_t left{0};
    uint8_t top{0};
    uint8_t right{0};
    uint8_t bottom{0};

    bool operator==(const AwareRange&) const = default;
};

class Map
{
public:
    static constexpr int BlockSize = 32;

    // Sizes the floors from the configuration and resets the aware range; the first call also has the
    // window's keyboard modifiers reach every view.
    void init();
    void terminate() { clean(); }

    // Missiles go to their floor; other things to the tile at the position, made when missing.
    void addThing(const ThingPtr& thing, const Position& position, int stackPos = -1);
    // Takes the thing off the map; false when the map does not hold it.
    bool removeThing(const ThingPtr& thing);
    bool removeThingByPos(const Position& position, int stackPos);
    ThingPtr getThing(const Position& position, int stackPos) const;

    // Null for a position without a tile; allocates nothing.
    TilePtr getTile(const Position& position) const;
    // getTile without taking a reference, for the map view's per-frame walks: valid until the map changes.
    const TilePtr& peekTile(const Position& position) const;
    // The BlockSize x BlockSize squares of the block holding a valid position, row by row from its top-left
    // one (null slots where no tile is); null when no tile of the block was ever made. For walks over many
    // neighbouring squares: one look-up per block. Valid until the map changes.
    const TilePtr* peekTileBlock(const Position& position) const;
    // No tile was ever made on the floor (or it is out of range).
    bool isFloorEmpty(uint8_t z) const { return z >= m_floors.size() || m_floors[z].tileBlocks.empty(); }
    // A new empty tile that replaces any tile there; null for an invalid position.
    TilePtr createTile(const Position& position);
    TilePtr getOrCreateTile(const Position& position);
    void cleanTile(const Position& position);

    // One square of a server description: made, it cleans the square as cleanTile does; addThing places each
    // thing as Map::addThing does. The minimap hears of the square once, when the description goes, from
    // the tile as it then is, instead of after the clean and after every item.
    class TileDescription
    {
    public:
        TileDescription(Map& map, const Position& position);
        ~TileDescription();
        TileDescription(const TileDescription&) = delete;
        TileDescription& operator=(const TileDescription&) = delete;

        void addThing(ThingPtr thing, int stackPos);
        // A new item of that id for the square: one of the items its clean dropped when nothing else holds
        // or marks it (no allocation, no count to raise and drop), else a made one.
        ItemPtr makeItem(uint16_t id);

    private:
        Map& m_map;
        Position m_position;
        // Where the square lies among the blocks; a valid position only.
        bool m_validSquare;
        uint32_t m_blockKey{0};
        size_t m_blockSlot{0};
        bool m_minimapPending;
    };
    // The tiles of one floor, or of every floor for a negative one.
    std::vector<TilePtr> getTiles(int floor) const;
    // At most `max` items of that id, the first found at each position.
    std::unordered_map<Position, ItemPtr, PositionHasher> findItemsById(uint16_t itemId, uint32_t max) const;
    void colorizeThing(const ThingPtr& thing, const Color& color);
    void removeThingColor(const ThingPtr& thing);
    uint8_t getMinimapColor(const Position& position) const;
    const std::vector<MissilePtr>& getFloorMissiles(uint8_t z) const;

    void addCreature(const CreaturePtr& creature);
    CreaturePtr getCreatureById(uint32_t id) const;
    // getCreatureById without taking a reference, for the protocol's per-record look-ups: valid until the
    // known creatures change (a script handler may change them). Inline: asked once per record.
    Creature* peekCreatureById(uint32_t id) const
    {
        const auto it = m_knownCreatures.find(id);
        return it == m_knownCreatures.end() ? nullptr : it->second.get();
    }
    void removeCreatureById(uint32_t id);
    size_t getKnownCreatureCount() const { return m_knownCreatures.size(); }

    void addMapView(const MapViewHooksPtr& view);
    void removeMapView(const MapViewHooksPtr& view);
    // In the order they were added.
    const std::vector<MapViewHooksPtr>& getMapViews() const { return m_mapViews; }
    void setCentralPosition(const Position& position);
    const Position& getCentralPosition() const { return m_centralPosition; }
    void setAwareRange(const AwareRange& range);
    void resetAwareRange();
    const AwareRange& getAwareRange() const { return m_awareRange; }
    bool isAwareOfPosition(const Position& position) const { return isAwareOfPosition(position, m_awareRange); }
    bool isAwareOfPosition(const Position& position, const AwareRange& range) const;
    void setLight(const Light& light);

    // Widgets attached to things and tiles (map_attached_widgets.cpp), logic thread. Adding a widget the map
    // already holds changes nothing; removing destroys the widget unless it already is.
    void addAttachedWidget(const UIWidgetPtr& widget, const std::shared_ptr<AttachableObject>& object);
    bool isWidgetAttached(const UIWidgetPtr& widget) const { return m_attachedWidgets.contains(widget); }
    bool removeAttachedWidget(const UIWidgetPtr& widget);
    // Moves every shown widget over its object's square on the view.
    void updateAttachedWidgets(const MapView& mapView);
    void destroyAttachedWidgets();
    const Light& getLight() const { return m_light; }
    void refreshViews();
    void notifyTileUpdate(const Position& position, const ThingPtr& thing, TileUpdate operation);
    void addForegroundTile(const TilePtr& tile);
    void removeForegroundTile(const TilePtr& tile);

    // Offers the text's message to the bubbles already at the position; appends it when none takes it.
    void addStaticText(const StaticTextPtr& text, const Position& position);
    // Merges the text into one at the position, or appends it stacked above the youngest there.
    void addAnimatedText(const AnimatedTextPtr& text, const Position& position);
    // False when the map does not hold that text.
    bool removeStaticText(const StaticTextPtr& text);
    bool removeAnimatedText(const AnimatedTextPtr& text);
    void cleanTexts();
    const std::vector<StaticTextPtr>& getStaticTexts() const { return m_staticTexts; }
    const std::vector<AnimatedTextPtr>& getAnimatedTexts() const { return m_animatedTexts; }

    // Everything drawn from the next frames on is drawn at that opacity (clamped to 0..1) until endGhostMode.
    // Only stored here: the draw preparation applies it (DrawPoolManager::setGhostOpacity).
    void beginGhostMode(float opacity);
    void endGhostMode();
    void setFloatingEffect(bool enabled) { m_floatingEffects = enabled; }
    bool isDrawingFloatingEffects() const { return m_floatingEffects; }
    void setWidth(uint16_t width) { m_width = width; }
    void setHeight(uint16_t height) { m_height = height; }
    Size getSize() const { return Size(m_width, m_height); }

    void clean();
    void cleanDynamicThings();
    void removeUnawareThings();

    // The creatures in the window around center, each once; multiFloor takes the floors the map keeps.
    std::vector<CreaturePtr> getSpectators(const Position& center, bool multiFloor) const;
    std::vector<CreaturePtr> getSpectatorsInRange(const Position& center, bool multiFloor, int32_t xRange,
                                                  int32_t yRange) const;
    std::vector<CreaturePtr> getSpectatorsInRangeEx(const Position& center, bool multiFloor, int32_t minXRange,
                                                    int32_t maxXRange, int32_t minYRange,
                                                    int32_t maxYRange) const;
    // The creatures on the pattern's cells, centred on center; a malformed pattern is logged and gives none.
    std::vector<CreaturePtr> getSpectatorsByPattern(const Position& center, const std::string& pattern,
                                                    Vtr::Direction direction) const;
    bool isSightClear(const Position& from, const Position& to) const;
    bool isLookPossible(const Position& position) const;
    // Whether floors above, down to firstFloor, hide the square; loading is set when a thing there still
    // loads its textures (the answer must not be kept then).
    bool isCovered(const Position& position, bool& loading, uint8_t firstFloor) const;
    bool isCompletelyCovered(const Position& position, bool& loading, uint8_t firstFloor) const;

    // A cheapest path of directions on one floor.
    std::tuple<std::vector<Vtr::Direction>, Vtr::PathFindResult> findPath(const Position& start,
                                                                          const Position& goal,
                                                                          int maxComplexity, int flags) const;
    // Floods outwards from start; keys are "x,y,z". Throws stdext::cast_exception for an option list
    // piece that is not a decimal number.
    std::unordered_map<std::string, EveryPathEntry> findEveryPath(
        const Position& start, int maxSteps, const std::unordered_map<std::string, std::string>& options) const;
    // Snapshots the start's floor here, searches on g_threadPool and calls back through g_dispatcher.
    void findPathAsync(const Position& start, const Position& goal,
                       std::function<void(PathFindResultPtr)> callback) const;

    // The aware test for a given centre and the map's own range, usable away from the logic thread.
    static bool isAwareOfPosition(const Position& center, const AwareRange& awareRange, const Position& position);

    // Bumped by every change of how an item shows (id, colour, patterns, overlay, shader, attachments,
    // drawable): what a tile keeps of its items' draws holds only within one generation. Changed on the logic
    // thread; read while a frame is prepared.
    void onItemLookChange() { m_itemLookGeneration.fetch_add(1, std::memory_order_relaxed); }
    uint32_t getItemLookGeneration() const { return m_itemLookGeneration.load(std::memory_order_relaxed); }

private:
    using TileBlock = std::array<TilePtr, BlockSize * BlockSize>;
    struct Floor
    {
        std::vector<MissilePtr> missiles;
        absl::flat_hash_map<uint32_t, std::unique_ptr<TileBlock>> tileBlocks;
    };

    static constexpr uint32_t BlocksPerRow = 2048;
    // Of a valid position, whose coordinates are not negative: unsigned division is a shift.
    static uint32_t blockKey(const Position& position)
    {
        return static_cast<uint32_t>(position.y) / BlockSize * BlocksPerRow +
            static_cast<uint32_t>(position.x) / BlockSize;
    }
    static size_t blockSlot(const Position& position)
    {
        return static_cast<uint32_t>(position.x) % BlockSize +
            static_cast<uint32_t>(position.y) % BlockSize * BlockSize;
    }
    bool isValidTilePosition(const Position& position) const;
    enum class MinimapUpdate
    {
        Now,
        Deferred,
    };
    // addThing, telling the minimap now or leaving it to the caller; true when an item went onto a tile.
    // An rvalue pointer goes into the tile without a copy when nothing hears of the thing after.
    template<typename ThingPointer>
    bool placeThing(ThingPointer&& thing, const Position& position, int stackPos, MinimapUpdate minimapUpdate);
    // placeThing's add onto the square's tile, and what it tells the views and the minimap of it.
    template<typename ThingPointer>
    void addToTile(const TilePtr& tile, ThingPointer&& thing, const Position& position, int stackPos,
                   MinimapUpdate minimapUpdate);
    // cleanTile without the minimap; true when the minimap must hear that the square has no tile. With
    // keepSpare a dropped tile that only the map held is kept aside (reset) for the square's next things,
    // and so are its reusable items.
    bool cleanSquare(const Position& position, bool keepSpare = false);
    // The slot of the tile at the position, the tile made when missing; null for an invalid position.
    // Valid until the map changes.
    const TilePtr& tileSlot(const Position& position);
    // The slot's tile, the spare one taken or a new one made when the slot is empty.
    const TilePtr& occupySlot(TilePtr& slot, const Position& position)
    {
        return slot ? slot : fillSlot(slot, position);
    }
    // occupySlot of an empty slot.
    const TilePtr& fillSlot(TilePtr& slot, const Position& position);
    // tileSlot without making anything: null where no tile is. Logic thread, as it moves m_lastBlock.
    const TilePtr& findTileSlot(const Position& position);
    // The block of a valid position, null when none was made; through m_lastBlock, which it then points to.
    // Inline: every removal's tile look-up goes through it.
    [[gnu::always_inline]] TileBlock* findBlock(const Position& position)
    {
        const uint32_t key = blockKey(position);
        if (m_lastBlock.block && m_lastBlock.key == key && m_lastBlock.z == position.z)
            return m_lastBlock.block;
        return lookUpBlock(position, key);
    }
    // findBlock past m_lastBlock.
    TileBlock* lookUpBlock(const Position& position, uint32_t key);
    // Inclusive square bounds; empty when first > last.
    struct SquareWindow
    {
        int32_t firstX;
        int32_t lastX;
        int32_t firstY;
        int32_t lastY;
    };
    // The window around the centre cut to the map's coordinates and, when it is wider than the floor's blocks
    // could cover, to their bounds, so that no range, however large, scans more than the map holds.
    static SquareWindow clampToFloor(const Position& center, int32_t minXRange, int32_t maxXRange, int32_t minYRange,
                                     int32_t maxYRange, const Floor& floor);
    // The range test around c; checkFloors also limits the floors to those the map keeps.
    static bool isInRange(const Position& c, const AwareRange& range, const Position& position, bool checkFloors);
    // The views' hook and, for items, the minimap record of the tile the caller already holds at a valid
    // position.
    void notifyTileUpdate(const Position& position, const ThingPtr& thing, TileUpdate operation, const TilePtr& tile);
    void tellViews(const Position& position, const ThingPtr& thing, TileUpdate operation);
    void removeUnawareStaticTexts();
    // A local player that is neither at the centre nor on its tile is moved to the centre (posted by
    // setCentralPosition).
    void correctLocalPlayerPosition();

    std::vector<Floor> m_floors;
    // The block tileSlot used last, so the things of one square and of its neighbours take no hash look-up;
    // forgotten wherever blocks go. Logic thread only (tileSlot), unlike the look-ups the views make.
    struct LastBlock
    {
        TileBlock* block{nullptr};
        uint32_t key{0};
        uint8_t z{0};
    };
    LastBlock m_lastBlock;
    // The tile a description's clean took off its square, held only here until the square's first thing
    // reuses it or the description ends; null otherwise.
    TilePtr m_spareTile;
    // The items a description's clean took off its square that nothing else holds, until the square's
    // things reuse them or its description ends; empty otherwise.
    std::vector<ThingPtr> m_spareItems;
    absl::flat_hash_map<uint32_t, CreaturePtr> m_knownCreatures;
    std::vector<MapViewHooksPtr> m_mapViews;
    // Widgets following things or tiles; the owners end the entries when they go.
    absl::flat_hash_map<UIWidgetPtr, std::weak_ptr<AttachableObject>> m_attachedWidgets;
    bool m_keyboardModifiersHooked{false};
    std::vector<StaticTextPtr> m_staticTexts;
    std::vector<AnimatedTextPtr> m_animatedTexts;
    Position m_centralPosition;
    AwareRange m_awareRange;
    Light m_light;
    uint16_t m_width{0};
    uint16_t m_height{0};
    bool m_floatingEffects{true};
    std::atomic<uint32_t> m_itemLookGeneration{1};
};

extern Map g_map;
