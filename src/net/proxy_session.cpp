/*
 * Runs a session's relay traffic on the network thread. A 0.5 s timer checks the receive timeout
 * and re-chooses proxies through proxy_selection::choose. Outgoing payloads are numbered and kept
 * in m_unacknowledged until an incoming acknowledgement covers them, and incoming units wait in
 * m_received and are released in number order. close() is the single exit, reached from the caller
 * side, from the timeout or from an end packet. Caller-side entry points only validate and
 * dispatch.
 */
#include "net/proxy_session.h"

#include <asio/dispatch.hpp>
#include <asio/error.hpp>

#include "net/proxy_manager.h"

namespace {

uint32_t newSessionId()
{
    const auto id = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // 0 is avoided because a proxy treats session id 0 as a pong.
    return id == 0 ? 1 : id;
}

} // namespace

namespace proxy_selection {

Choice choose(const std::vector<Candidate>& ready, size_t inUseCount, int limit)
{
    std::optional<size_t> best;
    std::optional<size_t> worst;
    std::optional<size_t> candidate;
    // One pass finds the best and the worst proxy in use and the best one not in use; strict
    // comparisons keep the first of equal scores.
    for (size_t i = 0; i < ready.size(); ++i) {
        const uint32_t score = ready[i].score;
        if (ready[i].inUse) {
            if (!best || score < ready[*best].score)
                best = i;
            if (!worst || score > ready[*worst].score)
                worst = i;
        } else if (!candidate || score < ready[*candidate].score) {
            candidate = i;
        }
    }

    Choice choice;
    if (candidate) {
        const bool belowLimit = inUseCount != static_cast<size_t>(limit);
        const bool muchBetter = worst && worst != best
                                && uint64_t{ready[*worst].score} > uint64_t{ready[*candidate].score} + 20;
        if (belowLimit || muchBetter) {
            choice.join = candidate;
            ++inUseCount;
        }
    }
    if (inUseCount > static_cast<size_t>(limit) && worst)
        choice.drop = worst;
    return choice;
}

} // namespace proxy_selection

Session::Session(ProxyManager& manager, uint16_t port, PacketCallback packetCallback, ErrorCallback errorCallback)
    : m_manager(manager), m_id(newSessionId()), m_port(port), m_packetCallback(std::move(packetCallback)),
      m_errorCallback(std::move(errorCallback)), m_timer(manager.getContext())
{
}

void Session::start(int limit)
{
    // Set on the caller side before the dispatch that first reads it.
    m_limit = limit;
    asio::dispatch(m_manager.getContext(), [self = shared_from_this()] {
        if (self->m_terminated)
            return;
        self->m_manager.sessionMap()[self->m_id] = self;
        // The receive timeout counts from registration.
        self->m_lastReceive = Clock::now();
        self->onTimer({});
    });
}

void Session::send(const Payload& payload)
{
    // Checked on the caller side before any work reaches the network thread.
    if (!payload || payload->empty() || payload->size() > relay::MaxPayloadSize) {
        close(asio::error::make_error_code(asio::error::eof));
        return;
    }
    asio::dispatch(m_manager.getContext(), [self = shared_from_this(), payload] { self->sendData(payload); });
}

void Session::close(const std::error_code& error)
{
    if (m_terminated.exchange(true))
        return;
    asio::dispatch(m_manager.getContext(), [self = shared_from_this(), error] {
        auto& sessions = self->m_manager.sessionMap();
        // A newer session may have taken the same id.
        if (const auto it = sessions.find(self->m_id); it != sessions.end() && it->second.lock() == self)
            sessions.erase(it);
        // Released first: the callbacks may hold the last reference to their protocol.
        const ErrorCallback callback = std::move(self->m_errorCallback);
        self->m_errorCallback = nullptr;
        self->m_packetCallback = nullptr;
        if (callback)
            callback(error);
        // End packets go out only through proxies that are still connected, since send drops the
        // rest. Clearing the set and cancelling the timer then release the proxies and end the
        // timer loop.
        for (const ProxyPtr& proxy : self->m_proxies)
            proxy->removeSession(self->m_id);
        self->m_proxies.clear();
        self->m_timer.cancel();
    });
}

void Session::onTimer(const std::error_code& error)
{
    if (error == asio::error::operation_aborted || m_terminated)
        return;
    // Only accepted data packets refresh m_lastReceive; pongs and dropped copies do not.
    if (Clock::now() - m_lastReceive > ReceiveTimeout) {
        close(asio::error::make_error_code(asio::error::timed_out));
        return;
    }
    selectProxies();
    m_timer.expires_after(TimerPeriod);
    m_timer.async_wait([self = shared_from_this()](const std::error_code& e) { self->onTimer(e); });
}

void Session::selectProxies()
{
    // Terminated proxies are no longer in the set: they stay in use, counting towards the limit, until
    // swapped out or the session ends.
    std::vector<ProxyPtr> ready;
    std::vector<proxy_selection::Candidate> candidates;
    for (const ProxyPtr& proxy : m_manager.proxySet()) {
        // A proxy that is no longer Ready leaves m_proxies without an end packet; ready and
        // candidates stay index-aligned for choose.
        if (proxy->getState() != Proxy::Ready) {
            m_proxies.erase(proxy);
            continue;
        }
        ready.push_back(proxy);
        candidates.push_back({m_proxies.contains(proxy), proxy->getScore()});
    }

    const proxy_selection::Choice choice = proxy_selection::choose(candidates, m_proxies.size(), m_limit);
    if (choice.join) {
        const ProxyPtr& proxy = ready[*choice.join];
        proxy->addSession(m_id, m_port);
        m_proxies.insert(proxy);
        // A joining proxy gets its open packet, then every unacknowledged packet in number order.
        for (const auto& [number, packet] : m_unacknowledged)
            proxy->send(packet);
    }
    if (choice.drop) {
        const ProxyPtr& proxy = ready[*choice.drop];
        proxy->removeSession(m_id);
        m_proxies.erase(proxy);
    }
}

void Session::sendData(const Payload& payload)
{
    if (m_terminated)
        return;
    const uint32_t number = m_nextOut++;
    // The third field acknowledges m_nextIn - 1, the last number delivered in order, or 0 before
    // any.
    const relay::Packet packet = relay::makePacket(m_id, static_cast<int32_t>(number), m_nextIn - 1,
                                                   payload->data(), payload->size());
    // Kept even when no proxy is in use, so the first proxy to join sends it.
    m_unacknowledged.emplace(number, packet);
    for (const ProxyPtr& proxy : m_proxies)
        proxy->send(packet);
}

void Session::onPacket(int32_t number, uint32_t acknowledged, const Payload& unit)
{
    if (m_terminated)
        return;
    const int64_t ahead = int64_t{number} - int64_t{m_nextIn};
    // Example with m_nextIn 5: number 4 is an old copy, such as one from a second proxy, and
    // returns before its acknowledgement is read; number 7 waits in m_received until 5 and 6
    // arrive.
    if (ahead < 0 || ahead > MaxReorderDistance)
        return;
    // upper_bound removes every kept packet numbered up to the acknowledgement: an acknowledgement
    // of 3 drops 1, 2 and 3.
    m_unacknowledged.erase(m_unacknowledged.begin(), m_unacknowledged.upper_bound(acknowledged));
    m_lastReceive = Clock::now();
    // emplace keeps the first copy of a number that is already waiting.
    m_received.emplace(static_cast<uint32_t>(number), unit);
    // Delivery stops at the first gap.
    while (!m_received.empty() && m_received.begin()->first == m_nextIn) {
        const Payload next = std::move(m_received.begin()->second);
        m_received.erase(m_received.begin());
        ++m_nextIn;
        if (m_packetCallback)
            m_packetCallback(next);
    }
}
