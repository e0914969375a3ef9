// The game session's operations that need the game protocol, the local player or the map: login and
// replay, pending, enter and start, death, the ping cycle, the connection check, disconnect and reset.
// They belong to `Game` (client/world/game.h) but live here, above the libraries they use.
#include <filesystem>
#include <fstream>

#include "app/graphical_application.h"
#include "client/map/local_player.h"
#include "client/map/map.h"
#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/exception.h"
#include "core/logger.h"
#include "net/packet_player.h"
#include "net/packet_recorder.h"
#include "sound/sound_manager.h"

namespace {

// Period of the connection check that processGameStart cycles through the dispatcher until
// cancelSessionEvents stops it.
constexpr int32_t ConnectionCheckPeriodMs = 1000;
// Frame-rate target set when an online session ends; processGameStart undoes it with
// resetTargetFps.
constexpr uint16_t DisconnectedTargetFps = 60;

// Cancelling and clearing the handle together makes a second cancel harmless, so callers can
// cancel before every reschedule and keep at most one pending event per handle.
void cancel(std::shared_ptr<ScheduledEvent>& event)
{
    if (event)
        event->cancel();
    event.reset();
}

} // namespace

// Throws instead of returning so a caller stops before resetting any state; a login still in
// progress counts through m_protocolGame, since m_online is set only later by processGameStart.
void Game::checkCanLogin() const
{
    if (m_protocolGame || m_online)
        throw stdext::exception("Unable to login into a world while already online or logging.");
    if (m_protocolVersion == 0)
        throw stdext::exception("Must set a valid game protocol version before logging.");
}

void Game::loginWorld(const std::string& account, const std::string& password, const std::string& worldName,
                      const std::string& worldHost, uint16_t worldPort, const std::string& characterName,
                      const std::string& authenticatorToken, const std::string& sessionKey,
                      const std::string& recordFile)
{
    checkCanLogin();
    // Must come before the new player is made: resetGameStates clears m_localPlayer and cancels
    // the session's events, so calling it afterwards would drop the player just created.
    resetGameStates();

    m_localPlayer = LocalPlayer::create();
    m_localPlayer->callLuaField("onCreate");
    m_localPlayer->setName(characterName);

    // A local copy: a connect that fails at once ends the session, which drops the game's pointer.
    const auto protocol = ProtocolGame::create();
    m_protocolGame = protocol;
    if (!recordFile.empty())
        protocol->setRecorder(std::make_shared<PacketRecorder>(recordFile));
    // In place before connecting: the first line of a session names the world.
    m_characterName = characterName;
    m_worldName = worldName;
    protocol->login(account, password, worldHost, worldPort, characterName, authenticatorToken, sessionKey);
}

void Game::playRecord(const std::string& file)
{
    checkCanLogin();
    const std::string path = net::recordFilePath(file);
    std::error_code error;
    // The file must resolve to a non-empty path, be a regular file and open for reading; otherwise
    // this throws before any state is touched.
    if (path.empty() || !std::filesystem::is_regular_file(path, error) || !std::ifstream(path))
        throw stdext::exception("Invalid record file.");

    // Built before resetGameStates, so if constructing the player throws, the previous session
    // state is left as it was.
    const auto player = std::make_shared<PacketPlayer>(file);
    resetGameStates();
    m_localPlayer = LocalPlayer::create();
    m_localPlayer->setName("Player");
    const auto protocol = ProtocolGame::create();
    m_protocolGame = protocol;
    protocol->playRecord(player);
    m_characterName = "Player";
    m_worldName = "Record";
}

// Unlike forceLogout, this works before m_online is set, which is what a login still in progress
// needs; both end with an immediate processDisconnect.
void Game::cancelLogin()
{
    if (m_protocolGame)
        m_protocolGame->sendLogout();
    processDisconnect();
}

void Game::forceLogout()
{
    if (!m_online)
        return;
    if (m_protocolGame)
        m_protocolGame->sendLogout();
    processDisconnect();
}

void Game::safeLogout()
{
    if (!m_online)
        return;
    // Only asks the server to log out; nothing is torn down here, so the session stays up until
    // the connection ends.
    if (m_protocolGame)
        m_protocolGame->sendLogout();
}

void Game::ping() { pingTask(); }

void Game::pingTask()
{
    // Never more than one ping outstanding.
    if (!m_protocolGame || !m_protocolGame->isConnected() || m_pingsSent != m_pingsReceived)
        return;
    // A ping that could not go out is not waited for (no answer would ever come): try again later.
    if (!m_protocolGame->sendPing()) {
        // Rescheduling keeps the cycle alive, since no answer will arrive to reschedule it through
        // processPingBack.
        schedulePing();
        return;
    }
    ++m_pingsSent;
    m_lastPingTime = g_clock.micros();
}

void Game::schedulePing()
{
    cancel(m_pingEvent);
    // Cancelled first so a reschedule replaces the pending ping instead of adding a second one;
    // m_pingDelay is the wait before the next attempt.
    m_pingEvent = g_dispatcher.scheduleEvent([this] { pingTask(); }, m_pingDelay);
}

void Game::processPendingGame()
{
    if (m_localPlayer)
        m_localPlayer->setPending(true);
    tellGameScripts("onPendingGame");
    // The server's pending notice is answered at once with the enter-game request, after the
    // scripts have heard onPendingGame.
    if (m_protocolGame)
        m_protocolGame->sendEnterGame();
}

void Game::processEnterGame()
{
    // The flag clears after the message being parsed is done.
    if (const LocalPlayerPtr player = m_localPlayer)
        g_dispatcher.addEvent([player] { player->setPending(false); });
    tellGameScripts("onEnterGame");
}

void Game::processGameStart()
{
    // Reached from dispatchRecord on the first record past the login range. It resends the stored
    // fight, chase, safe-fight and PvP modes so the server matches the client, and starts pings
    // only when a ping feature is on.
    m_online = true;
    g_app.resetTargetFps();
    if (m_protocolGame)
        m_protocolGame->sendChangeFightModes(m_fightMode, m_chaseMode, m_safeFight, m_pvpMode);
    if (getFeature(GameClientPing) || getFeature(GameExtendedClientPing))
        schedulePing();
    cancel(m_checkConnectionEvent);
    m_checkConnectionEvent = g_dispatcher.cycleEvent([this] { checkConnection(); }, ConnectionCheckPeriodMs);
    tellGameScripts("onGameStart");
}

void Game::processDeath(int deathType, int penalty)
{
    m_dead = true;
    if (m_localPlayer && m_localPlayer->isWalking())
        m_localPlayer->terminateWalk();
    tellGameScripts("onDeath", deathType, penalty);
}

void Game::processPing()
{
    tellGameScripts("onPing");
    if (m_protocolGame)
        m_protocolGame->sendPingBack();
}

void Game::processPingBack()
{
    ++m_pingsReceived;
    if (m_pingsReceived == m_pingsSent) {
        // Example: a ping sent at 1,000,000 µs and answered at 1,045,000 µs gives 45 ms; the
        // scripts hear onPingBack only when this differs from the last value, and m_ping starts at
        // -1 so the first answer always reports.
        const int64_t ping = (g_clock.micros() - m_lastPingTime) / 1000;
        if (ping != m_ping) {
            m_ping = ping;
            tellGameScripts("onPingBack", static_cast<int>(ping));
        }
    } else {
        g_logger.error("Got an invalid ping from server");
    }
    // Runs on both branches, so each answer, valid or not, arms the next ping.
    schedulePing();
}

void Game::checkConnection()
{
    const bool failing = !m_protocolGame || m_protocolGame->getElapsedSinceConnect() >= ConnectionFailingMs;
    // Edge-triggered: the scripts hear onConnectionFailing only when the state flips, not on every
    // one-second check.
    if (failing && !m_connectionFailing) {
        tellGameScripts("onConnectionFailing", true);
        m_connectionFailing = true;
    } else if (!failing && m_connectionFailing) {
        tellGameScripts("onConnectionFailing", false);
        m_connectionFailing = false;
    }
}

bool Game::isConnectionOk() const
{
    // The same test as checkConnection, without notifying anyone; false when there is no protocol.
    return m_protocolGame && m_protocolGame->getElapsedSinceConnect() < ConnectionFailingMs;
}

int Game::getRecivedPacketsCount() const
{
    // Both counters give 0 without a protocol and are narrowed to int.
    return m_protocolGame ? static_cast<int>(m_protocolGame->getMessageCount()) : 0;
}

int Game::getRecivedPacketsSize() const
{
    return m_protocolGame ? static_cast<int>(m_protocolGame->getBytesReceived()) : 0;
}

void Game::processConnectionError(const std::error_code& error)
{
    // Without a protocol, processDisconnect has already run, so a later error from the same
    // connection is ignored.
    if (!m_protocolGame)
        return;
    // The asynchronous I/O library's end of stream (its miscellaneous category, value 2): the server closed
    // the session or a replay ended, which is no error to report.
    const bool endOfStream = std::string_view(error.category().name()) == "asio.misc" && error.value() == 2;
    if (!endOfStream)
        tellGameScripts("onConnectionError", error.message(), error.value());
    processDisconnect();
}

void Game::processDisconnect()
{
    // Session state is torn down only when online, but the protocol below is released either way,
    // so a login that never reached game start still closes its connection.
    if (m_online) {
        if (g_app.getTargetFps() != DisconnectedTargetFps)
            g_app.setTargetFps(DisconnectedTargetFps);
        // Music outlives the session.
        g_sounds.stopAllChannelsExcept(1);
        m_online = false;
        tellGameScripts("onGameEnd");
        if (m_connectionFailing) {
            tellGameScripts("onConnectionFailing", false);
            m_connectionFailing = false;
        }
        // Runs after onGameEnd so the scripts' handlers still see the player and the session's
        // values.
        resetGameStates();
        m_worldName.clear();
        m_characterName.clear();
        g_map.cleanDynamicThings();
    }
    if (m_protocolGame) {
        // Moved into a local before disconnecting: m_protocolGame is already empty if disconnect
        // leads back into processConnectionError or here, so those return early, while the local
        // keeps the protocol alive until disconnect returns.
        const ProtocolGamePtr protocol = std::move(m_protocolGame);
        m_protocolGame.reset();
        protocol->disconnect();
    }
}

void Game::cancelSessionEvents()
{
    cancel(m_pingEvent);
    cancel(m_checkConnectionEvent);
}

void Game::resetGameStates()
{
    m_attackSequence = 0;
    m_online = false;
    m_dead = false;
    m_serverBeat = 50;
    // -1 marks that no ping has been measured yet.
    m_ping = -1;
    m_canReportBugs = false;
    m_canExivaOptions = false;
    m_fightMode = Vtr::FightBalanced;
    m_chaseMode = Vtr::DontChase;
    m_pvpMode = Vtr::WhiteDove;
    m_safeFight = true;
    // Without the change events: the session is over.
    m_followingCreature.reset();
    m_attackingCreature.reset();
    m_localPlayer.reset();
    // Equal counters let pingTask send again in the next session.
    m_pingsSent = 0;
    m_pingsReceived = 0;
    m_unjustifiedPoints = {};
    closeAllContainers();
    // Stops the ping cycle and the connection check, so neither runs against a finished session.
    cancelSessionEvents();
    m_gmActions.clear();
    m_vips.clear();
    g_map.resetAwareRange();
}
