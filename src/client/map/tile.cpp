/*
 * Implements a map square. It holds an ordered stack of things (grounds, borders, bottom and top
 * items, creatures, common items), a separate list of effects, and creatures walking in from
 * elsewhere. Every add and removal goes through insertThing and removeThing. These keep each
 * thing's stack position, the summary flag word, the creature index range and the elevation in
 * step, and they drop the cached answers (opaque items, minimap colour, draw list, selection). The
 * caches are keyed on the thing-type generation, so a change of loaded types forces a recompute.
 * While the tile is not selected, the selection is worked out only when asked.
 */
#include "client/map/tile.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "client/map/creature.h"
#include "client/map/draw_optimization.h"
#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/map/stack_facts.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "lua/lua_interface.h"

namespace {

// Room reserved on a stack's first add.
constexpr size_t InitialStackCapacity = 4;
// Above this version a new creature goes after the creatures already there; up to it, before them.
constexpr uint16_t LastCreatureBeforeEqualsVersion = 853;
// The speed reported for a square without a ground.
constexpr uint16_t GroundSpeedWithoutGround = 100;
// Servers that report corpses drawn flat need no corpse bookkeeping.
constexpr Vtr::GameFeature GameMapDontCorrectCorpse = 81;

// Most of a stack is items: their type through Item, without a virtual call.
const ThingType* stackTypeOf(const Thing& thing)
{
    return thing.isItem() ? static_cast<const Item&>(thing).getThingType() : thing.getThingType();
}

// Ground, border, on-bottom or on-top: what a non-creature that is not common has.
bool isStackLayer(const ThingType& type) { return Thing::layerPriority(&type, false) < Thing::CreaturePriority; }

// A thing's bits of the flag word where it lies: the elevated-below bit from its place, the lying-corpse bit
// unless the game draws corpses flat.
uint32_t flagsAt(StackFacts facts, bool elevatedBefore)
{
    uint32_t flags = facts.tileFlags();
    if (elevatedBefore)
        flags |= TileElevatedBelow;
    if ((flags & TileHasCorpse) && g_game.getFeature(GameMapDontCorrectCorpse))
        flags &= ~static_cast<uint32_t>(TileHasCorpse);
    return flags;
}

// A null type counts as not elevated.
bool isElevated(const ThingType* type) { return type && type->hasElevation(); }

// Elevation sums across stacked things, capped at the configured maximum. With a maximum of 24, 10
// + 8 gives 18, and 20 + 8 gives 24.
uint8_t addElevation(uint8_t elevation, const ThingType& type)
{
    const int sum = elevation + type.getElevation();
    return static_cast<uint8_t>(std::min<int>(sum, g_gameConfig.getTileMaxElevation()));
}

// The mark colour given to a tile's selected thing.
const Color SelectedColor(255, 255, 0);

// The mark goes back to white as a thing leaves the stack. A plain look is not marked: its colours are left
// unread, as most things that leave are plain.
void clearMark(Thing& thing)
{
    if (!thing.hasPlainLook())
        thing.setMarkedColor(Color::white);
}

// Effect pruning is on when the application forces it or is optimizing.
bool optimizingTileEffects() { return g_app.isForcingEffectOptimization() || isApplicationOptimizing(); }

} // namespace

Tile::Tile(const Position& position) : m_position(position) {}

TilePtr Tile::self() { return std::static_pointer_cast<Tile>(asLuaObject()); }

template<typename ThingPointer>
void Tile::insertThing(ThingPointer&& thing, int stackPos)
{
    // A null pointer is ignored.
    if (!thing)
        return;

    // Effects live outside the stack, in a list created on first use.
    if (thing->isEffect()) {
        const auto effect = std::static_pointer_cast<Effect>(thing);
        if (!m_effects)
            m_effects = std::make_unique<std::vector<EffectPtr>>();
        const ThingType* newType = effect->getThingType();
        const bool optimizing = optimizingTileEffects();
        // Each drawable effect already here is checked. While optimizing, an older effect narrower
        // or shorter than the new one is hidden. One with the same id is passed to waitFor, and a
        // false answer drops the new effect before it is added.
        for (const auto& old : *m_effects) {
            if (!old->canDraw())
                continue;
            const ThingType* oldType = old->getThingType();
            if (optimizing && newType &&
                (oldType->getWidth() < newType->getWidth() || oldType->getHeight() < newType->getHeight())) {
                old->setDrawable(false);
                continue;
            }
            if (old->getId() != effect->getId())
                continue;
            if (!effect->waitFor(old))
                return;
        }
        // Top effects go last so they draw after the others; the rest go to the front.
        if (effect->isTopEffect())
            m_effects->push_back(effect);
        else
            m_effects->insert(m_effects->begin(), effect);
        // Effects only set these flags. rebuildFlags reads the stack alone, so the bits last until
        // the next rebuild or clean.
        if (effect->hasLight())
            m_flags |= TileHasLight;
        if (newType && newType->hasDisplacement())
            m_flags |= TileHasDisplacement;
        // Effects take no stack position; only the square's position is stored.
        effect->setPosition(m_position, 0);
        effect->onAppear();
        return;
    }

    // The map's updates and descriptions all come through here: what the stack needs of its things is read
    // from their kept facts, not from their types.
    const bool creature = thing->isCreature();
    const StackFacts facts = StackFacts::of(*thing);
    const int count = static_cast<int>(m_things.size());
    int index = count;
    // Any negative value or 255 asks for placement by priority; an explicit position is clamped to
    // the stack's end.
    if (stackPos < 0 || stackPos == 255) {
        const bool splashesFirst = Thing::splashesStackFirst();
        const int priority = facts.priority(splashesFirst);
        // Layers (priority below 4), creatures on later versions, and any thing with stackPos -2
        // go after their equals; the others go before the first equal. Take a stack of ground 0,
        // border 1, item 5: a new border (1) gets index 2, after the old border, and a common item
        // (5) also gets index 2, before the old item.
        const bool afterEquals = stackPos == -2 || priority < Thing::CreaturePriority ||
            (priority == Thing::CreaturePriority && g_game.getClientVersion() > LastCreatureBeforeEqualsVersion);
        for (int i = 0; i < count; ++i) {
            const int other = StackFacts::of(*m_things[i]).priority(splashesFirst);
            if (afterEquals ? other > priority : other >= priority) {
                index = i;
                break;
            }
        }
    } else {
        index = std::min(stackPos, count);
    }

    // unmarkSelection runs before the stack changes, and updateSelection chooses again at the end.
    unmarkSelection();
    // Most squares hold a ground and a few things: one allocation instead of growing by doubling.
    if (m_things.capacity() == 0)
        m_things.reserve(InitialStackCapacity);
    // An item on a stack with room runs no hook that could drop it unless the tile callbacks are on: an
    // rvalue pointer moves into the stack. Anything else is copied, the caller's pointer keeping it alive.
    Thing* const added = thing.get();
    // count at most the maximum means nothing is dropped below, so the moved pointer cannot be
    // removed before the hooks run.
    if (added->isItem() && count <= g_gameConfig.getTileMaxThings() && !g_game.isTileThingLuaCallbackEnabled())
        insertIntoStack(static_cast<size_t>(index), std::forward<ThingPointer>(thing));
    else
        insertIntoStack(static_cast<size_t>(index), thing);
    // Creature indexes at or past the insertion point shift up by one, and a new creature widens
    // the range. A range of -1 is never shifted, since index is 0 or more.
    if (m_firstCreature >= index)
        ++m_firstCreature;
    if (m_lastCreature >= index)
        ++m_lastCreature;
    if (creature) {
        m_firstCreature = m_firstCreature < 0 ? static_cast<int16_t>(index) : std::min<int16_t>(m_firstCreature, index);
        m_lastCreature = std::max<int16_t>(m_lastCreature, static_cast<int16_t>(index));
    }
    // The new thing's bits are OR-ed in; an add never clears a flag.
    m_flags |= flagsAt(facts, m_elevatedCount > 0);
    if (facts.isElevated())
        ++m_elevatedCount;
    if (!added->hasPlainLook() && added->isMarked())
        m_stackMayBeMarked = true;
    // Zero marks the opaque-item cache as unknown.
    m_opaqueItems.store(0, std::memory_order_relaxed);
    dropDrawList();
    onMinimapSourceChange(facts);
    // A new bottom thing pushes the old bottom to index 1. The minimap epoch is dropped when
    // either of them is a minimap ground, and the count check guarantees that index 1 exists.
    if (index == 0)
        onBottomChange(count > 0 && StackFacts::of(*m_things[1]).isMinimapGround(), facts.isMinimapGround());

    // A stack that already held more than the maximum drops the thing now at that index. With a
    // maximum of 10, a stack of 11 grows to 12 and loses index 10. This can be the added thing
    // itself, which is why the copy path above was taken.
    if (count > g_gameConfig.getTileMaxThings()) {
        // A copy: removal erases the stack's own pointer.
        const ThingPtr dropped = m_things[g_gameConfig.getTileMaxThings()];
        removeThing(dropped);
    }

    // Every thing from index upward moved by one place.
    renumberFrom(static_cast<size_t>(index));
    // setPosition runs after renumbering, so its hooks see the new stack position.
    added->setPosition(m_position, static_cast<uint8_t>(added->getStackPos()));
    added->onAppear();
    // A creature's appear hook runs scripts, which may change its outfit and so its type.
    const ThingType* raising = creature || facts.isElevated() ? added->getThingType() : nullptr;
    // Adds only raise the elevation; a removal sums it again from the stack.
    if (isElevated(raising))
        m_elevation = addElevation(m_elevation, *raising);
    updateSelection();
    // Scripts are told last, once the tile is consistent.
    if (g_game.isTileThingLuaCallbackEnabled())
        callLuaField("onAddThing", thing);
}

// Inline: every add ends here.
template<typename ThingPointer>
[[gnu::always_inline]] inline void Tile::insertIntoStack(size_t index, ThingPointer&& thing)
{
    // Most things go on top of their equals, at the stack's end.
    if (index == m_things.size())
        m_things.emplace_back(std::forward<ThingPointer>(thing));
    else
        m_things.insert(m_things.begin() + static_cast<std::ptrdiff_t>(index), std::forward<ThingPointer>(thing));
}

// The lvalue form copies the pointer into the stack; the rvalue form may move it, under the rule
// in insertThing.
void Tile::addThing(const ThingPtr& thing, int stackPos) { insertThing(thing, stackPos); }

void Tile::addThing(ThingPtr&& thing, int stackPos) { insertThing(std::move(thing), stackPos); }

bool Tile::removeThing(const ThingPtr& thing)
{
    if (!thing)
        return false;

    // Effects are only erased from their list: no flags, positions or hooks change.
    if (thing->isEffect()) {
        if (!m_effects)
            return false;
        const auto it = std::find(m_effects->begin(), m_effects->end(), thing);
        if (it == m_effects->end())
            return false;
        m_effects->erase(it);
        return true;
    }

    // The thing is found by pointer identity; one not here returns false with nothing changed.
    const auto it = std::find(m_things.begin(), m_things.end(), thing);
    if (it == m_things.end())
        return false;
    unmarkSelection();
    // Noted before erasing, to decide the minimap invalidation below.
    const bool bottom = it == m_things.begin();
    m_things.erase(it);
    // The selection is updated below, before anything can read it: clearing it here first would only
    // move its reference count.
    thing->setStackPos(-1);
    clearMark(*thing);

    // One pass recomputes the flags, the creature range, the elevated count and every stack
    // position, and it reports whether the new bottom is a minimap ground.
    const bool groundAtBottom = rebuildFlags();
    m_opaqueItems.store(0, std::memory_order_relaxed);
    dropDrawList();
    // The removed thing's facts, read after it left the stack.
    const StackFacts facts = StackFacts::of(*thing);
    onMinimapSourceChange(facts);
    if (bottom)
        onBottomChange(facts.isMinimapGround(), groundAtBottom);
    updateSelection();

    // Elevation is summed again over what remains, capped by addElevation at each step.
    if (facts.isElevated()) {
        m_elevation = 0;
        for (const auto& other : m_things) {
            if (const ThingType* otherType = stackTypeOf(*other); isElevated(otherType))
                m_elevation = addElevation(m_elevation, *otherType);
        }
    }

    // The hooks run after the tile is consistent. The caller must hold its own pointer, since a
    // reference into m_things dangles after the erase; that is why callers copy first.
    thing->onDisappear();
    if (g_game.isTileThingLuaCallbackEnabled())
        callLuaField("onRemoveThing", thing);
    return true;
}

void Tile::clean() { cleanStack(nullptr); }

void Tile::clean(std::vector<ThingPtr>& dropped) { cleanStack(&dropped); }

void Tile::cleanStack(std::vector<ThingPtr>* dropped)
{
    // A tile with text or a timer leaves the foreground list one server beat later, and the
    // lambda's pointer keeps the tile alive until then.
    if (hasTextOrTimer()) {
        const auto tile = self();
        g_dispatcher.scheduleEvent([tile] { g_map.removeForegroundTile(tile); }, g_game.getServerBeat());
    }
    if (!getAttachedWidgets().empty())
        clearAttachedWidgets(true);
    unselect();
    // The fast path needs no creatures on the stack and no per-thing scripts.
    if (m_firstCreature < 0 && !g_game.isTileThingLuaCallbackEnabled()) {
        // Only items, and no script told of each removal: nothing can watch the stack shrink, so it is not
        // rebuilt after each one (descriptions clean every square they cover).
        std::vector<ThingPtr> things = std::move(m_things);
        m_things.clear();
        m_selectedThing.reset();
        m_elevation = 0;
        m_elevatedCount = 0;
        for (const ThingPtr& thing : things) {
            thing->setStackPos(-1);
            clearMark(*thing);
            thing->onDisappear();
        }
        // The things go while the stack is already empty; the stack keeps its buffer for the next ones.
        if (dropped)
            std::move(things.begin(), things.end(), std::back_inserter(*dropped));
        things.clear();
        // The swap hands the emptied vector, with its capacity, back to m_things.
        m_things.swap(things);
    }
    // The slow path removes things one by one from the bottom, so each removal runs its full
    // bookkeeping and hooks. The local copy keeps each thing alive across removeThing. After the
    // fast path the stack is already empty.
    while (!m_things.empty()) {
        const ThingPtr thing = m_things.front();
        removeThing(thing);
    }
    // On either path every summary and cached value is reset; effects and walking creatures are
    // left as they are.
    m_drawAfterTiles.clear();
    m_flags = 0;
    m_stackMayBeMarked = false;
    m_opaqueItems.store(0, std::memory_order_relaxed);
    dropDrawList();
    m_minimapColorGeneration = 0;
    m_minimapEpoch = 0;
    m_firstCreature = m_lastCreature = -1;
}

bool Tile::isReusable() const
{
    // Reuse needs nothing to refer to the tile: no stack, effects, walkers, attachments, widgets,
    // text or timer, and no Lua field table (a ref below 0).
    return m_things.empty() && !hasEffects() && m_walkingCreatures.empty() && !hasAttachedEffects() &&
        getAttachedParticleEffects().empty() && getAttachedWidgets().empty() && !hasTextOrTimer() &&
        getLuaFieldsTableRef() < 0;
}

void Tile::resetForReuse()
{
    // Clears the per-square state a reused tile must not carry over; the position is left as it
    // is.
    m_drawAfterTiles.clear();
    m_timerEnd = 0;
    m_lastDrawPoint = Point();
    m_selectedThing.reset();
    m_selectionStale = false;
    m_stackMayBeMarked = false;
    m_fillColor = Color(0, 0, 0, 0);
    m_flags = 0;
    m_coveredCache = 0;
    m_completelyCoveredCache = 0;
    m_firstCreature = m_lastCreature = -1;
    m_elevation = 0;
    m_elevatedCount = 0;
    m_selectMode = TileSelectNone;
    m_drawOwnTop = true;
    m_opaqueItems.store(0, std::memory_order_relaxed);
    dropDrawList();
    m_minimapColorGeneration = 0;
    m_minimapEpoch = 0;
}

void Tile::renumberFrom(size_t first)
{
    // Stack positions match the vector indexes from first to the end.
    for (size_t i = first; i < m_things.size(); ++i)
        m_things[i]->setStackPos(static_cast<int16_t>(i));
}

void Tile::onMinimapSourceChange(StackFacts facts)
{
    // getMinimapColorByte passes over creatures, untyped things, common items and layers without a colour.
    if (facts.isMinimapColorSource()) {
        // Generation 0 never matches in getMinimapColorByte, so the colour is scanned again, and
        // the stored epoch is dropped.
        m_minimapColorGeneration = 0;
        m_minimapEpoch = 0;
    }
}

void Tile::onBottomChange(bool oldBottomIsGround, bool newBottomIsGround)
{
    // Only a change involving a minimap ground at the bottom drops the epoch.
    if (oldBottomIsGround || newBottomIsGround)
        m_minimapEpoch = 0;
}

// A tile and its shared pointer's control block take six cache lines of the allocator: one more field and the
// tiles of a block lie at shifting offsets to the lines, which made a scan over them a fifth slower.
static_assert(sizeof(Tile) <= 360, "a tile outgrows its allocation size: see the comment above");

void Tile::onMinimapRecordStored(uint32_t minimapEpoch)
{
    // Records the epoch, the thing-type generation and the walk-related flag bits at the time the
    // minimap stored this square.
    m_minimapEpoch = minimapEpoch;
    m_minimapGeneration = g_things.getGeneration();
    m_minimapWalkFlags = static_cast<uint8_t>(m_flags & MinimapWalkFlags);
}

// Inline: every removal rebuilds.
[[gnu::always_inline]] inline bool Tile::rebuildFlags()
{
    // Locals are built up and written back once at the end.
    uint32_t flags = 0;
    uint8_t elevatedCount = 0;
    bool groundAtBottom = false;
    m_firstCreature = m_lastCreature = -1;
    // One pass over the things: each is read once for its facts and written once for its place.
    const ThingPtr* things = m_things.data();
    const size_t count = m_things.size();
    for (size_t i = 0; i < count; ++i) {
        Thing& thing = *things[i];
        thing.setStackPos(static_cast<int16_t>(i));
        if (thing.isCreature()) {
            if (m_firstCreature < 0)
                m_firstCreature = static_cast<int16_t>(i);
            m_lastCreature = static_cast<int16_t>(i);
        }
        const StackFacts facts = StackFacts::of(thing);
        // Only the first thing decides groundAtBottom.
        if (i == 0)
            groundAtBottom = facts.isMinimapGround();
        // A thing gets the elevated-below bit when something under it is elevated. In a stack of
        // ground, elevated table and item, the item carries the bit and the table does not.
        flags |= flagsAt(facts, elevatedCount > 0);
        if (facts.isElevated())
            ++elevatedCount;
    }
    m_flags = flags;
    m_elevatedCount = elevatedCount;
    return groundAtBottom;
}

ThingPtr Tile::getThing(int stackPos) const
{
    // Out-of-range positions, negative ones included, give null.
    if (stackPos < 0 || stackPos >= static_cast<int>(m_things.size()))
        return nullptr;
    return m_things[stackPos];
}

int Tile::getThingStackPos(const ThingPtr& thing) const
{
    const auto it = std::find(m_things.begin(), m_things.end(), thing);
    return it == m_things.end() ? -1 : static_cast<int>(it - m_things.begin());
}

ThingPtr Tile::getGround() const
{
    // Only the bottom thing can be the ground, and a creature there never is, since isGround rules
    // creatures out.
    if (m_things.empty() || !m_things.front()->isGround())
        return nullptr;
    return m_things.front();
}

const Thing* Tile::groundThing() const
{
    // A raw-pointer form that avoids touching the reference count.
    if (m_things.empty() || !m_things.front()->isGround())
        return nullptr;
    return m_things.front().get();
}

std::vector<ItemPtr> Tile::getItems() const
{
    std::vector<ItemPtr> items;
    for (const auto& thing : m_things) {
        if (thing->isItem())
            items.push_back(std::static_pointer_cast<Item>(thing));
    }
    return items;
}

std::vector<CreaturePtr> Tile::getCreatures() const
{
    std::vector<CreaturePtr> creatures;
    // Only the range between the first and last creature is walked, and non-creatures inside it
    // are skipped. Walkers are not included.
    if (m_firstCreature < 0)
        return creatures;
    for (int i = m_firstCreature; i <= m_lastCreature; ++i) {
        if (m_things[i]->isCreature())
            creatures.push_back(std::static_pointer_cast<Creature>(m_things[i]));
    }
    return creatures;
}

const std::vector<EffectPtr>& Tile::getEffects() const
{
    // Until the first effect there is no vector, so an empty static one is returned.
    static const std::vector<EffectPtr> none;
    return m_effects ? *m_effects : none;
}

EffectPtr Tile::getEffectById(uint16_t id) const
{
    // The first match from the front wins, and non-top effects are inserted at the front.
    for (const auto& effect : getEffects()) {
        if (effect->getId() == id)
            return effect;
    }
    return nullptr;
}

void Tile::addWalkingCreature(const CreaturePtr& creature)
{
    m_walkingCreatures.push_back(creature);
    // Only the walker's flag bits are added; a walker is not on the stack, so stack positions and
    // the creature range stay as they are.
    m_flags |= flagsAt(StackFacts::of(*creature, creature->getThingType(), true), m_elevatedCount > 0);
}

void Tile::removeWalkingCreature(const CreaturePtr& creature)
{
    const auto it = std::find(m_walkingCreatures.begin(), m_walkingCreatures.end(), creature);
    if (it == m_walkingCreatures.end())
        return;
    m_walkingCreatures.erase(it);
    // The flags are rebuilt from the stack alone once the walker leaves.
    rebuildFlags();
}

ThingPtr Tile::getTopThing() const
{
    if (m_things.empty())
        return nullptr;
    // The lowest common thing, or else the top of the stack.
    for (const auto& thing : m_things) {
        if (thing->isCommon())
            return thing;
    }
    return m_things.back();
}

ThingPtr Tile::getTopLookThing() const
{
    if (m_things.empty())
        return nullptr;
    // The lowest thing outside the four layers that is not ignore-look, creatures included;
    // otherwise the bottom thing.
    for (const auto& thing : m_things) {
        if (!thing->isIgnoreLook() && !thing->isGround() && !thing->isGroundBorder() && !thing->isOnBottom() &&
            !thing->isOnTop())
            return thing;
    }
    return m_things.front();
}

ThingPtr Tile::getTopUseThing() const
{
    if (m_things.empty())
        return nullptr;
    // The first pass takes the lowest force-use thing, or the lowest common thing that is not a
    // splash. The second pass goes from the top down to index 1 for anything that is neither
    // splash nor creature, and the bottom thing is the last resort.
    for (const auto& thing : m_things) {
        if (thing->isForceUse() ||
            (!thing->isGround() && !thing->isGroundBorder() && !thing->isOnBottom() && !thing->isOnTop() &&
             !thing->isCreature() && !thing->isSplash()))
            return thing;
    }
    for (size_t i = m_things.size() - 1; i > 0; --i) {
        if (!m_things[i]->isSplash() && !m_things[i]->isCreature())
            return m_things[i];
    }
    return m_things.front();
}

ThingPtr Tile::getTopMoveThing() const
{
    if (m_things.empty())
        return nullptr;
    // Grounds are skipped, and the lowest common thing is the answer; when it cannot be moved, the
    // thing under it is returned instead. Without one, the lowest creature is returned, then the
    // bottom thing.
    for (size_t i = 0; i < m_things.size(); ++i) {
        const auto& thing = m_things[i];
        if (thing->isGround())
            continue;
        if (!thing->isGroundBorder() && !thing->isOnTop() && !thing->isCreature() && !thing->isOnBottom()) {
            if (i > 0 && thing->isNotMoveable())
                return m_things[i - 1];
            return thing;
        }
    }
    for (const auto& thing : m_things) {
        if (thing->isCreature())
            return thing;
    }
    return m_things.front();
}

ThingPtr Tile::getTopMultiUseThing() const
{
    if (m_things.empty())
        return nullptr;
    // A creature here wins, then the lowest force-use thing. Next comes the first thing above
    // grounds, borders and bottom items that is a creature or not on top, replaced by the thing
    // under it when it is a splash.
    if (const auto creature = getTopCreature())
        return creature;
    for (const auto& thing : m_things) {
        if (thing->isForceUse())
            return thing;
    }
    for (size_t i = 0; i < m_things.size(); ++i) {
        const auto& thing = m_things[i];
        if (thing->isGround() || thing->isGroundBorder() || thing->isOnBottom())
            continue;
        if (thing->isCreature() || !thing->isOnTop()) {
            if (i > 0 && thing->isSplash())
                return m_things[i - 1];
            return thing;
        }
    }
    for (const auto& thing : m_things) {
        if (!thing->isGround() && !thing->isOnTop())
            return thing;
    }
    return m_things.front();
}

CreaturePtr Tile::getTopCreature(bool checkAround) const
{
    if (!hasCreatures())
        return nullptr;
    CreaturePtr localPlayer;
    // The lowest creature other than the local player wins. The local player is returned only when
    // no other creature stands here, and then the last walker to arrive.
    for (const auto& thing : m_things) {
        if (!thing->isCreature())
            continue;
        if (!thing->isLocalPlayer())
            return std::static_pointer_cast<Creature>(thing);
        localPlayer = std::static_pointer_cast<Creature>(thing);
    }
    if (localPlayer)
        return localPlayer;
    if (!m_walkingCreatures.empty())
        return m_walkingCreatures.back();
    if (!checkAround)
        return nullptr;
    // With checkAround, the eight neighbours are searched for a creature stepping away from this
    // square that is less than three quarters through its step.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0)
                continue;
            const auto tile = g_map.getTile(Position(m_position.x + dx, m_position.y + dy, m_position.z));
            if (!tile)
                continue;
            for (const auto& creature : tile->getCreatures()) {
                if (creature->isWalking() && creature->getLastStepFromPosition() == m_position &&
                    creature->getStepProgress() < 0.75f)
                    return creature;
            }
        }
    }
    return nullptr;
}

uint16_t Tile::getGroundSpeed() const
{
    const Thing* ground = groundThing();
    // No ground gives 100, while a ground without a type gives 0.
    if (!ground)
        return GroundSpeedWithoutGround;
    const ThingType* type = ground->getThingType();
    return type ? type->getGroundSpeed() : 0;
}

uint8_t Tile::getMinimapColorByte() const
{
    // The minimap asks this on every item change; most changes are of common items, which keep it.
    const uint32_t generation = g_things.getGeneration();
    // Generation 0 is never trusted, so zeroing the stored generation forces a rescan.
    if (m_minimapColorGeneration == generation && generation != 0)
        return m_minimapColor;
    // 255 stands for no coloured layer.
    uint8_t color = 255;
    // The scan runs from the top, so the highest coloured layer wins: a coloured border above a
    // coloured ground gives the border's colour.
    for (auto it = m_things.rbegin(); it != m_things.rend(); ++it) {
        const auto& thing = *it;
        if (thing->isCreature())
            continue;
        const ThingType* type = stackTypeOf(*thing);
        // Without a type a thing is common.
        if (!type || !isStackLayer(*type))
            continue;
        if (type->getMinimapColor() != 0) {
            color = static_cast<uint8_t>(type->getMinimapColor());
            break;
        }
    }
    m_minimapColor = color;
    m_minimapColorGeneration = generation;
    return color;
}

bool Tile::isWalkable(bool ignoreCreatures) const
{
    // The square is blocked by the not-walkable flag or by a missing ground. Creatures block
    // unless they are ignored or passable.
    if (hasFlag(TileNotWalkable) || !groundThing())
        return false;
    if (ignoreCreatures || !hasCreatures())
        return true;
    for (const auto& creature : getCreatures()) {
        if (creature->isPassable())
            continue;
        const Outfit& outfit = creature->getOutfit();
        if (!creature->isPlayer() && outfit.category == ThingCategoryEffect && outfit.auxType == 13)
            continue;
        return false;
    }
    return true;
}

bool Tile::isClickable() const
{
    // Scanning up from the bottom, an ignore-look thing met before any ground or bottom item makes
    // the tile unclickable. The first ground or bottom item makes it clickable.
    bool seenGroundOrBottom = false;
    for (const auto& thing : m_things) {
        if (thing->isIgnoreLook())
            return false;
        if (thing->isGround() || thing->isOnBottom())
            seenGroundOrBottom = true;
        if (seenGroundOrBottom)
            return true;
    }
    return false;
}

bool Tile::isFullyOpaque() const
{
    // Grounds and items are settled by flags and the cache; creatures are checked each time.
    if (isFullGround() || hasOpaqueItem())
        return true;
    // A creature's type follows its outfit, which changes without the tile knowing: asked each time.
    if (m_firstCreature < 0)
        return false;
    for (int i = m_firstCreature; i <= m_lastCreature; ++i) {
        if (m_things[i]->isCreature() && m_things[i]->isOpaque())
            return true;
    }
    return false;
}

bool Tile::hasOpaqueItem() const
{
    // The cache packs the type generation above bit 0 and the answer in bit 0, and zero means
    // unknown. With generation 7, an opaque item stores 15 and no opaque item stores 14.
    const uint64_t generation = g_things.getGeneration();
    const uint64_t known = m_opaqueItems.load(std::memory_order_relaxed);
    if (known != 0 && known >> 1 == generation)
        return (known & 1) != 0;
    bool settled = true;
    for (const ThingPtr& thing : m_things) {
        if (thing->isCreature())
            continue;
        const ThingType* type = stackTypeOf(*thing);
        if (!type)
            continue;
        const int opaque = type->getOpaque();
        if (opaque == 1) {
            // One opaque item settles the answer at once, whatever lies above it.
            m_opaqueItems.store(generation << 1 | 1, std::memory_order_relaxed);
            return true;
        }
        // An opacity of -1 on any type keeps a negative answer out of the cache, so it is asked
        // again.
        settled = settled && opaque != -1;
    }
    if (settled)
        m_opaqueItems.store(generation << 1, std::memory_order_relaxed);
    return false;
}

bool Tile::hasFloorChange() const
{
    return std::any_of(m_things.begin(), m_things.end(), [](const ThingPtr& thing) {
        const ThingType* type = thing->getThingType();
        return type && type->hasFloorChange();
    });
}

bool Tile::hasBlockingCreature() const
{
    return std::any_of(m_things.begin(), m_things.end(), [](const ThingPtr& thing) {
        return thing->isCreature() && !thing->isLocalPlayer() &&
            !std::static_pointer_cast<Creature>(thing)->isPassable();
    });
}

bool Tile::hasLargeGround(bool ignoreBorder) const
{
    const auto ground = getGround();
    if (ground) {
        const ThingType* type = ground->getThingType();
        // Width plus height equal to 4, as a 2x2 ground has.
        if (type && type->getWidth() + type->getHeight() == 4)
            return true;
    }
    return !ignoreBorder && hasFlag(TileLargeBorder);
}

bool Tile::blocksFloorView(bool freeView) const
{
    // Only the layers are walked, and the first common thing or creature ends the walk with false.
    // Don't-hide things are passed over. A ground blocks, and a bottom item blocks with freeView
    // or when it blocks projectiles.
    for (const auto& thing : m_things) {
        if (!thing->isGround() && !thing->isGroundBorder() && !thing->isOnBottom() && !thing->isOnTop())
            return false;
        const ThingType* type = thing->getThingType();
        if (type && type->isDontHide())
            continue;
        if (thing->isGround())
            return true;
        if (thing->isOnBottom() && (freeView || (type && type->blockProjectile())))
            return true;
    }
    return false;
}

bool Tile::canShoot(int distance) const
{
    const LocalPlayerPtr& player = g_game.getLocalPlayer();
    if (!player)
        return false;
    const Position from = player->getPosition();
    // Distance is the larger of the x and y offsets, and 0 or less skips the range check. With the
    // player at (100,100) and this tile at (103,101), distance 3 gives max(3,1) = 3, within range,
    // so sight decides.
    if (distance > 0 && std::max(std::abs(from.x - m_position.x), std::abs(from.y - m_position.y)) > distance)
        return false;
    return g_map.isSightClear(from, m_position);
}

bool Tile::hasLoadingThing() const
{
    return std::any_of(m_things.begin(), m_things.end(), [](const ThingPtr& thing) {
        const ThingType* type = thing->getThingType();
        return type && type->isLoadingTexture();
    });
}

namespace {

struct CoverBits
{
    uint32_t computed;
    uint32_t result;
};

// Each first floor has two bits in a 32-bit word: bit firstFloor says the answer is computed, and
// bit firstFloor + maxZ holds it. With a maximum z of 15, floor 7 uses bits 7 and 22.
CoverBits coverBits(int firstFloor)
{
    const int maxZ = g_gameConfig.getMapMaxZ();
    return {1u << (static_cast<unsigned>(firstFloor) % 32), 1u << (static_cast<unsigned>(firstFloor + maxZ) % 32)};
}

} // namespace

bool Tile::isCovered(int8_t firstFloor)
{
    // Floor 0, the first floor itself and a negative floor are never covered.
    if (m_position.z == 0 || m_position.z == firstFloor || firstFloor < 0)
        return false;
    const CoverBits bits = coverBits(firstFloor);
    if (!(m_coveredCache & bits.computed)) {
        m_coveredCache |= bits.computed;
        bool loading = false;
        if (g_map.isCovered(m_position, loading, static_cast<uint8_t>(firstFloor)))
            m_coveredCache |= bits.result;
        // While the map is still loading, the answer is discarded so it is asked again next time.
        if (loading) {
            m_coveredCache &= ~(bits.computed | bits.result);
            return false;
        }
    }
    return (m_coveredCache & bits.result) != 0;
}

bool Tile::isCompletelyCovered(uint8_t firstFloor, bool resetCache)
{
    // resetCache clears both caches for every floor before the check.
    if (resetCache) {
        m_coveredCache = 0;
        m_completelyCoveredCache = 0;
    }
    if (m_position.z == 0 || m_position.z == firstFloor)
        return false;
    // A tile with creatures, walkers or light is never completely covered.
    if (hasFlag(TileHasCreature) || !m_walkingCreatures.empty() || hasFlag(TileHasLight))
        return false;
    const CoverBits bits = coverBits(firstFloor);
    if (!(m_completelyCoveredCache & bits.computed)) {
        m_completelyCoveredCache |= bits.computed;
        bool loading = false;
        // Completely covered implies covered, so the covered cache is filled as well.
        if (g_map.isCompletelyCovered(m_position, loading, firstFloor)) {
            m_completelyCoveredCache |= bits.result;
            m_coveredCache |= bits.computed | bits.result;
        }
        // A loading map discards both answers, leaving the computed bit of the complete cache set.
        if (loading) {
            m_coveredCache &= ~(bits.computed | bits.result);
            m_completelyCoveredCache &= ~bits.result;
            return false;
        }
    }
    return (m_completelyCoveredCache & bits.result) != 0;
}

void Tile::select(TileSelectType mode)
{
    m_selectMode = mode;
    // NoFilter forces a fresh choice, which picks something on any non-empty stack; otherwise only
    // a stale choice is recomputed.
    if (mode == TileSelectNoFilter && !m_things.empty())
        recomputeSelection(true);
    else if (m_selectionStale)
        recomputeSelection(false);
    markSelected(true);
}

void Tile::unselect()
{
    m_selectMode = TileSelectNone;
    unmarkSelection();
}

ThingPtr Tile::getSelectedThing() const
{
    // A stale selection is worked out on demand without being stored, since this is const.
    if (!m_selectionStale)
        return m_selectedThing;
    if (auto creature = getTopCreature())
        return creature;
    const ThingPtr* chosen = chooseStackSelection(false);
    return chosen ? *chosen : nullptr;
}

void Tile::updateSelection()
{
    if (m_selectMode != TileSelectNone) {
        recomputeSelection(m_selectMode == TileSelectNoFilter);
        return;
    }
    // Nothing shows the selection of a tile that is not selected: it is worked out when it is needed.
    if (m_selectedThing)
        m_selectedThing.reset();
    m_selectionStale = true;
}

void Tile::unmarkChosenSelection()
{
    // A stale selection holds no pointer, so a mark to take off exists only if some thing here or
    // some walker is marked. In that case the selection is recomputed to find it.
    if (m_selectionStale) {
        // Resetting the selected thing's mark changes nothing unless some thing here is marked (a plain look
        // is never marked, and is the flag the stack walks read anyway).
        const auto marked = [](const auto& thing) { return !thing->hasPlainLook() && thing->isMarked(); };
        // The flag is lowered once a scan finds no marked thing, which spares later scans.
        if (m_stackMayBeMarked && std::none_of(m_things.begin(), m_things.end(), marked))
            m_stackMayBeMarked = false;
        if (!m_stackMayBeMarked && std::none_of(m_walkingCreatures.begin(), m_walkingCreatures.end(), marked))
            return;
        recomputeSelection(false);
    }
    markSelected(false);
}

void Tile::markSelected(bool marked)
{
    if (!m_selectedThing)
        return;
    // Marking also tells the thing's own tile through onMarked when it stands elsewhere.
    m_selectedThing->setMarkedColor(marked ? SelectedColor : Color::white);
    if (marked) {
        m_stackMayBeMarked = true;
        // A walking creature chosen here stands on another tile's stack.
        if (m_selectedThing->getPosition() != m_position)
            m_selectedThing->onMarked();
    }
}

void Tile::recomputeSelection(bool force)
{
    m_selectionStale = false;
    // A creature always comes before the stack's own choice.
    if (auto creature = getTopCreature()) {
        m_selectedThing = std::move(creature);
    } else if (const ThingPtr* chosen = chooseStackSelection(force)) {
        // Most changes keep the selection: no reference count to touch then.
        if (*chosen != m_selectedThing)
            m_selectedThing = *chosen;
    } else {
        m_selectedThing.reset();
    }
    // A selected tile marks its new choice at once.
    if (m_selectMode != TileSelectNone)
        markSelected(true);
}

const ThingPtr* Tile::chooseStackSelection(bool force) const
{
    // Each category is scanned only when its flag says it is present. Among common items from the
    // bottom, the lowest drawable one wins if it is not ignore-look, or is usable, or has light,
    // or if the choice is forced.
    if (hasFlag(TileHasCommonItem)) {
        for (const auto& thing : m_things) {
            // Common: neither a creature nor a thing of the stack layers; drawable needs a type.
            if (thing->isCreature())
                continue;
            const ThingType* type = stackTypeOf(*thing);
            if (!type || isStackLayer(*type) || !thing->canDrawType(*type))
                continue;
            if (force || !type->isIgnoreLook() || type->isUsable() || thing->hasLight())
                return &thing;
        }
    }
    if (hasFlag(TileHasBottomItem)) {
        // Bottom items are scanned from the top down, skipping ignore-look ones and fluid
        // containers unless forced.
        for (auto it = m_things.rbegin(); it != m_things.rend(); ++it) {
            const auto& thing = *it;
            if (!thing->isOnBottom() || !thing->canDraw())
                continue;
            if (!force && (thing->isIgnoreLook() || thing->isFluidContainer()))
                continue;
            return &thing;
        }
    }
    if (hasFlag(TileHasTopItem)) {
        // Only the run of on-top items at the very top is looked at, and without force they need
        // lens help.
        for (auto it = m_things.rbegin(); it != m_things.rend() && (*it)->isOnTop(); ++it) {
            const auto& thing = *it;
            if (!thing->canDraw())
                continue;
            const ThingType* type = thing->getThingType();
            if (!force && (thing->isIgnoreLook() || !type || !type->hasLensHelp()))
                continue;
            return &thing;
        }
    }
    // A forced choice with nothing found falls back to the top thing.
    return force && !m_things.empty() ? &m_things.back() : nullptr;
}

void Tile::showOverlay()
{
    const auto tile = self();
    // The tile joins the foreground list one server beat later, and the lambda's pointer keeps it
    // alive until then.
    g_dispatcher.scheduleEvent([tile] { g_map.addForegroundTile(tile); }, g_game.getServerBeat());
}

void Tile::setText(const std::string& text, const Color& color)
{
    // The overlay is scheduled only when the first text is created.
    if (!m_text) {
        m_text = std::make_shared<StaticText>();
        showOverlay();
    }
    m_text->setText(text);
    m_text->setColor(color);
}

std::string Tile::getText() const { return m_text ? m_text->getText() : std::string(); }

void Tile::setTimer(int milliseconds, const Color& color)
{
    // A longer timer is refused with a warning, and any running timer is left as it was.
    if (milliseconds > MaxTimerMillis) {
        g_logger.warning("Max tile timer value is 300000 (300s)!");
        return;
    }
    // Stored as an end time, so getTimer counts down without updates: 5000 set at time 1000 reads
    // 2500 at time 3500.
    m_timerEnd = g_clock.millis() + milliseconds;
    if (!m_timerText) {
        m_timerText = std::make_shared<StaticText>();
        showOverlay();
    }
    m_timerText->setColor(color);
}

int Tile::getTimer() const
{
    if (!m_timerText)
        return 0;
    // Clamped to 0 once the end has passed.
    return static_cast<int>(std::max<int64_t>(0, m_timerEnd - g_clock.millis()));
}

void Tile::updateDrawAfterTiles()
{
    // Every collected square passes here and nearly none holds a corpse: its line is written only when
    // something changes.
    if (!m_drawOwnTop)
        m_drawOwnTop = true;
    if (!m_drawAfterTiles.empty())
        m_drawAfterTiles.clear();
    if (!hasFlag(TileHasCorpse))
        return;
    // Corpse sprites extend left and up, and the largest extent less one gives the reach. A 2x2
    // corpse gives width 1 and height 1, so the squares at (-1,-1), (-1,0) and (0,-1) stop drawing
    // their own top and are drawn after this one.
    int width = 0;
    int height = 0;
    for (const auto& thing : m_things) {
        const ThingType* type = thing->getThingType();
        if (!type || !type->isLyingCorpse())
            continue;
        width = std::max(width, type->getWidth() - 1);
        height = std::max(height, type->getHeight() - 1);
    }
    for (int i = -width; i <= 0; ++i) {
        for (int j = -height; j <= 0; ++j) {
            if (i == 0 && j == 0)
                continue;
            if (const auto tile = g_map.getTile(Position(m_position.x + i, m_position.y + j, m_position.z))) {
                tile->m_drawOwnTop = false;
                m_drawAfterTiles.push_back(tile);
            }
        }
    }
}

bool Tile::clipDrawFlags(uint32_t& drawFlags, const Position& center, uint32_t range) const
{
    // The range packs four byte-wide margins: left in bits 0-7, top in 8-15, right in 16-23,
    // bottom in 24-31. For example, 0x08060907 gives left 7, top 9, right 6 and bottom 8.
    const int left = range & 0xFF;
    const int top = (range >> 8) & 0xFF;
    const int right = (range >> 16) & 0xFF;
    const int bottom = (range >> 24) & 0xFF;
    // Other floors are shifted diagonally by their distance, so a tile one floor below the centre
    // (d 1) is tested one square further right and down.
    const int d = m_position.z - center.z;
    const int x = m_position.x + d;
    const int y = m_position.y + d;
    const bool elevatedBelow = m_elevatedCount > 0 && hasFlag(TileElevatedBelow);

    bool inside = true;
    // A tile left of or above the range is outside. On the right edge column, only wide, displaced
    // or elevated tiles, or ones with walkers, reach in. On the bottom row, only very wide, tall
    // or displaced ones do. Elsewhere the tile must be within the right and bottom margins, with
    // wide, displaced, elevated tiles allowed past the right and very tall tiles always inside.
    if (center.x - x >= left || center.y - y >= top) {
        inside = false;
    } else if (x - center.x == right) {
        inside = hasFlag(TileWide) || hasFlag(TileHasDisplacement) || elevatedBelow || !m_walkingCreatures.empty();
    } else if (y - center.y == bottom) {
        inside = hasFlag(TileVeryWide) || hasFlag(TileTall) || hasFlag(TileHasDisplacement);
    } else {
        const bool widthFits = x - center.x <= right || (hasFlag(TileWide) && hasFlag(TileHasDisplacement) && elevatedBelow);
        inside = (widthFits && y - center.y <= bottom) || hasFlag(TileVeryTall);
    }

    // Outside, the ground is dropped, and so are lights and creatures unless the tile has them;
    // the result is false once no draw flag is left.
    if (!inside) {
        drawFlags &= ~static_cast<uint32_t>(DrawGround);
        if (!hasFlag(TileHasLight))
            drawFlags &= ~static_cast<uint32_t>(DrawLights);
        if (!hasFlag(TileHasCreature))
            drawFlags &= ~static_cast<uint32_t>(DrawCreatureFlags);
    }
    return drawFlags != 0;
}
