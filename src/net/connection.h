// One TCP stream of the client (`Connection`): resolves and connects to a host, reads exactly the number of
// bytes its owner asks for and sends with write coalescing (every write made before the next poll leaves in
// one send; while a send is in flight, the writes made meanwhile leave together after it, in order).
// Everything runs on the one main I/O context, whose ready handlers run only inside Connection::poll on the
// logic loop's thread; connections are used from that thread only. Held by shared pointer (a Protocol or a
// Server owns it); each pending operation keeps it alive. Connects, reads and sends each time out after
// 30 s; failures reach the error callback once and close the connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>

#include "lua/lua_object.h"

class Connection : public LuaObject
{
public:
    using ConnectCallback = std::function<void()>;
    using ErrorCallback = std::function<void(const std::error_code&)>;
    using RecvCallback = std::function<void(uint8_t* bytes, uint16_t size)>;

    static constexpr auto Timeout = std::chrono::seconds(30);

    Connection();
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs every ready handler of the main I/O context without blocking (logic loop, before and after the
    // dispatcher). An exception thrown by a handler is logged here and polling goes on.
    static void poll();
    // Waits up to `timeout` for one handler of the main I/O context and runs it (the idle logic loop).
    // Connect and receive handlers run there bring g_clock up to date first: what they time happens now,
    // not at the clock's last update.
    static void runOneFor(std::chrono::microseconds timeout);
    // Stops the main I/O context and empties the output buffer pool (application terminate).
    static void terminate();
    static asio::io_context& getService();

    void connect(const std::string& host, uint16_t port, ConnectCallback connectCallback);
    // Safe at any time and more than once; no callback runs after it.
    void close();

    // Both are ignored while not connected.
    void write(const uint8_t* bytes, size_t size);
    void read(uint16_t bytes, RecvCallback callback);

    void setErrorCallback(ErrorCallback callback) { m_errorCallback = std::move(callback); }

    // The remote IPv4 address in network byte order; 0, after logging "Getting remote ip", when unknown.
    uint32_t getIp();
    const std::error_code& getError() const { return m_error; }
    bool isConnecting() const { return m_connecting; }
    bool isConnected() const { return m_connected; }
    // Steady-clock microseconds of the connect and of the last completed read.
    int64_t getActivityTime() const { return m_activityTime; }

private:
    // Accepts into the socket and marks the connection connecting, then connected.
    friend class Server;

    std::shared_ptr<Connection> self() { return std::static_pointer_cast<Connection>(shared_from_this()); }
    void armTimer(asio::steady_timer& timer);
    void onResolve(const std::error_code& error, const asio::ip::tcp::resolver::results_type& endpoints);
    void onConnect(const std::error_code& error);
    void onRecv(const std::error_code& error, size_t recvSize);
    void onCanWrite(const std::error_code& error);
    void internalWrite();
    void onWrite(const std::error_code& error, const std::shared_ptr<asio::streambuf>& output);
    void onTimeout(const std::error_code& error);
    void handleError(const std::error_code& error);

    ConnectCallback m_connectCallback;
    ErrorCallback m_errorCallback;
    RecvCallback m_recvCallback;

    asio::steady_timer m_readTimer;
    asio::steady_timer m_writeTimer;
    asio::steady_timer m_delayedWriteTimer;
    asio::ip::tcp::resolver m_resolver;
    asio::ip::tcp::socket m_socket;

    // Gathers the writes until the send in flight (at most one) completes.
    std::shared_ptr<asio::streambuf> m_outputStream;
    bool m_writing{false};
    asio::streambuf m_inputStream;
    bool m_connected{false};
    bool m_connecting{false};
    std::error_code m_error;
    int64_t m_activityTime;
};

using ConnectionPtr = std::shared_ptr<Connection>;
