// The creature the user plays. Beyond a `Player` it walks ahead of the server: steps asked for show at
// once as pre-walks and are later confirmed or dropped. `Game` creates it at login and owns it; the
// protocol marks it known once the server described it. Logic thread only.
#pragma once

#include <deque>
#include <memory>

#include "client/map/creature.h"
#include "client/map/path_find.h"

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

    // Walking ahead of the server and the automatic walk (local_player_walking.cpp)
    // Whether a step may start now; a dead player never walks, whatever ignoreLock says.
    bool canWalk(bool ignoreLock = false);
    // Shows a step at once, before the server confirms it.
    void preWalk(Vtr::Direction direction);
    // The server refused a step: the pre-walks go, walking locks for a moment, an automatic walk retries.
    void cancelWalk(Vtr::Direction direction = Vtr::InvalidDirection);
    // Starts the path search to the destination; always true.
    bool autoWalk(const Position& destination, bool retry = false);
    // Searches the automatic walk's path again a little later; false when there is none or it gave up.
    bool retryAutoWalk();
    // Pre-walks the server has not confirmed by then are dropped.
    void registerAdjustInvalidPosEvent();
    bool isServerWalking() const { return m_serverWalking; }
    uint8_t getAutoWalkRetries() const { return m_autoWalkRetries; }
    const Position& getLastAutoWalkPosition() const { return m_lastAutoWalkPosition; }
    // A server step: confirms the oldest pre-walk or replaces them all.
    void walk(const Position& from, const Position& to) override;
    void terminateWalk() override;
    // Cancels a pre-walk into a square another creature is walking into.
    void onWalking() override;
    void onPositionChange(const Position& newPosition, const Position& oldPosition) override;
    // Paths longer than this are walked in parts.
    static constexpr size_t MaxAutoWalkSteps = 127;
    static constexpr int WalkLockAfterCancelMs = 250;
    static constexpr uint8_t MaxAutoWalkRetries = 3;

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

    // Walking ahead of the server and the automatic walk (local_player_walking.cpp)
    void onAutoWalkPath(const PathFindResult& result);
    // A failed search: a retry in progress tries again later, else the scripts hear "onAutoWalkFail".
    void failAutoWalk(Vtr::PathFindResult status);
    void scheduleAutoWalk(const Position& destination, int delay);
    std::shared_ptr<LocalPlayer> selfPlayer() { return std::static_pointer_cast<LocalPlayer>(asLuaObject()); }
    // Held weakly like the creature's own events: the event holds the player.
    std::weak_ptr<Event> m_adjustInvalidPosEvent;
    uint8_t m_autoWalkRetries{0};
    bool m_serverWalking{false};
};

using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;
