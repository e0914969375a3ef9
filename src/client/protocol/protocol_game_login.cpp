// The session's own records: the pending state, the login answer, entering the game, the bug-report flag,
// pings both ways, death, extended opcodes and the player's helpers; and the fight-modes message the game
// sends when it starts.
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "core/logger.h"

namespace {

// Feature numbers as this file tests them through g_game.getFeature.
constexpr Vtr::GameFeature GamePenalityOnDeath = 4;
constexpr Vtr::GameFeature GameNewSpeedLaw = 36;
constexpr Vtr::GameFeature GameDeathType = 70;
constexpr Vtr::GameFeature GameIngameStore = 73;
constexpr Vtr::GameFeature GameTournamentPackets = 92;
constexpr Vtr::GameFeature GameNoBugReportFlag = 111;

constexpr uint8_t ClientChangeFightModes = 0xA0;
// Extended opcode 0 enables them; 2 answers an extended ping.
constexpr uint8_t ExtendedEnable = 0;
constexpr uint8_t ExtendedPingBack = 2;
// The penalty reported when the record carries none.
constexpr uint8_t NoPenaltyDeath = 100;

} // namespace

// This record has no body; it only triggers processPendingGame.
void ProtocolGame::parsePendingGame(const InputMessagePtr&) { g_game.processPendingGame(); }

// Fields are read in wire order, gated by feature and version. The player id, server beat and bug
// flag are applied only after every optional field has been consumed.
void ProtocolGame::parseLogin(const InputMessagePtr& msg)
{
    const uint32_t playerId = msg->getU32();
    const uint16_t serverBeat = msg->getU16();
    // The three doubles are passed to setSpeedFormula in wire order.
    if (g_game.getFeature(GameNewSpeedLaw)) {
        const double a = msg->getDouble();
        const double b = msg->getDouble();
        const double c = msg->getDouble();
        g_game.setSpeedFormula(a, b, c);
    }
    bool canReportBugs = false;
    // The bug-report byte is present only without GameNoBugReportFlag. Without the byte, reporting
    // stays false.
    if (!g_game.getFeature(GameNoBugReportFlag))
        canReportBugs = msg->getU8() != 0;
    // Version-gated bytes that are read and dropped.
    if (g_game.getClientVersion() >= 1054)
        msg->getU8();
    if (g_game.getClientVersion() >= 1058)
        msg->getU8();
    // The store URL and a u16 package size go to onStoreInit.
    if (g_game.getFeature(GameIngameStore)) {
        const std::string storeUrl = msg->getString();
        const int packageSize = msg->getU16();
        tellGameScripts("onStoreInit", storeUrl, packageSize);
    }
    // From 1281 the Exiva byte follows, and a tournament byte comes after it only with
    // GameTournamentPackets.
    if (g_game.getClientVersion() >= 1281) {
        g_game.setExivaOptions(msg->getU8() != 0);
        if (g_game.getFeature(GameTournamentPackets))
            msg->getU8();
    }

    // The id is set only when a local player exists, while beat, bug flag and login processing go
    // ahead regardless.
    if (m_localPlayer)
        m_localPlayer->setId(playerId);
    g_game.setServerBeat(serverBeat);
    g_game.setCanReportBugs(canReportBugs);
    g_game.processLogin();
}

// processEnterGame runs on every enter. processGameStart runs only once per protocol object,
// guarded by m_gameInitialized.
void ProtocolGame::parseEnterGame(const InputMessagePtr&)
{
    g_game.processEnterGame();
    if (!m_gameInitialized) {
        g_game.processGameStart();
        m_gameInitialized = true;
    }
}

void ProtocolGame::parseBugReportFlag(const InputMessagePtr& msg) { g_game.setCanReportBugs(msg->getU8() != 0); }

// GameClientPing swaps the roles of the two records: here a ping back is treated as a ping, and
// parsePing does the reverse.
void ProtocolGame::parsePingBack(const InputMessagePtr&)
{
    if (g_game.getFeature(GameClientPing))
        g_game.processPing();
    else
        g_game.processPingBack();
}

void ProtocolGame::parsePing(const InputMessagePtr&)
{
    if (g_game.getFeature(GameClientPing))
        g_game.processPingBack();
    else
        g_game.processPing();
}

// Worked cases: with both features and type 0, the penalty byte is read. With type 1, or without
// GamePenalityOnDeath, no byte is read and the penalty stays 100.
void ProtocolGame::parseDeath(const InputMessagePtr& msg)
{
    uint8_t deathType = 0;
    if (g_game.getFeature(GameDeathType))
        deathType = msg->getU8();
    uint8_t penalty = NoPenaltyDeath;
    if (g_game.getFeature(GamePenalityOnDeath) && deathType == 0)
        penalty = msg->getU8();
    // From 1281 a trailing byte is dropped.
    if (g_game.getClientVersion() >= 1281)
        msg->getU8();
    g_game.processDeath(deathType, penalty);
}

void ProtocolGame::parseExtendedOpcode(const InputMessagePtr& msg)
{
    const uint8_t opcode = msg->getU8();
    // The string is read for every opcode, including 0 and 2, so the whole record is always
    // consumed.
    const std::string buffer = msg->getString();
    if (opcode == ExtendedEnable)
        m_extendedOpcodesEnabled = true;
    else if (opcode == ExtendedPingBack)
        g_game.processPingBack();
    else
        callLuaField("onExtendedOpcode", static_cast<int>(opcode), buffer);
}

// The helpers count is applied only when the id names a creature on the map. The id itself is not
// passed on.
void ProtocolGame::parsePlayerHelpers(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint16_t helpers = msg->getU16();
    if (g_map.getCreatureById(id))
        g_game.processPlayerHelpers(helpers);
    else
        g_logger.debug("ProtocolGame::parsePlayerHelpers: could not get creature with id {}", id);
}

void ProtocolGame::sendChangeFightModes(Vtr::FightModes fightMode, Vtr::ChaseModes chaseMode, bool safeFight,
                                        Vtr::PVPModes pvpMode)
{
    const auto msg = OutputMessage::create();
    msg->addU8(ClientChangeFightModes);
    // With GameNoFightModeOnChange the fight mode is left out. Otherwise pvpMode is sent only with
    // GamePVPMode.
    if (g_game.getFeature(GameNoFightModeOnChange)) {
        msg->addU8(chaseMode);
        msg->addU8(safeFight ? 1 : 0);
        msg->addU8(pvpMode);
    } else {
        msg->addU8(fightMode);
        msg->addU8(chaseMode);
        msg->addU8(safeFight ? 1 : 0);
        if (g_game.getFeature(GamePVPMode))
            msg->addU8(pvpMode);
    }
    send(msg);
}
