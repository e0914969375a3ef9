// The session's talk actions and the talk and text-message events: `Game` operations (client/world/game.h)
// that need the game protocol and the local player, and the action guard they share.
#include "client/map/local_player.h"
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "client/world/world_lua_values.h"

namespace {

// Mode for ordinary speech: talk sends with it on channel 0.
constexpr Vtr::MessageMode MessageSay = 1;

} // namespace

bool Game::canPerformGameAction() const
{
    // The order of checks matters: m_localPlayer is tested before isDead and m_protocolGame before
    // isConnected, so callers may dereference m_protocolGame whenever this returns true.
    return m_online && m_localPlayer && !m_localPlayer->isDead() && m_protocolGame && m_protocolGame->isConnected();
}

void Game::talk(const std::string& message)
{
    talkChannel(MessageSay, 0, message);
}

void Game::talkChannel(Vtr::MessageMode mode, uint16_t channelId, const std::string& message)
{
    // Empty messages are dropped silently; channel talk sends an empty receiver.
    if (!canPerformGameAction() || message.empty())
        return;
    m_protocolGame->sendTalk(mode, channelId, "", message);
}

void Game::talkPrivate(Vtr::MessageMode mode, const std::string& receiver, const std::string& message)
{
    // Private talk goes out on channel 0 and needs both a receiver and a message.
    if (!canPerformGameAction() || receiver.empty() || message.empty())
        return;
    m_protocolGame->sendTalk(mode, 0, receiver, message);
}

void Game::processTalk(const std::string& name, uint16_t level, Vtr::MessageMode mode, const std::string& text,
                       uint16_t channelId, const Position& position)
{
    // Level, mode and channel are widened to int for the scripts.
    tellGameScripts("onTalk", name, static_cast<int>(level), static_cast<int>(mode), text,
                    static_cast<int>(channelId), position);
}

void Game::processTextMessage(Vtr::MessageMode mode, const std::string& text)
{
    tellGameScripts("onTextMessage", static_cast<int>(mode), text);
}
