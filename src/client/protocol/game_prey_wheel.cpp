// The game's prey, wheel, exiva-option, weapon-proficiency and soulseal actions: each under the action guard.
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"

// Part of the player's prey, wheel, exiva and proficiency actions, which the opening comment
// lists.
void Game::sendExivaOptions(bool first, bool second, bool third, bool fourth, bool fifth, bool sixth,
                            const std::vector<std::string>& firstList, const std::vector<std::string>& secondList,
                            const std::vector<std::string>& thirdList, const std::vector<std::string>& fourthList)
{
    // Besides the shared guard, exiva options need m_canExivaOptions, which resetGameStates clears
    // at each new session; until it is set again the request is dropped without any message.
    if (!canPerformGameAction() || !m_canExivaOptions)
        return;
    m_protocolGame->sendExivaOptions(first, second, third, fourth, fifth, sixth, firstList, secondList, thirdList,
                                     fourthList);
}

void Game::preyAction(uint8_t slot, uint8_t actionType, uint16_t value)
{
    // Each action in this file follows one pattern: canPerformGameAction requires an online
    // session, a living local player and a connected protocol, so m_protocolGame may be
    // dereferenced once it passes, and a failing guard drops the call silently.
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendPreyAction(slot, actionType, value);
}

void Game::preyRequest()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendPreyRequest();
}

void Game::soulsealFightAction(uint16_t raceId)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendSoulsealFightAction(raceId);
}

// Sends the very request preyRequest sends, under the same guard; it has no message of its own.
void Game::openPortableForgeRequest() { preyRequest(); }

void Game::openWheel(uint32_t playerId)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendOpenWheel(playerId);
}

void Game::sendApplyWheelPoints(const std::vector<uint16_t>& points, uint16_t greenGem, uint16_t redGem,
                                uint16_t aquaGem, uint16_t purpleGem)
{
    if (!canPerformGameAction())
        return;
    // The points vector and the gem values go out as given; nothing here checks their size or
    // range.
    m_protocolGame->sendApplyWheelPoints(points, greenGem, redGem, aquaGem, purpleGem);
}

void Game::gemAction(uint8_t actionType, uint16_t parameter, uint8_t position)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendWheelGemAction(actionType, parameter, position);
}

void Game::sendWeaponProficiencyAction(uint8_t action, uint16_t itemId)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendWeaponProficiencyAction(action, itemId);
}

void Game::sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& firstBytes,
                                      const std::vector<uint8_t>& secondBytes)
{
    if (!canPerformGameAction())
        return;
    // Both byte lists are forwarded unchanged to the protocol's sender.
    m_protocolGame->sendWeaponProficiencyApply(itemId, firstBytes, secondBytes);
}
