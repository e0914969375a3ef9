/*
 * Tests Server through its Lua binding: each test opens a server on a port from closedPort(),
 * exposes it as the Lua global server, and records every onAccept call in the Lua table accepts. A
 * test calls acceptNext to take one waiting client, then pumpUntil drives the event loop until the
 * recorded count is what it expects. Raw loopback sockets play the clients, and one extra socket
 * holds a port so that Server::create fails. SetUp registers the Lua classes before listen() uses
 * them, and TearDown closes the server and polls connections before it closes the Lua state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <asio/error.hpp>

#include "closed_port.h"
#include "game_server_fixture.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/server.h"
#include "support/log_history.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A plain client socket on 127.0.0.1; the connect completes in the kernel's backlog.
class Client
{
public:
    // The socket is made in the initializer and connect blocks; connected is true only when
    // connect returned 0.
    explicit Client(uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~Client() { ::close(m_fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // recv may return fewer bytes than asked, so this loops until count bytes arrived. On 0 (peer
    // closed) or an error it stops and returns what it has: asking for 2 when one byte came before
    // the close gives a 1-byte string.
    std::string receive(size_t count)
    {
        std::string data(count, '\0');
        size_t got = 0;
        while (got < count) {
            const ssize_t n = ::recv(m_fd, data.data() + got, count - got, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        data.resize(got);
        return data;
    }

    bool connected = false;

private:
    int m_fd;
};

// Servers call their Lua field "onAccept": the test's handler keeps every call in the global `accepts`.
class ServerTest : public testing::Test
{
protected:
    // The classes are registered first so that push_luavalue and luavalue_pop can carry Server and
    // Connection values.
    void SetUp() override
    {
        g_lua.init();
        g_lua.registerClass<Server>();
        g_lua.registerClass<Connection>();
    }

    void TearDown() override
    {
        // Only an open server is closed here, because a second close throws, as the last test
        // shows.
        if (m_server && m_server->isOpen())
            m_server->close();
        m_server.reset();
        // A few rounds of Connection::poll give pending work its turn while the Lua state, which
        // the onAccept handler needs, still exists.
        for (int i = 0; i < 5; ++i)
            Connection::poll();
        g_lua.closeLuaState();
    }

    void listen()
    {
        m_port = closedPort();
        m_server = Server::create(m_port);
        ASSERT_TRUE(m_server);
        push_luavalue(m_server);
        g_lua.setGlobal("server");
        // Lua tables count from 1, so accepts[1] is the first recorded call.
        run(R"(
            accepts = {}
            function server:onAccept(connection, text, value)
                table.insert(accepts, { connection = connection, text = text, value = value })
            end
        )");
    }

    static void run(const std::string& code)
    {
        // "=test" is the chunk name used in Lua error messages; safeCall runs the chunk with no
        // arguments and no results.
        g_lua.loadBuffer(code, "=test");
        g_lua.safeCall(0, 0);
    }

    template<typename T>
    static T eval(const std::string& expression)
    {
        // The expression's value is pushed onto the Lua stack and luavalue_pop converts and
        // removes it.
        g_lua.evaluateExpression(expression);
        return luavalue_pop<T>();
    }

    static int acceptCount() { return eval<int>("#accepts"); }
    static std::shared_ptr<Connection> accepted(int index)
    {
        return eval<std::shared_ptr<Connection>>("accepts[" + std::to_string(index) + "].connection");
    }

    ServerPtr m_server;
    uint16_t m_port = 0;
};

} // namespace

TEST_F(ServerTest, APortHeldByAnotherListenerGivesNothing)
{
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads back which one
    // it chose.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);

    const LogMark mark;
    // holder stays open through the create call, so the bind is expected to fail with EADDRINUSE
    // and leave exactly one log line.
    EXPECT_FALSE(Server::create(ntohs(address.sin_port)));
    ::close(holder);
    ASSERT_EQ(mark.texts().size(), 1u);
    EXPECT_EQ(mark.texts()[0], "Failed to initialize server: bind: "
                                   + std::error_code(EADDRINUSE, std::system_category()).message());
}

TEST_F(ServerTest, AcceptsOneClientPerAcceptNext)
{
    listen();
    EXPECT_TRUE(m_server->isOpen());
    Client first(m_port);
    Client second(m_port);
    // The kernel completes both connects in the backlog before any accept.
    ASSERT_TRUE(first.connected && second.connected) << "both wait in the backlog";

    m_server->acceptNext();
    ASSERT_TRUE(pumpUntil([] { return acceptCount() == 1; }));
    // Waiting 100 ms without a second accept shows that one acceptNext takes only one client.
    EXPECT_FALSE(pumpUntil([] { return acceptCount() > 1; }, std::chrono::milliseconds(100)))
        << "the second client waits for the next acceptNext";
    EXPECT_EQ(eval<int>("accepts[1].value"), 0);
    ASSERT_TRUE(accepted(1));
    // accepts[1] is expected to be first's connection, as the receive below also relies on.
    EXPECT_EQ(accepted(1)->getIp(), 0x0100007Fu);

    m_server->acceptNext();
    ASSERT_TRUE(pumpUntil([] { return acceptCount() == 2; }));
    EXPECT_EQ(eval<int>("accepts[2].value"), 0);

    // The accepted connection is connected: what it writes reaches its client.
    const auto connection = accepted(1);
    EXPECT_TRUE(connection->isConnected());
    connection->write(reinterpret_cast<const uint8_t*>("hi"), 2);
    // The write is asynchronous; the polls let it reach the socket before receive blocks on it.
    for (int i = 0; i < 3; ++i)
        Connection::poll();
    EXPECT_EQ(first.receive(2), "hi");
    connection->close();
}

TEST_F(ServerTest, CloseEndsAPendingAcceptOnceWithTheCancelledError)
{
    listen();
    m_server->acceptNext();
    m_server->close();
    EXPECT_FALSE(m_server->isOpen());
    // A pending accept ends once: the handler gets the operation_aborted value and message, and a
    // connection object that is not connected.
    ASSERT_TRUE(pumpUntil([] { return acceptCount() == 1; }));
    EXPECT_FALSE(pumpUntil([] { return acceptCount() > 1; }, std::chrono::milliseconds(50)));
    const std::error_code cancelled = asio::error::operation_aborted;
    EXPECT_EQ(eval<int>("accepts[1].value"), cancelled.value());
    EXPECT_EQ(eval<std::string>("accepts[1].text"), cancelled.message());
    ASSERT_TRUE(accepted(1));
    EXPECT_FALSE(accepted(1)->isConnected());
    EXPECT_FALSE(Client(m_port).connected) << "the port is no longer open";

    try {
        // The what() text is expected to begin with "cancel".
        m_server->close();
        ADD_FAILURE() << "a second close must fail";
    } catch (const std::system_error& e) {
        EXPECT_THAT(e.what(), StartsWith("cancel"));
    }
}
