/*
 * The local player's pre-walked position, its walk lock and the stop of an automatic walk.
 */
#include "client/map/local_player.h"

#include <algorithm>

#include "core/clock.h"
#include "core/event_dispatcher.h"

Position LocalPlayer::getPosition() const
{
    // An empty pre-walk queue falls back to the position Player keeps.
    return m_preWalks.empty() ? Player::getPosition() : m_preWalks.back();
}

void LocalPlayer::lockWalk(int milliseconds)
{
    // The later end wins: with 400 ms still left, lockWalk(250) keeps the 400.
    m_walkLockExpiration = std::max<int64_t>(m_walkLockExpiration, g_clock.millis() + milliseconds);
}

bool LocalPlayer::isWalkLocked() const
{
    return m_walkLockExpiration != 0 && g_clock.millis() < m_walkLockExpiration;
}

void LocalPlayer::stopAutoWalk()
{
    m_autoWalkDestination = {};
    m_lastAutoWalkPosition = {};
    if (m_autoWalkContinueEvent) {
        m_autoWalkContinueEvent->cancel();
        m_autoWalkContinueEvent = nullptr;
    }
}
