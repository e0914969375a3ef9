// The game's table of open containers: lookups that need no more than the table. What the containers do
// is with the game protocol (client/protocol/game_containers.cpp).
#include "client/world/game.h"

ContainerPtr Game::getContainer(int containerId) { return m_containers[containerId]; }

int Game::findFreeContainerId()
{
    int id = 0;
    while (m_containers[id])
        ++id;
    return id;
}
