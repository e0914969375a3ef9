// The relay proxies and the sessions carried through them (`ProxyManager`, the global g_proxy): scripts
// add, remove and inspect proxies; the game protocol creates a session per game connection, sends its
// frames through it and closes it. Proxies and sessions run on the manager's network thread, which has
// its own I/O context and only posts into the main one (through the sessions' callbacks).
//
// Threads: every public operation belongs to the caller side (the logic loop's thread, or the main thread
// during start-up and shutdown); the proxy and session lists are touched only there. The proxy set and
// the session map belong to the network thread (proxySet(), sessionMap()). init and terminate are called
// by the application; the thread runs from init until terminate.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "net/proxy.h"
#include "net/proxy_session.h"

class ProxyManager
{
public:
    static constexpr int DefaultMaxActiveProxies = 2;

    ProxyManager();
    ~ProxyManager();
    ProxyManager(const ProxyManager&) = delete;
    ProxyManager& operator=(const ProxyManager&) = delete;

    // Starts the network thread once; a second call does nothing.
    void init();
    // Closes every session and proxy, then joins the network thread. Nothing without a previous init.
    void terminate();

    // Nothing when a live proxy has that host and port, whatever its priority.
    void addProxy(const std::string& host, uint16_t port, int32_t priority);
    void removeProxy(const std::string& host, uint16_t port);
    // Every live session ends with the end-of-file error, then every proxy is terminated.
    void clear();
    // Values of 0 or less become 1; sessions already made keep their limit.
    void setMaxActiveProxies(int count) { m_maxActiveProxies = count > 0 ? count : 1; }
    int getMaxActiveProxies() const { return m_maxActiveProxies; }
    // "host:port" -> ping in ms, for every live proxy.
    std::map<std::string, uint32_t> getProxies();
    std::map<std::string, std::string> getProxiesDebugInfo();
    // The lowest non-zero ping of the live proxies; 0 when there is none.
    int getPing();

    // Whether any proxy was added (entries not yet erased count).
    bool isActive() const { return !m_proxies.empty(); }
    // The new session's id; the session starts with the current maximum of active proxies.
    uint32_t createSession(uint16_t port, Session::PacketCallback packetCallback,
                           Session::ErrorCallback errorCallback);
    // Dropped without a message when no live session has the id.
    void send(uint32_t sessionId, const Session::Payload& payload);
    void closeSession(uint32_t sessionId);

    // Network thread.
    asio::io_context& getContext() { return m_context; }
    std::set<ProxyPtr>& proxySet() { return m_proxySet; }
    std::unordered_map<uint32_t, std::weak_ptr<Session>>& sessionMap() { return m_sessionMap; }
    // Taken once at program start; sent with every ping.
    static uint32_t clientId();

private:
    asio::io_context m_context;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_workGuard;
    bool m_active{false};
    std::thread m_thread;
    int m_maxActiveProxies{DefaultMaxActiveProxies};
    // Caller side; in order of addition and creation.
    std::list<std::weak_ptr<Proxy>> m_proxies;
    std::list<std::weak_ptr<Session>> m_sessions;
    // Network thread.
    std::set<ProxyPtr> m_proxySet;
    std::unordered_map<uint32_t, std::weak_ptr<Session>> m_sessionMap;
};

extern ProxyManager g_proxy;
