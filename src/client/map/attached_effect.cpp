/*
 * Builds, clones, animates and draws attached effects. A prototype, from create or registered with
 * the manager, holds only settings, and clone gives each use its own frame and timers and loads
 * its image. Each draw picks the entry of the current direction and returns early on a call for
 * the other side. It then advances the phase and the loop count, and applies the shader, opacity
 * and pulse or fade waves to the pool. Finally it places the sprite with the offsets, the move
 * offset and the bounce, and draws the children at the same destination.
 */
#include "client/map/attached_effect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "client/things/thing_type_manager.h"
#include "client/view/light_view.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"
#include "core/clock.h"
#include "core/logger.h"
#include "graphics/animated_texture.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/shader_manager.h"
#include "graphics/texture_manager.h"

namespace {

// True only for an id inside the loaded type list of a category below the invalid one; id 0 is
// refused.
bool isLoadedThing(uint16_t thingId, ThingCategory category)
{
    return category < ThingInvalidCategory && thingId > 0 && thingId < g_things.getThingTypes(category).size();
}

} // namespace

AttachedEffectPtr AttachedEffect::create(uint16_t thingId, ThingCategory category)
{
    if (!isLoadedThing(thingId, category)) {
        g_logger.error("AttachedEffectManager::getInstance({}, {}): invalid thing with id or category.", thingId,
                       static_cast<int>(category));
        return nullptr;
    }
    auto effect = std::make_shared<AttachedEffect>();
    effect->setThing(thingId, category);
    return effect;
}

// Children are copied as pointers, so a clone draws the same child objects as its prototype and
// its other clones. The frame and every timer start over, so the clone's animation, waves and move
// begin when it is cloned. The texture is looked up only here, which is why prototypes keep a null
// texture.
AttachedEffectPtr AttachedEffect::clone()
{
    auto copy = std::make_shared<AttachedEffect>(*this);
    copy->m_frame = 0;
    copy->m_animationTimer.restart();
    copy->m_bounce.timer.restart();
    copy->m_pulse.timer.restart();
    copy->m_fade.timer.restart();
    if (!m_imagePath.empty()) {
        copy->m_texture = g_textures.getTexture(m_imagePath, m_smooth);
        if (copy->m_texture && copy->m_texture->isAnimatedTexture())
            std::static_pointer_cast<AnimatedTexture>(copy->m_texture)->restart();
    }
    // Script fields set on the prototype are seen through every clone.
    copy->shareLuaFieldsTable(*this);
    return copy;
}

void AttachedEffect::setThing(uint16_t thingId, ThingCategory category)
{
    m_thingId = thingId;
    m_thingCategory = category;
}

void AttachedEffect::setImage(const std::string& path, bool smooth)
{
    m_imagePath = path;
    m_smooth = smooth;
}

void AttachedEffect::setDirection(Vtr::Direction direction)
{
    // Clamping to NorthWest keeps the direction within the eight entries of m_directions, so draw
    // never indexes past them.
    m_direction = std::min(direction, Vtr::NorthWest);
}

void AttachedEffect::setOnTop(bool onTop)
{
    for (auto& entry : m_directions)
        entry.onTop = onTop;
}

void AttachedEffect::setOnTopByDir(uint8_t direction, bool onTop)
{
    if (direction >= DirectionCount) {
        g_logger.warning("AttachedEffect::setOnTopByDir: invalid direction {}", direction);
        return;
    }
    m_directions[direction].onTop = onTop;
}

void AttachedEffect::setOffset(int16_t x, int16_t y)
{
    for (auto& entry : m_directions) {
        entry.offsetX = x;
        entry.offsetY = y;
    }
}

void AttachedEffect::setDirOffset(uint8_t direction, int8_t x, int8_t y, bool onTop)
{
    if (direction >= DirectionCount) {
        g_logger.warning("AttachedEffect::setDirOffset: invalid direction {}", direction);
        return;
    }
    // The int8 offsets widen into the entry's 32-bit fields, and onTop replaces the side set
    // before for this direction.
    m_directions[direction] = {onTop, x, y};
}

Point AttachedEffect::getOffset(uint8_t direction) const
{
    const DirectionEntry& entry = m_directions[std::min<uint8_t>(direction, DirectionCount - 1)];
    return Point(entry.offsetX, entry.offsetY);
}

// A triangle wave. k counts time in steps of speed/100 ticks, so speed 200 moves half as fast as
// 100. r runs from 0 to 2h, and the result climbs from m to m+h while r goes to h, then falls
// back. Example: minimum 2, height 10, speed 100, scale 1, 15 ticks in: k 15, p 20, r 15, value 10
// - 5 + 2 = 7. active() keeps speed from being 0 here.
int AttachedEffect::Wave::value(float scale) const
{
    if (!active())
        return 0;
    const float m = minimum * scale;
    const float h = height * scale;
    // In double: as a float the millis would step by 32 ms once the wave ran for 100 hours.
    const auto k = stdext::clampedCast<int64_t>(static_cast<double>(timer.ticksElapsed()) / (speed / 100.0));
    const auto p = stdext::clampedCast<int64_t>(2 * h);
    // A wave too small to have a period stays flat.
    if (p == 0)
        return 0;
    const auto r = static_cast<float>(k % p);
    return stdext::clampedCast<int>(h - std::abs(h - r) + m);
}

// The offset is in pixels: moving from x 100 to x 102 with 32-pixel sprites gives 64. draw adds
// the share of it that the duration has elapsed, timed on the animation timer restarted here.
void AttachedEffect::move(const Position& from, const Position& to)
{
    const float spriteSize = g_gameConfig.getSpriteSize();
    // A script may move between any positions: the distance is taken in 64 bits and the offset saturates.
    m_moveOffset = Point(stdext::clampedCast<int>(static_cast<float>(int64_t{to.x} - from.x) * spriteSize),
                         stdext::clampedCast<int>(static_cast<float>(int64_t{to.y} - from.y) * spriteSize));
    m_animationTimer.restart();
}

ThingType* AttachedEffect::getThingType() const
{
    return m_thingId > 0 ? g_things.getRawThingType(m_thingId, m_thingCategory) : nullptr;
}

void AttachedEffect::setShader(const std::string& name) { m_shader = g_shaders.getShader(name); }

// Image effects take their frame from the animated texture, and static images stay on 0. Thing
// effects use the type's idle animator, or its main animator when it always animates, at the
// effect's speed.
int AttachedEffect::getCurrentPhase()
{
    if (m_texture) {
        if (m_texture->isAnimatedTexture())
            std::static_pointer_cast<AnimatedTexture>(m_texture)->get(m_frame, m_animationTimer);
        return static_cast<int>(m_frame);
    }
    if (!m_imagePath.empty())
        return 0;
    const ThingType* type = getThingType();
    if (!type)
        return 0;
    Animator* animator = type->getIdleAnimator();
    if (!animator && type->isAnimateAlways())
        animator = type->getAnimator();
    const float speed = m_speed / 100.0f;
    if (animator)
        return animator->getPhaseAt(m_animationTimer, speed);

    const int phases = type->getAnimationPhases();
    if (phases <= 0 || speed <= 0.0f)
        return 0;
    // Without an animator, effect sprites step one phase per effect ticks-per-frame divided by
    // speed, and restart the timer on the last phase so the cycle repeats. Example: with 4 phases,
    // 75 ticks and speed 1, 160 ticks in gives phase 2; 230 gives phase 3, and the next call
    // starts again from 0.
    if (m_thingCategory == ThingCategoryEffect) {
        const int ticks = std::max(static_cast<int>(g_gameConfig.getEffectTicksPerFrame() / speed), 1);
        const int phase = static_cast<int>(std::min<int64_t>(phases - 1, m_animationTimer.ticksElapsed() / ticks));
        if (phase == phases - 1)
            m_animationTimer.restart();
        return phase;
    }
    // Creatures that always animate follow the global clock, so every such effect shows the same
    // phase. With 4 phases at speed 1, each phase lasts 250 ms and the cycle lasts 1 s.
    if (m_thingCategory == ThingCategoryCreature && type->isAnimateAlways()) {
        const int ticks = std::max(static_cast<int>(std::round(1000.0f / phases / speed)), 1);
        return static_cast<int>((g_clock.millis() % (static_cast<int64_t>(phases) * ticks)) / ticks);
    }
    return 0;
}

bool AttachedEffect::advanceRounds() { return countRound(getCurrentPhase()); }

// A negative loop never ends. Otherwise each change of phase to 0 uses up one round: with loop 1
// and phases 1, 2, 3, 0, the loop drops to 0 and the call returns false. A phase of 0 on the first
// call is no change, since m_lastPhase starts at 0.
bool AttachedEffect::countRound(int phase)
{
    if (m_loop >= 0 && phase != m_lastPhase) {
        m_lastPhase = static_cast<uint8_t>(phase);
        if (phase == 0)
            --m_loop;
    }
    return m_loop != 0;
}

void AttachedEffect::draw(const Point& dest, bool onTop, LightView* lightView, bool drawThings)
{
    // Transforming effects draw nothing here, children included.
    if (m_transform)
        return;
    ThingType* type = getThingType();
    // With neither an image texture nor a thing type, the effect only groups its children.
    if (!m_texture && !type) {
        if (drawThings)
            drawChildren(dest, onTop, lightView);
        return;
    }
    const DirectionEntry& entry = m_directions[std::min<uint8_t>(m_direction, DirectionCount - 1)];
    // The call for the other side returns here, before the round counting, so a pass over both
    // sides counts the effect once.
    if (entry.onTop != onTop)
        return;
    if (!m_canDrawOnUI && g_drawPool.getCurrentType() == DrawPoolType::FOREGROUND)
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;

    const int phase = getCurrentPhase();
    if (!countRound(phase))
        return;
    // A thing type without phases has nothing to draw, though its round was already counted.
    if (!m_texture && (type->isNull() || type->getAnimationPhases() == 0))
        return;

    // Pulse adds value/100 to the scale, so a pulse of height 50 at scale 1 grows the effect up to
    // 1.5. Fade sets the opacity to value/100, so minimum 50 and height 50 swing it between 0.5
    // and 1. Both are undone after the sprite is drawn.
    const float originalScale = pool->getScaleFactor();
    if (drawThings) {
        if (m_shader)
            pool->setShaderProgram(m_shader, true);
        if (m_opacity < 100)
            pool->setOpacity(m_opacity / 100.0f, true);
        if (m_pulse.active())
            pool->setScaleFactor(m_pulse.value(originalScale) / 100.0f + originalScale);
        if (m_fade.active())
            pool->setOpacity(std::clamp(m_fade.value(originalScale) / 100.0f, 0.0f, 1.0f));
    }

    const float scale = pool->getScaleFactor();
    // The offsets are subtracted after scaling with the pulsed scale. The move offset is added in
    // proportion to elapsed time over duration, or whole at once when there is no duration.
    Point point =
        dest - Point(stdext::clampedCast<int>(entry.offsetX * scale), stdext::clampedCast<int>(entry.offsetY * scale));
    if (m_moveOffset.x != 0 || m_moveOffset.y != 0) {
        const float done = m_duration > 0 ? std::min(1.0f, static_cast<float>(m_animationTimer.ticksElapsed()) / m_duration)
                                          : 1.0f;
        point += Point(stdext::clampedCast<int>(static_cast<int>(m_moveOffset.x * done) * scale),
                       stdext::clampedCast<int>(static_cast<int>(m_moveOffset.y * done) * scale));
    }
    // Bounce lifts the effect up and to the left by the wave value.
    if (m_bounce.active()) {
        const int bounce = m_bounce.value(scale);
        point -= Point(bounce, bounce);
    }
    // The light sits at dest, not at the offset point.
    if (lightView && m_light.intensity > 0)
        lightView->addLightSource(dest, m_light, 1.0f);

    // The effect's draw order counts only on the map pool, and the previous order is put back
    // afterwards.
    const uint8_t previousOrder = pool->getDrawOrder();
    if (g_drawPool.getCurrentType() == DrawPoolType::MAP)
        pool->setDrawOrder(m_drawOrder);
    if (m_texture) {
        if (drawThings) {
            // A size of -1 by -1 means the texture's own size.
            const Size own = m_size == Size(-1, -1) ? m_texture->getSize() : m_size;
            const int w = stdext::clampedCast<int>(own.width() * scale);
            const int h = stdext::clampedCast<int>(own.height() * scale);
            TexturePtr frame = m_texture;
            if (m_texture->isAnimatedTexture())
                frame = std::static_pointer_cast<AnimatedTexture>(m_texture)->get(m_frame, m_animationTimer);
            if (frame)
                g_drawPool.addTexturedRect(Rect(point, point + Point(w - 1, h - 1)), frame,
                                           Rect(Point(0, 0), frame->getSize()), Color::white);
        }
    } else {
        type->draw(point, 0, m_direction, 0, 0, phase, Color::white, drawThings, lightView);
    }
    pool->setDrawOrder(previousOrder);

    // In a light-only pass the waves were never applied, so nothing is undone and the children are
    // skipped.
    if (!drawThings)
        return;
    if (m_pulse.active())
        pool->setScaleFactor(originalScale);
    if (m_fade.active())
        pool->setOpacity(1.0f);
    // Children are drawn at the owner's destination, not at this effect's offset point, and always
    // with drawThings true.
    drawChildren(dest, onTop, lightView);
}

void AttachedEffect::drawChildren(const Point& dest, bool onTop, LightView* lightView)
{
    for (const AttachedEffectPtr& child : m_children)
        child->draw(dest, onTop, lightView, true);
}
