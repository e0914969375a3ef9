// The game server's end of a loopback session on 127.0.0.1: it accepts the client that Game::loginWorld
// started, reads its login packet (opening the session key in the RSA block from client version 1405 on) and
// frames the messages both ways as the client's version does: plain frames, sequence words from 1200, padded
// block frames from 1405, XTEA once the login is out when the session encrypts. While it waits it runs Connection::poll. Test thread only.
#pragma once

#include <string>
#include <vector>

#include "net/game_server_fixture.h"
#include "net/reference_framing.h"

class LoopbackGameServer
{
public:
    LoopbackGameServer();

    uint16_t port() const { return m_server.port(); }
    GameServerFixture& raw() { return m_server; }

    // Accepts the client and reads its world name line and login packet; returns the login body, empty
    // when none came in time.
    std::string acceptLogin();
    // Sends a message body; the first message from 1405 on starts with a byte the client skips, which the
    // caller includes.
    void send(const std::string& body);
    // The body of the client's next message; empty when none comes in time.
    std::string receiveBody();
    // The bodies the client sent up to now: asks for a marker message and reads up to it.
    std::vector<std::string> sentUntilMarker();

private:
    // How the session frames its messages now (the encryption starts once the login is out).
    reference::Mode mode() const;

    GameServerFixture m_server;
    bool m_encrypted{false};
    reference::Key m_key{};
};
