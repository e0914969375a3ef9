/*
 * Owns the network thread's I/O context and keeps the caller side's weak lists of proxies and
 * sessions, while the strong references live in the network thread's proxy set and session map.
 * Public calls search the weak lists, pruning expired entries where they erase. They hand the real
 * work to Proxy and Session, which dispatch it onto m_context. A work guard keeps the thread's
 * run() going from init until terminate.
 */
#include "net/proxy_manager.h"

#include <chrono>
#include <exception>

#include <asio/error.hpp>

#include "core/logger.h"
#include "core/thread_signal_stack.h"

namespace {

// Read once at static initialisation; the same value goes into every ping of this run.
const uint32_t g_clientId =
    static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());

// Trivially destructible, so it can still be read while static objects are being destroyed: a protocol
// held by a handler of the stopped main I/O context may disconnect after g_proxy is gone.
constinit bool g_proxyAlive = false;

std::string proxyKey(const Proxy& proxy) { return proxy.getHost() + ":" + std::to_string(proxy.getPort()); }

} // namespace

ProxyManager g_proxy;

// The work guard keeps run() from returning while no handler is pending.
ProxyManager::ProxyManager() : m_workGuard(asio::make_work_guard(m_context))
{
    g_proxyAlive = true;
}

ProxyManager::~ProxyManager()
{
    terminate();
    g_proxyAlive = false;
}

uint32_t ProxyManager::clientId() { return g_clientId; }

void ProxyManager::init()
{
    if (m_active)
        return;
    m_active = true;
    // A previous terminate let the context run out of work.
    if (!m_workGuard) {
        // An io_context whose run() has returned must be restarted before it can run again.
        m_context.restart();
        m_workGuard.emplace(asio::make_work_guard(m_context));
    }
    m_thread = startThread("proxy", [this] {
        // A throwing handler must not end the thread (and the program): log it and run the rest.
        for (;;) {
            try {
                // run() returns normally only once the guard is gone and every handler has
                // finished, and that ends the thread.
                m_context.run();
                return;
            } catch (const std::exception& e) {
                g_logger.error("proxy handler failed: {}", e.what());
            }
        }
    });
}

void ProxyManager::terminate()
{
    if (!m_active)
        return;
    m_active = false;
    // clear() queues the session and proxy teardown before the guard is dropped; run() then drains
    // those handlers and returns, and join waits for it.
    clear();
    m_workGuard.reset();
    m_thread.join();
}

void ProxyManager::addProxy(const std::string& host, uint16_t port, int32_t priority)
{
    // Expired entries are skipped here; removeProxy prunes them.
    for (const auto& weak : m_proxies) {
        if (const ProxyPtr proxy = weak.lock(); proxy && proxy->getHost() == host && proxy->getPort() == port)
            return;
    }
    auto proxy = std::make_shared<Proxy>(*this, host, port, priority);
    // The list keeps only a weak reference; the proxy set filled by start() owns the proxy.
    proxy->start();
    m_proxies.push_back(proxy);
}

void ProxyManager::removeProxy(const std::string& host, uint16_t port)
{
    for (auto it = m_proxies.begin(); it != m_proxies.end();) {
        const ProxyPtr proxy = it->lock();
        if (!proxy) {
            it = m_proxies.erase(it);
        } else if (proxy->getHost() == host && proxy->getPort() == port) {
            proxy->terminate();
            it = m_proxies.erase(it);
        } else {
            ++it;
        }
    }
}

void ProxyManager::clear()
{
    // Session closes are queued ahead of the proxy terminations, so the end packets are handed to
    // proxies that are still in the set.
    for (const auto& weak : m_sessions) {
        if (const SessionPtr session = weak.lock())
            session->close(asio::error::make_error_code(asio::error::eof));
    }
    m_sessions.clear();
    for (const auto& weak : m_proxies) {
        if (const ProxyPtr proxy = weak.lock())
            proxy->terminate();
    }
    m_proxies.clear();
}

std::map<std::string, uint32_t> ProxyManager::getProxies()
{
    std::map<std::string, uint32_t> result;
    for (const auto& weak : m_proxies) {
        if (const ProxyPtr proxy = weak.lock())
            result[proxyKey(*proxy)] = proxy->getPing();
    }
    return result;
}

std::map<std::string, std::string> ProxyManager::getProxiesDebugInfo()
{
    std::map<std::string, std::string> result;
    for (const auto& weak : m_proxies) {
        if (const ProxyPtr proxy = weak.lock())
            result[proxyKey(*proxy)] = proxy->getDebugInfo();
    }
    return result;
}

int ProxyManager::getPing()
{
    uint32_t lowest = 0;
    for (const auto& weak : m_proxies) {
        const ProxyPtr proxy = weak.lock();
        if (!proxy)
            continue;
        const uint32_t ping = proxy->getPing();
        // A ping of 0 has not been measured yet and is skipped, while LostPing counts. Example:
        // pings of 0, 80 and 5000 give 80.
        if (ping != 0 && (lowest == 0 || ping < lowest))
            lowest = ping;
    }
    return static_cast<int>(lowest);
}

uint32_t ProxyManager::createSession(uint16_t port, Session::PacketCallback packetCallback,
                                     Session::ErrorCallback errorCallback)
{
    auto session = std::make_shared<Session>(*this, port, std::move(packetCallback), std::move(errorCallback));
    // The limit is read now; later calls to setMaxActiveProxies do not reach this session.
    session->start(m_maxActiveProxies);
    m_sessions.push_back(session);
    return session->getId();
}

void ProxyManager::send(uint32_t sessionId, const Session::Payload& payload)
{
    // Once the global manager is destroyed, calls from late handlers do nothing.
    if (!g_proxyAlive)
        return;
    for (const auto& weak : m_sessions) {
        // Only the first live match gets the payload.
        if (const SessionPtr session = weak.lock(); session && session->getId() == sessionId) {
            session->send(payload);
            return;
        }
    }
}

void ProxyManager::closeSession(uint32_t sessionId)
{
    if (!g_proxyAlive)
        return;
    // Expired entries are pruned along the way.
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        const SessionPtr session = it->lock();
        if (!session) {
            it = m_sessions.erase(it);
        } else if (session->getId() == sessionId) {
            session->close(asio::error::make_error_code(asio::error::eof));
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
}
