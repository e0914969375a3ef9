// One message-oriented game session over a Connection, a relay proxy session or a packet player
// (`Protocol`): turns OutputMessage bodies into frames (size word, Adler-32 checksum or sequence word,
// padding, XTEA; the 8-byte block form from client version 1405) and frames back into InputMessage
// payloads (check, decrypt, inflate), and reports connect, receive and error events to a subclass or to
// the object's Lua fields "onConnect", "onRecv" and "onError".
// Held by shared pointer; a read in flight keeps it alive. Logic-loop thread only: every handler runs in
// Connection::poll (proxy and playback work is posted there). Nothing a server, relay or record file sends
// throws out of the receive path: bad frames are logged and dropped.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <zlib.h>

#include "lua/lua_object.h"
#include "net/connection.h"
#include "net/input_message.h"
#include "net/output_message.h"
#include "net/packet_player.h"
#include "net/packet_recorder.h"
#include "net/proxy_session.h"
#include "net/xtea.h"

class Protocol : public LuaObject
{
public:
    Protocol();
    ~Protocol() override;
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    static std::shared_ptr<Protocol> create() { return std::make_shared<Protocol>(); }

    // "proxy" and "0.0.0.0", and "127.0.0.1" while proxies exist, run the session through the proxy
    // manager: onConnect comes at once, before any proxy is connected.
    void connect(const std::string& host, uint16_t port);
    // Closes the connection or the proxy session, and stops an attached player.
    void disconnect();

    bool isConnected() const;
    bool isConnecting() const;
    // Milliseconds since the connect or the last received data; -1 while not connected.
    int64_t getElapsedSinceConnect() const;

    const ConnectionPtr& getConnection() const { return m_connection; }
    // Takes a connection made elsewhere (an accepted one); its errors do not reach onError.
    void setConnection(ConnectionPtr connection) { m_connection = std::move(connection); }

    void setXteaKey(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { m_xteaKey = {a, b, c, d}; }
    std::vector<uint32_t> getXteaKey() const { return {m_xteaKey.begin(), m_xteaKey.end()}; }
    void generateXteaKey();
    // The modes are only ever switched on.
    void enableChecksum() { m_checksumEnabled = true; }
    void enabledSequencedPackets() { m_sequencedPackets = true; }
    void enableXteaEncryption() { m_xteaEncryptionEnabled = true; }

    // Records every sent body and received payload from now on.
    void setRecorder(PacketRecorderPtr recorder) { m_recorder = std::move(recorder); }
    // Plays the recording instead of a network session: starts the player, then onConnect. Played packets
    // reach onRecv and the player's end reaches onError, both in Connection::poll.
    void playRecord(PacketPlayerPtr player);

    // Frames (unless raw) and sends the message, then resets it for reuse. While a player is attached the
    // message goes to it instead, unframed and not reset.
    virtual void send(const OutputMessagePtr& outputMessage, bool rawPacket = false);
    // Starts reading the next frame; nothing is read until this is called.
    virtual void recv();

protected:
    // From client version 1200: the world name and a line feed go out raw first and sequence mode is on.
    virtual void onConnect();
    virtual void onRecv(const InputMessagePtr& inputMessage);
    // Tells the Lua field, then disconnects.
    virtual void onError(const std::error_code& error);
    virtual void onPacketFramed(const OutputMessagePtr&) {}

    std::shared_ptr<Protocol> asProtocol() { return std::static_pointer_cast<Protocol>(shared_from_this()); }

private:
    void connectThroughProxy(uint16_t port);
    void onProxyPacket(const Session::Payload& unit);
    // Resets the input message so that the payload of the next frame starts at the header reserve.
    void placeForFrame();
    void internalRecvHeader(uint8_t* buffer, uint16_t size);
    void internalRecvData(uint8_t* buffer, uint16_t size);
    // False when the frame is to be dropped (already logged).
    bool unwrapFrame();
    bool xteaDecrypt(InputMessage& inputMessage);
    bool inflateMessage(InputMessage& inputMessage);
    bool inflateOnce(InputMessage& inputMessage, int flush, size_t& produced);
    void onPlayedPacket(const PacketPlayer::Packet& packet);
    // The end of a player (or proxy session), posted to the logic loop; ignored once disconnected.
    void onSessionError(const std::error_code& error);

    enum InflateMode : uint8_t { InflateUndecided = 0, InflatePerPacket = 1, InflateContinuous = 2 };

    bool m_disconnected{false};
    // 0: a direct connection.
    uint32_t m_proxySessionId{0};
    XteaKey m_xteaKey{};
    uint32_t m_packetNumber{0};
    PacketPlayerPtr m_player;
    PacketRecorderPtr m_recorder;
    bool m_checksumEnabled{false};
    bool m_sequencedPackets{false};
    bool m_xteaEncryptionEnabled{false};
    ConnectionPtr m_connection;
    InputMessagePtr m_inputMessage;
    uint8_t m_inflateMode{InflateUndecided};
    z_stream m_zstream{};
};

using ProtocolPtr = std::shared_ptr<Protocol>;
