// One square of the map: an ordered stack of things (grounds at the bottom, then borders, bottom items,
// top items, creatures and the common items) with the flag word, elevation and creature range derived
// from it, a separate list of magic effects, the creatures drawn here while they walk, and the marks
// shown over it (selection, fill, text, timer). Made and owned by the map, handed out by shared pointer;
// scripts see it as `Tile`. Changed on the logic thread; the map view reads it while preparing a draw.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/map/attachable_object.h"
#include "client/map/effect.h"
#include "client/map/static_text.h"
#include "client/map/thing.h"
#include "client/map/tile_draw_list.h"
#include "client/world/position.h"
#include "core/color.h"

class Item;
class Creature;
class StackFacts;
class Tile;
class DrawPool;
class LightView;
struct MapViewDrawInfo;
using ItemPtr = std::shared_ptr<Item>;
using CreaturePtr = std::shared_ptr<Creature>;
using TilePtr = std::shared_ptr<Tile>;

enum TileFlag : uint32_t
{
    TileFullGround = 1 << 0,
    TileNotWalkable = 1 << 1,
    TileNotPathable = 1 << 2,
    TileNotSingleDimension = 1 << 3,
    TileBlockProjectile = 1 << 4,
    TileHasDisplacement = 1 << 5,
    TileHasLight = 1 << 9,
    TileTall = 1 << 10,
    TileWide = 1 << 11,
    TileVeryTall = 1 << 12,
    TileVeryWide = 1 << 13,
    TileWideAndTall = 1 << 14,
    TileHookEast = 1 << 15,
    TileHookSouth = 1 << 16,
    TileHasCreature = 1 << 17,
    TileHasCommonItem = 1 << 18,
    TileHasTopItem = 1 << 19,
    TileHasBottomItem = 1 << 20,
    TileSingleBorder = 1 << 21,
    TileLargeBorder = 1 << 22,
    TileElevatedBelow = 1 << 23,
    TileIgnoreLook = 1 << 24,
    TileHasCorpse = 1 << 25,
};

// The draw flags a map view passes to clipDrawFlags.
enum TileDrawFlag : uint32_t
{
    DrawGround = 1,
    DrawLights = 2,
    DrawCreatureFlags = 4 | 8 | 16,
};

enum TileSelectType : uint8_t
{
    TileSelectNone = 0,
    TileSelectFiltered = 1,
    TileSelectNoFilter = 2,
};

class Tile : public AttachableObject
{
public:
    // The longest timer a tile shows.
    static constexpr int MaxTimerMillis = 300000;
    // The flags a minimap record is made of.
    static constexpr uint32_t MinimapWalkFlags = TileNotPathable | TileNotWalkable;
    static_assert(MinimapWalkFlags <= UINT8_MAX, "the minimap record's walk flags are kept in a byte");

    explicit Tile(const Position& position);

    LuaObjectPtr selfAsLuaObject() override { return asLuaObject(); }
    bool isTile() override { return true; }

    // A negative stackPos (and 255) places the thing by its stack priority, -2 after its equals; any other
    // is used as given, capped at the stack size. Effects go to the effect list.
    void addThing(const ThingPtr& thing, int stackPos);
    // The same, taking the caller's pointer over: an item goes into the stack without a copy.
    void addThing(ThingPtr&& thing, int stackPos);
    // False for null or a thing not on the tile.
    bool removeThing(const ThingPtr& thing);
    // Removes every thing with its hooks; effects and attached effects stay.
    void clean();
    // The same; the things taken off a stack of items are appended to `dropped` instead of being released
    // here, so that their owner may reuse them.
    void clean(std::vector<ThingPtr>& dropped);
    // After clean: nothing is left on the tile that a new one at its square would not have (things, effects,
    // walking creatures, attached effects or particles, a text or timer, script fields), so an owner that is
    // its only holder may reset it and keep it for the square's next things instead of making a new tile.
    bool isReusable() const;
    // The rest of a new tile's state (fill, caches, draw point, corpse drawing); after isReusable.
    void resetForReuse();

    ThingPtr getThing(int stackPos) const;
    int getThingStackPos(const ThingPtr& thing) const;
    int getThingCount() const { return static_cast<int>(m_things.size()); }
    bool isEmpty() const { return m_things.empty(); }
    const std::vector<ThingPtr>& getThings() const { return m_things; }
    ThingPtr getGround() const;
    std::vector<ItemPtr> getItems() const;
    std::vector<CreaturePtr> getCreatures() const;
    const std::vector<EffectPtr>& getEffects() const;
    EffectPtr getEffectById(uint16_t id) const;
    bool hasEffects() const { return m_effects && !m_effects->empty(); }

    void addWalkingCreature(const CreaturePtr& creature);
    void removeWalkingCreature(const CreaturePtr& creature);
    const std::vector<CreaturePtr>& getWalkingCreatures() const { return m_walkingCreatures; }

    ThingPtr getTopThing() const;
    ThingPtr getTopLookThing() const;
    ThingPtr getTopUseThing() const;
    ThingPtr getTopMoveThing() const;
    ThingPtr getTopMultiUseThing() const;
    CreaturePtr getTopCreature(bool checkAround = false) const;

    const Position& getPosition() const { return m_position; }
    uint32_t getFlags() const { return m_flags; }
    bool hasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    uint8_t getElevation() const { return m_elevation; }
    // 100 without ground; 0 when the ground has no type.
    uint16_t getGroundSpeed() const;
    // The minimap colour of the highest ground, border, on-bottom or on-top item that has one; 255 without.
    // Kept until such an item comes or goes or the thing types change. Logic thread.
    uint8_t getMinimapColorByte() const;
    // Whether the minimap may not hold the record this tile now gives: none was stored in the minimap's
    // epoch, or what it is made of changed since (the ground, the colour, the walk flags, the thing types).
    // Lets the map skip the minimap on most item changes. Logic thread.
    // Inline: asked on every item change; typesGeneration is the thing types' generation of now.
    bool isMinimapRecordStale(uint32_t minimapEpoch, uint32_t typesGeneration) const
    {
        return m_minimapEpoch != minimapEpoch || m_minimapGeneration != typesGeneration ||
            (m_flags & MinimapWalkFlags) != m_minimapWalkFlags;
    }
    void onMinimapRecordStored(uint32_t minimapEpoch);

    bool isWalkable(bool ignoreCreatures = false) const;
    bool isPathable() const { return !hasFlag(TileNotPathable); }
    bool isClickable() const;
    bool isFullGround() const { return hasFlag(TileFullGround); }
    // A full ground or an opaque thing. Asked of every square the map view collects: what the items say is
    // kept until the stack or the thing types change.
    bool isFullyOpaque() const;
    // An item of the stack took another id (its type changed under the tile).
    void onThingTypeChange()
    {
        dropDrawList();
        m_opaqueItems.store(0, std::memory_order_relaxed);
        m_minimapColorGeneration = 0;
        m_minimapEpoch = 0;
    }
    bool isLookPossible() const { return !hasFlag(TileBlockProjectile); }
    bool hasCreatures() const { return hasFlag(TileHasCreature); }
    bool hasElevation(int count = 1) const { return m_elevatedCount >= count; }
    bool hasFloorChange() const;
    bool hasBlockingCreature() const;
    bool hasLargeGround(bool ignoreBorder = false) const;
    bool blocksFloorView(bool freeView) const;
    // Sight is the local player's: without one nothing can be shot.
    bool canShoot(int distance) const;
    // A thing whose textures are still loading: cover answers are not cached then.
    bool hasLoadingThing() const;
    // Whether floors above, down to firstFloor, hide the tile; cached per first floor.
    bool isCovered(int8_t firstFloor);
    bool isCompletelyCovered(uint8_t firstFloor, bool resetCache);

    void select(TileSelectType mode = TileSelectNoFilter);
    void unselect();
    bool isSelected() const { return m_selectMode != TileSelectNone; }
    ThingPtr getSelectedThing() const;
    // A thing of the stack was marked: a stack change looks for marks again to reset the selection's.
    void onThingMarked() { m_stackMayBeMarked = true; }

    void setFill(const Color& color) { m_fillColor = color; }
    const Color& getFill() const { return m_fillColor; }
    void setText(const std::string& text, const Color& color);
    std::string getText() const;
    // Above MaxTimerMillis the timer is refused with a warning.
    void setTimer(int milliseconds, const Color& color);
    int getTimer() const;
    bool hasTextOrTimer() const { return m_text || m_timerText; }

    // Rebuilds the neighbours whose creatures and top layer a large corpse here draws over.
    void updateDrawAfterTiles();
    bool isDrawingOwnTop() const { return m_drawOwnTop; }
    // Trims the draw flags of a tile at the edge of the view; false when none is left.
    bool clipDrawFlags(uint32_t& drawFlags, const Position& center, uint32_t range) const;

    // Drawing into the current draw pool, on the thread that prepares it (tile_draw.cpp). dest is the
    // tile's square in the map's frame buffer; with a light view only lights are added.
    void draw(const Point& dest, const MapViewDrawInfo& info, uint32_t drawFlags, LightView* lightView = nullptr);
    // The creatures standing or walking here, each with its information; forced draws them even while a
    // neighbouring corpse draws them (drawOwnTop off).
    void drawCreatures(const Point& dest, const MapViewDrawInfo& info, uint32_t drawFlags, bool forced,
                       LightView* lightView = nullptr);
    // The light pass: the lights of the things, of every creature here (even while a corpse draws them), of
    // the effects and of the attached effects.
    void drawLight(const Point& dest, const MapViewDrawInfo& info, LightView* lightView);
    // The effects, then the on-top items.
    void drawTop(const Point& dest, uint32_t drawFlags, bool forced, LightView* lightView = nullptr);
    // Shifted up-left by the running elevation, which an elevated thing raises.
    void drawThing(const ThingPtr& thing, const Point& dest, uint32_t drawFlags, int& elevation,
                   LightView* lightView = nullptr);
    // The timer's seconds left and the text, centred on dest and kept inside 128 x 128 pixels around it.
    void drawTexts(Point dest);
    const Point& getLastDrawPoint() const { return m_lastDrawPoint; }
    // The kept draws of the plain items, null until the tile is first drawn (the map view fetches it ahead).
    const TileDrawList* getDrawList() const { return m_drawList.get(); }

private:
    // getGround without taking a reference.
    const Thing* groundThing() const;
    // drawThing with the thing's type and kind already looked up.
    void drawThing(Thing& thing, const ThingType* type, bool creature, const Point& dest, int& elevation,
                   LightView* lightView);
    // The grounds and borders, creatures crossing a diagonal, bottom items, the tile's attached effects below
    // and the common items, thing by thing.
    void drawStack(const Point& dest, const MapViewDrawInfo& info, uint32_t drawFlags, LightView* lightView,
                   bool attached);
    // The same from the kept draw list, made first when it does not hold; false, with nothing drawn, when
    // the stack holds something else than plain items or the pool does not draw plainly.
    bool drawPlainStack(DrawPool& pool, const Point& dest);
    // Makes the list from the stack as it is.
    void makeDrawList(const DrawPool& pool, const TileDrawList::Key& key);
    // The stack changed: the kept draws no longer hold.
    void dropDrawList()
    {
        if (m_drawList)
            m_drawList->current = false;
    }
    // clean, handing the things of a stack of items to `dropped` when it is given.
    void cleanStack(std::vector<ThingPtr>* dropped);
    // addThing for either kind of pointer.
    template<typename ThingPointer>
    void insertThing(ThingPointer&& thing, int stackPos);
    // The thing into the stack at index, moved in when it comes as an rvalue.
    template<typename ThingPointer>
    void insertIntoStack(size_t index, ThingPointer&& thing);
    // Whether a thing of the stack other than a creature is opaque, worked out again when not known.
    bool hasOpaqueItem() const;
    // The flags, creature range and stack positions from the stack as it is; true when the thing at the
    // bottom is a ground the minimap takes (see onBottomChange).
    bool rebuildFlags();
    // Stack positions from the given index on; those below it are unchanged by the change.
    void renumberFrom(size_t first);
    // A thing of that type came or went: the kept minimap colour no longer holds if it could be its source.
    void onMinimapSourceChange(StackFacts facts);
    // The stack's bottom changed: the minimap record's ground did too when the old or the new one is a ground
    // the minimap takes (StackFacts::isMinimapGround; false where there is none). Callers pass the facts they
    // have at hand.
    void onBottomChange(bool oldBottomIsGround, bool newBottomIsGround);
    void recomputeSelection(bool force);
    // After a stack change: recomputed while the tile is selected, else left to be worked out when needed.
    void updateSelection();
    // Before a stack change: the selected thing's mark goes back to white. Inline: most changes find
    // nothing to unmark.
    void unmarkSelection()
    {
        if (m_selectionStale ? m_stackMayBeMarked || !m_walkingCreatures.empty() : m_selectedThing != nullptr)
            unmarkChosenSelection();
    }
    void unmarkChosenSelection();
    // The selection when no creature wins: a thing of the stack, or null.
    const ThingPtr* chooseStackSelection(bool force) const;
    void markSelected(bool marked);
    void showOverlay();
    TilePtr self();

    // What every stack change reads or writes comes first, together, so that a change touches few cache
    // lines of the tile.
    std::vector<ThingPtr> m_things;
    ThingPtr m_selectedThing;
    std::vector<CreaturePtr> m_walkingCreatures;
    Position m_position;
    uint32_t m_flags{0};
    int16_t m_firstCreature{-1};
    int16_t m_lastCreature{-1};
    uint8_t m_elevation{0};
    uint8_t m_elevatedCount{0};
    TileSelectType m_selectMode{TileSelectNone};
    // The selection (normal form) is not worked out yet; m_selectedThing is null meanwhile.
    bool m_selectionStale{false};
    // Some thing of the stack may be marked: one came marked or was marked here. Cleared when a look finds
    // none, so that a stack change with no mark around reads no thing for it.
    bool m_stackMayBeMarked{false};
    bool m_drawOwnTop{true};
    // The walk flags the minimap record was made with (see m_minimapEpoch below).
    uint8_t m_minimapWalkFlags{0};
    // getMinimapColorByte's last answer and the thing types' generation it holds for; 0: not known.
    mutable uint8_t m_minimapColor{255};
    mutable uint32_t m_minimapColorGeneration{0};
    // The last answer of hasOpaqueItem as (thing types' generation << 1 | opaque); 0 while not known. A type
    // settles its opacity when its first texture is built: an answer that met an unsettled type is not
    // kept. Atomic: collection workers may ask a neighbour's tile at the same time.
    mutable std::atomic<uint64_t> m_opaqueItems{0};
    // When the minimap last stored this tile's record: its epoch (0: not since the last change of the ground
    // or colour) and the thing types' generation it was made with.
    uint32_t m_minimapEpoch{0};
    uint32_t m_minimapGeneration{0};
    // Per first floor f: bit f mod 32 says the answer was computed, bit (f + max-z) mod 32 holds it.
    uint32_t m_coveredCache{0};
    uint32_t m_completelyCoveredCache{0};
    Color m_fillColor{0, 0, 0, 0};
    std::unique_ptr<std::vector<EffectPtr>> m_effects;
    // Weak: two corpse tiles may list each other.
    std::vector<std::weak_ptr<Tile>> m_drawAfterTiles;
    std::unique_ptr<TileDrawList> m_drawList;
    StaticTextPtr m_text;
    StaticTextPtr m_timerText;
    int64_t m_timerEnd{0};
    Point m_lastDrawPoint;
};
