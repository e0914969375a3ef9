// One game connection carried by the relay proxies (`Session`): numbers the frames it sends and sends each
// through every proxy it uses, keeps them until the relay acknowledges them (a proxy that joins later
// gets them again), and hands the units coming back to the packet callback once each, in the relay's
// numbering order. Every 0.5 s it chooses its proxies by priority plus ping, up to its limit; after
// 30,000 ms without data it ends with the timed-out error. It ends once, reporting to the error callback.
//
// Shared ownership: kept alive by its own timer and handlers; the manager watches it weakly. Everything
// runs on the proxy manager's network thread, callbacks included; start(), send() and close() may be
// called from the caller side and hand their work over.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include <asio/steady_timer.hpp>

#include "net/proxy.h"
#include "net/relay_packet.h"

class ProxyManager;

class Session : public std::enable_shared_from_this<Session>
{
public:
    using Payload = std::shared_ptr<std::vector<uint8_t>>;
    using PacketCallback = std::function<void(const Payload&)>;
    using ErrorCallback = std::function<void(const std::error_code&)>;

    static constexpr auto TimerPeriod = std::chrono::milliseconds(500);
    static constexpr auto ReceiveTimeout = std::chrono::milliseconds(30000);
    // Numbers further ahead than this are dropped, so a relay cannot grow the reorder map without bound.
    static constexpr int64_t MaxReorderDistance = 65536;

    Session(ProxyManager& manager, uint16_t port, PacketCallback packetCallback, ErrorCallback errorCallback);

    uint32_t getId() const { return m_id; }

    // Registers under the id and runs the first proxy selection at once.
    void start(int limit);
    // An empty payload or one above relay::MaxPayloadSize ends the session with the end-of-file error.
    void send(const Payload& payload);
    // Once only: unregisters, tells the error callback, sends end packets through its proxies.
    void close(const std::error_code& error);

    // Network thread: a data packet of this session received by a proxy.
    void onPacket(int32_t number, uint32_t acknowledged, const Payload& unit);

private:
    using Clock = std::chrono::steady_clock;

    void onTimer(const std::error_code& error);
    void selectProxies();
    void sendData(const Payload& payload);

    ProxyManager& m_manager;
    const uint32_t m_id;
    const uint16_t m_port;
    int m_limit{1};
    std::atomic<bool> m_terminated{false};

    // Network thread only.
    PacketCallback m_packetCallback;
    ErrorCallback m_errorCallback;
    std::set<ProxyPtr> m_proxies;
    std::map<uint32_t, Payload> m_received;
    std::map<uint32_t, relay::Packet> m_unacknowledged;
    uint32_t m_nextIn{1};
    uint32_t m_nextOut{1};
    Clock::time_point m_lastReceive{Clock::now()};
    asio::steady_timer m_timer;
};

using SessionPtr = std::shared_ptr<Session>;

namespace proxy_selection {

// One `Ready` proxy as a session's selection sees it.
struct Candidate
{
    bool inUse;
    uint32_t score;
};

// Indices into the candidates: the proxy that joins the session, the one that leaves it.
struct Choice
{
    std::optional<size_t> join;
    std::optional<size_t> drop;
};

// A candidate (the best proxy not in use) joins while fewer than `limit` are in use, or when the worst in
// use scores more than 20 above it; then, above the limit, the worst in use leaves. Equal scores keep the
// proxy met first. `inUseCount` counts every proxy in use, also terminated ones that are no candidates.
Choice choose(const std::vector<Candidate>& ready, size_t inUseCount, int limit);

} // namespace proxy_selection
