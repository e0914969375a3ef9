// The game's share of the session messages: the game-master action list it keeps, and the blessing,
// item-information and tutorial requests.
#include "client/map/item.h"
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "lua/lua_value_casts.h"

void Game::processGMActions(const std::vector<uint8_t>& actions)
{
    m_gmActions = actions;
    tellGameScripts("onGMActions", actions);
}

void Game::requestBless()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestBless();
}

void Game::requestItemInfo(const ItemPtr& item, uint8_t index)
{
    if (!item || !canPerformGameAction())
        return;
    m_protocolGame->sendRequestItemInfo(static_cast<uint16_t>(item->getId()), static_cast<uint8_t>(item->getSubType()),
                                        index);
}

void Game::sendTutorialChangeVocation(uint8_t vocation)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendTutorialChangeVocation(vocation);
}
