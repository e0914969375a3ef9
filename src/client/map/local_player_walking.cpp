// The local player's walking: steps shown ahead of the server (pre-walks) that the server confirms,
// refuses or lets lapse, server steps, and the automatic walk to a destination through the asynchronous
// path search with its retries.
#include <algorithm>

#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/map/tile.h"
#include "client/world/game.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"

namespace {

// Pre-walks wait at least this long beyond a step (or the ping) for the server, and never longer than
// MaxPreWalkWaitMs in all.
constexpr int PreWalkGraceMs = 100;
constexpr int MaxPreWalkWaitMs = 1000;
// A retry requested after a refused step waits this long; a failed search during retries waits
// retries x AutoWalkRetryStepMs longer.
constexpr int AutoWalkRetryDelayMs = 200;
constexpr int AutoWalkRetryStepMs = 100;

} // namespace

bool LocalPlayer::canWalk(bool ignoreLock)
{
    if (isDead())
        return false;
    if (isWalkLocked() && !ignoreLock)
        return false;

    const uint8_t maxSteps = g_game.getWalkMaxSteps();
    if (maxSteps == 0) {
        if (getPosition() != m_position)
            return false;
    } else if (m_preWalks.size() > maxSteps) {
        return false;
    }

    if (m_walking) {
        if (m_autoWalkDestination.isValid())
            return true;
        if (!m_preWalks.empty())
            return false;
    }
    return getWalkTicksElapsed() >= getStepDuration();
}

void LocalPlayer::preWalk(Vtr::Direction direction)
{
    const Position from = getPosition();
    const Position to = from.translatedToDirection(direction);
    m_preWalks.push_back(to);
    Creature::walk(from, to);
    // The scripts see the move although the server has not made it yet.
    Creature::onPositionChange(to, from);
    registerAdjustInvalidPosEvent();
}

void LocalPlayer::registerAdjustInvalidPosEvent()
{
    cancelEvent(m_adjustInvalidPosEvent);
    const int wait = std::max<int>(getStepDuration(), g_game.getPing()) + PreWalkGraceMs;
    const auto player = selfPlayer();
    m_adjustInvalidPosEvent = g_dispatcher.scheduleEvent(
        [player] {
            player->m_preWalks.clear();
            player->m_adjustInvalidPosEvent.reset();
        },
        std::min(wait, MaxPreWalkWaitMs));
}

void LocalPlayer::walk(const Position& from, const Position& to)
{
    m_autoWalkRetries = 0;
    if (!m_preWalks.empty() && to == m_preWalks.front()) {
        // The server confirmed a step that is already shown.
        m_preWalks.pop_front();
        return;
    }
    cancelEvent(m_adjustInvalidPosEvent);
    m_preWalks.clear();
    m_serverWalking = true;
    Creature::walk(from, to);
}

void LocalPlayer::terminateWalk()
{
    Creature::terminateWalk();
    m_serverWalking = false;
    callLuaField("onWalkFinish");
}

void LocalPlayer::onWalking()
{
    if (m_preWalks.empty())
        return;
    const Position target = m_preWalks.back();
    const TilePtr tile = g_map.getTile(target);
    if (!tile)
        return;
    const auto& walkers = tile->getWalkingCreatures();
    const bool blocked = std::ranges::any_of(walkers, [&](const CreaturePtr& creature) {
        return creature.get() != this && creature->getPosition() == target && !creature->isPassable();
    });
    if (!blocked)
        return;
    const auto player = selfPlayer();
    cancelWalk(Vtr::InvalidDirection);
    g_map.notifyTileUpdate(getPosition(), player, TileUpdate::Cleaned);
}

void LocalPlayer::onPositionChange(const Position& newPosition, const Position& oldPosition)
{
    // Pre-walked steps were reported when they were shown.
    if (!m_preWalks.empty())
        return;
    Creature::onPositionChange(newPosition, oldPosition);
    if (newPosition == m_autoWalkDestination)
        stopAutoWalk();
    else if (m_autoWalkDestination.isValid() && newPosition == m_lastAutoWalkPosition) {
        // A copy: autoWalk clears the destination before it reads its argument.
        const Position destination = m_autoWalkDestination;
        autoWalk(destination);
    }
    m_serverWalking = false;
}

void LocalPlayer::cancelWalk(Vtr::Direction direction)
{
    if (m_walking && !m_preWalks.empty())
        stopWalk();
    g_map.refreshViews();
    if (const auto pending = m_adjustInvalidPosEvent.lock())
        pending->execute();
    lockWalk(WalkLockAfterCancelMs);
    if (retryAutoWalk())
        return;
    if (direction != Vtr::InvalidDirection)
        setDirection(direction);
    callLuaField("onCancelWalk", static_cast<int>(direction));
}

bool LocalPlayer::autoWalk(const Position& destination, bool retry)
{
    stopAutoWalk();
    if (!retry)
        m_autoWalkRetries = 0;
    // The server's square, not the pre-walked one.
    if (destination == m_position)
        return true;

    m_autoWalkDestination = destination;
    const auto player = selfPlayer();
    // The search runs on the thread pool; its callback comes back through the dispatcher.
    g_map.findPathAsync(getPosition(), destination, [player](const PathFindResultPtr& result) {
        if (result)
            player->onAutoWalkPath(*result);
    });
    if (!retry)
        lockWalk(WalkLockAfterCancelMs);
    return true;
}

void LocalPlayer::onAutoWalkPath(const PathFindResult& result)
{
    // A search for an earlier destination, or for a walk that was stopped.
    if (result.destination != m_autoWalkDestination)
        return;
    if (result.status != Vtr::PathFindOk) {
        failAutoWalk(result.status);
        return;
    }
    std::vector<Vtr::Direction> path = result.path;
    if (path.size() > MaxAutoWalkSteps) {
        path.resize(MaxAutoWalkSteps);
        // The walk goes on from where this part of the path ends.
        Position reached = result.start;
        for (const Vtr::Direction direction : path)
            reached = reached.translatedToDirection(direction);
        m_lastAutoWalkPosition = reached;
    }
    if (path.empty()) {
        failAutoWalk(Vtr::PathFindOk);
        return;
    }
    g_game.autoWalk(path, result.start);
}

void LocalPlayer::failAutoWalk(Vtr::PathFindResult status)
{
    if (m_autoWalkRetries >= 1 && m_autoWalkRetries <= MaxAutoWalkRetries) {
        scheduleAutoWalk(m_autoWalkDestination, m_autoWalkRetries * AutoWalkRetryStepMs + AutoWalkRetryDelayMs);
        return;
    }
    m_autoWalkDestination = {};
    callLuaField("onAutoWalkFail", static_cast<int>(status));
}

bool LocalPlayer::retryAutoWalk()
{
    if (!m_autoWalkDestination.isValid())
        return false;
    g_game.stop();
    if (m_autoWalkRetries <= MaxAutoWalkRetries) {
        scheduleAutoWalk(m_autoWalkDestination, AutoWalkRetryDelayMs);
        ++m_autoWalkRetries;
        return true;
    }
    // Giving up also drops a retry still pending, which would otherwise start the walk again.
    stopAutoWalk();
    return false;
}

void LocalPlayer::scheduleAutoWalk(const Position& destination, int delay)
{
    if (m_autoWalkContinueEvent)
        m_autoWalkContinueEvent->cancel();
    const auto player = selfPlayer();
    m_autoWalkContinueEvent = g_dispatcher.scheduleEvent(
        [player, destination] {
            // Taken out first: autoWalk cancels the pending event, which must not be this running one.
            const auto keep = player;
            keep->m_autoWalkContinueEvent = nullptr;
            keep->autoWalk(destination, true);
        },
        delay);
}
