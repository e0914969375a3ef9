// A tile drawn into the current draw pool by the map view: grounds and borders, creatures crossing a
// diagonal, bottom items, attached effects, common items, what a large corpse here draws over, creatures
// and the top layer; and the texts over the tile. Draw preparation only.
#include <algorithm>

#include <fmt/format.h>

#include "client/map/creature.h"
#include "client/map/draw_optimization.h"
#include "client/map/item.h"
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/map/tile.h"
#include "client/view/map_view_draw_info.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"
#include "core/clock.h"
#include "graphics/draw_pool_manager.h"

namespace {

// Half the side of the square the texts over a tile are kept in.
constexpr int TileTextHalfSide = 64;
constexpr int TimerTextLift = 8;
constexpr int TileTextLineHeight = 16;

float poolScale()
{
    const DrawPool* pool = g_drawPool.getCurrentPool();
    return pool ? pool->getScaleFactor() : 1.0f;
}

void setPoolDrawOrder(uint8_t order)
{
    if (DrawPool* pool = g_drawPool.getCurrentPool())
        pool->setDrawOrder(order);
}

// A creature crossing the tile's diagonal towards another square is drawn by the tile it leaves.
bool crossesDiagonally(const Creature& creature, const Position& tilePosition)
{
    const Vtr::Direction direction = creature.getDirection();
    return (direction == Vtr::NorthEast || direction == Vtr::SouthWest) &&
        creature.getLastStepToPosition() != tilePosition;
}

// Where a creature walking over the tile from another square is drawn: its own square's offset from the tile,
// lifted by its elevation, in the pool's scale.
Point walkingCreaturePoint(Creature& creature, const Position& tilePosition, const Point& dest, float scale,
                           int spriteSize)
{
    const Position& at = creature.getPosition();
    const int lift = creature.getDrawElevation();
    const Point offset((at.x - tilePosition.x) * spriteSize - lift, (at.y - tilePosition.y) * spriteSize - lift);
    return dest + Point(stdext::clampedCast<int>(offset.x * scale), stdext::clampedCast<int>(offset.y * scale));
}

// Draws in an order until the scope ends, then in the first again.
struct DrawOrderScope
{
    explicit DrawOrderScope(uint8_t order) { setPoolDrawOrder(order); }
    ~DrawOrderScope() { setPoolDrawOrder(FirstDrawOrder); }
    DrawOrderScope(const DrawOrderScope&) = delete;
    DrawOrderScope& operator=(const DrawOrderScope&) = delete;
};

// The pool order of an item of this type (an item is never an effect): single-square grounds first, then
// their borders, then the rest.
uint8_t itemDrawOrder(const ThingType* type)
{
    if (type && type->getWidth() * type->getHeight() == 1) {
        if (type->isGround())
            return FirstDrawOrder;
        if (type->isGroundBorder())
            return SecondDrawOrder;
    }
    return ThirdDrawOrder;
}

// The pool order a thing of this type draws in: an item's, but effects may go on top.
uint8_t drawOrderOf(const Thing& thing, const ThingType* type, bool creature)
{
    if (creature)
        return ThirdDrawOrder;
    if (const uint8_t order = itemDrawOrder(type); order != ThirdDrawOrder)
        return order;
    // Only an effect's type is of the effect category: an item skips the virtual call.
    const bool effect = (!type || type->getCategory() != ThingCategoryItem) && thing.isEffect();
    if (effect && (g_app.isDrawingEffectsOnTop() || isApplicationOptimizing()))
        return FourthDrawOrder;
    return ThirdDrawOrder;
}

// The elevation the things above stand on once this one is drawn.
void raiseElevation(int& elevation, const ThingType* type)
{
    if (type && type->hasElevation())
        elevation = std::min<int>(static_cast<uint8_t>(elevation + type->getElevation()),
                                  g_gameConfig.getTileMaxElevation());
}

// What the map pass asks of a thing of the stack, read once per phase that looks at it: its type and
// whether it is a creature.
struct StackThing
{
    Thing& thing;
    ThingType* type;
    bool creature;

    // An item's type without the virtual call: most of a stack is items.
    explicit StackThing(Thing& t)
        : thing(t), type(t.isItem() ? static_cast<Item&>(t).getThingType() : t.getThingType()), creature(t.isCreature())
    {
    }

    bool isLayer() const { return type && (type->isGround() || type->isGroundBorder()) && !creature; }
    bool isOnBottom() const { return type && type->isOnBottom() && !creature; }
    bool isCommon() const
    {
        return !creature && (!type || !(type->isGround() || type->isGroundBorder() || type->isOnBottom() || type->isOnTop()));
    }
};

// The map pass's order of a stack: the grounds and borders, then afterLayers(), the bottom items,
// afterBottom(), and the common items from the top down. Stops, giving false, at the first thing that
// visit(entry) refuses. Inlined into each walker, as the visit is.
template<typename Visit, typename AfterLayers, typename AfterBottom>
[[gnu::always_inline]] inline bool walkInDrawOrder(const std::vector<ThingPtr>& things, bool hasCommonItems,
                                                   Visit&& visit, AfterLayers&& afterLayers,
                                                   AfterBottom&& afterBottom)
{
    size_t index = 0;
    const size_t count = things.size();
    // The walks keep their place in an index, not in a copied entry: a copy read back whole right after it
    // was written stalls each square.
    for (; index < count; ++index) {
        const StackThing entry(*things[index]);
        if (!entry.isLayer())
            break;
        if (!visit(entry))
            return false;
    }
    afterLayers();
    for (; index < count; ++index) {
        const StackThing entry(*things[index]);
        if (!entry.isOnBottom())
            break;
        if (!visit(entry))
            return false;
    }
    afterBottom();
    if (hasCommonItems) {
        // Layers and bottom items, all before the index, are never common: the walk back stops there.
        for (size_t i = count; i > index; --i) {
            const StackThing entry(*things[i - 1]);
            if (entry.isCommon() && !visit(entry))
                return false;
        }
    }
    return true;
}

void drawText(const StaticTextPtr& text, const Point& point)
{
    text->drawText(point, Rect(point.x - TileTextHalfSide, point.y - TileTextHalfSide, 2 * TileTextHalfSide,
                               2 * TileTextHalfSide));
}

} // namespace

void Tile::drawThing(const ThingPtr& thing, const Point& dest, uint32_t drawFlags, int& elevation,
                     LightView* lightView)
{
    drawThing(*thing, thing->getThingType(), thing->isCreature(), dest, elevation, lightView);
}

void Tile::drawThing(Thing& thing, const ThingType* type, bool creature, const Point& dest, int& elevation,
                     LightView* lightView)
{
    const Point point = elevation == 0 ? dest : dest - Point(1, 1) * stdext::clampedCast<int>(elevation * poolScale());
    if (lightView) {
        // Effects give their light through their own draw.
        if (thing.isEffect())
            thing.draw(point, false, lightView);
        else
            thing.drawLight(point, lightView);
        return;
    }

    DrawPool* pool = g_drawPool.getCurrentPool();
    if (pool)
        pool->setDrawOrder(drawOrderOf(thing, type, creature));
    thing.draw(point, true, nullptr);
    raiseElevation(elevation, type);
    if (pool)
        pool->setDrawOrder(FirstDrawOrder);
}

void Tile::draw(const Point& dest, const MapViewDrawInfo& info, uint32_t drawFlags, LightView* lightView)
{
    m_lastDrawPoint = dest;
    if (m_fillColor.rgba() != 0) {
        if (!lightView) {
            const int side = g_gameConfig.getSpriteSize();
            g_drawPool.addFilledRect(Rect(dest, Size(side, side)), m_fillColor);
        }
        return;
    }

    const bool attached = hasAttachedEffects();
    // Creatures crossing a diagonal and the tile's own effects go between the items: only a stack without
    // them is drawn from the kept list.
    DrawPool* const pool = lightView ? nullptr : g_drawPool.getCurrentPool();
    if (!pool || attached || !m_walkingCreatures.empty() || !drawPlainStack(*pool, dest))
        drawStack(dest, info, drawFlags, lightView, attached);

    for (const auto& weak : m_drawAfterTiles) {
        if (const TilePtr tile = weak.lock()) {
            tile->drawCreatures(tile->m_lastDrawPoint, info, drawFlags, true, lightView);
            tile->drawTop(tile->m_lastDrawPoint, drawFlags, true, lightView);
        }
    }
    // Most squares hold no creature, effect or top item: neither pass is called for them.
    if (m_firstCreature >= 0 || !m_walkingCreatures.empty() || g_game.getLocalPlayer())
        drawCreatures(dest, info, drawFlags, false, lightView);
    if (m_effects || hasFlag(TileHasTopItem))
        drawTop(dest, drawFlags, false, lightView);

    if (attached)
        drawAttachedEffect(dest, dest, lightView, true);
    if (!lightView && !getAttachedParticleEffects().empty())
        drawAttachedParticlesEffect(dest);
}

void Tile::drawStack(const Point& dest, const MapViewDrawInfo& info, uint32_t drawFlags, LightView* lightView,
                     bool attached)
{
    // Items that show only their sprite skip the thing's draw: the pool and its scale are read once a square.
    DrawPool* const plainPool = lightView ? nullptr : g_drawPool.getCurrentPool();
    const float plainScale = plainPool ? plainPool->getScaleFactor() : 1.0f;
    int elevation = 0;
    // Inlined in each walk: a call would pass the square's values through memory for every thing.
    const auto drawEntry = [&](const StackThing& entry) __attribute__((always_inline)) {
        if (!plainPool || !entry.thing.isItem()) {
            drawThing(entry.thing, entry.type, entry.creature, dest, elevation, lightView);
            return true;
        }
        const Point point =
            elevation == 0 ? dest : dest - Point(1, 1) * stdext::clampedCast<int>(elevation * plainScale);
        plainPool->setDrawOrder(itemDrawOrder(entry.type));
        if (!static_cast<Item&>(entry.thing).drawPlainly(*plainPool, point, entry.type))
            entry.thing.draw(point, true, nullptr);
        raiseElevation(elevation, entry.type);
        plainPool->setDrawOrder(FirstDrawOrder);
        return true;
    };
    const auto drawWalkingCreatures = [&] {
        if (m_walkingCreatures.empty())
            return;
        const float scale = poolScale();
        const int spriteSize = g_gameConfig.getSpriteSize();
        setPoolDrawOrder(ThirdDrawOrder);
        for (const CreaturePtr& creature : m_walkingCreatures) {
            if (!crossesDiagonally(*creature, m_position))
                continue;
            const Point point = walkingCreaturePoint(*creature, m_position, dest, scale, spriteSize);
            if (lightView) {
                creature->drawLight(point, lightView);
                continue;
            }
            creature->draw(point, true, nullptr);
            creature->drawInformation(info, point, drawFlags);
        }
        setPoolDrawOrder(FirstDrawOrder);
    };
    walkInDrawOrder(m_things, hasFlag(TileHasCommonItem), drawEntry, drawWalkingCreatures, [&] {
        if (attached)
            drawAttachedEffect(dest, dest, lightView, false);
    });
}

bool Tile::drawPlainStack(DrawPool& pool, const Point& dest)
{
    if (pool.getScaleFactor() != 1.0f || pool.getCurrentState().shaderProgram)
        return false;
    const TileDrawList::Key key{g_map.getItemLookGeneration(), g_things.getGeneration(), g_gameConfig.getSpriteSize(),
                                g_gameConfig.getTileMaxElevation()};
    if (!m_drawList || !m_drawList->current || !(m_drawList->key == key))
        makeDrawList(pool, key);
    TileDrawList& list = *m_drawList;
    if (!list.plain)
        return false;
    // A type whose texture was dropped or made again since: made again from the stack.
    const int64_t now = g_clock.millis();
    for (size_t i = 0; i < list.count; ++i) {
        TileDrawList::Entry& entry = list.entries[i];
        if (!entry.type->isPlainDrawCurrent(entry.draw, now)) {
            makeDrawList(pool, key);
            if (!list.plain)
                return false;
            break;
        }
    }
    DrawPool::DrawMethod method;
    for (size_t i = 0; i < list.count; ++i) {
        const TileDrawList::Entry& entry = list.entries[i];
        pool.setDrawOrder(entry.order);
        method.dest = Rect(dest + entry.draw.offset, entry.draw.src.size());
        method.src = entry.draw.src;
        pool.add(entry.color, *entry.draw.texture, method);
        pool.setDrawOrder(FirstDrawOrder);
    }
    return true;
}

void Tile::makeDrawList(const DrawPool& pool, const TileDrawList::Key& key)
{
    if (!m_drawList)
        m_drawList = std::make_unique<TileDrawList>();
    TileDrawList& list = *m_drawList;
    list.key = key;
    list.current = true;
    list.plain = false;
    list.count = 0;
    // drawStack's walk, at scale 1.
    int elevation = 0;
    const auto add = [&](const StackThing& entry) {
        if (!entry.thing.isItem() || list.count == TileDrawList::MaxEntries)
            return false;
        TileDrawList::Entry& kept = list.entries[list.count];
        if (!static_cast<Item&>(entry.thing).resolvePlainly(pool, entry.type, kept.draw))
            return false;
        kept.draw.offset -= Point(elevation, elevation);
        kept.type = entry.type;
        kept.color = static_cast<Item&>(entry.thing).getColor();
        kept.order = itemDrawOrder(entry.type);
        ++list.count;
        raiseElevation(elevation, entry.type);
        return true;
    };
    const auto nothing = [] {};
    list.plain = walkInDrawOrder(m_things, hasFlag(TileHasCommonItem), add, nothing, nothing);
}

void Tile::drawLight(const Point& dest, const MapViewDrawInfo& info, LightView* lightView)
{
    if (!lightView)
        return;
    int elevation = 0;
    for (const ThingPtr& thing : m_things) {
        if (!thing->isCreature())
            drawThing(thing, dest, DrawLights, elevation, lightView);
    }
    // Creatures crossing a diagonal away from here are drawn by this tile only.
    const float scale = poolScale();
    const int spriteSize = g_gameConfig.getSpriteSize();
    for (const CreaturePtr& creature : m_walkingCreatures) {
        if (!crossesDiagonally(*creature, m_position))
            continue;
        creature->drawLight(walkingCreaturePoint(*creature, m_position, dest, scale, spriteSize), lightView);
    }
    drawCreatures(dest, info, DrawLights, true, lightView);
    if (m_effects) {
        for (const EffectPtr& effect : *m_effects)
            drawThing(effect, dest, DrawLights, elevation, lightView);
    }
    if (hasAttachedEffects())
        drawAttachedLightEffect(dest, lightView);
}

void Tile::drawCreatures(const Point& dest, const MapViewDrawInfo& info, uint32_t drawFlags, bool forced,
                         LightView* lightView)
{
    if (!m_drawOwnTop && !forced)
        return;

    const auto drawOne = [&](Creature& creature, const Point& point, bool withInformation) {
        if (lightView) {
            creature.drawLight(point, lightView);
            return;
        }
        creature.draw(point, true, nullptr);
        if (withInformation)
            creature.drawInformation(info, point, drawFlags);
    };

    // The local player stands where its steps lead before the server confirms them.
    const auto localPlayerHere = [this]() -> Creature* {
        const LocalPlayerPtr& player = g_game.getLocalPlayer();
        if (!player || player->isWalking())
            return nullptr;
        const Position destination = player->isPreWalking() ? player->getPreWalks().back() : player->getPosition();
        return destination == m_position ? player.get() : nullptr;
    };

    // With the items: a pool flush replays its draw orders one after the other, and a creature in the first
    // would go beneath every item of the floor, its own square's too. Most tiles hold no creature and change
    // no order.
    if (m_firstCreature < 0 && m_walkingCreatures.empty()) {
        if (Creature* player = localPlayerHere()) {
            const DrawOrderScope withItems(ThirdDrawOrder);
            drawOne(*player, dest, true);
        }
        return;
    }
    const DrawOrderScope withItems(ThirdDrawOrder);
    bool localPlayerDrawn = false;
    if (m_firstCreature >= 0) {
        for (int i = m_firstCreature; i <= m_lastCreature; ++i) {
            if (!m_things[i]->isCreature())
                continue;
            auto& creature = static_cast<Creature&>(*m_things[i]);
            if (creature.isWalking())
                continue;
            const bool local = creature.isLocalPlayer();
            localPlayerDrawn = localPlayerDrawn || local;
            drawOne(creature, dest, !local || creature.getPosition() == m_position);
        }
    }

    const float scale = poolScale();
    const int spriteSize = g_gameConfig.getSpriteSize();
    for (const CreaturePtr& creature : m_walkingCreatures) {
        if (crossesDiagonally(*creature, m_position))
            continue;
        drawOne(*creature, walkingCreaturePoint(*creature, m_position, dest, scale, spriteSize), true);
    }

    if (localPlayerDrawn)
        return;
    if (Creature* player = localPlayerHere())
        drawOne(*player, dest, true);
}

void Tile::drawTop(const Point& dest, uint32_t drawFlags, bool forced, LightView* lightView)
{
    if (!m_drawOwnTop && !forced)
        return;
    int elevation = 0;
    if (m_effects) {
        for (const EffectPtr& effect : *m_effects)
            drawThing(effect, dest, drawFlags, elevation, lightView);
    }
    if (hasFlag(TileHasTopItem)) {
        for (const ThingPtr& thing : m_things) {
            if (thing->isOnTop())
                drawThing(thing, dest, drawFlags, elevation, lightView);
        }
    }
}

void Tile::drawTexts(Point dest)
{
    const bool hasText = m_text && !m_text->getText().empty();
    const int64_t now = g_clock.millis();
    if (m_timerText && now < m_timerEnd) {
        if (hasText)
            dest.y -= TimerTextLift;
        m_timerText->setText(fmt::format("{:.1f}", static_cast<double>(m_timerEnd - now) / 1000.0));
        drawText(m_timerText, dest);
        dest.y += TileTextLineHeight;
    }
    if (hasText)
        drawText(m_text, dest);
}
