/*
 * Sets up and draws a missile's flight. setPath is the entry point. It picks one of eight compass
 * directions from the angle of the step, and setDirection turns that direction into a pattern
 * cell. setPath then derives the duration, the pixel delta and the 8-bit distance, restarts the
 * flight timer and schedules the missile's own removal. draw moves the sprite along the delta by
 * getFraction, the elapsed share of that duration. Until setPath runs the duration is 0, so the
 * fraction is 1 and the delta is zero, and the missile is drawn at dest without an offset.
 */
#include "client/map/missile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "client/map/map.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game_config.h"
#include "client/world/client.h"
#include "core/clamped_cast.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "graphics/draw_pool_manager.h"

namespace {

// The compass sectors from east counter-clockwise, 45 degrees each, centred on their direction.
constexpr Vtr::Direction SectorDirections[] = {Vtr::East, Vtr::NorthEast, Vtr::North, Vtr::NorthWest,
                                               Vtr::West, Vtr::SouthWest, Vtr::South, Vtr::SouthEast};

// A map view's extents around its centre are 8-bit: no view shows two squares further apart in x or in y. A
// longer flight is never seen, only timed.
constexpr int64_t MaxFlightSpan = 2 * 255;
// The distance is kept in 8 bits.
constexpr double MaxStoredDistance = 255.0;

} // namespace

void Missile::setId(uint32_t id)
{
    // Id 0 and ids at or past the count of loaded missile types both become 0.
    const bool known = id > 0 && id < g_things.getThingTypes(ThingCategoryMissile).size();
    m_id = known ? static_cast<uint16_t>(id) : 0;
}

ThingType* Missile::getThingType() const { return g_things.getRawThingType(m_id, ThingCategoryMissile); }

void Missile::setPath(const Position& from, const Position& to)
{
    m_position = from;
    // In 64 bits: the squares of far-apart coordinates pass 32 bits.
    const int64_t dx = int64_t{to.x} - from.x;
    const int64_t dy = int64_t{to.y} - from.y;
    // Each removal event holds this shared pointer, which keeps the missile alive until the event
    // has taken it off the map.
    auto self = std::static_pointer_cast<Missile>(selfAsLuaObject());
    if (dx == 0 && dy == 0) {
        // A flight to its own square is queued for removal rather than removed inside this call.
        g_dispatcher.addEvent([self] { g_map.removeThing(self); });
        return;
    }
    // This is checked before the squares are taken. At most 510 per axis keeps dx * dx + dy * dy
    // far inside 64 bits and keeps the int casts of the delta below exact.
    if (std::abs(dx) > MaxFlightSpan || std::abs(dy) > MaxFlightSpan) {
        g_logger.error("Missile {} from {} to {} skipped: no map view spans a flight that long", m_id,
                       from.toString(), to.toString());
        g_dispatcher.addEvent([self] { g_map.removeThing(self); });
        return;
    }
    const int64_t squared = dx * dx + dy * dy;
    const float distance = std::sqrt(static_cast<float>(squared));

    // y is negated because it grows southward, so north is 90 degrees. Adding 22.5 centres each
    // 45-degree sector. dx 3, dy -1 gives 18.4 degrees, then (18.4 + 22.5) / 45 = 0.9, sector 0,
    // east. dx 1, dy -1 gives 45 degrees, 1.5, sector 1, northeast. Angles from 337.5 up give
    // sector 8, which % 8 folds back to east.
    double angle = std::atan2(static_cast<double>(-dy), static_cast<double>(dx));
    if (angle < 0)
        angle += 2 * std::numbers::pi;
    const double degrees = angle * 180.0 / std::numbers::pi;
    const int sector = static_cast<int>(std::floor((degrees + 22.5) / 45.0)) % 8;
    setDirection(SectorDirections[sector]);

    // Ticks of 0 in the setup count as 1.
    const float ticks = std::max<uint16_t>(g_gameConfig.getMissileTicksPerFrame(), 1);
    // The duration grows with the square root of the distance. dx 3, dy 4 gives distance 5, and at
    // 10 ticks per frame sqrt(5) * 10 * 2 = 44.7, which the removal event below truncates to 44.
    m_duration = std::sqrt(distance) * ticks * 2.0f;
    const int spriteSize = g_gameConfig.getSpriteSize();
    // The delta is whole squares times the sprite size: dx 3, dy -1 with a sprite size of 32 gives
    // (96, -32).
    m_delta = Point(static_cast<int>(dx) * spriteSize, static_cast<int>(dy) * spriteSize);
    // Restarted here so that getFraction counts from the start of this flight.
    m_flightTimer.restart();
    // The true distance, up to sqrt(2) * 510, is clamped to 255 before the narrowing cast.
    m_distance = static_cast<uint8_t>(std::min(std::sqrt(static_cast<double>(squared)), MaxStoredDistance));
    g_dispatcher.scheduleEvent([self] { g_map.removeThing(self); }, static_cast<int32_t>(m_duration));
}

void Missile::setDirection(Vtr::Direction direction)
{
    m_direction = direction;
    // The pattern is a 3 by 3 grid, x from west (0) to east (2) and y from north (0) to south (2).
    // An invalid direction takes the centre cell.
    switch (direction) {
        case Vtr::North: m_patternX = 1; m_patternY = 0; break;
        case Vtr::East: m_patternX = 2; m_patternY = 1; break;
        case Vtr::South: m_patternX = 1; m_patternY = 2; break;
        case Vtr::NorthEast: m_patternX = 2; m_patternY = 0; break;
        case Vtr::SouthEast: m_patternX = 2; m_patternY = 2; break;
        case Vtr::SouthWest: m_patternX = 0; m_patternY = 2; break;
        case Vtr::NorthWest: m_patternX = 0; m_patternY = 0; break;
        case Vtr::West: m_patternX = 0; m_patternY = 1; break;
        default: m_patternX = 1; m_patternY = 1; break;
    }
}

float Missile::getFraction() const
{
    if (m_duration <= 0.0f)
        return 1.0f;
    // A draw between the end of the flight and the removal event sees a value above 1 and places
    // the sprite beyond the delta.
    return static_cast<float>(m_flightTimer.ticksElapsed()) / m_duration;
}

void Missile::draw(const Point& dest, bool drawThings, LightView* lightView)
{
    ThingType* type = getThingType();
    if (!canDraw() || isHiddenByAttachedEffect() || !type || type->isNull() || type->getAnimationPhases() == 0)
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    const float fraction = getFraction();
    // Draw order and opacity are set only for the map pool. An alpha kind at or above the count of
    // effect sources draws fully opaque.
    if (g_drawPool.getCurrentType() == DrawPoolType::MAP) {
        pool->setDrawOrder(FourthDrawOrder);
        const float opacity = m_alphaKind < Client::EffectSourceCount ? g_client.getMissileAlpha(m_alphaKind) : 1.0f;
        if (drawThings && opacity < 1.0f)
            pool->setOpacity(opacity, true);
    }
    if (drawThings && m_shaderId > 0)
        pool->setShaderProgram(getShader(), true);
    const float scale = pool->getScaleFactor();
    // The delta is multiplied by the fraction and truncated, then multiplied by the pool scale.
    // Delta (96, -32) halfway at scale 2 gives (48, -16), then (96, -32).
    const Point offset(stdext::clampedCast<int>(stdext::clampedCast<int>(m_delta.x * fraction) * scale),
                       stdext::clampedCast<int>(stdext::clampedCast<int>(m_delta.y * fraction) * scale));
    type->draw(dest + offset, 0, m_patternX, m_patternY, 0, 0, Color::white, drawThings, lightView);
    // Put back to the first draw order in whichever pool is current, including pools where the
    // fourth order was never set.
    pool->setDrawOrder(FirstDrawOrder);
}
