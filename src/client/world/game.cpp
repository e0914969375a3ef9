/*
 * Holds the session's version and feature settings, and passes login events on to the scripts.
 * Both version setters refuse a change while online or when the version is outside the supported
 * range, and only then tell the scripts. Features are bits in a word array: setFeature writes them
 * and getFeature reads them. They decide whether protobuf is used and whether creature names are
 * capitalized.
 */
#include "client/world/game.h"
#include "client/world/game_script_events.h"

#include "app/graphical_application.h"
#include "client/world/game_config.h"
#include "client/world/message_modes.h"
#include "core/exception.h"

Game g_game;

namespace {

constexpr uint16_t FirstSupportedVersion = 740;
constexpr Vtr::GameFeature FeatureCapitalizedNames = 22;
constexpr Vtr::GameFeature FeatureDisableProtobuf = 100;
constexpr uint16_t FirstProtobufProtocolVersion = 1281;

// Version 0 passes, and so does any version from 740 up to the configured last one; 739 fails.
bool isSupportedVersion(uint16_t version)
{
    return version == 0
        || (version >= FirstSupportedVersion && version <= g_gameConfig.getLastSupportedVersion());
}

} // namespace

void Game::setClientVersion(uint16_t version)
{
    // The early return comes before the online check, so setting the same version while online
    // neither throws nor clears features.
    if (version == m_clientVersion)
        return;
    if (isOnline())
        throw stdext::exception("Unable to change client version while online");
    if (!isSupportedVersion(version))
        throw stdext::exception("Client version {} not supported", version);

    // Features are cleared before the event, so any features its handlers enable are kept.
    m_features = {};
    m_clientVersion = version;
    tellGameScripts("onClientVersionChange", static_cast<int>(version));
}

void Game::setProtocolVersion(uint16_t version)
{
    if (version == m_protocolVersion)
        return;
    if (isOnline())
        throw stdext::exception("Unable to change protocol version while online");
    if (!isSupportedVersion(version))
        throw stdext::exception("Protocol version {} not supported", version);

    m_protocolVersion = version;
    // The message-mode table is rebuilt for the new protocol before the scripts hear of it.
    buildMessageModeTable(version);
    tellGameScripts("onProtocolVersionChange", static_cast<int>(version));
}

void Game::checkFeature(Vtr::GameFeature feature)
{
    if (feature >= Vtr::LastGameFeature)
        throw stdext::exception("invalid bitset position");
}

void Game::setFeature(Vtr::GameFeature feature, bool enabled)
{
    checkFeature(feature);
    // For feature 70, the word is 70 / 64 = 1 and the bit is 70 % 64 = 6.
    const uint64_t bit = uint64_t{1} << (feature % 64);
    if (enabled)
        m_features[feature / 64] |= bit;
    else
        m_features[feature / 64] &= ~bit;
}

uint16_t Game::getOs() const
{
    if (m_customOs != 0)
        return m_customOs;
    const std::string os = g_app.getOs();
    if (os == "windows")
        return Vtr::CLIENTOS_WINDOWS;
    if (os == "mac")
        return Vtr::CLIENTOS_MAC;
    return Vtr::CLIENTOS_OTHER;
}

bool Game::isUsingProtobuf() const
{
    return m_protocolVersion >= FirstProtobufProtocolVersion && !getFeature(FeatureDisableProtobuf);
}

std::string Game::formatCreatureNameText(const std::string& name) const
{
    std::string text = name;
    if (text.empty() || !getFeature(FeatureCapitalizedNames))
        return text;
    // Only ASCII a to z at the start or after a space changes, so "ab cd" becomes "Ab Cd" and
    // "x-y" becomes "X-y".
    for (size_t i = 0; i < text.size(); ++i) {
        if ((i == 0 || text[i - 1] == ' ') && text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 'a' + 'A');
    }
    return text;
}

void Game::processLoginError(const std::string& message) { tellGameScripts("onLoginError", message); }

void Game::processLoginAdvice(const std::string& message) { tellGameScripts("onLoginAdvice", message); }

void Game::processLoginWait(const std::string& message, int seconds) { tellGameScripts("onLoginWait", message, seconds); }

bool Game::isLogging() const { return m_protocolGame && !m_online; }

void Game::processLogin() { tellGameScripts("onLogin"); }

void Game::processPlayerHelpers(int helpers) { tellGameScripts("onPlayerHelpersUpdate", helpers); }
