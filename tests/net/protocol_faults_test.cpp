/*
 * Feeds malformed and edge-case frames from the scripted server to a RecordingProtocol and checks
 * what happens. FaultTest holds checksum and XTEA flags that configure applies during connect(),
 * so each test sets them before calling connect. expectDropped sends the bytes, waits for a log
 * line, and then checks that nothing reached onRecv and the session stays open. Other tests cover
 * size limits, decryption and inflate failures, and connection resets or closes at every point of
 * a frame.
 */
#include "protocol_test_fixture.h"

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

const reference::Key FaultsKey{0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};

class FaultTest : public ProtocolTest
{
protected:
    // Called from connect() before the socket opens, so flags changed after connect() have no
    // effect on that connection.
    void configure(RecordingProtocol& protocol) override
    {
        if (m_checksum)
            protocol.enableChecksum();
        if (m_xtea) {
            protocol.setXteaKey(FaultsKey[0], FaultsKey[1], FaultsKey[2], FaultsKey[3]);
            protocol.enableXteaEncryption();
        }
    }

    // Sends the bytes and waits until the log shows the text; the frame must not reach onRecv.
    void expectDropped(const std::string& bytes, const std::string& logText)
    {
        markLog();
        m_server.send(bytes);
        EXPECT_TRUE(pumpUntil([&] { return logged(logText); })) << logText;
        EXPECT_THAT(m_protocol->payloads, IsEmpty());
        EXPECT_TRUE(m_protocol->isConnected()) << "a bad frame leaves the session";
    }

    bool m_checksum = false;
    bool m_xtea = false;
};

std::string encryptedBlock(std::string inner)
{
    // Pads to a multiple of 8 bytes: 5 bytes gain 3, and 8 bytes gain none.
    inner.append((8 - inner.size() % 8) % 8, '\0');
    reference::crypt(inner, FaultsKey, true);
    return inner;
}

} // namespace

TEST_F(FaultTest, BlockSizeFieldAboveTheLimitIsRefused)
{
    const ClientVersionGuard version(1405);
    connect();
    // From 1405 the size field counts 8-byte blocks after a 4-byte field: 8192 × 8 + 4 = 65540,
    // one block over the limit.
    expectDropped(reference::u16(8192) + std::string(16, '\0'), "invalid packet size = 65540");
}

TEST_F(FaultTest, LargestBlockFrameIsAccepted)
{
    const ClientVersionGuard version(1405);
    connect();
    // 8191 blocks are 65528 bytes; without XTEA they all arrive as the payload.
    m_server.send(reference::u16(8191) + reference::u32(0) + std::string(65528, 'b'));
    ASSERT_TRUE(pumpUntil([&] { return !m_protocol->payloads.empty(); }));
    EXPECT_EQ(m_protocol->payloads[0].size(), 65528u);
}

TEST_F(FaultTest, ZeroSizeIsRefused)
{
    const ClientVersionGuard version(1100);
    connect();
    expectDropped(reference::u16(0), "invalid packet size = 0");
}

TEST_F(FaultTest, FrameLargerThanTheMessageIsDropped)
{
    const ClientVersionGuard version(1100);
    connect();
    // A 65535-byte body plus its size field does not fit the InputMessage buffer.
    expectDropped(reference::u16(65535) + std::string(65535, 'x'), "InputMessage max buffer size reached");
}

TEST_F(FaultTest, BadChecksumIsLoggedWithTheHeaderBytes)
{
    m_checksum = true;
    const ClientVersionGuard version(1100);
    connect();
    // The header dump is the size field 09 00 and then the checksum field in little-endian order;
    // 11 is the whole frame, 2 + 4 + 5.
    expectDropped(reference::u16(9) + reference::u32(0xDEADBEEF) + "hello",
                  "got a network message with invalid checksum, header: 09 00 EF BE AD DE , size: 11");
}

TEST_F(FaultTest, EncryptedPartNotInBlocksIsDropped)
{
    m_xtea = true;
    const ClientVersionGuard version(1100);
    connect();
    // Five encrypted bytes are not a whole 8-byte XTEA block.
    expectDropped(reference::u16(5) + "12345", "invalid encrypted network message");
    EXPECT_TRUE(logged("failed to decrypt message"));
}

TEST_F(FaultTest, InnerLengthBeyondTheDecryptedBytesIsDropped)
{
    m_xtea = true;
    const ClientVersionGuard version(1100);
    connect();
    // The decrypted block is 8 bytes, but its length field claims 7 body bytes when only 6 follow.
    const std::string inner = encryptedBlock(reference::u16(7) + "abc");
    expectDropped(reference::u16(static_cast<uint32_t>(inner.size())) + inner, "invalid decrypted network message");
}

TEST_F(FaultTest, PaddingCountAboveSevenFailsDecryption)
{
    m_xtea = true;
    const ClientVersionGuard version(1405);
    connect();
    for (const int padding : {9, 15}) {
        // One block whose first byte, the padding count, is 9 or 15, both above the 7 that a
        // single block can pad.
        const std::string inner = encryptedBlock(std::string(1, char(padding)) + "1234567");
        const std::string frame = reference::u16(static_cast<uint32_t>(inner.size() / 8)) + reference::u32(0) + inner;
        expectDropped(frame, "failed to decrypt message");
        // A dropped frame ends reading until somebody asks again.
        m_protocol->recv();
    }
}

TEST_F(FaultTest, InflateBeyondTheBufferIsDropped)
{
    m_xtea = true;
    const ClientVersionGuard version(1405);
    connect();
    const reference::Mode mode = reference::encryptedSequenceMode(FaultsKey, 1405);
    // 70,000 zero bytes deflate to a small frame but inflate past the buffer; the top bit of the
    // sequence marks the frame as compressed.
    expectDropped(reference::frame(reference::deflateRaw(std::string(70000, '\0')), mode, 0x80000000u),
                  "InputMessage max buffer size reached");
}

TEST_F(FaultTest, InflatedPayloadThatFillsTheBufferArrivesWhole)
{
    m_xtea = true;
    // The payload starts at the header reserve (8 before 1405, 7 from it) and ends at the buffer's end.
    for (const auto& [clientVersion, payloadSize] : {std::pair<uint16_t, size_t>{1404, 65528}, {1405, 65529}}) {
        SCOPED_TRACE(clientVersion);
        const ClientVersionGuard version(clientVersion);
        connect();
        std::string payload(payloadSize, '\0');
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(i * 7 % 251);
        const reference::Mode mode = reference::encryptedSequenceMode(FaultsKey, clientVersion);
        m_server.send(reference::frame(reference::deflateRaw(payload), mode, 0x80000000u));
        ASSERT_TRUE(pumpUntil([&] { return !m_protocol->payloads.empty(); })) << lastLogText();
        EXPECT_EQ(m_protocol->payloads[0].size(), payload.size());
        EXPECT_TRUE(m_protocol->payloads[0] == payload);
        // Its next read holds the protocol until the connection closes.
        m_protocol->disconnect();
    }
}

TEST_F(FaultTest, CorruptDeflateDataIsDropped)
{
    m_xtea = true;
    const ClientVersionGuard version(1405);
    connect();
    const reference::Mode mode = reference::encryptedSequenceMode(FaultsKey, 1405);
    m_server.send(reference::frame(reference::deflateRaw("fine"), mode, 0x80000000u));
    ASSERT_TRUE(pumpUntil([&] { return m_protocol->payloads.size() == 1; }));
    // Per-packet mode is settled now: broken data is an error, not a reason to switch modes.
    markLog();
    // Five 0xFF bytes under a compressed sequence number cannot inflate.
    m_server.send(reference::frame(std::string("\xFF\xFF\xFF\xFF\xFF", 5), mode, 0x80000001u));
    EXPECT_TRUE(pumpUntil([&] { return logged("failed to decompress message - "); }));
    EXPECT_THAT(m_protocol->payloads, SizeIs(1));
}

TEST_F(FaultTest, ResetAtEveryByteOfAFrameReportsAnError)
{
    m_checksum = true;
    m_xtea = true;
    const ClientVersionGuard version(1100);
    reference::Mode mode;
    mode.checksum = true;
    mode.xtea = true;
    mode.key = FaultsKey;
    const std::string frame = reference::frame("a whole message", mode);
    // Each prefix length from 0 up to one byte short of the whole frame gets a new connection and
    // a reset.
    for (size_t offset = 0; offset < frame.size(); ++offset) {
        connect();
        m_server.send(frame.substr(0, offset));
        m_server.resetClient();
        ASSERT_TRUE(pumpUntil([&] { return !m_protocol->errors.empty(); })) << "offset " << offset;
        EXPECT_THAT(m_protocol->payloads, IsEmpty());
        EXPECT_FALSE(m_protocol->isConnected());
    }
}

TEST_F(FaultTest, TruncatedFrameThenCloseReportsAnError)
{
    const ClientVersionGuard version(1100);
    connect();
    // The size field promises 20 bytes, only 5 arrive, and then the server closes.
    m_server.send(reference::u16(20) + "short");
    m_server.closeClient();
    ASSERT_TRUE(pumpUntil([&] { return !m_protocol->errors.empty(); }));
    EXPECT_THAT(m_protocol->payloads, IsEmpty());
}
