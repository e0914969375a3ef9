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

    bool isPreWalking() const { return !m_preWalks.empty(); }
    const std::deque<Position>& getPreWalks() const { return m_preWalks; }
    // Drops the steps still waiting for the server: it has just described where the player stands.
    void resetPreWalk() { m_preWalks.clear(); }

protected:
    // Destinations of steps shown before the server confirmed them, oldest first.
    std::deque<Position> m_preWalks;

private:
    bool m_known{false};
    bool m_pending{false};
};

using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;
