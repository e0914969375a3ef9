// Sets the game's client version for one test and restores it afterwards; message layouts depend on it.
#pragma once

#include <cstdint>

#include "client/world/game.h"
#include "client/world/game_config.h"

class ClientVersionGuard
{
public:
    explicit ClientVersionGuard(uint16_t version)
        : m_oldVersion(g_game.getClientVersion()), m_oldLast(g_gameConfig.getLastSupportedVersion())
    {
        g_gameConfig.setLastSupportedVersion(1600);
        g_game.setClientVersion(version);
    }
    ~ClientVersionGuard()
    {
        g_game.setClientVersion(m_oldVersion);
        g_gameConfig.setLastSupportedVersion(m_oldLast);
    }
    ClientVersionGuard(const ClientVersionGuard&) = delete;
    ClientVersionGuard& operator=(const ClientVersionGuard&) = delete;

private:
    uint16_t m_oldVersion;
    uint16_t m_oldLast;
};
