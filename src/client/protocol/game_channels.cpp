// The session's channel, dialog and report operations (client/world/game.h) and the creature's typing flag:
// the events the protocol raises and the actions that need the game protocol.
#include "client/map/creature.h"
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "lua/lua_value_casts.h"

// Like every process handler in this file, this only forwards to the scripts. Game holds no
// channel, dialog or report state, so script handlers are the only consumers.
void Game::processChannelList(const ChannelList& channels) { tellGameScripts("onChannelList", channels); }

void Game::processOpenChannel(uint16_t channelId, const std::string& name)
{
    tellGameScripts("onOpenChannel", channelId, name);
}

void Game::processOpenOwnPrivateChannel(uint16_t channelId, const std::string& name)
{
    tellGameScripts("onOpenOwnPrivateChannel", channelId, name);
}

// The arguments are passed positionally: id, item id, maxLength, text, writer, date. Reordering
// them here would silently shift every script handler's parameters.
void Game::processEditText(uint32_t id, uint16_t itemId, uint16_t maxLength, const std::string& text,
                           const std::string& writer, const std::string& date)
{
    tellGameScripts("onEditText", id, itemId, maxLength, text, writer, date);
}

void Game::processModalDialog(uint32_t id, const std::string& title, const std::string& message,
                              const DialogOptions& buttons, uint8_t enterButton, uint8_t escapeButton,
                              const DialogOptions& choices, bool priority)
{
    // Buttons and choices share the DialogOptions type, and the enter and escape button bytes sit
    // between them. A swap of the two lists would compile without complaint.
    tellGameScripts("onModalDialog", id, title, message, buttons, enterButton, escapeButton, choices, priority);
}

// Every action below sends only when canPerformGameAction() holds. Otherwise it does nothing and
// reports nothing back.
void Game::openPrivateChannel(const std::string& receiver)
{
    if (canPerformGameAction())
        m_protocolGame->sendOpenPrivateChannel(receiver);
}

void Game::requestChannels()
{
    if (canPerformGameAction())
        m_protocolGame->sendRequestChannels();
}

void Game::joinChannel(uint16_t channelId)
{
    if (canPerformGameAction())
        m_protocolGame->sendJoinChannel(channelId);
}

void Game::leaveChannel(uint16_t channelId)
{
    if (canPerformGameAction())
        m_protocolGame->sendLeaveChannel(channelId);
}

void Game::closeNpcChannel()
{
    if (canPerformGameAction())
        m_protocolGame->sendCloseNpcChannel();
}

void Game::openOwnChannel()
{
    if (canPerformGameAction())
        m_protocolGame->sendOpenOwnChannel();
}

void Game::inviteToOwnChannel(const std::string& name)
{
    if (canPerformGameAction())
        m_protocolGame->sendInviteToOwnChannel(name);
}

void Game::excludeFromOwnChannel(const std::string& name)
{
    if (canPerformGameAction())
        m_protocolGame->sendExcludeFromOwnChannel(name);
}

void Game::openRuleViolation(const std::string& reporter)
{
    if (canPerformGameAction())
        m_protocolGame->sendOpenRuleViolation(reporter);
}

void Game::closeRuleViolation(const std::string& reporter)
{
    if (canPerformGameAction())
        m_protocolGame->sendCloseRuleViolation(reporter);
}

void Game::cancelRuleViolation()
{
    if (canPerformGameAction())
        m_protocolGame->sendCancelRuleViolation();
}

void Game::reportBug(const std::string& comment)
{
    if (canPerformGameAction())
        m_protocolGame->sendBugReport(comment);
}

// All seven report fields are forwarded in the order received, with no checking of reason, action
// or statementId.
void Game::reportRuleViolation(const std::string& target, uint8_t reason, uint8_t action, const std::string& comment,
                               const std::string& statement, uint16_t statementId, bool ipBanishment)
{
    if (canPerformGameAction())
        m_protocolGame->sendRuleViolation(target, reason, action, comment, statement, statementId, ipBanishment);
}

// Unlike its neighbours, debugReport checks only that m_protocolGame is set and skips the action
// guard. It can therefore send while other actions are blocked, as long as a protocol object
// exists.
void Game::debugReport(const std::string& first, const std::string& second, const std::string& third,
                       const std::string& fourth)
{
    if (m_protocolGame)
        m_protocolGame->sendDebugReport(first, second, third, fourth);
}

void Game::editText(uint32_t id, const std::string& text)
{
    if (canPerformGameAction())
        m_protocolGame->sendEditText(id, text);
}

// editList takes (id, doorId, text), but sendEditList receives doorId before id. Changing either
// signature means keeping this swap in step.
void Game::editList(uint32_t id, uint8_t doorId, const std::string& text)
{
    if (canPerformGameAction())
        m_protocolGame->sendEditList(doorId, id, text);
}

void Game::answerModalDialog(uint32_t dialogId, uint8_t button, uint8_t choice)
{
    if (canPerformGameAction())
        m_protocolGame->sendAnswerModalDialog(dialogId, button, choice);
}

// Creature's typing notice needs the game protocol, so it goes through the global g_game's guard.
// It sends whatever m_typing currently holds, which means the flag must be set before this call.
void Creature::sendTyping()
{
    if (g_game.canPerformGameAction())
        g_game.getProtocolGame()->sendTyping(m_typing);
}
