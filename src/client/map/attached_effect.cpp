#include "client/map/attached_effect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "client/things/thing_type_manager.h"
#include "client/world/game_config.h"
#include "core/clock.h"
#include "core/logger.h"

namespace {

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

AttachedEffectPtr AttachedEffect::clone()
{
    auto copy = std::make_shared<AttachedEffect>(*this);
    copy->m_frame = 0;
    copy->m_animationTimer.restart();
    copy->m_bounce.timer.restart();
    copy->m_pulse.timer.restart();
    copy->m_fade.timer.restart();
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
    m_directions[direction] = {onTop, x, y};
}

Point AttachedEffect::getOffset(uint8_t direction) const
{
    const DirectionEntry& entry = m_directions[std::min<uint8_t>(direction, DirectionCount - 1)];
    return Point(entry.offsetX, entry.offsetY);
}

int AttachedEffect::Wave::value(float scale) const
{
    if (!active())
        return 0;
    const float m = minimum * scale;
    const float h = height * scale;
    const auto k = static_cast<int64_t>(static_cast<float>(timer.ticksElapsed()) / (speed / 100.0f));
    const auto p = static_cast<int64_t>(2 * h);
    // A wave too small to have a period stays flat.
    if (p == 0)
        return 0;
    const auto r = static_cast<float>(k % p);
    return static_cast<int>(h - std::abs(h - r) + m);
}

void AttachedEffect::move(const Position& from, const Position& to)
{
    const float spriteSize = g_gameConfig.getSpriteSize();
    m_moveOffset = Point(static_cast<int>((to.x - from.x) * spriteSize),
                         static_cast<int>((to.y - from.y) * spriteSize));
    m_animationTimer.restart();
}

ThingType* AttachedEffect::getThingType() const
{
    return m_thingId > 0 ? g_things.getRawThingType(m_thingId, m_thingCategory) : nullptr;
}

int AttachedEffect::getCurrentPhase()
{
    // Animated images wait for the texture manager: they show their first frame.
    if (!m_imagePath.empty())
        return static_cast<int>(m_frame);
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
    if (m_thingCategory == ThingCategoryEffect) {
        const int ticks = std::max(static_cast<int>(g_gameConfig.getEffectTicksPerFrame() / speed), 1);
        const int phase = static_cast<int>(std::min<int64_t>(phases - 1, m_animationTimer.ticksElapsed() / ticks));
        if (phase == phases - 1)
            m_animationTimer.restart();
        return phase;
    }
    if (m_thingCategory == ThingCategoryCreature && type->isAnimateAlways()) {
        const int ticks = std::max(static_cast<int>(std::round(1000.0f / phases / speed)), 1);
        return static_cast<int>((g_clock.millis() % (static_cast<int64_t>(phases) * ticks)) / ticks);
    }
    return 0;
}

bool AttachedEffect::advanceRounds()
{
    const int phase = getCurrentPhase();
    if (m_loop >= 0 && phase != m_lastPhase) {
        m_lastPhase = static_cast<uint8_t>(phase);
        if (phase == 0)
            --m_loop;
    }
    return m_loop != 0;
}
