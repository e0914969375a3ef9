// The session side of ProtocolGame: connecting, the first message, the login packet and the senders
// without fields.
#include <charconv>

#include "client/map/local_player.h"
#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "core/crypt.h"
#include "core/logger.h"
#include "lua/lua_interface.h"

namespace {

// Feature ids passed to g_game.getFeature. Each one turns on a single optional part of the
// connection or of the login packet below.
constexpr Vtr::GameFeature GameProtocolChecksum = 1;
constexpr Vtr::GameFeature GameAccountNames = 2;
constexpr Vtr::GameFeature GameChallengeOnLogin = 3;
constexpr Vtr::GameFeature GameMessageSizeCheck = 61;
constexpr Vtr::GameFeature GamePreviewState = 62;
constexpr Vtr::GameFeature GameLoginPacketEncryption = 63;
constexpr Vtr::GameFeature GameClientVersion = 64;
constexpr Vtr::GameFeature GameContentRevision = 65;
constexpr Vtr::GameFeature GameAuthenticator = 67;
constexpr Vtr::GameFeature GameSessionKey = 69;
constexpr Vtr::GameFeature GameSequencedPackets = 90;

// Client opcodes. Each is the first byte of one outgoing message built in this file.
constexpr uint8_t ClientEnterAccount = 0x0A;
constexpr uint8_t ClientEnterGame = 0x0F;
constexpr uint8_t ClientLeaveGame = 0x14;
constexpr uint8_t ClientPing = 0x1D;
constexpr uint8_t ClientPingBack = 0x1E;
constexpr uint8_t ClientExtendedOpcode = 0x32;
// The extended opcode that sendPing sends in place of ClientPing when GameExtendedClientPing is
// on.
constexpr uint8_t ExtendedPing = 2;

// 0 unless the whole name reads as an unsigned decimal number.
uint32_t accountNumber(const std::string& name)
{
    // from_chars reads digits only and must consume the whole name. "123" gives 123. "12a" stops
    // at 'a', so end falls short and the result is 0. A value above 4294967295 reports
    // result_out_of_range and also gives 0.
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc{} || end != name.data() + name.size())
        return 0;
    return number;
}

} // namespace

// The credentials are kept as members because sendLoginPacket reads them only once the connection
// is up. That happens either from onConnect or, with GameChallengeOnLogin, from a later call that
// carries the server's challenge.
void ProtocolGame::login(const std::string& accountName, const std::string& accountPassword, const std::string& host,
                         uint16_t port, const std::string& characterName, const std::string& authenticatorToken,
                         const std::string& sessionKey)
{
    m_accountName = accountName;
    m_accountPassword = accountPassword;
    m_authenticatorToken = authenticatorToken;
    m_sessionKey = sessionKey;
    m_characterName = characterName;
    connect(host, port);
}

void ProtocolGame::onConnect()
{
    // Per-connection state is reset here, so the first reply on a new connection gets its header
    // check again and a new challenge can be answered.
    m_firstMessagePending = true;
    m_challengeAnswered = false;
    Protocol::onConnect();
    m_localPlayer = g_game.getLocalPlayer();
    // Checksums are turned on before any login packet is built on this connection.
    if (g_game.getFeature(GameProtocolChecksum))
        enableChecksum();
    // Without the challenge feature, the login goes out at once with both challenge fields set to
    // 0. With the feature on, sending waits for a call that supplies the server's values.
    if (!g_game.getFeature(GameChallengeOnLogin))
        sendLoginPacket(0, 0);
    // Starts the read loop. onRecv asks for the next message after each one it handles.
    recv();
}

void ProtocolGame::onRecv(const InputMessagePtr& inputMessage)
{
    // The counters include every message, the first one too, even when its header check fails.
    ++m_messageCount;
    m_bytesReceived += inputMessage->getMessageSize();
    // Only the first message after connecting carries the header checked here. The flag is cleared
    // before reading, so a failed check is never tried a second time.
    if (m_firstMessagePending) {
        m_firstMessagePending = false;
        try {
            // From client version 1405 the header is one byte, read and dropped. Otherwise, with
            // GameMessageSizeCheck, a u16 must equal the bytes left after it: with 40 bytes unread
            // after the u16, the u16 must be 40.
            if (g_game.getClientVersion() >= 1405)
                inputMessage->getU8();
            else if (g_game.getFeature(GameMessageSizeCheck)) {
                const uint16_t size = inputMessage->getU16();
                if (size != inputMessage->getUnreadSize()) {
                    g_logger.error("invalid message size");
                    // A connection that can never be read again would stall silently: end it as an error.
                    onError(std::make_error_code(std::errc::protocol_error));
                    return;
                }
            }
        } catch (const std::exception& e) {
            g_logger.error("first game message too short: {}", e.what());
            onError(std::make_error_code(std::errc::protocol_error));
            return;
        }
    }
    // recv is called only after parseMessage returns, so one message is handled at a time. The
    // error paths above return without calling recv, which stops the loop.
    parseMessage(inputMessage);
    recv();
}

void ProtocolGame::onError(const std::error_code& error)
{
    // Keeps this object alive through the game's handling, which may drop its hold on it.
    const auto self = shared_from_this();
    // The game hears of the error before the socket is closed.
    g_game.processConnectionError(error);
    disconnect();
}

void ProtocolGame::sendLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom)
{
    // Layout: opcode, OS, protocol version, then optional client version and content fields. After
    // those comes the block that is RSA-encrypted when GameLoginPacketEncryption is on.
    const auto msg = OutputMessage::create();
    msg->addU8(ClientEnterAccount);
    msg->addU16(g_game.getOs());
    msg->addU16(g_game.getProtocolVersion());
    if (g_game.getFeature(GameClientVersion))
        msg->addU32(g_game.getClientVersion());
    if (g_game.getClientVersion() >= 1281)
        msg->addString(std::to_string(g_game.getClientVersion()));
    if (g_game.getClientVersion() >= 1334)
        msg->addString(g_things.getAssetsHash());
    else if (g_game.getFeature(GameContentRevision))
        msg->addU16(g_things.getContentRevision());
    if (g_game.getFeature(GamePreviewState))
        msg->addU8(0);

    // Offset where the RSA block begins. Everything from here to the end of the message is
    // measured against the key size.
    const uint32_t blockStart = msg->getMessageSize();
    if (g_game.getFeature(GameLoginPacketEncryption)) {
        // With encryption, the block opens with a zero byte followed by a newly generated XTEA
        // key. This is how the server receives the key that later traffic uses.
        msg->addU8(0);
        generateXteaKey();
        for (const uint32_t word : getXteaKey())
            msg->addU32(word);
    }
    msg->addU8(0);
    if (g_game.getFeature(GameSessionKey)) {
        msg->addString(m_sessionKey);
        msg->addString(m_characterName);
    } else {
        if (g_game.getFeature(GameAccountNames))
            msg->addString(m_accountName);
        else
            msg->addU32(accountNumber(m_accountName));
        msg->addString(m_characterName);
        msg->addString(m_accountPassword);
        if (g_game.getFeature(GameAuthenticator))
            msg->addString(m_authenticatorToken);
    }
    if (g_game.getFeature(GameChallengeOnLogin)) {
        msg->addU32(challengeTimestamp);
        msg->addU8(challengeRandom);
    }
    // A Lua field may add one extra string. An empty result adds nothing.
    const std::string extended = callLuaField<std::string>("getLoginExtendedData");
    if (!extended.empty())
        msg->addString(extended);

    // Example: with a 128-byte key and a 100-byte block, 28 padding bytes are added. A 140-byte
    // block is refused when encrypting. Without encryption the block is still padded up to the key
    // size.
    const int blockSize = static_cast<int>(msg->getMessageSize() - blockStart);
    const int rsaSize = g_crypt.rsaGetSize();
    const bool encrypted = g_game.getFeature(GameLoginPacketEncryption);
    if (encrypted && blockSize > rsaSize) {
        // Encrypting only the tail would send the start of the block, password included, in the clear.
        g_logger.error("Login data of {} bytes does not fit the {}-byte RSA key; not sending it", blockSize, rsaSize);
        g_game.processLoginError("Login data too long for the RSA key");
        // The game may hold the last reference to this object.
        const auto self = shared_from_this();
        g_game.processDisconnect();
        disconnect();
        return;
    }
    if (rsaSize > blockSize)
        msg->addPaddingBytes(rsaSize - blockSize);

    if (encrypted)
        msg->encryptRsa();
    // Called again here so the login message itself goes out with a checksum, even when onConnect
    // already did it.
    if (g_game.getFeature(GameProtocolChecksum))
        enableChecksum();
    send(msg);
    // XTEA and sequencing are switched on only after send is called. Every message after the login
    // then uses the key carried inside it.
    if (g_game.getFeature(GameLoginPacketEncryption))
        enableXteaEncryption();
    if (g_game.getFeature(GameSequencedPackets))
        enabledSequencedPackets();
}

void ProtocolGame::sendEnterGame()
{
    const auto msg = OutputMessage::create();
    msg->addU8(ClientEnterGame);
    send(msg);
}

void ProtocolGame::sendLogout()
{
    const auto msg = OutputMessage::create();
    msg->addU8(ClientLeaveGame);
    send(msg);
}

bool ProtocolGame::sendPing()
{
    // With the extended ping, the result tells whether the ping was actually sent.
    // sendExtendedOpcode logs and drops it when extended opcodes are off. The plain ping always
    // returns true.
    if (g_game.getFeature(GameExtendedClientPing)) {
        sendExtendedOpcode(ExtendedPing, "");
        return m_extendedOpcodesEnabled;
    }
    const auto msg = OutputMessage::create();
    msg->addU8(ClientPing);
    send(msg);
    return true;
}

void ProtocolGame::sendPingBack()
{
    const auto msg = OutputMessage::create();
    msg->addU8(ClientPingBack);
    send(msg);
}

void ProtocolGame::sendExtendedOpcode(uint8_t opcode, const std::string& buffer)
{
    // Nothing is queued when extended opcodes are not enabled. The caller gets no result, only the
    // log line.
    if (!m_extendedOpcodesEnabled) {
        g_logger.error("Unable to send extended opcode {}, extended opcodes are not enabled", opcode);
        return;
    }
    const auto msg = OutputMessage::create();
    msg->addU8(ClientExtendedOpcode);
    // Sub-opcode byte, then the payload as one string.
    msg->addU8(opcode);
    msg->addString(buffer);
    send(msg);
}
