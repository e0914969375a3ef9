// The forge's and the imbuing window's actions: `Game` operations (client/world/game.h) that check the
// action guard and call the game protocol's senders.
#include <cstdint>

#include "client/protocol/protocol_game.h"
#include "client/world/game.h"

namespace {

// These are the selector bytes passed as sendSelectImbuement's first argument. Item selection uses
// 1 and scroll selection uses 2.
constexpr uint8_t SelectImbuementItem = 1;
constexpr uint8_t SelectImbuementScroll = 2;

} // namespace

// The six action parameters are forwarded to the forge sender unchanged and in order.
void Game::forgeRequest(uint8_t action, bool a, uint16_t b, uint8_t c, uint16_t d, bool e, bool f)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendForgeRequest(action, a, b, c, d, e, f);
}

void Game::sendForgeBrowseHistoryRequest(uint16_t page)
{
    if (!canPerformGameAction())
        return;
    // The page is narrowed to 8 bits, so page 300 is sent as 44.
    m_protocolGame->sendForgeBrowseHistoryRequest(static_cast<uint8_t>(page));
}

void Game::applyImbuement(uint8_t slot, uint32_t imbuementId, bool protection)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendApplyImbuement(slot, imbuementId, protection);
}

void Game::clearImbuement(uint8_t slot)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendClearImbuement(slot);
}

void Game::closeImbuingWindow()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendCloseImbuingWindow();
}

void Game::selectImbuementItem(uint16_t itemId, const Position& position, uint8_t stackPos)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendSelectImbuement(SelectImbuementItem, itemId, position, stackPos);
}

void Game::selectImbuementScroll()
{
    if (!canPerformGameAction())
        return;
    // Scroll selection carries no item, so it sends item id 0, stack position 0 and the fixed
    // position (65535, 65535, 255).
    m_protocolGame->sendSelectImbuement(SelectImbuementScroll, 0, Position(65535, 65535, 255), 0);
}

void Game::imbuementDurations(bool value)
{
    if (!canPerformGameAction())
        return;
    // The bool goes on the wire as 1 for true and 0 for false.
    m_protocolGame->sendImbuementDurations(value ? 1 : 0);
}
