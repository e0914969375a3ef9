// Creature steps: timing from speed and ground speed, the pixel progress and walk animation of a step,
// the tile that draws the creature while it crosses, static walking and jumps.
#include <algorithm>
#include <cmath>

#include "client/map/creature.h"
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/map/tile.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "client/world/world_lua_values.h"
#include "ui/css_length.h"
#include "core/clamped_cast.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "lua/lua_interface.h"

namespace {

// The speed formula of servers that send its coefficients.
constexpr Vtr::GameFeature GameNewSpeedLaw = 36;
// Creature types bring their own frame timing: walk frames keep every animation phase, take a
// longer minimum time each and fit more frames into a step.
constexpr Vtr::GameFeature GameEnhancedAnimations = 59;
// With this feature a creature that changes height during a step is drawn at a height between the
// two tiles instead of the height of the tile it is drawn on.
constexpr Vtr::GameFeature GameMapDrawGroundFirst = 115;
// With this feature the type's displacement is left out when the tile that draws a walking
// creature is chosen.
constexpr Vtr::GameFeature GameNegativeOffset = 116;
// Ground speed used when the target square has no tile or its ground reports 0.
constexpr uint16_t GroundSpeedWithoutTile = 150;
// Upper bound, in milliseconds, on the pause between two walk updates of a creature the camera
// does not follow.
constexpr uint16_t MaxWalkUpdateInterval = 16;
// From this client version (or when the setup forces it) a step's interval is rounded up to a
// whole number of server beats.
constexpr uint16_t NewWalkingFormulaVersion = 860;
// Up to this version a diagonal step takes exactly twice a straight one, whatever the setup says.
constexpr uint16_t OldDiagonalVersion = 810;

// Slow creatures and large diagonal factors give steps longer than the 16-bit duration holds: they take the
// longest one instead of wrapping (or of an out-of-range conversion for a double).
uint16_t clampedStepDuration(double milliseconds) { return stdext::clampedCast<uint16_t>(milliseconds); }

bool isDiagonal(Vtr::Direction direction)
{
    return direction == Vtr::NorthEast || direction == Vtr::SouthEast || direction == Vtr::SouthWest ||
        direction == Vtr::NorthWest;
}

} // namespace

// Judged by the direction of the last step, not the facing: a turn queued during the step may
// change the facing without changing the step.
bool Creature::isDiagonalStep() const { return isDiagonal(m_lastStepDirection); }

void Creature::setSpeed(uint16_t speed)
{
    // An equal speed does nothing: no formula, no retiming and no Lua event.
    if (speed == m_speed)
        return;
    const uint16_t old = m_speed;
    m_speed = speed;
    if (g_game.getFeature(GameNewSpeedLaw) && g_game.hasSpeedFormula()) {
        const double doubled = static_cast<uint16_t>(speed * 2);
        const double b = g_game.getSpeedFormulaB();
        // The logarithm needs doubled * 0.5 + b above 0, which this test guarantees; the result is
        // rounded to the nearest whole number and kept at least 1.
        if (doubled > -b) {
            const double value = std::floor(g_game.getSpeedFormulaA() * std::log(doubled * 0.5 + b) +
                                            g_game.getSpeedFormulaC() + 0.5);
            // The server's factors can give any speed; beyond 16 bits it is the fastest.
            m_formulaSpeed = stdext::clampedCast<uint16_t>(std::max(1.0, value));
        } else {
            // Speeds at or below -b fall back to the slowest formula speed.
            m_formulaSpeed = 1;
        }
    }
    // A new speed changes how long the player's pre-walks may wait for the server.
    if (isLocalPlayer())
        static_cast<LocalPlayer*>(this)->registerAdjustInvalidPosEvent();
    // A running step is advanced at once and its updates are rescheduled; the step cache sees the
    // new m_speed and recomputes.
    if (m_walking)
        nextWalkUpdate();
    static const LuaEventKey changeEvent("onSpeedChange");
    callLuaField(changeEvent, speed, old);
}

// Times one step from the creature's speed and the ground speed of the target square, caching the
// results per speed and ground speed pair.
uint16_t Creature::getStepDuration(bool ignoreDiagonal, Vtr::Direction direction)
{
    // A speed of 0 gives 0, which callers read as a step that does not progress.
    if (m_speed == 0)
        return 0;

    // getPosition: the local player's steps are timed from its last pre-walked square.
    const Position position = getPosition();
    // InvalidDirection means the destination of the last step; any other direction means the
    // square one step that way.
    Position tilePosition = direction == Vtr::InvalidDirection ? m_lastStepToPosition : position.translatedToDirection(direction);
    if (!tilePosition.isValid())
        tilePosition = position;
    const TilePtr tile = g_map.getTile(tilePosition);
    uint16_t groundSpeed = tile ? tile->getGroundSpeed() : 0;
    if (groundSpeed == 0)
        groundSpeed = GroundSpeedWithoutTile;

    // Only a change of speed or ground speed recomputes the cache; the other inputs below are read
    // just then.
    if (groundSpeed != m_stepCache.groundSpeed || m_speed != m_stepCache.speed) {
        m_stepCache.speed = m_speed;
        m_stepCache.groundSpeed = groundSpeed;
        const bool formula = g_game.getFeature(GameNewSpeedLaw) && g_game.hasSpeedFormula();
        const uint32_t divisor = std::max<uint32_t>(formula ? m_formulaSpeed : m_speed, 1);
        // Example: ground speed 150 and speed 220 give 150000 / 220 = 681 ms (integer division);
        // with a beat of 50 the rounding below makes it 14 * 50 = 700.
        uint64_t interval = groundSpeed * uint64_t{1000} / divisor;
        const bool newFormula =
            g_gameConfig.isForcingNewWalkingFormula() || g_game.getClientVersion() >= NewWalkingFormulaVersion;
        // A beat of 0 would divide by zero: the interval then stays unrounded.
        if (const uint64_t beat = g_game.getServerBeat(); newFormula && beat > 0)
            interval = beat * ((interval + beat - 1) / beat);
        m_stepCache.duration = clampedStepDuration(static_cast<double>(interval));
        const uint64_t spriteSize = std::max<uint64_t>(g_gameConfig.getSpriteSize(), 1);
        // Milliseconds per pixel, capped at 16: 700 ms over a sprite size of 32 gives 21, kept at
        // 16. Intervals shorter than the sprite size give 0, which nextWalkUpdate raises to 1.
        m_stepCache.walkUpdateInterval =
            static_cast<uint16_t>(std::min<uint64_t>(interval / spriteSize, MaxWalkUpdateInterval));
        double factor = 2.0;
        if (g_game.getClientVersion() > OldDiagonalVersion || g_gameConfig.isForcingNewWalkingFormula())
            factor = isPlayer() ? g_gameConfig.getPlayerDiagonalWalkSpeed() : g_gameConfig.getCreatureDiagonalWalkSpeed();
        // Example: 700 ms with factor 2 gives 1400 ms; the product is clamped to 65535.
        m_stepCache.diagonalDuration = clampedStepDuration(static_cast<double>(interval) * factor);
    }

    uint16_t duration = m_stepCache.duration;
    // With ignoreDiagonal set, the straight duration is returned even for a diagonal step.
    if (!ignoreDiagonal && isDiagonalStep())
        duration = m_stepCache.diagonalDuration;
    // The followed player's camera moves one dispatcher pass behind: a little slack per waiting step.
    if (m_cameraFollowing && isLocalPlayer()) {
        const size_t preWalks = static_cast<const LocalPlayer*>(this)->getPreWalks().size();
        // Example: three waiting pre-walks add 30 ms; none still add 10.
        duration = clampedStepDuration(duration + 10.0 * static_cast<double>(std::max<size_t>(preWalks, 1)));
    }
    return duration;
}

float Creature::getStepProgress()
{
    const uint16_t duration = getStepDuration(true);
    if (duration == 0)
        return 0.0f;
    // Fraction of the straight duration elapsed; it is not clamped and passes 1 once the step is
    // overdue.
    return static_cast<float>(m_walkTimer.ticksElapsed()) / duration;
}

float Creature::getStepTicksLeft()
{
    // Counts the diagonal duration on diagonal steps and turns negative once the step is overdue.
    return static_cast<float>(getStepDuration()) - static_cast<float>(m_walkTimer.ticksElapsed());
}

void Creature::walk(const Position& from, const Position& to)
{
    const Vtr::Direction direction = from.getDirectionFromPos(to);
    m_lastStepDirection = direction;
    m_lastStepFromPosition = from;
    m_lastStepToPosition = to;
    setDirection(direction);
    m_walking = true;
    m_walkTimer.restart();
    m_walkedPixels = 0;
    m_walkTurnDirection = Vtr::InvalidDirection;
    // Cancelling the pending end-of-walk reset keeps the animation phase of the previous step from
    // dropping to 0 in the middle of this one.
    cancelEvent(m_walkFinishAnimEvent);
    // Runs the first update at once: the offset becomes a full tile back and the walking tile is
    // picked before the next frame.
    nextWalkUpdate();
}

void Creature::stopWalk()
{
    if (m_walking)
        terminateWalk();
}

void Creature::nextWalkUpdate()
{
    // Cancelling first leaves at most one update pending, whoever calls.
    cancelWalkUpdate();
    advanceWalk();
    onWalking();

    // terminateWalk inside advanceWalk clears m_walking, so a finished step schedules nothing
    // more.
    if (!m_walking)
        return;
    const auto creature = self();
    const auto update = [creature] {
        // The handle of the event now running is cleared before the call below stores the next
        // one.
        creature->m_walkUpdateEvent.reset();
        creature->nextWalkUpdate();
    };
    // The followed creature updates on every dispatcher pass; the others update every
    // walkUpdateInterval ms, at least 1.
    if (m_cameraFollowing)
        m_walkUpdateEvent = g_dispatcher.addEvent(update);
    else
        m_walkUpdateEvent = g_dispatcher.scheduleEvent(update, std::max<uint16_t>(m_stepCache.walkUpdateInterval, 1));
}

void Creature::advanceWalk()
{
    const int spriteSize = g_gameConfig.getSpriteSize();
    const uint16_t duration = getStepDuration(true);
    // Without a duration (speed 0) the step does not advance.
    if (duration > 0) {
        const float perPixel = static_cast<float>(duration) / spriteSize;
        // Example: 700 ms over 32 pixels is 21.875 ms per pixel; after 350 ms the creature has
        // walked 16 pixels, never more than the sprite size.
        const int walked = std::min<int>(static_cast<int>(m_walkTimer.ticksElapsed() / perPixel), spriteSize);
        // Progress never goes back: a speed drop that lengthens the step leaves the creature where
        // it is until time catches up.
        m_walkedPixels = static_cast<uint8_t>(std::max<int>(m_walkedPixels, walked));
    }

    updateWalkAnimation();
    const Point oldOffset = m_walkOffset;
    updateWalkOffset();
    updateWalkingTile();
    if (m_cameraFollowing && oldOffset != m_walkOffset)
        g_map.refreshViews();
    // The step ends when a whole tile has been walked, even if its duration has not elapsed yet.
    if (m_walkedPixels == spriteSize)
        terminateWalk();
}

void Creature::updateWalkAnimation()
{
    if (m_outfit.category != ThingCategoryCreature)
        return;
    const ThingType* mount = getMountThingType();
    // A mounted creature animates with the mount's phases.
    const ThingType* type = mount ? mount : getThingType();
    int phases = type ? type->getAnimationPhases() : 0;
    const bool enhanced = g_game.getFeature(GameEnhancedAnimations);
    if (!enhanced && phases > 2)
        --phases;
    if (phases <= 0)
        return;

    const int spriteSize = g_gameConfig.getSpriteSize();
    // Once the full tile is walked before the duration ends, the standing phase 0 is shown for the
    // rest of it.
    if (m_walkTimer.ticksElapsed() < getStepDuration() && m_walkedPixels == spriteSize) {
        m_walkAnimationPhase = 0;
        return;
    }

    int minimum = 20;
    const int maximum = phases > 2 ? 80 : 205;
    int divisor = phases;
    if (enhanced && phases > 2) {
        minimum = 30;
        divisor = static_cast<int>(phases / 1.5);
    }
    const int duration = m_staticWalkingSpeed != 0 ? m_staticWalkingSpeed
        : isDiagonalStep()                          ? m_stepCache.diagonalDuration
                                                    : m_stepCache.duration;
    // Example: 700 ms and 3 phases without the feature gives 2 phases, 700 / 2 = 350, clamped to
    // 205; with the feature and 8 phases the divisor is 5, 700 / 5 = 140, clamped to 80.
    const int frameTime = std::clamp(duration / std::max(divisor, 1), minimum, maximum);
    if (m_walkAnimTimer.ticksElapsed() >= frameTime) {
        // Walk phases cycle from 1 to phases; 0 is left for standing.
        m_walkAnimationPhase = m_walkAnimationPhase == phases ? 1 : static_cast<uint8_t>(m_walkAnimationPhase + 1);
        m_walkAnimTimer.restart();
    }
}

// The position is already the destination, so the offset starts a full tile back against the
// facing and shrinks to 0: facing North with size 32 and 8 pixels walked gives y = 24.
void Creature::updateWalkOffset()
{
    const int size = g_gameConfig.getSpriteSize();
    const int walked = m_walkedPixels;
    int x = 0;
    int y = 0;
    switch (m_direction) {
    case Vtr::North: y = size - walked; break;
    case Vtr::NorthEast: y = size - walked, x = walked - size; break;
    case Vtr::NorthWest: y = size - walked, x = size - walked; break;
    case Vtr::South: y = walked - size; break;
    case Vtr::SouthEast: y = walked - size, x = walked - size; break;
    case Vtr::SouthWest: y = walked - size, x = size - walked; break;
    case Vtr::East: x = walked - size; break;
    case Vtr::West: x = size - walked; break;
    default: break;
    }
    m_walkOffset = Point(x, y);
}

void Creature::updateWalkingTile()
{
    const int size = g_gameConfig.getSpriteSize();
    const bool noDisplacement = g_game.getFeature(GameNegativeOffset);
    const int dx = noDisplacement ? 0 : getDisplacementX();
    const int dy = noDisplacement ? 0 : getDisplacementY();
    // The creature's bottom-right pixel in a 3 x 3 grid of tiles where the creature's own square
    // spans size to 2 * size - 1 each way.
    const int cornerX = 2 * size - 1 + m_walkOffset.x - dx;
    const int cornerY = 2 * size - 1 + m_walkOffset.y - dy;
    const Position position = getPosition();

    TilePtr tile;
    for (int xi = -1; xi <= 1 && !tile; ++xi) {
        for (int yi = -1; yi <= 1 && !tile; ++yi) {
            const int left = (xi + 1) * size;
            const int top = (yi + 1) * size;
            // Example: size 32, offset (0, 24), no displacement: the corner (63, 87) lies in
            // column 0 (32 to 63) and row 1 (64 to 95), the square south of the position.
            if (cornerX >= left && cornerX <= left + size - 1 && cornerY >= top && cornerY <= top + size - 1)
                tile = g_map.getOrCreateTile(Position(position.x + xi, position.y + yi, position.z));
        }
    }

    // For the first half of a NorthWest or SouthEast step the choice of the grid is overridden:
    // NorthWest keeps the current walking tile (or the creature's own tile), SouthEast takes the
    // square north-west of the position.
    if (m_walkedPixels < size / 2) {
        if (m_direction == Vtr::NorthWest)
            tile = m_walkingTile ? m_walkingTile : getTile();
        else if (m_direction == Vtr::SouthEast)
            tile = g_map.getTile(Position(position.x - 1, position.y - 1, position.z));
    }

    // An unchanged tile leaves the registration as it is.
    if (tile == m_walkingTile)
        return;
    const auto creature = self();
    if (m_walkingTile)
        m_walkingTile->removeWalkingCreature(creature);
    if (tile) {
        tile->addWalkingCreature(creature);
        if (m_cameraFollowing)
            g_map.notifyTileUpdate(tile->getPosition(), creature, TileUpdate::Cleaned);
    }
    m_walkingTile = tile;
}

void Creature::terminateWalk()
{
    cancelWalkUpdate();
    // A turn asked for during the step is applied only now, after the step.
    if (m_walkTurnDirection != Vtr::InvalidDirection) {
        setDirection(m_walkTurnDirection);
        m_walkTurnDirection = Vtr::InvalidDirection;
    }
    if (m_walkingTile) {
        m_walkingTile->removeWalkingCreature(self());
        m_walkingTile.reset();
    }
    m_walkedPixels = 0;
    m_walkOffset = Point(0, 0);
    m_walking = false;

    const auto creature = self();
    // The phase resets to standing one server beat later; a step that starts before then cancels
    // this in walk and keeps animating.
    m_walkFinishAnimEvent = g_dispatcher.scheduleEvent(
        [creature] {
            creature->m_walkAnimationPhase = 0;
            creature->m_walkFinishAnimEvent.reset();
        },
        g_game.getServerBeat());
}

// Animates walking on the spot; a duration of 0 stops it and shows the standing phase.
void Creature::setStaticWalking(uint16_t duration)
{
    if (!getThingType())
        return;
    // Static walking uses the same event handle as stepping, so any pending walk update is
    // cancelled here.
    cancelWalkUpdate();
    m_staticWalkingSpeed = duration;
    if (duration == 0) {
        m_walkAnimationPhase = 0;
        return;
    }
    // The frame check runs every duration / sprite size ms, from 1 to 16: 600 ms with size 32
    // gives 18, kept at 16.
    const int period = std::max(std::min(duration / g_gameConfig.getSpriteSize(), 16), 1);
    const std::weak_ptr<Creature> weak = self();
    // Weak, so the repeating event never keeps an otherwise dropped creature alive.
    m_walkUpdateEvent = g_dispatcher.cycleEvent(
        [weak] {
            if (const auto creature = weak.lock())
                creature->updateWalkAnimation();
        },
        period);
}

void Creature::jump(int height, int duration)
{
    // A jump already in the air is not restarted.
    if (m_jumpOffsetX != 0 || m_jumpOffsetY != 0)
        return;
    m_jumpTimer.restart();
    // No higher than a length a script may set: the offsets drawn from it stay inside int.
    m_jumpHeight = static_cast<float>(clampCssPixels(height));
    m_jumpDuration = static_cast<float>(duration);
    updateJump();
}

// Moves the creature along a parabola that is 0 at the start and at m_jumpDuration and
// m_jumpHeight at the middle, and schedules itself for the moment the rounded height next changes.
void Creature::updateJump()
{
    const auto t = static_cast<float>(m_jumpTimer.ticksElapsed());
    // At the end, or with no duration, the offsets return to 0 and no further update is scheduled.
    if (m_jumpDuration <= 0 || t >= m_jumpDuration) {
        m_jumpOffsetX = m_jumpOffsetY = 0;
        return;
    }
    const float a = -4 * m_jumpHeight / (m_jumpDuration * m_jumpDuration);
    const float b = 4 * m_jumpHeight / m_jumpDuration;
    // At t = duration / 2 this gives -H + 2H = H, the peak.
    const float y = a * t * t + b * t;
    m_jumpOffsetX = m_jumpOffsetY = y;
    const int h = stdext::clampedCast<int>(std::round(y));
    if (m_cameraFollowing)
        g_map.refreshViews();

    const int half = static_cast<int>(m_jumpDuration * 0.5f);
    int rising = t < half ? 1 : (t > half ? -1 : 0);
    float next = t;
    // Solves a t² + b t = h ± 1 (then ± 2 if the time found is now) for the next time, on the
    // rising or falling branch. Example: height 32, duration 400: a = -0.0008, b = 0.32; from t =
    // 0 a height of 1 is reached at about t = 3.
    for (int i = 1; i <= 2; ++i) {
        const float target = static_cast<float>(int64_t{h} + i * rising);
        // Above the peak the square root would be of a negative number; 0 makes the answer the
        // time of the peak.
        const float root = std::sqrt(std::max(0.0f, 4 * a * target + b * b));
        next = std::round((rising * root - b) / (2 * a));
        rising = next < half ? 1 : (next > half ? -1 : rising);
        if (next != t)
            break;
    }
    const auto creature = self();
    // The event holds the creature until the jump ends; the delay is at least 1 ms.
    g_dispatcher.scheduleEvent([creature] { creature->updateJump(); },
                               std::max(stdext::clampedCast<int>(next - t), 1));
}

int Creature::getDrawElevation()
{
    // A creature that is not walking is raised by the elevation of its own tile, or not at all
    // without one.
    if (!m_walkingTile) {
        const TilePtr tile = g_map.getTile(getPosition());
        return tile ? tile->getElevation() : 0;
    }
    int elevation = m_walkingTile->getElevation();
    if (g_game.getFeature(GameMapDrawGroundFirst)) {
        const TilePtr from = g_map.getTile(m_lastStepFromPosition);
        const TilePtr to = g_map.getTile(m_lastStepToPosition);
        if (from && to && from->getElevation() != to->getElevation()) {
            const uint16_t duration = getStepDuration();
            const float progress =
                duration == 0 ? 1.0f : std::clamp(static_cast<float>(m_walkTimer.ticksElapsed()) / duration, 0.0f, 1.0f);
            // Example: from elevation 0 to 16 at a quarter of the step (full duration, diagonal
            // counted) gives 4.
            elevation = static_cast<int>(from->getElevation() + (to->getElevation() - from->getElevation()) * progress);
        }
    }
    return elevation;
}

Point Creature::getDrawOffset()
{
    const int elevation = getDrawElevation();
    // Elevation lifts the creature up and to the left by the same number of pixels.
    return m_walkOffset - Point(elevation, elevation);
}
