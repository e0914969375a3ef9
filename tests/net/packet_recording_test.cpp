/*
 * Tests recording and playback of packets. A PacketRecorder writes one line per packet under
 * "records": a direction mark, the milliseconds since it was made, and the bytes in hex. A
 * PacketPlayer reads such lines back and hands each packet to callbacks on dispatcher runs.
 * RecordingTest moves the working directory into a temporary folder and pins g_clock, so tests
 * move time by hand through runAt, which polls the dispatcher and then the connection poll.
 * Recorded sessions are replayed through RecordingProtocol::playRecord, and broken files are
 * played to check that nothing crashes.
 */
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <asio/error.hpp>

#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "net/packet_player.h"
#include "net/packet_recorder.h"
#include "protocol_test_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The same four words become the protocol's XTEA key and the reference framer's key, so frames the
// server encrypts decrypt on the client.
const reference::Key TestKey{0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};

// Records live in "records" below the working directory: each test runs in a folder of its own, with
// g_clock pinned so that times are exact.
class RecordingTest : public ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        g_dispatcher.init(1);
        // The old directory is saved before the switch because record names resolve against the
        // working directory, and TearDown must put it back.
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_cwd.path());
        // Recorders and players made after this count their times from StartMs, so a record
        // written at StartMs + 1534 says 1534.
        setClock(StartMs);
    }

    void TearDown() override
    {
        ProtocolTest::TearDown();
        // Drop what a test left scheduled (a player's next run) before the next one.
        setClock(StartMs + 100'000'000'000);
        // Polling at the far-future time makes any leftover player run due now, while the test's
        // folder is still current.
        g_dispatcher.poll();
        Connection::poll();
        std::filesystem::current_path(m_oldCwd);
        // Refreshes g_clock so that later tests do not start from the far-future value pinned
        // above.
        g_clock.update();
    }

    // The recorder's file is complete once the protocol is gone; Lua may still hold it from its events.
    void closeProtocol()
    {
        m_protocol->disconnect();
        m_protocol.reset();
        // The collection comes after the reset, so Lua's last references go and the recorder's
        // file is finished before the test reads it.
        g_lua.collectGarbage();
    }

    // g_clock counts microseconds: StartMs, 1,000,000 ms, becomes 1,000,000,000 µs.
    static void setClock(int64_t millis) { g_clock.setMicros(millis * 1000); }

    // Runs what is due at the given time: dispatcher events, then what they posted to the connection poll.
    static void runAt(int64_t millis)
    {
        setClock(millis);
        g_dispatcher.poll();
        Connection::poll();
    }

    // A missing file yields an empty vector, because the stream fails and the first getline
    // returns false; the lines come back without their newlines.
    std::vector<std::string> recordLines(const std::string& name) const
    {
        std::ifstream in(m_cwd / ("records/" + name));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    void writeRecord(const std::string& name, const std::string& content) const
    {
        m_cwd.write("records/" + name, content);
    }

    static constexpr int64_t StartMs = 1'000'000;
    TempDir m_cwd;
    std::filesystem::path m_oldCwd;
};

// What a player hands to its two callbacks.
struct PlayerLog
{
    std::vector<std::string> packets;
    std::vector<std::error_code> errors;

    void start(PacketPlayer& player)
    {
        // Each packet's bytes are copied into a string inside the callback, so the log keeps them
        // after the player moves on.
        player.start([this](const PacketPlayer::Packet& p) { packets.emplace_back(p->begin(), p->end()); },
                     [this](const std::error_code& e) { errors.push_back(e); });
    }
};

// Players report the end of playback, whether from end of file or from a logout, as asio's eof
// code.
const std::error_code EndOfFile = asio::error::make_error_code(asio::error::eof);

OutputMessagePtr messageOf(const std::string& body)
{
    auto message = OutputMessage::create();
    message->addBytes(body);
    return message;
}

} // namespace

TEST_F(RecordingTest, WritesDirectionTimeAndHexBytesAndSkipsTheFirstSentPacket)
{
    const ClientVersionGuard version(1100);
    {
        // The recorder is scoped so that its destructor finishes the file before recordLines reads
        // it.
        PacketRecorder recorder("lines.rec");
        // The first sent packet is never written; only the later ones appear.
        recorder.addOutputPacket(*messageOf("first"));
        setClock(StartMs + 1534);
        InputMessage received;
        received.setBuffer(bytes({0x0A, 0x00, 0xFF}));
        recorder.addInputPacket(received);
        setClock(StartMs + 2000);
        recorder.addOutputPacket(*messageOf(bytes({0x01, 0xAB})));
    }
    // "<" marks received and ">" marks sent bytes, each byte as two lowercase hex digits, and the
    // times are offsets from the recorder's creation at StartMs.
    EXPECT_THAT(recordLines("lines.rec"), ElementsAre("< 1534 0a00ff", "> 2000 01ab"));
}

TEST_F(RecordingTest, RefusesNamesThatLeaveTheRecordsFolder)
{
    const std::string outside = (m_cwd / "outside.rec").string();
    // An absolute path, a parent step, and a parent step hidden behind a subfolder are each
    // refused.
    for (const std::string& name : {outside, std::string("../escape.rec"), std::string("sub/../../escape.rec")}) {
        markLog();
        {
            PacketRecorder recorder(name);
            recorder.addOutputPacket(*messageOf("a"));
            recorder.addOutputPacket(*messageOf("b"));
        }
        EXPECT_TRUE(logged("recordings stay inside \"records\"")) << name;
        PacketPlayer player(name);
        // A player given the same refused name loads nothing, so it has zero pending packets.
        EXPECT_EQ(player.pendingPackets(), 0u) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(m_cwd / "escape.rec"));
    // No file appears in the test folder or in its parent.
    EXPECT_FALSE(std::filesystem::exists(m_cwd.path().parent_path() / "escape.rec"));
}

TEST(RecordedBytes, AreReadTwoCharactersAtATime)
{
    struct Case
    {
        std::string text;
        std::vector<uint8_t> bytes;
    };
    for (const Case& c : {Case{"abc", {0xAB, 0x0C}}, Case{"", {}}, Case{"0A0b", {0x0A, 0x0B}},
                          Case{"zz", {0x00}}, Case{"1g", {0x01}}, Case{"g1ff", {0x00, 0xFF}}, Case{"7", {0x07}}}) {
        // The text is read in pairs and a lone last digit counts as one byte ("abc" gives AB 0C,
        // "7" gives 07), in either case. A pair's value comes from its leading hex digits only:
        // "1g" gives 01, while "g1" and "zz" give 00.
        EXPECT_EQ(net::parseRecordedBytes(c.text), c.bytes) << c.text;
    }
}

TEST_F(RecordingTest, RecordsASessionAgainstTheGameServer)
{
    const ClientVersionGuard version(1100);
    m_protocol = std::make_shared<RecordingProtocol>();
    m_protocol->enableChecksum();
    // The recorder is made while the clock sits at StartMs, so the line times below are 20, 30 and
    // 40.
    m_protocol->setRecorder(std::make_shared<PacketRecorder>("session.rec"));
    m_protocol->connect("127.0.0.1", m_server.port());
    ASSERT_TRUE(m_server.accept());
    ASSERT_TRUE(pumpUntil([&] { return m_protocol->connected; }));

    setClock(StartMs + 10);
    // "login" is the first sent packet, so it is never written.
    m_protocol->send(messageOf("login"));
    setClock(StartMs + 20);
    m_protocol->send(messageOf(bytes({0x14, 0x01})));
    const reference::Mode mode{.checksum = true};
    setClock(StartMs + 30);
    m_server.send(reference::frame(bytes({0x0A, 0x00, 0xFF}), mode));
    ASSERT_TRUE(pumpUntil([&] { return m_protocol->payloads.size() == 1; }));
    setClock(StartMs + 40);
    m_server.send(reference::frame("xyz", mode));
    ASSERT_TRUE(pumpUntil([&] { return m_protocol->payloads.size() == 2; }));
    closeProtocol();

    // Received lines hold the body after unframing, with the checksum gone: "xyz" is written as
    // 78797a.
    EXPECT_THAT(recordLines("session.rec"), ElementsAre("> 20 1401", "< 30 0a00ff", "< 40 78797a"));
}

TEST_F(RecordingTest, PlaysPacketsAtTheirRecordedTimes)
{
    // The ">" line at 5 is never played; only received packets go to the callback.
    writeRecord("timed.rec", "< 0 01\n> 5 ff\n< 51 02\n< 52 03\n< 60 04\n");
    const auto player = std::make_shared<PacketPlayer>("timed.rec");
    PlayerLog log;
    log.start(*player);

    runAt(StartMs + 49);
    EXPECT_THAT(log.packets, IsEmpty()) << "the first run comes 50 ms after the start";
    // Time 0 is overdue and 51 is due within 1 ms; 52 is 2 ms away and waits for a run of its own.
    runAt(StartMs + 50);
    EXPECT_THAT(log.packets, ElementsAre("\x01", "\x02"));
    runAt(StartMs + 51);
    // No run happens at 51: after a run the player waits for the next packet's time, 52.
    EXPECT_EQ(log.packets.size(), 2u);
    runAt(StartMs + 52);
    EXPECT_THAT(log.packets, ElementsAre("\x01", "\x02", "\x03"));
    EXPECT_THAT(log.errors, IsEmpty());
    runAt(StartMs + 59);
    EXPECT_EQ(log.packets.size(), 3u);
    runAt(StartMs + 60);
    EXPECT_EQ(log.packets.size(), 4u);
    // The last packet and the end-of-file error come from the same run at 60.
    EXPECT_THAT(log.errors, ElementsAre(EndOfFile));
    EXPECT_EQ(log.errors[0].message(), "End of file");
}

TEST_F(RecordingTest, EmptyAndMissingRecordsEndAfterTheFirstRun)
{
    writeRecord("empty.rec", "");
    for (const std::string name : {"empty.rec", "missing.rec"}) {
        const auto player = std::make_shared<PacketPlayer>(name);
        PlayerLog log;
        // Each pass takes its start from the clock, because the first pass leaves it at StartMs +
        // 50.
        const int64_t start = g_clock.millis();
        log.start(*player);
        runAt(start + 49);
        EXPECT_THAT(log.errors, IsEmpty()) << name;
        runAt(start + 50);
        // With no lines at all, the first run 50 ms after the start reports the end and delivers
        // nothing.
        EXPECT_THAT(log.errors, ElementsAre(EndOfFile)) << name;
        EXPECT_THAT(log.packets, IsEmpty()) << name;
    }
}

TEST_F(RecordingTest, ALogoutEndsPlaybackAtOnceAndOtherSentMessagesAreIgnored)
{
    writeRecord("logout.rec", "< 0 01\n< 100 02\n");
    const auto player = std::make_shared<PacketPlayer>("logout.rec");
    PlayerLog log;
    log.start(*player);
    runAt(StartMs + 50);
    // A message starting with 0x15 is ignored even though it holds 0x14, and so is an empty one;
    // only the lone 0x14 below ends playback.
    player->onOutputPacket(*messageOf(bytes({0x15, 0x14})));
    player->onOutputPacket(*OutputMessage::create());
    EXPECT_THAT(log.errors, IsEmpty());
    player->onOutputPacket(*messageOf(bytes({0x14})));
    EXPECT_THAT(log.errors, ElementsAre(EndOfFile));
    // Nothing runs after the end, not even the packet that was still due.
    player->onOutputPacket(*messageOf(bytes({0x14})));
    runAt(StartMs + 200);
    EXPECT_THAT(log.packets, ElementsAre("\x01"));
    EXPECT_EQ(log.errors.size(), 1u);
}

TEST_F(RecordingTest, AProtocolPlaysARecordingWithoutAnyConnection)
{
    const ClientVersionGuard version(1100);
    writeRecord("play.rec", "< 0 0a00ff\n< 10 616263\n");
    m_protocol = std::make_shared<RecordingProtocol>();
    m_protocol->playRecord(std::make_shared<PacketPlayer>("play.rec"));
    // playRecord calls onConnect at once, and neither a Connection nor a socket is made.
    EXPECT_TRUE(m_protocol->connected) << "onConnect comes at once";
    EXPECT_FALSE(m_protocol->getConnection());
    EXPECT_FALSE(m_protocol->isConnected());

    // Sent messages go to the player: nothing is framed and the message keeps its body.
    auto message = messageOf("walk");
    m_protocol->send(message);
    // The 4-byte body is left intact, whereas a framed send resets the message to size 0.
    EXPECT_EQ(message->getMessageSize(), 4u);

    runAt(StartMs + 60);
    // The player starts at StartMs, so by the run at StartMs + 50 both times, 0 and 10, are due.
    EXPECT_THAT(m_protocol->payloads, ElementsAre(bytes({0x0A, 0x00, 0xFF}), "abc"));
    runAt(StartMs + 70);
    ASSERT_EQ(m_protocol->errors.size(), 1u);
    EXPECT_EQ(m_protocol->errors[0], EndOfFile);
    EXPECT_FALSE(m_server.accept(std::chrono::milliseconds(20))) << "nothing connects";
}

TEST_F(RecordingTest, ADisconnectStopsPlaybackAndReleasesTheProtocol)
{
    const ClientVersionGuard version(1100);
    writeRecord("long.rec", "< 0 01\n< 100000 02\n");
    auto protocol = std::make_shared<RecordingProtocol>();
    const auto player = std::make_shared<PacketPlayer>("long.rec");
    protocol->playRecord(player);
    runAt(StartMs + 50);
    EXPECT_THAT(protocol->payloads, ElementsAre("\x01"));
    protocol->disconnect();
    // A disconnect stops playback without reporting an error.
    EXPECT_THAT(protocol->errors, IsEmpty());

    const std::weak_ptr<RecordingProtocol> watch = protocol;
    protocol.reset();
    // Lua may hold the protocol from its events, so a collection is needed before the weak pointer
    // can expire.
    g_lua.collectGarbage();
    EXPECT_TRUE(watch.expired()) << "the player no longer holds the protocol";
    runAt(StartMs + 200'000);
    // The packet at 100000 stays unplayed even though its time has passed.
    EXPECT_EQ(player->pendingPackets(), 1u) << "nothing runs after the stop";
}

TEST_F(RecordingTest, PlaybackOfARecordedSessionGivesTheSamePayloadsInOrder)
{
    const ClientVersionGuard version(1100);
    // The bodies cover a large 3000-byte packet and one holding a zero byte and 0x14, and all four
    // must survive the hex round trip.
    const std::vector<std::string> bodies{"first", std::string(3000, 'x'), bytes({0x00, 0x14, 0xFF}), "last"};
    m_protocol = std::make_shared<RecordingProtocol>();
    m_protocol->enableChecksum();
    m_protocol->setXteaKey(TestKey[0], TestKey[1], TestKey[2], TestKey[3]);
    m_protocol->enableXteaEncryption();
    m_protocol->setRecorder(std::make_shared<PacketRecorder>("roundtrip.rec"));
    m_protocol->connect("127.0.0.1", m_server.port());
    ASSERT_TRUE(m_server.accept());
    ASSERT_TRUE(pumpUntil([&] { return m_protocol->connected; }));
    const reference::Mode mode{.checksum = true, .xtea = true, .key = TestKey};
    for (size_t i = 0; i < bodies.size(); ++i) {
        // The bodies arrive at 0, 100, 200 and 300 ms after the recorder was made, and those are
        // the times written to the file.
        setClock(StartMs + 100 * static_cast<int64_t>(i));
        m_server.send(reference::frame(bodies[i], mode));
        ASSERT_TRUE(pumpUntil([&] { return m_protocol->payloads.size() == i + 1; }));
    }
    const std::vector<std::string> live = m_protocol->payloads;
    closeProtocol();

    // Playback starts well after the recorded session, and its times count from this new start.
    const int64_t playStart = StartMs + 10'000;
    setClock(playStart);
    m_protocol = std::make_shared<RecordingProtocol>();
    m_protocol->playRecord(std::make_shared<PacketPlayer>("roundtrip.rec"));
    // The loop steps one millisecond at a time up to 400 ms and stops once an error, the end of
    // file, arrives.
    for (int64_t at = playStart; at <= playStart + 400 && m_protocol->errors.empty(); ++at)
        runAt(at);
    EXPECT_EQ(m_protocol->payloads, live);
    EXPECT_EQ(live, bodies);
    EXPECT_THAT(m_protocol->errors, ElementsAre(EndOfFile));
}

TEST_F(RecordingTest, MalformedRecordFilesNeverCrash)
{
    const ClientVersionGuard version(1100);
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(27);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::string hugeHex;
    // 70,000 bytes as hex, more than one message holds.
    for (int i = 0; i < 70'000; ++i)
        hugeHex += "ab";
    struct Case
    {
        std::string name;
        std::string content;
        std::vector<std::string> payloads;
        bool ends;
    };
    const std::vector<Case> cases{
        // Random bytes play whatever they happen to parse into; nothing is checked but survival.
        {"noise.rec", noise, {}, false},
        // The 70,000-byte packet does not fit a message: it is logged and dropped.
        {"odd.rec", "< 0 abc\n< 1 q\n< 2 " + hugeHex + "\n< 3 0\n", {bytes({0xAB, 0x0C}), bytes({0}), bytes({0})}, true},
        // A packet due in 292 million years holds back the ones after it.
        {"times.rec", "< -5 01\n< 9223372036854775807 02\n< 4 03\n", {"\x01"}, false},
        {"overflow.rec", "< 0 01\n< 99999999999999999999 02\n< 1 03\n", {"\x01"}, true},
        {"words.rec", "< soon 01\n< 0 02\n", {}, true},
        {"directions.rec", "? 0 01\n<< 0 02\n< 0 03\n", {"\x03"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeRecord(c.name, c.content);
        markLog();
        const int64_t start = g_clock.millis();
        auto protocol = std::make_shared<RecordingProtocol>();
        protocol->playRecord(std::make_shared<PacketPlayer>(c.name));
        // One run per millisecond for 100 ms covers the first run at 50 ms and any packets due
        // after it.
        for (int64_t at = start; at <= start + 100; ++at)
            runAt(at);
        if (c.name != "noise.rec") {
            EXPECT_EQ(protocol->payloads, c.payloads);
            EXPECT_EQ(protocol->errors.size(), c.ends ? 1u : 0u);
        }
        if (c.name == "odd.rec") {
            EXPECT_TRUE(logged("InputMessage max buffer size reached"));
        }
        // Stops any pending player run before the next case starts.
        protocol->disconnect();
    }
}
