/*
 * Drives a Connection against a GameServerFixture on loopback from a single test thread. The
 * server's waits and pumpUntil both call Connection::poll, so the client's asynchronous connects,
 * writes, reads and errors make progress while the test waits on the server side. ConnectionTest
 * records the reported error and the connect callback in members. TearDown closes the connection,
 * then polls a few more times. The tests cover refused and unresolvable connects, write ordering,
 * exact-size reads, callback release, close during a read, the read timeout, and exceptions thrown
 * inside handlers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "game_server_fixture.h"
#include "net/closed_port.h"
#include "net/connection.h"

#include <asio/post.hpp>

using ::testing::IsEmpty;

namespace {

class ConnectionTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Polling after the close gives the handlers the close leaves queued a chance to run
        // before the fixture is destroyed.
        m_connection->close();
        for (int i = 0; i < 5; ++i)
            Connection::poll();
    }

    void connect(uint16_t port)
    {
        // Registered before connect, so that a failure of the connect itself is recorded.
        m_connection->setErrorCallback([this](const std::error_code& error) { m_error = error; });
        m_connection->connect("127.0.0.1", port, [this] { m_connected = true; });
    }

    void connectToServer()
    {
        // accept pumps the client while it waits, so the connect can complete during that wait.
        connect(m_server.port());
        ASSERT_TRUE(m_server.accept());
        ASSERT_TRUE(pumpUntil([&] { return m_connected; }));
    }

    void write(const std::string& bytes)
    {
        m_connection->write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    // The server pumps Connection::poll inside its waits, so its blocking calls still advance the
    // client.
    GameServerFixture m_server{[] { Connection::poll(); }};
    std::shared_ptr<Connection> m_connection = std::make_shared<Connection>();
    std::optional<std::error_code> m_error;
    bool m_connected = false;
};

} // namespace

TEST_F(ConnectionTest, ClosedPortReportsTheRefusal)
{
    // The port from closedPort was bound and closed without listening, so the connect is refused.
    connect(closedPort());
    ASSERT_TRUE(pumpUntil([&] { return m_error.has_value(); }));
    EXPECT_EQ(*m_error, asio::error::connection_refused);
    EXPECT_FALSE(m_connected);
    EXPECT_FALSE(m_connection->isConnected());
    EXPECT_FALSE(m_connection->isConnecting());
}

TEST_F(ConnectionTest, UnresolvableHostReportsTheResolverError)
{
    m_connection->setErrorCallback([this](const std::error_code& error) { m_error = error; });
    m_connection->connect("no-such-host.invalid", 7171, [this] { m_connected = true; });
    // Allows longer for the name lookup to fail.
    ASSERT_TRUE(pumpUntil([&] { return m_error.has_value(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(m_connected);
    EXPECT_FALSE(m_connection->isConnecting());
}

TEST_F(ConnectionTest, WritesOfOnePollLeaveTogetherInOrder)
{
    connectToServer();
    write("one ");
    write("two ");
    write("three");
    // Nothing leaves before the I/O context is polled.
    EXPECT_THAT(m_server.receiveAvailable(std::chrono::milliseconds(0)), IsEmpty());
    // The 13 bytes are the three writes joined in order, arriving together after the first poll.
    EXPECT_EQ(m_server.receive(13), "one two three");
}

TEST_F(ConnectionTest, SendsToASlowReaderLeaveWholeAndInOrder)
{
    // One message per poll, far more than the socket buffers hold: later sends start while earlier ones
    // are still in flight.
    constexpr size_t MessageCount = 200;
    // 200 messages of 60000 bytes each make 12,000,000 bytes in all.
    constexpr size_t MessageSize = 60000;
    // Each message starts with its index and is padded with a letter chosen by index mod 26;
    // message 27, for example, is "27:" followed by "b". A misplaced or cut message therefore
    // fails its comparison.
    const auto message = [](size_t index) {
        std::string bytes = std::to_string(index) + ":";
        bytes.resize(MessageSize, static_cast<char>('a' + index % 26));
        return bytes;
    };

    // Built without a pump, so its waits do not poll the client; the test polls explicitly
    // instead.
    GameServerFixture slowServer{nullptr};
    connect(slowServer.port());
    ASSERT_TRUE(pumpUntil([&] { return m_connected; })); // the backlog completes the connect
    ASSERT_TRUE(slowServer.accept());
    for (size_t i = 0; i < MessageCount; ++i) {
        write(message(i));
        Connection::poll();
    }

    std::atomic<bool> done = false;
    std::string received;
    // The reader blocks in receive, taking 512 bytes at a time, so it runs on its own thread while
    // the main thread keeps polling and the client keeps sending.
    std::thread reader([&] {
        received = slowServer.receive(MessageCount * MessageSize, std::chrono::seconds(60), 512);
        done = true;
    });
    const bool finished = pumpUntil([&] { return done.load(); }, std::chrono::seconds(90));
    // Joined before the assertion, so that a failed wait does not leave a joinable thread to be
    // destroyed.
    reader.join();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(m_error.has_value());
    ASSERT_EQ(received.size(), MessageCount * MessageSize);
    // Each slice of the received bytes must match its own message, which checks both content and
    // order.
    for (size_t i = 0; i < MessageCount; ++i)
        ASSERT_EQ(received.compare(i * MessageSize, MessageSize, message(i)), 0) << "message " << i;
}

TEST_F(ConnectionTest, WriteBeforeTheConnectIsDropped)
{
    // Written before any connect, "early" is dropped, and the server receives only "late".
    write("early");
    connectToServer();
    write("late");
    EXPECT_EQ(m_server.receive(4), "late");
}

TEST_F(ConnectionTest, ReadsExactlyTheRequestedBytes)
{
    connectToServer();
    std::vector<std::string> reads;
    // The first callback queues the second read from inside itself, which checks that reads can be
    // chained from a callback.
    std::function<void(uint8_t*, uint16_t)> onRead = [&](uint8_t* bytes, uint16_t size) {
        reads.emplace_back(reinterpret_cast<char*>(bytes), size);
        if (reads.size() == 1)
            m_connection->read(4, onRead);
    };
    m_connection->read(3, onRead);
    // The seven bytes arrive together but are delivered as 3 and then 4, following the requested
    // sizes.
    m_server.send("abcdefg");
    ASSERT_TRUE(pumpUntil([&] { return reads.size() == 2; }));
    EXPECT_THAT(reads, testing::ElementsAre("abc", "defg"));
    EXPECT_EQ(m_connection->getIp(), 0x0100007Fu);
}

TEST_F(ConnectionTest, ADeliveredReadReleasesItsCallback)
{
    // A protocol's read callback holds the protocol, which holds this connection: kept after delivery it
    // would be a cycle that outlives every other reference.
    connectToServer();
    // Once owner is reset, the callback's copy is the only reference, so watched expires only if
    // the connection drops the callback after delivery.
    auto owner = std::make_shared<int>(0);
    std::weak_ptr<int> watched = owner;
    bool delivered = false;
    m_connection->read(2, [owner, &delivered](uint8_t*, uint16_t) { delivered = true; });
    owner.reset();
    m_server.send("ok");
    ASSERT_TRUE(pumpUntil([&] { return delivered; }));
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(m_connection->isConnected());
}

TEST_F(ConnectionTest, CloseDuringAReadCallsNothing)
{
    connectToServer();
    bool read = false;
    m_connection->read(4, [&](uint8_t*, uint16_t) { read = true; });
    // Closing with a read pending: neither the read callback nor the error callback may run, and
    // getIp then reports 0.
    m_connection->close();
    m_server.send("data");
    for (int i = 0; i < 20; ++i)
        Connection::poll();
    EXPECT_FALSE(read);
    EXPECT_FALSE(m_error.has_value());
    EXPECT_EQ(m_connection->getIp(), 0u);
}

TEST_F(ConnectionTest, SilentPeerTimesOutTheRead)
{
    connectToServer();
    m_connection->read(2, [](uint8_t*, uint16_t) {});
    // Waits past Connection::Timeout so the read's timer has time to fire.
    ASSERT_TRUE(pumpUntil([&] { return m_error.has_value(); }, Connection::Timeout + std::chrono::seconds(10)));
    EXPECT_EQ(*m_error, asio::error::timed_out);
    EXPECT_FALSE(m_connection->isConnected());
}

TEST(ConnectionPoll, HandlerExceptionsStayInsideThePoll)
{
    bool later = false;
    // Both handlers go to the shared service. The first one throws, and the poll must contain that
    // exception and still run the second.
    asio::post(Connection::getService(), [] { throw std::runtime_error("handler failed"); });
    asio::post(Connection::getService(), [&] { later = true; });
    EXPECT_NO_THROW(Connection::poll());
    EXPECT_TRUE(later);
}
