// The session's walking actions (step, forced step, turn, stop, automatic walk) and the server's walk
// cancel: `Game` operations (client/world/game.h) that need the game protocol, the local player and the map.
#include <vector>

#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/map/tile.h"
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "client/world/world_lua_values.h"
#include "core/logger.h"

bool Game::walk(Vtr::Direction direction)
{
    // Returns false only when the guard fails or the direction is invalid; the scripts hear onWalk
    // before the step is sent.
    if (!canPerformGameAction() || direction == Vtr::InvalidDirection)
        return false;
    tellGameScripts("onWalk", static_cast<int>(direction));
    forceWalk(direction);
    // True also when a script's handler made the step impossible.
    return true;
}

void Game::autoWalk(const std::vector<Vtr::Direction>& directions, const Position& startPosition)
{
    if (!canPerformGameAction() || directions.empty())
        return;
    // Paths longer than LocalPlayer::MaxAutoWalkSteps are logged and dropped, so nothing is sent.
    if (directions.size() > LocalPlayer::MaxAutoWalkSteps) {
        g_logger.error("Auto walk path too great");
        return;
    }
    // A running follow is stopped before the path is sent.
    if (isFollowing())
        follow(nullptr);

    const Vtr::Direction first = directions.front();
    const TilePtr tile = g_map.getTile(startPosition.translatedToDirection(first));
    const auto& preWalks = m_localPlayer->getPreWalks();
    // The first step is predicted locally only if the player's last pre-walk position is the
    // path's start, the target tile is walkable and the player is idle and able to walk. The
    // server still receives the full path.
    if (tile && !preWalks.empty() && preWalks.back() == startPosition && tile->isWalkable(false) &&
        !m_localPlayer->isWalking() && m_localPlayer->canWalk(true))
        m_localPlayer->preWalk(first);

    // Copied to ints for the scripts' onAutoWalk event.
    std::vector<int> path(directions.begin(), directions.end());
    tellGameScripts("onAutoWalk", m_localPlayer, path);
    m_protocolGame->sendAutoWalk(directions);
}

void Game::forceWalk(Vtr::Direction direction)
{
    if (!canPerformGameAction())
        return;
    // Eight directions have senders. Any other value sends nothing, yet onForceWalk still fires.
    switch (direction) {
    case Vtr::North: m_protocolGame->sendWalkNorth(); break;
    case Vtr::East: m_protocolGame->sendWalkEast(); break;
    case Vtr::South: m_protocolGame->sendWalkSouth(); break;
    case Vtr::West: m_protocolGame->sendWalkWest(); break;
    case Vtr::NorthEast: m_protocolGame->sendWalkNorthEast(); break;
    case Vtr::SouthEast: m_protocolGame->sendWalkSouthEast(); break;
    case Vtr::SouthWest: m_protocolGame->sendWalkSouthWest(); break;
    case Vtr::NorthWest: m_protocolGame->sendWalkNorthWest(); break;
    default: break;
    }
    tellGameScripts("onForceWalk", static_cast<int>(direction));
}

void Game::turn(Vtr::Direction direction)
{
    if (!canPerformGameAction())
        return;
    // Turning covers the four cardinal directions; a diagonal sends nothing.
    switch (direction) {
    case Vtr::North: m_protocolGame->sendTurnNorth(); break;
    case Vtr::East: m_protocolGame->sendTurnEast(); break;
    case Vtr::South: m_protocolGame->sendTurnSouth(); break;
    case Vtr::West: m_protocolGame->sendTurnWest(); break;
    default: break;
    }
}

void Game::stop()
{
    if (!canPerformGameAction())
        return;
    if (isFollowing())
        follow(nullptr);
    m_protocolGame->sendStop();
}

void Game::processWalkCancel(Vtr::Direction direction)
{
    // No action guard: the server's correction is applied whenever a local player exists.
    if (m_localPlayer)
        m_localPlayer->cancelWalk(direction);
}
