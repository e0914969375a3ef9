// One relay host of the proxy manager (`Proxy`): keeps one TCP connection to it, reconnecting every 2.5 s
// after a failure, measures the round trip with pings, and carries the sessions' relay packets (at most
// one write in flight, the rest queued in order). Received data and end packets go to the session of
// their id; a packet that breaks the wire format disconnects the proxy (ping 5000).
// States: Disconnected -> Connecting -> Connected (first pong awaited) -> Ready (usable by sessions).
//
// Shared ownership: the manager's proxy set owns it on the network thread, the manager's list watches it
// weakly. Everything but the readers below runs on the manager's network thread; start() and terminate()
// may be called from the caller side and hand their work over. Host, port and priority never change; the
// state, ping and counters are atomics the caller side reads (possibly one update old); the resolved
// address is copied under m_addressMutex.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "net/relay_packet.h"

class ProxyManager;

class Proxy : public std::enable_shared_from_this<Proxy>
{
public:
    enum State : uint8_t { Disconnected = 0, Connecting = 1, Connected = 2, Ready = 3 };

    static constexpr auto TimerPeriod = std::chrono::milliseconds(2500);
    // Measured from the connect or the ping, plus 50 ms.
    static constexpr int64_t ConnectTimeoutMs = 12500;
    static constexpr int64_t PongTimeoutMs = 7500;
    static constexpr uint32_t LostPing = 5000;
    static constexpr int SocketBufferSize = 65536;

    Proxy(ProxyManager& manager, std::string host, uint16_t port, int32_t priority);

    // Joins the manager's proxy set and connects at once.
    void start();
    // Once only: leaves the proxy set, closes the socket and stops the timer for good.
    void terminate();

    // Network thread. Queues a whole relay packet; dropped while not connected (a connection attempt
    // would discard it anyway, and sessions resend what the relay did not acknowledge).
    void send(const relay::Packet& packet);
    // Network thread: the open (or end) packet of a session through this proxy, counted in "Sess".
    void addSession(uint32_t sessionId, uint16_t port);
    void removeSession(uint32_t sessionId);

    const std::string& getHost() const { return m_host; }
    uint16_t getPort() const { return m_port; }
    int32_t getPriority() const { return m_priority; }
    uint32_t getPing() const { return m_ping.load(std::memory_order_relaxed); }
    State getState() const { return m_state.load(std::memory_order_relaxed); }
    bool isTerminated() const { return m_terminated.load(); }
    // Lower is better: priority plus ping, as a 32-bit unsigned sum.
    uint32_t getScore() const { return static_cast<uint32_t>(m_priority) + getPing(); }
    // "P: <score> RP: <ping> In: <packets> (<bytes>)  Out: <packets> (<bytes>) Conns: <n> Sess: <n> R: <address>"
    std::string getDebugInfo() const;

private:
    using Clock = std::chrono::steady_clock;

    void onTimer(const std::error_code& error);
    void armTimer();
    void connect();
    void onResolve(const std::error_code& error, const asio::ip::tcp::resolver::results_type& results,
                   uint64_t generation);
    void onConnect(const std::error_code& error, uint64_t generation);
    void disconnect();
    void ping();
    void readHeader();
    void onHeader(const std::error_code& error, uint64_t generation);
    void onBody(const std::error_code& error, size_t size, uint64_t generation);
    void writeFront();
    void onWrite(const std::error_code& error, size_t size, uint64_t generation);
    // False when the handler belongs to an earlier connection or the proxy is terminated.
    bool isCurrent(const std::error_code& error, uint64_t generation) const;
    int64_t millisSinceTimestamp() const;

    ProxyManager& m_manager;
    asio::io_context& m_context;
    const std::string m_host;
    const uint16_t m_port;
    const int32_t m_priority;

    std::atomic<State> m_state{Disconnected};
    std::atomic<bool> m_terminated{false};
    std::atomic<uint32_t> m_ping{0};
    std::atomic<uint32_t> m_packetsIn{0};
    std::atomic<uint32_t> m_packetsOut{0};
    std::atomic<uint32_t> m_bytesIn{0};
    std::atomic<uint32_t> m_bytesOut{0};
    std::atomic<uint32_t> m_connections{0};
    std::atomic<int32_t> m_sessions{0};

    mutable std::mutex m_addressMutex;
    std::string m_resolvedAddress; // guarded by m_addressMutex

    // Network thread only. Each connection attempt and each disconnect starts a new generation, so the
    // handlers of the sockets before it do nothing.
    uint64_t m_generation{0};
    bool m_waitingForPong{false};
    Clock::time_point m_timestamp{Clock::now()};
    std::array<uint8_t, relay::LengthSize> m_header{};
    std::array<uint8_t, relay::MaxBodySize> m_body{};
    std::deque<relay::Packet> m_sendQueue;
    asio::steady_timer m_timer;
    std::shared_ptr<asio::ip::tcp::resolver> m_resolver;
    std::shared_ptr<asio::ip::tcp::socket> m_socket;
};

using ProxyPtr = std::shared_ptr<Proxy>;
