/*
 * Checks Protocol's frames byte for byte against reference::frame. The parameterized cases set the
 * client version, checksum, XTEA and a body, and modeOf turns each case into the reference mode,
 * with sequence numbers from 1200 and 8-byte blocks from 1405. Frames are sent both ways, frame
 * sizes are checked through a Spy that sees the framed bytes, raw sends skip framing, and
 * compressed frames are inflated either one packet at a time or as one continuous stream.
 */
#include "protocol_test_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

const reference::Key FramingKey{0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};

struct FramingCase
{
    const char* name;
    uint16_t version;
    bool checksum;
    bool xtea;
    std::string body;
};

// From version 1200 the session starts with the world name and runs in sequence mode.
reference::Mode modeOf(const FramingCase& c)
{
    reference::Mode mode;
    // For example, 1404 uses sequence numbers but not blocks, and 1100 uses neither.
    mode.blocks = c.version >= 1405;
    mode.sequence = c.version >= 1200;
    mode.checksum = c.checksum;
    mode.xtea = c.xtea;
    mode.key = FramingKey;
    return mode;
}

class FramingTest : public ProtocolTest, public testing::WithParamInterface<FramingCase>
{
protected:
    void configure(RecordingProtocol& protocol) override
    {
        if (GetParam().checksum)
            protocol.enableChecksum();
        if (GetParam().xtea) {
            protocol.setXteaKey(FramingKey[0], FramingKey[1], FramingKey[2], FramingKey[3]);
            protocol.enableXteaEncryption();
        }
    }
};

} // namespace

TEST_P(FramingTest, SendsFramesAsTheServerExpects)
{
    const FramingCase& c = GetParam();
    const ClientVersionGuard version(c.version);
    // From 1200 the protocol first sends the world name and a newline, which is 7 bytes for
    // "Antica".
    g_game.setWorldName("Antica");
    connect();
    if (c.version >= 1200) {
        EXPECT_EQ(m_server.receive(7), "Antica\n");
    }

    const reference::Mode mode = modeOf(c);
    // Two sends show that the sequence number goes up by one each time.
    for (uint32_t sequence = 0; sequence < 2; ++sequence) {
        auto message = OutputMessage::create();
        message->addBytes(c.body);
        m_protocol->send(message);
        EXPECT_EQ(message->getMessageSize(), 0) << "the message is reset for reuse";
        const std::string expected = reference::frame(c.body, mode, sequence);
        EXPECT_EQ(m_server.receive(expected.size()), expected) << c.name << " frame " << sequence;
    }
}

TEST_P(FramingTest, ReceivesFramesFromTheServer)
{
    const FramingCase& c = GetParam();
    const ClientVersionGuard version(c.version);
    connect();

    const reference::Mode mode = modeOf(c);
    // Both frames arrive in one write, so the protocol must split them by their size fields.
    m_server.send(reference::frame(c.body, mode, 0) + reference::frame("second", mode, 1));
    ASSERT_TRUE(pumpUntil([&] { return m_protocol->payloads.size() == 2; }));
    // Without XTEA the block form hands over its padding-count byte and padding with the body.
    if (mode.blocks && !mode.xtea) {
        // Drops the two-byte size field and the four-byte field after it.
        const std::string first = reference::frame(c.body, mode, 0).substr(6);
        EXPECT_EQ(m_protocol->payloads[0], first);
    } else {
        EXPECT_THAT(m_protocol->payloads, ElementsAre(c.body, "second"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FramingTest,
    testing::Values(FramingCase{"Plain", 1100, false, false, "hello"},
                    FramingCase{"Checksum", 1100, true, false, "hello"},
                    FramingCase{"ChecksumXtea", 1100, true, true, "hello world"},
                    FramingCase{"SequenceXtea1404", 1404, true, true, std::string("\x01\x02\x03\x04\x05", 5)},
                    FramingCase{"Blocks7", 1405, false, true, "1234567"},
                    FramingCase{"Blocks8", 1405, false, true, "12345678"},
                    FramingCase{"BlocksNoXtea", 1405, false, false, "abc"}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST_F(ProtocolTest, FrameSizesMatchTheLayoutOfEachVersion)
{
    struct Case
    {
        uint16_t version;
        size_t body;
        int sizeField;
        size_t frameLength;
    };
    // 1404 with 5 bytes: the inner 2 + 5 pads to 8, and 4 + 8 = 12 is the size field, so the frame
    // is 14. 1405 with 7 bytes: 1 + 7 is one block, and 2 + 4 + 8 = 14. With 8 bytes: 1 + 8 pads
    // to 16, two blocks, and 2 + 4 + 16 = 22.
    for (const Case c : {Case{1404, 5, 12, 14}, Case{1405, 7, 1, 14}, Case{1405, 8, 2, 22}}) {
        const ClientVersionGuard version(c.version);
        auto protocol = Protocol::create();
        protocol->setXteaKey(1, 2, 3, 4);
        protocol->enableXteaEncryption();
        protocol->enabledSequencedPackets();
        auto message = OutputMessage::create();
        message->addBytes(std::string(c.body, 'x'));
        // Frame without a connection and look at the framed bytes before the reset.
        struct Spy : Protocol
        {
            std::string framed;
            // Copies the buffer when the hook runs, before send resets the message.
            void onPacketFramed(const OutputMessagePtr& m) override { framed = std::string(m->getBuffer()); }
        };
        auto spy = std::make_shared<Spy>();
        spy->setXteaKey(1, 2, 3, 4);
        spy->enableXteaEncryption();
        spy->enabledSequencedPackets();
        spy->send(message);
        ASSERT_EQ(spy->framed.size(), c.frameLength) << c.version << "/" << c.body;
        // The size field is little-endian.
        EXPECT_EQ(static_cast<uint8_t>(spy->framed[0]) | (static_cast<uint8_t>(spy->framed[1]) << 8), c.sizeField);
    }
}

TEST_F(ProtocolTest, RawSendsGoOutUnframed)
{
    const ClientVersionGuard version(1100);
    connect();
    m_protocol->setXteaKey(1, 2, 3, 4);
    m_protocol->enableXteaEncryption();
    m_protocol->enableChecksum();
    auto message = OutputMessage::create();
    message->addBytes("raw bytes");
    // With true the 9 bytes go out as they are, even though XTEA and the checksum are enabled.
    m_protocol->send(message, true);
    EXPECT_EQ(m_server.receive(9), "raw bytes");
}

namespace {

class EncryptedProtocolTest : public ProtocolTest
{
protected:
    void configure(RecordingProtocol& protocol) override
    {
        protocol.setXteaKey(FramingKey[0], FramingKey[1], FramingKey[2], FramingKey[3]);
        protocol.enableXteaEncryption();
    }
};

// One deflate stream cut into sync-flushed pieces, as a server with one stream per session sends it.
class StreamDeflater
{
public:
    // Window bits of -15 give raw deflate with no zlib header, and the one z_stream keeps its
    // history across pieces.
    StreamDeflater() { deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); }
    ~StreamDeflater() { deflateEnd(&m_stream); }
    std::string piece(const std::string& text)
    {
        // The 1024 bytes of headroom cover deflate's overhead, and the result is cut to what was
        // written.
        std::string out(text.size() + 1024, '\0');
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        m_stream.avail_in = static_cast<uInt>(text.size());
        m_stream.next_out = reinterpret_cast<Bytef*>(out.data());
        m_stream.avail_out = static_cast<uInt>(out.size());
        // A sync flush ends each piece on a byte boundary with the empty stored block 00 00 FF FF.
        deflate(&m_stream, Z_SYNC_FLUSH);
        out.resize(out.size() - m_stream.avail_out);
        return out;
    }

private:
    z_stream m_stream{};
};

} // namespace

TEST_F(EncryptedProtocolTest, InflatesCompressedFramesPerPacket)
{
    for (const uint16_t clientVersion : {1404, 1405}) {
        const ClientVersionGuard version(clientVersion);
        connect();
        const auto mode = reference::encryptedSequenceMode(FramingKey, clientVersion);
        const std::string first(3000, 'q');
        const std::string second = "second packet, second stream";
        // Sequences with the top bit set each carry a separate deflate stream; "plain" with
        // sequence 2 is not compressed.
        m_server.send(reference::frame(reference::deflateRaw(first), mode, 0x80000000u)
                      + reference::frame(reference::deflateRaw(second), mode, 0x80000001u)
                      + reference::frame("plain", mode, 2));
        ASSERT_TRUE(pumpUntil([&] { return m_protocol->payloads.size() == 3; })) << clientVersion;
        EXPECT_THAT(m_protocol->payloads, ElementsAre(first, second, "plain"));
        m_protocol->disconnect();
        m_server.closeClient();
    }
}

TEST_F(EncryptedProtocolTest, SwitchesToOneContinuousStreamForGood)
{
    const ClientVersionGuard version(1405);
    connect();
    const auto mode = reference::encryptedSequenceMode(FramingKey, 1405);
    StreamDeflater deflater;
    const std::string first = "first piece of a long stream";
    // The second text repeats the first, so the second piece can refer back into the stream's
    // history and inflates only if that state is kept.
    const std::string second = "second piece refers back: first piece of a long stream";
    std::string firstPiece = deflater.piece(first);
    // Servers may leave out the sync-flush tail; the client puts it back.
    firstPiece.resize(firstPiece.size() - 4);
    m_server.send(reference::frame(firstPiece, mode, 0x80000000u)
                  + reference::frame(deflater.piece(second), mode, 0x80000001u));
    ASSERT_TRUE(pumpUntil([&] { return m_protocol->payloads.size() == 2; }));
    EXPECT_THAT(m_protocol->payloads, ElementsAre(first, second));
}
