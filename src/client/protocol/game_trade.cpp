// Player and NPC trade: `Game` operations (client/world/game.h) that tell the scripts of the server's trade
// records and send the player's trade actions through the game protocol.
#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "lua/lua_value_casts.h"

void Game::processOpenNpcTrade(const std::vector<NpcTradeEntry>& entries)
{
    // The process methods only pass the server's trade records on to the scripts, so none of them
    // checks the action guard.
    tellGameScripts("onOpenNpcTrade", entries);
}

void Game::processOwnTrade(const std::string& name, const std::vector<ItemPtr>& items)
{
    tellGameScripts("onOwnTrade", name, items);
}

void Game::processCounterTrade(const std::string& name, const std::vector<ItemPtr>& items)
{
    tellGameScripts("onCounterTrade", name, items);
}

void Game::inspectNpcTrade(const ItemPtr& item)
{
    if (!canPerformGameAction() || !item)
        return;
    // The item's id and count are both narrowed to 16 bits.
    m_protocolGame->sendInspectNpcTrade(static_cast<uint16_t>(item->getId()), static_cast<uint16_t>(item->getCount()));
}

void Game::buyItem(const ItemPtr& item, uint16_t amount, bool ignoreCapacity, bool buyWithBackpack)
{
    if (!canPerformGameAction() || !item)
        return;
    // Buying sends the count or the subtype as one byte, while selling below sends the subtype.
    m_protocolGame->sendBuyItem(static_cast<uint16_t>(item->getId()), static_cast<uint8_t>(item->getCountOrSubType()),
                                amount, ignoreCapacity, buyWithBackpack);
}

void Game::sellItem(const ItemPtr& item, uint16_t amount, bool ignoreEquipped)
{
    if (!canPerformGameAction() || !item)
        return;
    m_protocolGame->sendSellItem(static_cast<uint16_t>(item->getId()), static_cast<uint8_t>(item->getSubType()),
                                 amount, ignoreEquipped);
}

void Game::closeNpcTrade()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendCloseNpcTrade();
}

void Game::requestTrade(const ItemPtr& item, const CreaturePtr& creature)
{
    if (!canPerformGameAction() || !item || !creature)
        return;
    // The item is located by its position, id and stack position; the partner is named by creature
    // id.
    m_protocolGame->sendRequestTrade(item->getPosition(), static_cast<uint16_t>(item->getId()),
                                     static_cast<uint8_t>(item->getStackPos()), creature->getId());
}

void Game::inspectTrade(bool counterOffer, uint8_t index)
{
    if (!canPerformGameAction())
        return;
    // counterOffer picks whose offer the index points into.
    m_protocolGame->sendInspectTrade(counterOffer, index);
}

void Game::acceptTrade()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendAcceptTrade();
}

void Game::rejectTrade()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRejectTrade();
}
