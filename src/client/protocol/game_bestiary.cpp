// The game's share of the bestiary, charms and bosstiary: the server's records to the scripts, and the
// window's requests under the action guard.
#include "client/protocol/protocol_game.h"
#include "client/world/cyclopedia_bestiary_records.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "lua/lua_value_casts.h"

// The class list is handed to the scripts under "onParseBestiaryRaces". Game keeps no copy, so a
// later reader has to ask the server again.
void Game::processParseBestiaryRaces(const std::vector<BestiaryRaceEntry>& classes)
{
    tellGameScripts("onParseBestiaryRaces", classes);
}

// The class name, its race entries and the trailing value reach the scripts in that order, and
// script handlers read them by position.
void Game::processParseBestiaryOverview(const std::string& className, const std::vector<BestiaryOverviewEntry>& races,
                                        uint16_t value)
{
    tellGameScripts("onParseBestiaryOverview", className, races, value);
}

void Game::processUpdateBestiaryMonsterData(const BestiaryMonsterData& data)
{
    tellGameScripts("onUpdateBestiaryMonsterData", data);
}

void Game::processUpdateBestiaryCharmsData(const BestiaryCharmsData& data)
{
    tellGameScripts("onUpdateBestiaryCharmsData", data);
}

void Game::processBosstiaryInfo(const std::vector<BosstiaryEntry>& entries)
{
    // The script event is named "onParseSendBosstiary", not after this method. Scripts must listen
    // for that exact name.
    tellGameScripts("onParseSendBosstiary", entries);
}

void Game::processBosstiarySlots(const BosstiarySlots& slots)
{
    tellGameScripts("onParseBosstiarySlots", slots);
}

// Each request in this file returns silently when canPerformGameAction() is false. A call made
// while the guard is closed sends nothing and gives the caller no sign of it.
void Game::requestBestiary()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestBestiary();
}

void Game::requestBestiaryOverview(const std::string& className, bool search, const std::vector<uint16_t>& raceIds)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestBestiaryOverview(className, search, raceIds);
}

void Game::requestBestiarySearch(uint16_t raceId)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestBestiarySearch(raceId);
}

// Action, charm id and race id go to the sender unchanged. No range or value check happens here.
void Game::BuyCharmRune(uint8_t action, uint8_t charmId, uint16_t raceId)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendBuyCharmRune(action, charmId, raceId);
}

void Game::requestBosstiaryInfo()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestBosstiaryInfo();
}

// This method is spelled requestBossSlootInfo, while the sender it calls is
// sendRequestBossSlotInfo. Callers must use the method's own spelling.
void Game::requestBossSlootInfo()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestBossSlotInfo();
}

void Game::requestBossSlotAction(uint8_t action, uint32_t bossId)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestBossSlotAction(action, bossId);
}

// One race's tracker flag goes out with the same guard. The bool is passed through as given.
void Game::sendStatusTrackerBestiary(uint16_t raceId, bool status)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendStatusTrackerBestiary(raceId, status);
}
