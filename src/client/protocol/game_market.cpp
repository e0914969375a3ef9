// The market's and the task board's actions: the scripts' requests turned into client messages.
#include "client/protocol/protocol_game.h"
#include "client/protocol/task_board_values.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "core/logger.h"

namespace {

// These are the task board action codes that sendTaskBoardAction takes first. The script-side type
// numbers in the methods below are different and are mapped onto these.
enum TaskBoardAction : uint8_t
{
    BountyPreferredList = 0,
    WeeklyReroll = 1,
    BountyDifficulty = 2,
    BountyRerollList = 3,
    BountyClaimDaily = 4,
    BountySelect = 5,
    BountyClaimReward = 6,
    TalismanUpgrade = 7,
    WeeklyClaimReward = 8,
    WeeklyDifficulty = 9,
    HuntingShopRequest = 10,
    HuntingShopPurchase = 11,
    PreferredSet = 12,
    UnwantedSet = 13,
    PreferredClear = 14,
    PreferredSwap = 15,
    UnwantedSwap = 16,
};

// The number of talisman paths, so valid path indexes are 0 to 3.
constexpr uint8_t TalismanPaths = 4;

} // namespace

void Game::leaveMarket()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendMarketLeave();
    // Scripts are told "onMarketLeave" right after the message is sent, without waiting for any
    // answer from the server.
    tellGameScripts("onMarketLeave");
}

void Game::browseMarket(uint8_t requestType, uint16_t itemId, uint8_t tier)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendMarketBrowse(requestType, itemId, tier);
}

void Game::createMarketOffer(uint8_t action, uint16_t itemId, uint8_t tier, uint16_t amount, uint64_t price,
                             uint8_t finalByte)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendMarketCreateOffer(action, itemId, tier, amount, price, finalByte);
}

void Game::cancelMarketOffer(uint32_t timestamp, uint16_t counter)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendMarketCancelOffer(timestamp, counter);
}

void Game::acceptMarketOffer(uint32_t timestamp, uint16_t counter, uint16_t amount)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendMarketAcceptOffer(timestamp, counter, amount);
}

// Maps script types 0 to 5 onto board codes. For example, type 1 with value 7 sends BountySelect
// with 7, and type 3 passes value through toServerDifficulty before sending BountyDifficulty. Any
// other type only logs a warning and sends nothing.
void Game::bountyTaskAction(uint8_t type, uint16_t value)
{
    if (!canPerformGameAction())
        return;
    switch (type) {
    case 0:
        m_protocolGame->sendTaskBoardAction(BountyRerollList, 0, 0);
        break;
    case 1:
        m_protocolGame->sendTaskBoardAction(BountySelect, value, 0);
        break;
    case 2:
        m_protocolGame->sendTaskBoardAction(BountyClaimReward, 0, 0);
        break;
    case 3:
        m_protocolGame->sendTaskBoardAction(BountyDifficulty, toServerDifficulty(value), 0);
        break;
    case 4:
        m_protocolGame->sendTaskBoardAction(BountyPreferredList, 0, 0);
        break;
    case 5:
        m_protocolGame->sendTaskBoardAction(BountyClaimDaily, 0, 0);
        break;
    default:
        g_logger.warning("Unknown bounty task action type {}", type);
        break;
    }
}

// Weekly types map as follows: 0 sends a difficulty converted by toServerDifficulty, 1 claims the
// reward named by value, and 2 rerolls. Any other type logs and sends nothing.
void Game::weeklyTaskAction(uint8_t type, uint16_t value)
{
    if (!canPerformGameAction())
        return;
    switch (type) {
    case 0:
        m_protocolGame->sendTaskBoardAction(WeeklyDifficulty, toServerDifficulty(value), 0);
        break;
    case 1:
        m_protocolGame->sendTaskBoardAction(WeeklyClaimReward, value, 0);
        break;
    case 2:
        m_protocolGame->sendTaskBoardAction(WeeklyReroll, 0, 0);
        break;
    default:
        g_logger.warning("Unknown weekly task action type {}", type);
        break;
    }
}

void Game::taskHuntingShopRequest()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendTaskBoardAction(HuntingShopRequest, 0, 0);
}

void Game::taskHuntingShopPurchase(uint8_t offer)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendTaskBoardAction(HuntingShopPurchase, offer, 0);
}

void Game::bountyTalismanUpgrade(uint8_t pathIndex)
{
    if (!canPerformGameAction())
        return;
    // An index of TalismanPaths or more, for example 4, is logged and never sent.
    if (pathIndex >= TalismanPaths) {
        g_logger.warning("BountyTalismanUpgrade: invalid pathIndex {}", pathIndex);
        return;
    }
    m_protocolGame->sendTaskBoardAction(TalismanUpgrade, pathIndex, 0);
}

void Game::bountyPreferredAction(uint8_t type, uint16_t first, uint16_t second)
{
    if (!canPerformGameAction())
        return;
    // Type 0 asks for the preferred list. Types 1, 4 and 5 need a nonzero first id, and types 2
    // and 3 need both ids nonzero; a zero id returns silently without logging.
    switch (type) {
    case 0:
        m_protocolGame->sendTaskBoardAction(BountyPreferredList, 0, 0);
        return;
    case 1:
    case 4:
    case 5:
        if (first == 0)
            return;
        // 1 selects PreferredSet, 4 UnwantedSet and 5 PreferredClear. The id goes out as the first
        // value with a zero second value.
        m_protocolGame->sendTaskBoardAction(type == 1 ? PreferredSet : type == 4 ? UnwantedSet : PreferredClear,
                                            first, 0);
        return;
    case 2:
    case 3:
        if (first == 0 || second == 0)
            return;
        // Type 2 swaps within the preferred list and 3 within the unwanted list. Both ids are sent
        // in the order given.
        m_protocolGame->sendTaskBoardAction(type == 2 ? PreferredSwap : UnwantedSwap, first, second);
        return;
    default:
        g_logger.warning("Unknown bounty preferred action type {}", type);
        return;
    }
}
