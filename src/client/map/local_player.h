// The creature the user plays. Beyond a `Player` it walks ahead of the server: steps asked for show at
// once as pre-walks and are later confirmed or dropped. `Game` creates it at login and owns it; the
// protocol marks it known once the server described it. Logic thread only.
#pragma once

#include <deque>
#include <memory>

#include "client/map/creature.h"

class LocalPlayer : public Player
{
public:
    static std::shared_ptr<LocalPlayer> create() { return std::make_shared<LocalPlayer>(); }

    bool isLocalPlayer() const override { return true; }
    // The last pre-walked position while steps wait for the server, else the position.
    Position getPosition() const override;

    // Set by the protocol once the server has described the player.
    void setKnown(bool known) { m_known = known; }
    bool isKnown() const { return m_known; }
    // Set and cleared by `Game` while a session is pending.
    void setPending(bool pending) { m_pending = pending; }
    bool isPending() const { return m_pending; }

    // Walking is locked until the clock's milliseconds pass the expiration; 0 = not locked.
    void lockWalk(int milliseconds);
    void unlockWalk() { m_walkLockExpiration = 0; }
    bool isWalkLocked() const;

    // The automatic walk's target; invalid when none.
    bool isAutoWalking() const { return m_autoWalkDestination.isValid(); }
    const Position& getAutoWalkDestination() const { return m_autoWalkDestination; }
    // Forgets the target and the continuation point and cancels a pending retry or continuation.
    void stopAutoWalk();

    bool isPreWalking() const { return !m_preWalks.empty(); }
    const std::deque<Position>& getPreWalks() const { return m_preWalks; }
    // Drops the steps still waiting for the server: it has just described where the player stands.
    void resetPreWalk() { m_preWalks.clear(); }

protected:
    Position m_lastAutoWalkPosition;
    Position m_autoWalkDestination;
    std::shared_ptr<ScheduledEvent> m_autoWalkContinueEvent;
    int64_t m_walkLockExpiration{0};
    // Destinations of steps shown before the server confirmed them, oldest first.
    std::deque<Position> m_preWalks;

private:
    bool m_known{false};
    bool m_pending{false};
};

using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;
