/*
 * Frames and unframes game messages for one session and routes them over a direct Connection, a
 * relay session from the proxy manager, or a packet player. Sending runs the body through padding,
 * XTEA, the checksum or sequence word and the size word before handing the frame over. Receiving
 * reads the two-byte size, then the rest of the frame into the shared input message, and unwraps
 * it (check, decrypt, inflate) before onRecv. placeForFrame must run before each frame is filled,
 * so that the header words land just in front of the header reserve and the payload starts at it.
 */
#include "net/protocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <random>

#include <asio/post.hpp>

#include "client/world/game.h"
#include "core/exception.h"
#include "core/logger.h"
#include "core/time_utils.h"
#include "lua/lua_interface.h"
#include "net/adler32.h"
#include "net/message_header.h"
#include "net/proxy_manager.h"

namespace {

constexpr uint16_t WorldNameVersion = 1200;
constexpr uint32_t CompressedFlag = 1u << 31;
constexpr uint8_t MaxPadding = 7;
// The read count is 16-bit, so a block-form size word above 8191 gives more than this and is
// refused.
constexpr uint32_t MaxFrameSize = 65535;
// A sync-flushed deflate block ends with these bytes; a continuous stream needs them to make progress.
constexpr uint8_t SyncFlushTail[4] = {0x00, 0x00, 0xFF, 0xFF};

// Only the logic thread inflates.
std::array<uint8_t, InputMessage::BufferMaxSize> g_inflateBuffer;

} // namespace

Protocol::Protocol() : m_inputMessage(InputMessage::create())
{
    // Negative window bits select raw deflate, without the zlib header and trailer, with a 32 KiB
    // window.
    inflateInit2(&m_zstream, -15);
}

Protocol::~Protocol()
{
    disconnect();
    inflateEnd(&m_zstream);
}

void Protocol::connect(const std::string& host, uint16_t port)
{
    if (host == "proxy" || host == "0.0.0.0" || (host == "127.0.0.1" && g_proxy.isActive())) {
        connectThroughProxy(port);
        return;
    }
    m_disconnected = false;
    // Zero marks the direct path for isConnected, send and disconnect.
    m_proxySessionId = 0;
    m_connection = std::make_shared<Connection>();
    // Weak captures: the connection's callbacks do not keep this protocol alive, and a callback
    // that comes after destruction is dropped.
    const std::weak_ptr<Protocol> weakSelf = asProtocol();
    m_connection->setErrorCallback([weakSelf](const std::error_code& error) {
        if (const auto self = weakSelf.lock())
            self->onError(error);
    });
    m_connection->connect(host, port, [weakSelf] {
        // A connect that completes after disconnect is ignored.
        if (const auto self = weakSelf.lock(); self && !self->m_disconnected)
            self->onConnect();
    });
}

void Protocol::connectThroughProxy(uint16_t port)
{
    m_disconnected = false;
    // The session calls back on the proxy thread: the work is posted to the connection poll.
    const auto self = asProtocol();
    // The callbacks hold strong references, so the protocol stays alive as long as the session
    // keeps them.
    m_proxySessionId = g_proxy.createSession(
        port,
        [self](const Session::Payload& unit) {
            asio::post(Connection::getService(), [self, unit] { self->onProxyPacket(unit); });
        },
        [self](const std::error_code& error) {
            asio::post(Connection::getService(), [self, error] { self->onSessionError(error); });
        });
    // Frames sent before a proxy joins wait in the session.
    onConnect();
}

void Protocol::onProxyPacket(const Session::Payload& unit)
{
    if (m_disconnected)
        return;
    // The frame's size word is skipped unchecked: the relay's unit already delimits the frame.
    placeForFrame();
    try {
        // Consumes the size word through the message, so the read position ends where a direct
        // read leaves it after internalRecvHeader.
        m_inputMessage->fillBuffer(unit->data(), relay::LengthSize);
        m_inputMessage->getU16();
    } catch (const std::exception& e) {
        g_logger.traceError(e.what());
        return;
    }
    // The rest of the unit is the frame body, unwrapped exactly like one read directly.
    internalRecvData(unit->data() + relay::LengthSize, static_cast<uint16_t>(unit->size() - relay::LengthSize));
}

void Protocol::disconnect()
{
    // Set first, so proxy and player work that is already posted is ignored when it runs.
    m_disconnected = true;
    // Its pending runs would only be dropped, and its callbacks keep this protocol alive.
    if (m_player)
        m_player->stop();
    if (m_proxySessionId != 0) {
        // The id is kept: the session's own error report comes later and is ignored.
        g_proxy.closeSession(m_proxySessionId);
    } else if (m_connection) {
        m_connection->close();
        m_connection.reset();
    }
}

bool Protocol::isConnected() const
{
    // A proxy session counts as connected from the start until disconnect or its error, even
    // before a relay joins.
    if (m_proxySessionId != 0)
        return !m_disconnected;
    return m_connection && m_connection->isConnected();
}

bool Protocol::isConnecting() const
{
    if (m_proxySessionId != 0)
        return false;
    return m_connection && m_connection->isConnecting();
}

int64_t Protocol::getElapsedSinceConnect() const
{
    if (!m_connection || !m_connection->isConnected())
        return -1;
    // The activity time is in microseconds: 2,500,000 µs since the last activity gives 2500.
    return (stdext::micros() - m_connection->getActivityTime()) / 1000;
}

void Protocol::generateXteaKey()
{
    std::random_device device;
    for (auto& word : m_xteaKey)
        word = device();
}

void Protocol::send(const OutputMessagePtr& outputMessage, bool rawPacket)
{
    // Played sessions never frame or record outgoing messages; the player only looks for a logout.
    if (m_player) {
        m_player->onOutputPacket(*outputMessage);
        return;
    }
    // Recorded before framing, so the line holds the plain body.
    if (m_recorder)
        m_recorder->addOutputPacket(*outputMessage);

    if (!rawPacket) {
        const bool blockFraming = net::usesBlockFraming();
        if (blockFraming) {
            // Block form pads so that body plus padding byte is a multiple of 8: a 10-byte body
            // gets 5 padding bytes, and the count byte makes 16.
            const auto padding = static_cast<uint8_t>(MaxPadding - outputMessage->getMessageSize() % 8);
            outputMessage->addPaddingBytes(padding);
            outputMessage->writeHeaderU8(padding);
        }
        if (m_xteaEncryptionEnabled) {
            // Without block form the body size goes in front, so the receiver can drop the XTEA
            // padding after decrypting.
            if (!blockFraming)
                outputMessage->writeHeaderU16(static_cast<uint16_t>(outputMessage->getMessageSize()));
            // Pads to the 8-byte XTEA block; this adds nothing when block form has already aligned
            // the message.
            outputMessage->addPaddingBytes((8 - outputMessage->getMessageSize() % 8) % 8);
            // Encrypts from the header buffer, so the padding byte or size word is encrypted
            // together with the body.
            xteaEncrypt(outputMessage->getHeaderBuffer(), outputMessage->getMessageSize(), m_xteaKey);
        }
        // Only one of the two 4-byte words is written: sequence mode replaces the checksum, and
        // the checksum covers the encrypted bytes written so far.
        if (m_sequencedPackets)
            outputMessage->writeHeaderU32(m_packetNumber++);
        else if (m_checksumEnabled)
            outputMessage->writeHeaderU32(
                computeAdler32(outputMessage->getHeaderBuffer(), outputMessage->getMessageSize()));
        const uint32_t size = outputMessage->getMessageSize();
        // Block form counts 8-byte units after the 4-byte word: 20 bytes give (20-4)/8 = 2, which
        // internalRecvHeader turns back into 2*8+4.
        outputMessage->writeHeaderU16(static_cast<uint16_t>(blockFraming ? (size - 4) / 8 : size));
    }

    // Subclasses see the finished frame before it leaves.
    onPacketFramed(outputMessage);
    if (m_proxySessionId != 0) {
        const uint8_t* frame = outputMessage->getHeaderBuffer();
        // The frame is copied into a new vector, so resetting the message below does not touch it.
        g_proxy.send(m_proxySessionId,
                     std::make_shared<std::vector<uint8_t>>(frame, frame + outputMessage->getMessageSize()));
    } else if (m_connection) {
        m_connection->write(outputMessage->getHeaderBuffer(), outputMessage->getMessageSize());
    }
    outputMessage->reset();
}

void Protocol::recv()
{
    // A proxy session delivers every frame by itself.
    if (m_proxySessionId != 0)
        return;
    placeForFrame();
    if (m_connection) {
        // Asks for the two-byte size word; its handler then requests the rest of the frame.
        m_connection->read(2, [self = asProtocol()](uint8_t* buffer, uint16_t size) {
            self->internalRecvHeader(buffer, size);
        });
    }
}

void Protocol::placeForFrame()
{
    m_inputMessage->reset();
    // Sums the header words the receiver will consume: size word, checksum or sequence word, then
    // the padding byte or the XTEA size word.
    uint16_t headerSize = 2;
    if (m_checksumEnabled || m_sequencedPackets)
        headerSize += 4;
    if (net::usesBlockFraming())
        headerSize += 1;
    else if (m_xteaEncryptionEnabled)
        headerSize += 2;
    // Example: checksum and XTEA without block form give 2+4+2 = 8, so with a reserve of 8 the
    // frame starts at 0 and the body lands at 8.
    const uint32_t start = m_inputMessage->getHeaderReserve() - headerSize;
    m_inputMessage->setHeaderPos(start);
    m_inputMessage->setReadPos(start);
}

void Protocol::internalRecvHeader(uint8_t* buffer, uint16_t size)
{
    uint32_t frameSize = 0;
    try {
        m_inputMessage->fillBuffer(buffer, size);
        // Fills the message at the frame start and consumes the size word there.
        frameSize = m_inputMessage->getU16();
    } catch (const std::exception& e) {
        g_logger.traceError(e.what());
        return;
    }
    if (net::usesBlockFraming())
        frameSize = frameSize * 8 + 4;
    // After an invalid size no further read is requested.
    if (frameSize == 0 || frameSize > MaxFrameSize) {
        g_logger.log(Fw::LogError, fmt::format("invalid packet size = {}", frameSize));
        return;
    }
    if (m_connection) {
        m_connection->read(static_cast<uint16_t>(frameSize), [self = asProtocol()](uint8_t* data, uint16_t count) {
            self->internalRecvData(data, count);
        });
    }
}

void Protocol::internalRecvData(uint8_t* buffer, uint16_t size)
{
    if (!isConnected()) {
        g_logger.traceError("received data while disconnected");
        return;
    }
    bool unwrapped = false;
    try {
        m_inputMessage->fillBuffer(buffer, size);
        // Exceptions thrown while unwrapping, including the inflate size limit, end in the catch
        // below as a logged drop.
        unwrapped = unwrapFrame();
    } catch (const std::exception& e) {
        // A frame that does not fit the message, or that ends inside a header word.
        g_logger.traceError(e.what());
    }
    if (unwrapped) {
        // Recorded after unwrapping, so the recording holds plain payloads that the player can
        // hand straight to onRecv.
        if (m_recorder)
            m_recorder->addInputPacket(*m_inputMessage);
        onRecv(m_inputMessage);
    }
}

bool Protocol::unwrapFrame()
{
    InputMessage& message = *m_inputMessage;
    bool compressed = false;
    if (m_sequencedPackets) {
        // The top bit of the sequence word marks a compressed payload; the other bits are not
        // checked.
        compressed = (message.getU32() & CompressedFlag) != 0;
    } else if (m_checksumEnabled) {
        const uint32_t checksum = message.getU32();
        // The checksum covers everything after the checksum word, still encrypted.
        if (checksum != computeAdler32(message.getReadBuffer(), static_cast<size_t>(message.getUnreadSize()))) {
            std::string header;
            // Logs the header bytes from the frame start up to the payload.
            for (uint32_t i = message.getHeaderPos(); i < message.getHeaderReserve(); ++i)
                header += fmt::format("{:02X} ", message.getDataBuffer()[i]);
            g_logger.traceError(fmt::format("got a network message with invalid checksum, header: {}, size: {}",
                                            header, message.getMessageSize()));
            return false;
        }
    }
    if (m_xteaEncryptionEnabled && !xteaDecrypt(message)) {
        g_logger.traceError("failed to decrypt message");
        return false;
    }
    if (compressed && !inflateMessage(message))
        return false;
    return true;
}

bool Protocol::xteaDecrypt(InputMessage& message)
{
    // Everything after the checksum or sequence word is ciphertext.
    const int encryptedSize = message.getUnreadSize();
    if (encryptedSize % 8 != 0) {
        g_logger.traceError("invalid encrypted network message");
        return false;
    }
    ::xteaDecrypt(message.getReadBuffer(), static_cast<size_t>(encryptedSize), m_xteaKey);

    if (!net::usesBlockFraming()) {
        const uint16_t bodySize = message.getU16();
        // Example: 16 decrypted bytes with a size word of 10 pass (12 <= 16), and the new message
        // size cuts off the last 4 padding bytes.
        if (bodySize + 2 > encryptedSize) {
            g_logger.traceError("invalid decrypted network message");
            return false;
        }
        message.setMessageSize(static_cast<uint32_t>(message.getReadSize()) + bodySize);
        return true;
    }

    // In block form the first decrypted byte is the padding count that send wrote.
    const uint8_t padding = message.getU8();
    // A corrupt count would cut into (or before) the body.
    if (padding > MaxPadding || padding + 1 > encryptedSize)
        return false;
    message.setPaddingCount(padding);
    message.setMessageSize(message.getMessageSize() - padding);
    return true;
}

bool Protocol::inflateOnce(InputMessage& message, int flush, size_t& produced)
{
    // The compressed input runs from the payload start to the end of the message.
    const uint32_t start = message.getHeaderReserve();
    const uint32_t end = message.getHeaderPos() + message.getMessageSize();
    m_zstream.next_in = message.getDataBuffer() + start;
    m_zstream.avail_in = end > start ? end - start : 0;
    // Output goes to a separate buffer because inflating in place would overwrite compressed input
    // that is still being read.
    m_zstream.next_out = g_inflateBuffer.data();
    m_zstream.avail_out = static_cast<uInt>(g_inflateBuffer.size());
    const int result = inflate(&m_zstream, flush);
    produced = g_inflateBuffer.size() - m_zstream.avail_out;
    // A sync flush that returns Z_OK counts as success, because a continuous stream never ends
    // within one packet.
    return result == Z_STREAM_END || (flush == Z_SYNC_FLUSH && result == Z_OK);
}

bool Protocol::inflateMessage(InputMessage& message)
{
    size_t produced = 0;
    if (m_inflateMode != InflateContinuous) {
        // The first compressed packet decides the mode: a complete stream with output means every
        // packet is its own deflate stream.
        const bool ended = inflateOnce(message, Z_FINISH, produced) && produced > 0;
        if (ended) {
            m_inflateMode = InflatePerPacket;
            inflateReset(&m_zstream);
        } else if (m_inflateMode == InflatePerPacket) {
            g_logger.traceError(fmt::format("failed to decompress message - {}", m_zstream.msg ? m_zstream.msg : ""));
            // Reset so that the next packet starts a fresh stream.
            inflateReset(&m_zstream);
            return false;
        } else {
            // Not a whole stream: the same packet is retried below as part of one stream kept
            // across packets.
            inflateReset(&m_zstream);
            m_inflateMode = InflateContinuous;
        }
    }

    if (m_inflateMode == InflateContinuous) {
        const uint32_t start = message.getHeaderReserve();
        const uint32_t end = message.getHeaderPos() + message.getMessageSize();
        const uint8_t* data = message.getDataBuffer();
        // Appends the sync tail when the sender left it off; fillBuffer is given the end as its
        // position, then the read position is restored.
        if (end < start + 4 || std::memcmp(data + end - 4, SyncFlushTail, 4) != 0) {
            const uint32_t readPos = message.getReadPos();
            message.setReadPos(end);
            message.fillBuffer(SyncFlushTail, sizeof(SyncFlushTail));
            message.setReadPos(readPos);
        }
        // No reset here: the inflate state carries the history of earlier packets.
        if (!inflateOnce(message, Z_SYNC_FLUSH, produced)) {
            g_logger.traceError(fmt::format("failed to decompress message - {}", m_zstream.msg ? m_zstream.msg : ""));
            return false;
        }
    }

    if (produced == 0) {
        g_logger.traceError(fmt::format("invalid size of decompressed message - {}", produced));
        return false;
    }
    // Throws instead of overflowing the message; internalRecvData catches it.
    if (message.getReadPos() + produced > InputMessage::BufferMaxSize)
        throw stdext::exception("InputMessage max buffer size reached");
    // The inflated bytes replace the compressed ones from the read position on.
    std::memcpy(message.getReadBuffer(), g_inflateBuffer.data(), produced);
    message.setMessageSize(static_cast<uint32_t>(message.getReadSize() + produced));
    return true;
}

void Protocol::playRecord(PacketPlayerPtr player)
{
    m_disconnected = false;
    // The player takes the place of the transport: send hands messages to it.
    m_player = std::move(player);
    // The player runs as dispatcher events; its packets reach the protocol in the connection poll.
    const auto self = asProtocol();
    m_player->start(
        [self](const PacketPlayer::Packet& packet) {
            asio::post(Connection::getService(), [self, packet] { self->onPlayedPacket(packet); });
        },
        [self](const std::error_code& error) {
            asio::post(Connection::getService(), [self, error] { self->onSessionError(error); });
        });
    // Runs after start, so the world-name line from onConnect already goes to the player and is
    // checked for a logout.
    onConnect();
}

void Protocol::onPlayedPacket(const PacketPlayer::Packet& packet)
{
    if (m_disconnected)
        return;
    try {
        // Played payloads are already unwrapped, so they skip placeForFrame and unwrapFrame.
        m_inputMessage->setBuffer({reinterpret_cast<const char*>(packet->data()), packet->size()});
    } catch (const std::exception& e) {
        // A recorded line longer than a message holds.
        g_logger.traceError(e.what());
        return;
    }
    onRecv(m_inputMessage);
}

void Protocol::onSessionError(const std::error_code& error)
{
    if (m_disconnected)
        return;
    // Only the first report reaches onError; later ones stop at the check above.
    m_disconnected = true;
    onError(error);
}

void Protocol::onConnect()
{
    // The world name goes out raw before sequence mode is on, so it carries no size or sequence
    // word, and numbering of framed messages starts after it.
    if (g_game.getClientVersion() >= WorldNameVersion) {
        const auto message = OutputMessage::create();
        message->addBytes(g_game.getWorldName());
        message->addU8('\n');
        send(message, true);
        enabledSequencedPackets();
    }
    callLuaField("onConnect");
}

void Protocol::onRecv(const InputMessagePtr& inputMessage)
{
    callLuaField("onRecv", inputMessage);
}

void Protocol::onError(const std::error_code& error)
{
    // Lua hears about the error before disconnect closes the transport.
    callLuaField("onError", error.message(), error.value());
    disconnect();
}
