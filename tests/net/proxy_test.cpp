#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <asio/error.hpp>

#include "net/proxy_manager.h"
#include "protocol_test_fixture.h"
#include "relay_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using namespace std::chrono_literals;

namespace {

const std::error_code ProxyEndOfFile = asio::error::make_error_code(asio::error::eof);
const reference::Key ProxyKey{0xCAFEBABE, 0x01234567, 0x89ABCDEF, 0x0BADF00D};
constexpr uint16_t GamePort = 7171;

std::string key(const RelayFixture& relay) { return "127.0.0.1:" + std::to_string(relay.port()); }

// Proxies join sessions only once connected and answered; give the network thread room on a busy machine.
constexpr auto JoinTimeout = 10s;

class ProxyTest : public ProtocolTest
{
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        g_proxy.setMaxActiveProxies(ProxyManager::DefaultMaxActiveProxies);
        g_proxy.init();
    }

    void TearDown() override
    {
        if (m_protocol)
            m_protocol->disconnect();
        g_proxy.terminate();
        // The sessions' last reports were posted to the connection poll.
        for (int i = 0; i < 5; ++i)
            Connection::poll();
        ProtocolTest::TearDown();
    }

    void addRelay(const RelayFixture& relay, int32_t priority) { g_proxy.addProxy("127.0.0.1", relay.port(), priority); }

    // A protocol on a proxy session; its session id as the relay saw it open.
    void connectThroughProxy(const std::string& host = "proxy")
    {
        m_protocol = std::make_shared<RecordingProtocol>();
        configure(*m_protocol);
        m_protocol->connect(host, GamePort);
        ASSERT_TRUE(m_protocol->connected) << "onConnect comes before any proxy is connected";
    }

    // Until every proxy has read a pong: then sessions choose among all of them from their first step.
    static bool waitUntilAnswered()
    {
        return pumpUntil(
            [] {
                const auto infos = g_proxy.getProxiesDebugInfo();
                return std::ranges::none_of(infos, [](const auto& entry) {
                    return entry.second.find(" In: 0 ") != std::string::npos;
                });
            },
            JoinTimeout);
    }

    static uint32_t waitForOpen(const RelayFixture& relay)
    {
        uint32_t session = 0;
        pumpUntil([&] { return (session = relay.firstSession()) != 0; }, JoinTimeout);
        return session;
    }

    static std::vector<RelayFixture::Packet> waitForSessionPackets(const RelayFixture& relay, uint32_t session,
                                                                   size_t count)
    {
        pumpUntil([&] { return relay.sessionPackets(session).size() >= count; }, JoinTimeout);
        return relay.sessionPackets(session);
    }

    static void send(Protocol& protocol, const std::string& body)
    {
        auto message = OutputMessage::create();
        message->addBytes(body);
        protocol.send(message);
    }
};

// A plain version-1100 frame is its own unit: the size word and the body.
std::string plainFrame(const std::string& body) { return reference::frame(body, reference::Mode{}); }

// The callbacks of a session made directly; they run on the network thread.
struct SessionLog
{
    std::mutex mutex;
    std::vector<std::string> units;
    std::vector<std::error_code> errors;

    Session::PacketCallback packets()
    {
        return [this](const Session::Payload& unit) {
            const std::lock_guard lock(mutex);
            units.emplace_back(unit->begin(), unit->end());
        };
    }
    Session::ErrorCallback errorsCallback()
    {
        return [this](const std::error_code& error) {
            const std::lock_guard lock(mutex);
            errors.push_back(error);
        };
    }
    std::vector<std::error_code> errorList()
    {
        const std::lock_guard lock(mutex);
        return errors;
    }
};

} // namespace

TEST(ProxySelection, TakesTheBestCandidateAndSwapsOnlyForAClearGain)
{
    using proxy_selection::Candidate;
    struct Case
    {
        const char* name;
        std::vector<Candidate> ready;
        size_t inUse;
        int limit;
        std::optional<size_t> join;
        std::optional<size_t> drop;
    };
    const std::vector<Case> cases{
        {"first step takes the best", {{false, 10}, {false, 40}, {false, 100}}, 0, 2, 0, {}},
        {"second step fills the limit", {{true, 10}, {false, 40}, {false, 100}}, 1, 2, 1, {}},
        {"at the limit 100 never joins", {{true, 10}, {true, 40}, {false, 100}}, 2, 2, {}, {}},
        {"70 replaces 100", {{true, 10}, {true, 100}, {false, 70}}, 2, 2, 2, 1},
        {"85 does not", {{true, 10}, {true, 100}, {false, 85}}, 2, 2, {}, {}},
        {"80 is exactly 20 better: no swap", {{true, 10}, {true, 100}, {false, 80}}, 2, 2, {}, {}},
        {"limit 1 never swaps", {{true, 500}, {false, 1}}, 1, 1, {}, {}},
        {"equal scores keep the first", {{false, 7}, {false, 7}}, 0, 2, 0, {}},
        {"a terminated proxy counts", {{true, 10}, {false, 40}}, 2, 2, {}, {}},
        {"the sum wraps as 32 bits", {{true, 10}, {true, 4294967295u}, {false, 100}}, 2, 2, 2, 1},
    };
    for (const Case& c : cases) {
        const proxy_selection::Choice choice = proxy_selection::choose(c.ready, c.inUse, c.limit);
        EXPECT_EQ(choice.join, c.join) << c.name;
        EXPECT_EQ(choice.drop, c.drop) << c.name;
    }
}

TEST_F(ProxyTest, OneProxyPerHostAndPort)
{
    RelayFixture first;
    RelayFixture second;
    EXPECT_FALSE(g_proxy.isActive());
    addRelay(first, 10);
    addRelay(first, 10);
    addRelay(first, 99);
    EXPECT_THAT(g_proxy.getProxies(), SizeIs(1));
    addRelay(second, 10);
    EXPECT_THAT(g_proxy.getProxies(), SizeIs(2));
    EXPECT_TRUE(g_proxy.isActive());
    ASSERT_TRUE(pumpUntil([&] { return first.openClients() == 1 && second.openClients() == 1; }, JoinTimeout));
    EXPECT_EQ(first.accepted(), 1);

    g_proxy.removeProxy("127.0.0.1", first.port());
    EXPECT_THAT(g_proxy.getProxies(), ElementsAre(testing::Key(key(second))));
    ASSERT_TRUE(pumpUntil([&] { return first.openClients() == 0; }, JoinTimeout)) << "its connection is closed";

    g_proxy.clear();
    EXPECT_FALSE(g_proxy.isActive());
    EXPECT_THAT(g_proxy.getProxies(), IsEmpty());
}

TEST_F(ProxyTest, MaxActiveProxiesOfZeroOrLessBecomesOne)
{
    for (const auto& [given, stored] : {std::pair{0, 1}, {-3, 1}, {3, 3}, {1, 1}}) {
        g_proxy.setMaxActiveProxies(given);
        EXPECT_EQ(g_proxy.getMaxActiveProxies(), stored) << given;
    }
}

TEST_F(ProxyTest, PingsAreMeasuredFromPongsAndShownInTheStatistics)
{
    RelayFixture slow;
    slow.setPongDelay(25ms);
    // However slow this thread, no pong can arrive before the first look.
    slow.holdPongs(true);
    RelayFixture silent;
    silent.setAnswerPings(false);
    addRelay(slow, 10);
    addRelay(silent, 0);
    EXPECT_EQ(g_proxy.getPing(), 0) << "nothing measured yet";
    slow.holdPongs(false);
    ASSERT_TRUE(pumpUntil([&] { return g_proxy.getProxies()[key(slow)] != 0; }, JoinTimeout));
    EXPECT_EQ(g_proxy.getProxies()[key(silent)], 0u);

    const std::string info = g_proxy.getProxiesDebugInfo()[key(slow)];
    std::smatch match;
    ASSERT_TRUE(std::regex_match(info, match,
                                 std::regex(R"(P: (\d+) RP: (\d+) In: \d+ \(\d+\)  Out: \d+ \(\d+\) )"
                                            R"(Conns: 1 Sess: 0 R: 127\.0\.0\.1)")))
        << info;
    const int ping = std::stoi(match[2]);
    EXPECT_GE(ping, 25) << "the pong came 25 ms after the ping";
    EXPECT_EQ(std::stoi(match[1]), 10 + ping) << "priority plus ping";
    // Only measured pings count: the silent relay's 0 is not the lowest.
    EXPECT_GE(g_proxy.getPing(), 25);

    slow.closeClients();
    ASSERT_TRUE(pumpUntil([&] { return g_proxy.getProxies()[key(slow)] == Proxy::LostPing; }, JoinTimeout));
    EXPECT_EQ(g_proxy.getPing(), static_cast<int>(Proxy::LostPing));
}

TEST_F(ProxyTest, FramesThroughAProxyEqualTheDirectOnesAndComeBack)
{
    const ClientVersionGuard version(1100);
    RelayFixture relay;
    relay.setEcho(true);
    addRelay(relay, 0);
    const std::vector<std::string> bodies{"hello", std::string(20000, 'z')};
    const reference::Mode mode{.checksum = true, .xtea = true, .key = ProxyKey};
    connectThroughProxy("127.0.0.1"); // the loopback goes through the proxies while there are any
    EXPECT_TRUE(m_protocol->isConnected());
    EXPECT_FALSE(m_protocol->isConnecting());
    EXPECT_FALSE(m_protocol->getConnection());
    m_protocol->setXteaKey(ProxyKey[0], ProxyKey[1], ProxyKey[2], ProxyKey[3]);
    m_protocol->enableXteaEncryption();
    m_protocol->enableChecksum();
    // Sent before any proxy joined: they wait in the session.
    for (const std::string& body : bodies)
        send(*m_protocol, body);

    const uint32_t session = waitForOpen(relay);
    ASSERT_NE(session, 0u);
    const auto packets = waitForSessionPackets(relay, session, 3);
    ASSERT_THAT(packets, SizeIs(3));
    EXPECT_EQ(packets[0].number, 0);
    EXPECT_EQ(packets[0].third, GamePort);
    EXPECT_EQ(packets[0].payload, "");
    for (size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_EQ(packets[i + 1].number, static_cast<int32_t>(i + 1));
        EXPECT_EQ(packets[i + 1].payload, reference::frame(bodies[i], mode)) << "frame " << i;
    }
    ASSERT_TRUE(pumpUntil([&] { return m_protocol->payloads.size() == 2; }, JoinTimeout));
    EXPECT_EQ(m_protocol->payloads, bodies);

    // The relay ends the session: the protocol hears the end of file once.
    relay.sendPacket(session, -1, 0, "");
    ASSERT_TRUE(pumpUntil([&] { return !m_protocol->errors.empty(); }));
    EXPECT_THAT(m_protocol->errors, ElementsAre(ProxyEndOfFile));
    EXPECT_FALSE(m_protocol->isConnected());
}

TEST_F(ProxyTest, UnitsAreDeliveredOnceEachInTheRelaysOrder)
{
    const ClientVersionGuard version(1100);
    RelayFixture relay;
    addRelay(relay, 0);
    connectThroughProxy("0.0.0.0");
    const uint32_t session = waitForOpen(relay);
    ASSERT_NE(session, 0u);

    relay.sendUnit(session, 2, 0, "two");
    relay.sendUnit(session, 3, 0, "three");
    relay.sendUnit(session, 1, 0, "one");
    relay.sendUnit(session, 2, 0, "two again");
    relay.sendUnit(session, 4, 0, "four");
    ASSERT_TRUE(pumpUntil([&] { return m_protocol->payloads.size() >= 4; }));
    EXPECT_THAT(m_protocol->payloads, ElementsAre("one", "two", "three", "four"));
    // The disconnect closes the session: the relay gets its end packet.
    m_protocol->disconnect();
    ASSERT_TRUE(pumpUntil([&] {
        const auto packets = relay.sessionPackets(session);
        return !packets.empty() && packets.back().number == -1;
    }));
}

TEST_F(ProxyTest, ALateProxyGetsTheOpenAndTheUnacknowledgedPackets)
{
    const ClientVersionGuard version(1100);
    RelayFixture first;
    RelayFixture late;
    addRelay(first, 0);
    connectThroughProxy();
    const uint32_t session = waitForOpen(first);
    ASSERT_NE(session, 0u);
    for (const std::string body : {"p1", "p2", "p3", "p4", "p5"})
        send(*m_protocol, body);
    ASSERT_THAT(waitForSessionPackets(first, session, 6), SizeIs(6));
    // The relay acknowledges up to 3 with a data packet of its own.
    first.sendUnit(session, 1, 3, "ack");
    ASSERT_TRUE(pumpUntil([&] { return m_protocol->payloads.size() == 1; }));

    addRelay(late, 0);
    const auto packets = waitForSessionPackets(late, session, 3);
    ASSERT_THAT(packets, SizeIs(3));
    EXPECT_EQ(packets[0].number, 0);
    EXPECT_EQ(packets[1].number, 4);
    EXPECT_EQ(packets[1].payload, plainFrame("p4"));
    EXPECT_EQ(packets[2].number, 5);
    EXPECT_EQ(packets[2].payload, plainFrame("p5"));
    // Data packets carry the highest number delivered in order.
    send(*m_protocol, "p6");
    const auto next = waitForSessionPackets(late, session, 4);
    ASSERT_THAT(next, SizeIs(4));
    EXPECT_EQ(next[3].number, 6);
    EXPECT_EQ(next[3].third, 1u);
}

TEST_F(ProxyTest, SessionsUseTheBestProxiesUpToTheLimit)
{
    const ClientVersionGuard version(1100);
    RelayFixture best;
    RelayFixture second;
    RelayFixture worst;
    addRelay(best, 10);
    addRelay(second, 40);
    addRelay(worst, 100);
    ASSERT_TRUE(waitUntilAnswered());
    connectThroughProxy();
    const uint32_t session = waitForOpen(best);
    ASSERT_NE(session, 0u);
    ASSERT_NE(waitForOpen(second), 0u);
    // Several selection steps (0.5 s each) go by without the third joining.
    EXPECT_FALSE(pumpUntil([&] { return worst.firstSession() != 0; }, 1500ms));

    // The second one drops out: the worst takes its place (the second's first pong after reconnecting is
    // late enough for a selection step to see it gone), then gives it back once the second measures a
    // fast ping again (100 scores more than 20 above 40).
    second.setPongDelay(1000ms);
    second.closeClients();
    ASSERT_NE(waitForOpen(worst), 0u);
    second.setPongDelay(0ms);
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto packets = worst.sessionPackets(session);
            return !packets.empty() && packets.back().number == -1;
        },
        JoinTimeout));
    EXPECT_EQ(second.sessionPackets(session).back().number, 0) << "the second one opened the session again";
}

TEST_F(ProxyTest, GarbageFromARelayNeverReachesTheProtocol)
{
    const ClientVersionGuard version(1100);
    enum Outcome { Disconnects, PassesTheNextUnit, Survives };
    struct Case
    {
        const char* name;
        std::function<std::string(uint32_t session)> garbage;
        Outcome outcome;
    };
    std::mt19937 random(27);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    const std::vector<Case> cases{
        {"length 11", [](uint32_t) { return RelayFixture::u16(11) + std::string(11, '\0'); }, Disconnects},
        {"overlong unit",
         [](uint32_t s) { return RelayFixture::packet(s, 1, 0, RelayFixture::u16(10) + "short"); }, Disconnects},
        {"no unit at all", [](uint32_t s) { return RelayFixture::packet(s, 1, 0, "x"); }, Disconnects},
        {"far ahead",
         [](uint32_t s) { return RelayFixture::packet(s, 70000, 0, RelayFixture::u16(3) + "far"); },
         PassesTheNextUnit},
        {"negative number",
         [](uint32_t s) { return RelayFixture::packet(s, -7, 0, RelayFixture::u16(3) + "neg"); }, PassesTheNextUnit},
        {"unknown session",
         [](uint32_t s) { return RelayFixture::packet(s + 1, 1, 0, RelayFixture::u16(3) + "who"); },
         PassesTheNextUnit},
        // Whether noise breaks the format at once or leaves the proxy waiting for a long packet depends on
        // the bytes; either way nothing reaches the protocol.
        {"noise", [&](uint32_t) { return noise; }, Survives},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayFixture relay;
        addRelay(relay, 0);
        connectThroughProxy();
        const uint32_t session = waitForOpen(relay);
        ASSERT_NE(session, 0u);
        relay.sendRaw(c.garbage(session));
        std::vector<std::string> expected;
        if (c.outcome == Disconnects) {
            ASSERT_TRUE(pumpUntil([&] { return relay.openClients() == 0; }, JoinTimeout));
            // The proxy marks itself lost; on a slow run its timer may already have reconnected and measured
            // a new ping, which a second accept proves (the ping is read first: it changes only after that).
            const auto ping = g_proxy.getProxies()[key(relay)];
            if (relay.accepted() == 1) {
                EXPECT_EQ(ping, Proxy::LostPing);
            }
        } else if (c.outcome == PassesTheNextUnit) {
            // What follows the garbage still arrives, alone.
            relay.sendUnit(session, 1, 0, "fine");
            ASSERT_TRUE(pumpUntil([&] { return !m_protocol->payloads.empty(); }));
            expected.push_back("fine");
        } else {
            pumpUntil([] { return false; }, 200ms);
        }
        // Let the connection poll run out before looking.
        for (int i = 0; i < 20; ++i)
            Connection::poll();
        EXPECT_EQ(m_protocol->payloads, expected);
        m_protocol->disconnect();
        g_proxy.clear();
    }
}

TEST_F(ProxyTest, ClosingAndClearingEndSessionsWithEndOfFile)
{
    SessionLog first;
    SessionLog second;
    SessionLog invalid;
    const uint32_t firstId = g_proxy.createSession(GamePort, first.packets(), first.errorsCallback());
    g_proxy.createSession(GamePort, second.packets(), second.errorsCallback());
    const uint32_t invalidId = g_proxy.createSession(GamePort, invalid.packets(), invalid.errorsCallback());
    g_proxy.closeSession(firstId);
    g_proxy.closeSession(firstId);
    // An empty payload ends a session.
    g_proxy.send(invalidId, std::make_shared<std::vector<uint8_t>>());
    // Sends to unknown or closed sessions are dropped.
    g_proxy.send(firstId, std::make_shared<std::vector<uint8_t>>(3, 'x'));
    g_proxy.send(12345, std::make_shared<std::vector<uint8_t>>(3, 'x'));
    ASSERT_TRUE(pumpUntil([&] { return first.errorList().size() == 1 && invalid.errorList().size() == 1; }));
    EXPECT_THAT(second.errorList(), IsEmpty());
    g_proxy.clear();
    ASSERT_TRUE(pumpUntil([&] { return second.errorList().size() == 1; }));
    EXPECT_THAT(first.errorList(), ElementsAre(ProxyEndOfFile));
    EXPECT_THAT(second.errorList(), ElementsAre(ProxyEndOfFile));
    EXPECT_THAT(invalid.errorList(), ElementsAre(ProxyEndOfFile));
    EXPECT_FALSE(g_proxy.isActive());
}

TEST_F(ProxyTest, LoopbackConnectsDirectlyWithoutProxies)
{
    const ClientVersionGuard version(1100);
    connect();
    EXPECT_TRUE(m_protocol->getConnection());
}

TEST_F(ProxyTest, ASessionWithoutProxiesTimesOut)
{
    connectThroughProxy("proxy");
    ASSERT_TRUE(pumpUntil([&] { return !m_protocol->errors.empty(); }, 40s));
    EXPECT_THAT(m_protocol->errors, ElementsAre(asio::error::make_error_code(asio::error::timed_out)));
    EXPECT_FALSE(m_protocol->isConnected());
}

TEST_F(ProxyTest, InitAndTerminateRunOneThread)
{
    // Compares thread ids rather than a count: a thread of an earlier test may still be ending meanwhile.
    const auto threadIds = [] {
        std::set<std::string> ids;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
            ids.insert(entry.path().filename().string());
        return ids;
    };
    const auto added = [](const std::set<std::string>& from, const std::set<std::string>& to) {
        std::vector<std::string> ids;
        std::ranges::set_difference(to, from, std::back_inserter(ids));
        return ids;
    };
    g_proxy.terminate();
    g_proxy.terminate();
    const auto before = threadIds();
    g_proxy.init();
    g_proxy.init();
    const auto running = threadIds();
    const auto started = added(before, running);
    ASSERT_EQ(started.size(), 1u);
    g_proxy.terminate();
    EXPECT_FALSE(threadIds().contains(started.front()));
    g_proxy.init();
}
