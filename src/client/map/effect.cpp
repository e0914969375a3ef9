/*
 * Times and draws one magic effect on a tile. onAppear fixes the duration, from the type's idle
 * animator with enhanced animations or else from ticks per frame times phases, restarts the
 * animation timer and, unless the effect is permanent, schedules its removal from the map after
 * that duration. waitFor lets a newer effect start only after an older one on the same tile has
 * played for a while, storing a delay that draw honours. draw picks the frame from the same timer
 * and the sprite pattern from the position relative to the map centre, setting the map opacity and
 * shader first.
 */
#include "client/map/effect.h"

#include <algorithm>

#include "client/map/draw_optimization.h"
#include "client/map/map.h"
#include "client/things/thing_type_manager.h"
#include "client/world/client.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "graphics/draw_pool_manager.h"

namespace {

// Effect types bring their own animation timing.
constexpr Vtr::GameFeature EnhancedAnimationsFeature = 59;
// Effect patterns count from the map's centre instead of the absolute position.
constexpr Vtr::GameFeature GameMapCentredEffectPatterns = 80;
// The one effect that plays four times slower.
constexpr uint32_t SlowEffectId = 33;

// Ticks of 0 in the setup would divide by zero: they count as 1.
uint16_t effectTicks(uint32_t id)
{
    const uint16_t ticks = std::max<uint16_t>(g_gameConfig.getEffectTicksPerFrame(), 1);
    // Example: 75 ms per frame in the setup gives 300 ms for the slow effect.
    return static_cast<uint16_t>(id == SlowEffectId ? ticks * 4 : ticks);
}

bool optimizingEffects() { return g_app.isForcingEffectOptimization() || isApplicationOptimizing(); }

} // namespace

void Effect::setId(uint32_t id)
{
    // Id 0 and ids past the loaded effect types are ignored; the previous id stays.
    if (id > 0 && id < g_things.getThingTypes(ThingCategoryEffect).size())
        m_id = static_cast<uint16_t>(id);
}

ThingType* Effect::getThingType() const { return g_things.getRawThingType(m_id, ThingCategoryEffect); }

void Effect::setPosition(const Position& position, uint8_t stackPos)
{
    if (m_id == 0)
        return;
    Thing::setPosition(position, stackPos);
    const int px = getNumPatternX();
    const int py = getNumPatternY();
    // The effect still gets pattern 0 each way after the warning.
    if (px == 0 || py == 0)
        g_logger.warning("Failed to send magic effect {}. No sprites declared.", m_id);
    m_patternX = static_cast<uint8_t>(static_cast<uint32_t>(position.x) % std::max(px, 1));
    m_patternY = static_cast<uint8_t>(static_cast<uint32_t>(position.y) % std::max(py, 1));
}

void Effect::onAppear()
{
    if (g_game.getFeature(EnhancedAnimationsFeature)) {
        Animator* animator = getIdleAnimator();
        if (!animator)
            return;
        m_duration = static_cast<uint16_t>(animator->getTotalDuration());
        // A loop count of 0 or -1 means the effect plays for ever and is never removed.
        if (animator->getLoopCount() == 0 || animator->getLoopCount() == -1)
            m_permanent = true;
    } else {
        // Example: 75 ms per frame and 10 phases last 750 ms, truncated to 16 bits.
        m_duration = static_cast<uint16_t>(effectTicks(m_id) * getAnimationPhases());
    }
    m_animationTimer.restart();
    if (m_permanent)
        return;
    auto self = std::static_pointer_cast<Effect>(selfAsLuaObject());
    // The event holds the effect until it removes it.
    g_dispatcher.scheduleEvent([self] { g_map.removeThing(self); }, m_duration);
}

bool Effect::waitFor(const EffectPtr& other)
{
    const int64_t elapsed = other->getElapsed();
    Animator* animator = getIdleAnimator();
    // Id 0 is not the slow effect, so this is the plain ticks per frame.
    const uint16_t ticks = animator ? static_cast<uint16_t>(animator->getMinDuration()) : effectTicks(0);
    uint8_t rounds = static_cast<uint8_t>(getAnimationPhases() / 3);
    if (rounds == 0)
        rounds = 1;
    const uint16_t limit = static_cast<uint16_t>(rounds * ticks);
    // Example: 9 phases give 3 rounds; at 75 ms the limit is 225 ms, and an older effect that has
    // run no longer than that gives false with no delay set.
    if (elapsed <= limit)
        return false;
    const float divisor = optimizingEffects() ? 1.5f : 3.0f;
    // The delay runs to a third of the older effect's duration (two thirds while optimising):
    // duration 900 and 250 ms elapsed give 50 ms; past that point it is 0.
    const int64_t delay = static_cast<int64_t>(other->getDuration() / divisor) - elapsed;
    m_delay = static_cast<uint16_t>(std::max<int64_t>(delay, 0));
    return true;
}

int Effect::getAnimationPhase()
{
    if (!m_canAnimate)
        return 0;
    if (g_game.getFeature(EnhancedAnimationsFeature)) {
        Animator* animator = getIdleAnimator();
        return animator ? animator->getPhaseAt(m_animationTimer, 1.0f) : 0;
    }
    const int phases = getAnimationPhases();
    if (phases <= 0)
        return 0;
    const int64_t phase = m_animationTimer.ticksElapsed() / effectTicks(m_id);
    // Counts frames from the timer and holds the last one instead of wrapping: 400 ms at 75 ms per
    // frame with 10 phases gives 5.
    return static_cast<int>(std::min<int64_t>(phases - 1, phase));
}

void Effect::draw(const Point& dest, bool drawThings, LightView* lightView)
{
    if (!canDraw() || isHiddenByAttachedEffect())
        return;
    // The delay from waitFor counts from onAppear, where the timer restarted.
    if (m_animationTimer.ticksElapsed() < m_delay)
        return;
    int phase = 0;
    if (m_canAnimate) {
        if (g_game.getFeature(EnhancedAnimationsFeature)) {
            Animator* animator = getIdleAnimator();
            // With enhanced animations an effect without an idle animator is not drawn at all.
            if (!animator)
                return;
            phase = animator->getPhaseAt(m_animationTimer, 1.0f);
        } else {
            phase = getAnimationPhase();
        }
    }

    ThingType* type = getThingType();
    if (!type || type->isNull() || type->getAnimationPhases() == 0)
        return;
    const int px = std::max(type->getNumPatternX(), 1);
    const int py = std::max(type->getNumPatternY(), 1);
    const Position central = g_map.getCentralPosition();
    const int dx = m_position.x - central.x;
    const int dy = m_position.y - central.y;
    int x;
    int y;
    if (g_game.getFeature(GameMapCentredEffectPatterns)) {
        // Example: dx = -3 and px = 2 give (-1 + 2) % 2 = 1.
        x = (dx % px + px) % px;
        y = (dy % py + py) % py;
    } else {
        // Here dx is taken as unsigned and the result mirrored: with dx = -3 and px = 2, r = 1 and
        // x = 0.
        const uint32_t r = static_cast<uint32_t>(dx) % static_cast<uint32_t>(px);
        x = static_cast<int>(((1 - static_cast<int64_t>(r)) % px + px) % px);
        y = static_cast<int>(static_cast<uint32_t>(dy) % static_cast<uint32_t>(py));
    }

    if (drawThings) {
        if (DrawPool* pool = g_drawPool.getCurrentPool()) {
            // Opacity below 1 is applied only inside the map pool and for an alpha kind the client
            // knows.
            if (g_drawPool.getCurrentType() == DrawPoolType::MAP && m_alphaKind < Client::EffectSourceCount) {
                const float opacity = g_client.getEffectAlpha(m_alphaKind);
                if (opacity < 1.0f)
                    pool->setOpacity(opacity, true);
            }
            if (m_shaderId > 0)
                pool->setShaderProgram(getShader(), true);
        }
    }
    type->draw(dest, 0, x, y, 0, phase, Color::white, drawThings, lightView);
}
