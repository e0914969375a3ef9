/*
 * Plays the server's end of a loopback test session. acceptLogin accepts the client, reads its
 * optional world line and login body and, when the login-encryption feature is on, decrypts the
 * trailing RSA block to take the session's XTEA key. From then on send and receiveBody frame
 * bodies as mode() says, from the client version, the checksum feature and the encryption flag.
 * Call acceptLogin first, since it resets and sets the state mode() reads.
 */
#include "loopback_game_server.h"

#include <gtest/gtest.h>

#include "client/world/game.h"
#include "core/crypt.h"
#include "net/connection.h"

namespace {

// From this client version the client names the world in a line of its own and numbers its frames.
constexpr uint16_t SequenceModeVersion = 1200;
// From this version the size word counts 8-byte blocks, and 4 more bytes follow it.
constexpr uint16_t BlockFramingVersion = 1405;
constexpr Vtr::GameFeature ChecksumFeature = 1;
constexpr Vtr::GameFeature LoginEncryptionFeature = 63;

} // namespace

LoopbackGameServer::LoopbackGameServer() : m_server([] { Connection::poll(); }) {}

reference::Mode LoopbackGameServer::mode() const
{
    reference::Mode mode;
    mode.blocks = g_game.getClientVersion() >= BlockFramingVersion;
    mode.sequence = g_game.getClientVersion() >= SequenceModeVersion;
    mode.checksum = g_game.getFeature(ChecksumFeature);
    mode.xtea = m_encrypted;
    mode.key = m_key;
    return mode;
}

std::string LoopbackGameServer::acceptLogin()
{
    // Cleared first so the login packet itself is read unencrypted.
    m_encrypted = false;
    if (!m_server.accept())
        return {};
    if (g_game.getClientVersion() >= SequenceModeVersion && m_server.receive(6) != "World\n")
        return {};
    const std::string login = receiveBody();
    // The login block under RSA ends the login packet and holds the session key the rest runs under.
    const auto rsaSize = static_cast<size_t>(g_crypt.rsaGetSize());
    if (g_game.getFeature(LoginEncryptionFeature) && login.size() >= rsaSize) {
        std::string block = login.substr(login.size() - rsaSize);
        if (!g_crypt.rsaDecrypt(reinterpret_cast<uint8_t*>(block.data()), static_cast<int>(block.size())))
            return {};
        // Byte 0 of the decrypted block is skipped; the four key words start at offset 1.
        m_key = {reference::le32(block, 1), reference::le32(block, 5), reference::le32(block, 9),
                 reference::le32(block, 13)};
        m_encrypted = true;
    }
    return login;
}

void LoopbackGameServer::send(const std::string& body) { m_server.send(reference::frame(body, mode())); }

std::string LoopbackGameServer::receiveBody()
{
    const reference::Mode framing = mode();
    const std::string size = m_server.receive(2);
    if (size.size() != 2)
        return {};
    // Little-endian: size bytes 0x02, 0x01 give 258.
    const uint32_t value = static_cast<uint8_t>(size[0]) | (static_cast<uint8_t>(size[1]) << 8);
    // In block mode a size of 3 reads 3 * 8 + 4 = 28 bytes.
    std::string inner = m_server.receive(framing.blocks ? value * 8 + 4 : value);
    if (framing.sequence || framing.checksum)
        inner.erase(0, std::min<size_t>(inner.size(), 4));
    if (framing.xtea)
        reference::crypt(inner, m_key, false);
    if (framing.blocks) {
        // The padding count, the body and the padding.
        const size_t padding = inner.empty() ? 0 : static_cast<uint8_t>(inner[0]);
        // With 16 bytes and a first byte of 3, the body is the 12 bytes from offset 1; a count too
        // large for the data yields an empty body.
        return padding + 1 > inner.size() ? std::string() : inner.substr(1, inner.size() - 1 - padding);
    }
    if (framing.xtea) {
        // The body's length, the body and the padding up to a whole block.
        const size_t length =
            inner.size() < 2 ? 0 : static_cast<uint8_t>(inner[0]) | (static_cast<uint8_t>(inner[1]) << 8);
        return length + 2 > inner.size() ? std::string() : inner.substr(2, length);
    }
    return inner;
}

std::vector<std::string> LoopbackGameServer::sentUntilMarker()
{
    const std::string marker("\xFB\x03\xEE", 3);
    g_game.sendRequestUsefulThings(0xEE);
    std::vector<std::string> bodies;
    // Stops at the marker body; an empty body means the client sent nothing more, so the test
    // fails instead of waiting forever.
    for (std::string body = receiveBody(); body != marker; body = receiveBody()) {
        if (body.empty()) {
            ADD_FAILURE() << "the marker never came";
            break;
        }
        bodies.push_back(body);
    }
    return bodies;
}
