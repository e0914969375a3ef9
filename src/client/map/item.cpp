/*
 * Creates, reuses, times and draws map items. Items come from the map object pool; reuseAs returns
 * a pooled item to its default state for a new id and keeps the cached type when the id is the
 * same. updatePatterns picks the sprite pattern from the count, the hook flags of the tile, the
 * fluid number or the position, and draw uses those patterns with an animation phase taken from
 * the shared clock. A duration is held either as stored seconds or, while counting down, as an end
 * time in clock milliseconds, and setCountingDown converts between the two.
 */
#include "client/map/item.h"

#include <algorithm>
#include <array>

#include "client/map/map.h"
#include "client/map/map_object_pool.h"
#include "client/map/tile.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/clock.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/painter.h"
#include "graphics/shader_manager.h"

namespace {

// Up to this version items without fluids report subtype 1, later 0.
constexpr uint16_t LastSubTypeOneVersion = 862;
// Servers with this feature number fluids differently from the sprite sheets.
constexpr Vtr::GameFeature GameNewFluids = 47;
// Indexed by the fluid number the server sends; numbers past the end give 0.
constexpr std::array<uint8_t, 21> ServerFluidToSprite{0, 1, 7, 3, 3, 2, 4, 3, 5, 6, 7, 2, 5, 3, 5, 6, 3, 3, 8, 10, 9};

bool isItemId(int id)
{
    // Id 0 and ids past the loaded item types are not items.
    return id > 0 && static_cast<size_t>(id) < g_things.getThingTypes(ThingCategoryItem).size();
}

// The pattern of the count sprites of a 4 x 2 stackable type.
std::pair<uint8_t, uint8_t> countPattern(int count)
{
    // Examples: counts 1 to 4 give x = count - 1 on the first row; 7 gives (0, 1), 30 gives (2,
    // 1), 100 gives (3, 1); 0 or less gives the first sprite.
    if (count <= 0)
        return {0, 0};
    if (count < 5)
        return {static_cast<uint8_t>(count - 1), 0};
    if (count < 10)
        return {0, 1};
    if (count < 25)
        return {1, 1};
    if (count < 50)
        return {2, 1};
    return {3, 1};
}

} // namespace

ItemPtr Item::create(int id)
{
    // Built by the pool allocator and given its id through setId, which checks it.
    auto item = std::allocate_shared<Item>(MapObjectAllocator<Item>());
    item->setId(static_cast<uint16_t>(id));
    return item;
}

ItemPtr Item::clone()
{
    auto copy = std::allocate_shared<Item>(MapObjectAllocator<Item>(), *this);
    copy->shareLuaFieldsTable(*this);
    return copy;
}

void Item::reuseAs(uint16_t id)
{
    m_markedColor = Color();
    m_highlightColor = Color();
    // The scale timer is read only while a duration runs, and setScaleFactor restarts it.
    m_scaleDuration = 0;
    m_scalePercent = 100;
    m_position = Position();
    m_stackPos = -1;
    m_patternX = m_patternY = m_patternZ = 0;
    m_shaderId = 0;
    m_drawable = true;
    m_canAnimate = true;
    m_plainLook = true;
    m_color = Color();
    m_countOrSubType = 0;
    m_durationTime = 0;
    m_durationEnd = 0;
    m_countingDown = false;
    m_charges = 0;
    m_tier = 0;
    m_tooltip.clear();
    // The id is checked again: the catalogue may have been reloaded meanwhile.
    const uint16_t newId = isItemId(id) ? id : 0;
    // The cached type and stack generation are dropped only when the id really changes.
    if (newId != m_id) {
        m_id = newId;
        m_thingType.reset();
        m_stackFactsGeneration = 0;
    }
}

void Item::setId(uint32_t id)
{
    onLookChange();
    // Ids that are not items are stored as 0.
    m_id = isItemId(static_cast<int>(id)) ? static_cast<uint16_t>(id) : 0;
    m_thingType.reset();
    m_stackFactsGeneration = 0;
    // Only a tile sets a stack position: what it knows of its stack's types is out of date now.
    if (m_stackPos >= 0) {
        if (const TilePtr tile = getTile())
            tile->onThingTypeChange();
    }
}

void Item::setCount(int count)
{
    // The count is truncated to 16 bits; the patterns are recomputed from it.
    m_countOrSubType = static_cast<uint16_t>(count);
    updatePatterns();
}

// Items that are not stackable always count 1.
int Item::getCount() const { return isStackable() ? m_countOrSubType : 1; }

int Item::getSubType() const
{
    if (isSplash() || isFluidContainer())
        return m_countOrSubType;
    return g_game.getClientVersion() > LastSubTypeOneVersion ? 0 : 1;
}

void Item::setDurationTime(uint32_t seconds)
{
    m_durationTime = seconds;
    // While counting down, a new duration restarts the end time from now.
    if (m_countingDown)
        m_durationEnd = g_clock.millis() + static_cast<int64_t>(seconds) * 1000;
}

uint32_t Item::getDurationTime() const
{
    if (!m_countingDown)
        return m_durationTime;
    const int64_t left = m_durationEnd - g_clock.millis();
    // Whole seconds left, rounded down: 2500 ms gives 2, and 0 once the end has passed.
    return left > 0 ? static_cast<uint32_t>(left / 1000) : 0;
}

void Item::setCountingDown(bool countingDown)
{
    if (countingDown == m_countingDown)
        return;
    if (countingDown) {
        m_durationEnd = g_clock.millis() + static_cast<int64_t>(m_durationTime) * 1000;
    } else {
        const int64_t left = std::max<int64_t>(0, m_durationEnd - g_clock.millis());
        // Stopping rounds the rest up: 2001 ms left is kept as 3 seconds.
        m_durationTime = static_cast<uint32_t>((left + 999) / 1000);
        m_durationEnd = 0;
    }
    m_countingDown = countingDown;
}

int Item::getClothSlot() const
{
    const ThingType* type = getThingType();
    return type ? type->getClothSlot() : 0;
}

int Item::calculateAnimationPhase() const
{
    const ThingType* type = getThingType();
    return type ? animationPhase(*type) : 0;
}

int Item::animationPhase(const ThingType& type) const
{
    const int64_t phases = type.getAnimationPhases();
    if (phases <= 1 || !m_canAnimate)
        return 0;
    if (Animator* animator = type.getIdleAnimator())
        return animator->getPhase();
    // Ticks of 0 in the setup would divide by zero: they count as 1.
    const int64_t ticks = std::max<int64_t>(g_gameConfig.getItemTicksPerFrame(), 1);
    // The phase comes from the shared clock, so all items of one type animate together. Example: 4
    // phases, 500 ms per frame, clock at 10700 gives 700 / 500 = 1.
    return static_cast<int>((g_clock.millis() % (phases * ticks)) / ticks);
}

void Item::updatePatterns()
{
    onLookChange();
    // Patterns are reset first, so an item with no type keeps zeros.
    m_patternX = m_patternY = m_patternZ = 0;
    const ThingType* type = getThingType();
    if (!type)
        return;
    const int px = std::max(type->getNumPatternX(), 1);
    const int py = std::max(type->getNumPatternY(), 1);
    const int pz = std::max(type->getNumPatternZ(), 1);

    // Only stackable types with exactly 4 x 2 patterns show their count.
    if (type->isStackable() && px == 4 && py == 2) {
        std::tie(m_patternX, m_patternY) = countPattern(m_countOrSubType);
        return;
    }
    if (type->isHangable()) {
        if (const TilePtr tile = getTile()) {
            // A south hook takes x = 1 and an east hook x = 2, each only if the type has that many
            // patterns; the position is not used for hangables.
            if (tile->hasFlag(TileHookSouth))
                m_patternX = px >= 2 ? 1 : 0;
            else if (tile->hasFlag(TileHookEast))
                m_patternX = px >= 3 ? 2 : 0;
        }
        return;
    }
    if (type->isSplash() || type->isFluidContainer()) {
        int fluid = m_countOrSubType;
        if (g_game.getFeature(GameNewFluids))
            fluid = static_cast<size_t>(fluid) < ServerFluidToSprite.size() ? ServerFluidToSprite[fluid] : 0;
        // Example: fluid 6 with 4 x 2 patterns gives x = 2, y = 1.
        m_patternX = static_cast<uint8_t>((fluid % 4) % px);
        m_patternY = static_cast<uint8_t>((fluid / 4) % py);
        return;
    }
    // Most types have a single pattern each way: no division for those.
    m_patternX = px > 1 ? static_cast<uint8_t>(m_position.x % px) : 0;
    m_patternY = py > 1 ? static_cast<uint8_t>(m_position.y % py) : 0;
    m_patternZ = pz > 1 ? static_cast<uint8_t>(m_position.z % pz) : 0;
}

int Item::getExactSize(int layer, int, int, int, int)
{
    ThingType* type = getThingType();
    // The patterns passed in are ignored; the item's own are used.
    return type ? type->getExactSize(layer, m_patternX, m_patternY, m_patternZ, calculateAnimationPhase()) : 0;
}

void Item::draw(const Point& dest, bool drawThings, LightView* lightView)
{
    // Every item of the view passes here each frame: the type and the pool are looked up once, the type
    // without the virtual call.
    ThingType* type = m_thingType.get(m_id, ThingCategoryItem);
    if (!type || !canDrawType(*type, m_color) || isHiddenByAttachedEffect())
        return;
    // Most items do not animate: no call for them.
    const int phase = type->getAnimationPhases() > 1 ? animationPhase(*type) : 0;
    DrawPool* pool = g_drawPool.getCurrentPool();
    const bool attached = hasAttachedEffects();
    // Nearly every item shows only its sprite: no shader, overlay or effect to set up around it.
    if (hasPlainLook() && !attached && getAttachedParticleEffects().empty()) {
        // The pool resets its one-time state after each draw.
        type->draw(dest, 0, m_patternX, m_patternY, m_patternZ, phase, m_color, drawThings, lightView);
        if (pool)
            pool->resetOnlyOnce();
        return;
    }

    // Attached effects are drawn once before the sprite (false) and once after it (true).
    if (attached)
        drawAttachedEffect(dest, dest, lightView, false);
    if (m_shaderId > 0 && pool)
        pool->setShaderProgram(getShader(), true);
    type->draw(dest, 0, m_patternX, m_patternY, m_patternZ, phase, m_color, drawThings, lightView);
    if (pool)
        pool->resetOnlyOnce();
    if (attached)
        drawAttachedEffect(dest, dest, lightView, true);
    if (!getAttachedParticleEffects().empty())
        drawAttachedParticlesEffect(dest);

    // A marked item never shows its highlight.
    if (!isMarked() && !isHighlighted())
        return;
    const Color overlay = isMarked() ? getPulsingMarkColor() : getPulsingHighlightColor();
    // A white overlay would change nothing, so it is skipped.
    if (overlay == Color::white)
        return;
    if (pool && g_painter)
        pool->setShaderProgram(g_painter->getReplaceColorProgram(), true);
    // The sprite is drawn again with the replace-colour shader in the overlay colour, and without
    // the light view so no second light is added.
    type->draw(dest, 0, m_patternX, m_patternY, m_patternZ, phase, overlay, drawThings, nullptr);
    if (pool)
        pool->resetOnlyOnce();
}

void Item::drawLight(const Point& dest, LightView* lightView)
{
    // Without a light view nothing is drawn, not even attached light effects.
    if (!lightView)
        return;
    if (ThingType* type = getThingType())
        type->draw(dest, 0, m_patternX, m_patternY, m_patternZ, 0, Color::white, false, lightView);
    drawAttachedLightEffect(dest, lightView);
}
