// The game session (`g_game`). For now it holds what selects the server generation: the client version,
// the protocol version, the game feature set and the operating-system code sent at login. These keep their
// values across sessions. Logic-loop thread only (scripts and the protocol call it there).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "client/world/game_enums.h"

class LocalPlayer;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;

class Game
{
public:
    // Throw stdext::exception when online or when the version is neither 0 nor between 740 and the game
    // configuration's last supported version; nothing changes then. A changed client version clears every
    // feature. Both tell the scripts (g_game.onClientVersionChange / onProtocolVersionChange).
    void setClientVersion(uint16_t version);
    void setProtocolVersion(uint16_t version);
    uint16_t getClientVersion() const { return m_clientVersion; }
    uint16_t getProtocolVersion() const { return m_protocolVersion; }

    // Feature numbers of 138 and more throw stdext::exception "invalid bitset position".
    void enableFeature(Vtr::GameFeature feature) { setFeature(feature, true); }
    void disableFeature(Vtr::GameFeature feature) { setFeature(feature, false); }
    void setFeature(Vtr::GameFeature feature, bool enabled);
    bool getFeature(Vtr::GameFeature feature) const;

    // The custom code when set, else the platform's: 11 windows, 12 mac, 10 anything else.
    uint16_t getOs() const;
    void setCustomOs(uint16_t os) { m_customOs = os; }

    bool isUsingProtobuf() const;
    // With feature 22, every letter that starts the text or follows a space becomes upper case.
    std::string formatCreatureNameText(const std::string& name) const;

    // Milliseconds of the server's game beat (50 until the login says otherwise).
    uint16_t getServerBeat() const { return m_serverBeat; }
    void setServerBeat(uint16_t beat) { m_serverBeat = beat; }
    // The coefficients of the speed formula of game feature 36 (all 0 until the login sets them).
    void setSpeedFormula(double a, double b, double c)
    {
        m_speedFormulaA = a;
        m_speedFormulaB = b;
        m_speedFormulaC = c;
    }
    double getSpeedFormulaA() const { return m_speedFormulaA; }
    double getSpeedFormulaB() const { return m_speedFormulaB; }
    double getSpeedFormulaC() const { return m_speedFormulaC; }
    bool hasSpeedFormula() const { return m_speedFormulaA != 0 && m_speedFormulaB != 0 && m_speedFormulaC != 0; }

    bool isOnline() const { return m_online; }
    // The server's answer started the game: online, the frame-rate target reset, g_game.onGameStart.
    // (The combat modes, the automatic ping and the connection check come with the session's senders.)
    void processGameStart();
    // The session ended: when online, the frame-rate target back to 60, offline, g_game.onGameEnd and the
    // world name emptied. (The map's and the session's own state are dropped by the session's reset.)
    void processDisconnect();
    // Tell the scripts (g_game.onLoginError, onLoginAdvice, onLoginWait); no state changes.
    void processLoginError(const std::string& message);
    void processLoginAdvice(const std::string& message);
    void processLoginWait(const std::string& message, int seconds);
    // A connection error of the session: g_game.onConnectionError(text, value) unless the peer just closed
    // the stream, then processDisconnect. The protocol disconnects itself afterwards.
    void processConnectionError(const std::error_code& error);
    // The world of the current session; sent first on a connection from client version 1200.
    const std::string& getWorldName() const { return m_worldName; }
    void setWorldName(std::string worldName) { m_worldName = std::move(worldName); }

    // The player's own creature: made by the session's login or a replay, dropped with the game state.
    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }
    void setLocalPlayer(LocalPlayerPtr player) { m_localPlayer = std::move(player); }

private:
    static void checkFeature(Vtr::GameFeature feature);

    // Set by the session's login and logout.
    bool m_online{false};
    std::string m_worldName;
    LocalPlayerPtr m_localPlayer;
    uint16_t m_clientVersion{0};
    uint16_t m_protocolVersion{0};
    uint16_t m_customOs{0};
    uint16_t m_serverBeat{50};
    double m_speedFormulaA{0};
    double m_speedFormulaB{0};
    double m_speedFormulaC{0};
    // Feature n is bit n % 64 of word n / 64.
    std::array<uint64_t, 3> m_features{};
};

extern Game g_game;
