// The session's server events (`Game` operations of client/world/game.h): most only tell g_game's scripts;
// the VIP states, the open PvP situations and the unjustified points are kept first. Defined with the
// protocol because the kept ones need the action guard.
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "client/world/world_lua_values.h"
#include "lua/lua_value_casts.h"

namespace {

// This feature id is checked only by setUnjustifiedPoints below.
constexpr Vtr::GameFeature GameUnjustifiedPoints = 68;

} // namespace

void Game::processUpdateNeeded(const std::string& signature) { tellGameScripts("onUpdateNeeded", signature); }

void Game::processSessionEnd(int reason) { tellGameScripts("onSessionEnd", reason); }

void Game::processInspectionState(uint32_t playerId, int state)
{
    tellGameScripts("onInspectionState", playerId, state);
}

void Game::processCloseNpcTrade() { tellGameScripts("onCloseNpcTrade"); }

void Game::processCloseTrade() { tellGameScripts("onCloseTrade"); }

void Game::processEditList(uint32_t id, int doorId, const std::string& text)
{
    tellGameScripts("onEditList", id, doorId, text);
}

void Game::processOpenPrivateChannel(const std::string& name) { tellGameScripts("onOpenPrivateChannel", name); }

void Game::processRuleViolationChannel(uint16_t channelId) { tellGameScripts("onRuleViolationChannel", channelId); }

void Game::processRuleViolationRemove(const std::string& name) { tellGameScripts("onRuleViolationRemove", name); }

void Game::processRuleViolationCancel(const std::string& name) { tellGameScripts("onRuleViolationCancel", name); }

void Game::processRuleViolationLock() { tellGameScripts("onRuleViolationLock"); }

void Game::processCloseChannel(uint16_t channelId) { tellGameScripts("onCloseChannel", channelId); }

void Game::processTutorialHint(int hintId) { tellGameScripts("onTutorialHint", hintId); }

void Game::processAddAutomapFlag(const Position& position, int icon, const std::string& description)
{
    tellGameScripts("onAddAutomapFlag", position, icon, description);
}

void Game::processRemoveAutomapFlag(const Position& position, int icon, const std::string& description)
{
    tellGameScripts("onRemoveAutomapFlag", position, icon, description);
}

// operator[] creates a default Vip for an unknown id. A state change for an id never added
// therefore leaves an entry with only the status set, and the scripts get that entry's stored
// groups, which are whatever the new entry holds.
void Game::processVipStateChange(uint32_t id, uint32_t status)
{
    Vip& vip = m_vips[id];
    vip.status = status;
    tellGameScripts("onVipStateChange", id, status, vip.groups);
}

// Builds fresh VipEntry values from m_vips. The caller gets a separate map and cannot alter the
// stored Vip records through it.
std::unordered_map<uint32_t, Game::VipEntry> Game::getVips() const
{
    std::unordered_map<uint32_t, VipEntry> vips;
    for (const auto& [id, vip] : m_vips)
        vips.emplace(id, VipEntry{vip.name, vip.status, vip.description, vip.icon, vip.notify, vip.groups});
    return vips;
}

void Game::setOpenPvpSituations(int count)
{
    // Returns early when the guard is closed or the count is unchanged, so scripts hear only
    // actual changes.
    if (!canPerformGameAction() || count == m_openPvpSituations)
        return;
    // The count is stored narrowed to 8 bits, while the scripts receive the int as passed.
    m_openPvpSituations = static_cast<uint8_t>(count);
    tellGameScripts("onOpenPvpSituationsChange", count);
}

void Game::setUnjustifiedPoints(const UnjustifiedPoints& points)
{
    // All three must pass before anything is stored: the action guard, the feature, and a value
    // that differs from the current one (by operator==). Only then are the new points kept and
    // announced.
    if (!canPerformGameAction() || !getFeature(GameUnjustifiedPoints) || points == m_unjustifiedPoints)
        return;
    m_unjustifiedPoints = points;
    tellGameScripts("onUnjustifiedPointsChange", points);
}
