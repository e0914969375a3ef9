// The store's and the reward wall's actions: `Game` operations (client/world/game.h) that check the action
// guard and call the game protocol's senders.
#include <cstdint>
#include <limits>

#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "core/logger.h"

// Every store and reward-wall action here checks the shared guard and then calls one sender; when
// the guard fails nothing is sent and nothing is logged.
void Game::buyStoreOffer(uint32_t offerId, uint8_t productType, const std::string& name, uint8_t extraByte,
                         const std::string& extraText)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendBuyStoreOffer(offerId, productType, name, extraByte, extraText);
}

void Game::sendRequestStoreSearch(const std::string& text, uint8_t first, uint8_t second)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestStoreSearch(text, first, second);
}

void Game::sendRequestStoreOfferById(uint32_t offerId, uint8_t first, uint8_t second)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestStoreOfferById(offerId, first, second);
}

void Game::sendRequestStorePremiumBoost()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestStorePremiumBoost();
}

void Game::sendRequestStoreHome()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestStoreHome();
}

void Game::requestTransactionHistory(uint32_t page, uint32_t entriesPerPage)
{
    if (!canPerformGameAction())
        return;
    // Page and page size go out unchecked.
    m_protocolGame->sendRequestTransactionHistory(page, entriesPerPage);
}

void Game::requestStoreOffers(const std::string& category, const std::string& subCategory, uint8_t first,
                              uint8_t second)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestStoreOffers(category, subCategory, first, second);
}

void Game::openStore(uint8_t serviceType, const std::string& category)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendOpenStore(serviceType, category);
}

// Takes a double from the scripts, so the amount is range-checked before it is narrowed to the
// wire's 32 bits.
void Game::transferCoins(const std::string& recipient, double amount)
{
    if (!canPerformGameAction())
        return;
    // Cut to the wire's width, an amount would transfer some other number of coins than the player chose.
    if (!(amount >= 0 && amount <= std::numeric_limits<uint32_t>::max())) {
        // The negated form also refuses NaN, since every comparison with NaN is false. For
        // example, -1 and 4294967296 are refused, 4294967295 passes, and 12.7 passes and is
        // truncated to 12 by the cast below.
        g_logger.warning("Game::transferCoins: amount {} to '{}' is outside 0..4294967295; nothing sent", amount,
                         recipient);
        return;
    }
    m_protocolGame->sendTransferCoins(recipient, static_cast<uint32_t>(amount));
}

void Game::openTransactionHistory(uint8_t entriesPerPage)
{
    if (!canPerformGameAction())
        return;
    // The page size is a single byte, unlike requestTransactionHistory's 32-bit page size.
    m_protocolGame->sendOpenTransactionHistory(entriesPerPage);
}

void Game::sendOpenRewardWall()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendOpenRewardWall();
}

void Game::requestOpenRewardHistory()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendOpenRewardHistory();
}

void Game::requestGetRewardDaily(uint8_t bonusShrine, const std::map<uint16_t, uint8_t>& items)
{
    if (!canPerformGameAction())
        return;
    // The map of item ids to counts is forwarded unchanged.
    m_protocolGame->sendGetRewardDaily(bonusShrine, items);
}
