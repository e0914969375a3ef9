// The logins whose task has not ended, so that the client's shutdown can cut them short instead of waiting out
// their time-outs. httpLogin takes a ticket; each HTTP attempt of the task holds an Attempt while it runs and
// hands it the socket the HTTP client opens; cancelAll cancels every ticket issued so far. LoginHttp owns the
// one instance the client uses; tests may make their own. Every member is thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

class LoginsInFlight
{
public:
    // Tickets start at 1; 0 stands for a login that cannot be cancelled.
    static constexpr uint64_t Uncancellable = 0;

    // One HTTP attempt of a login, registered from construction to destruction. The task's thread only.
    class Attempt
    {
    public:
        Attempt(LoginsInFlight& logins, uint64_t ticket);
        ~Attempt();
        Attempt(const Attempt&) = delete;
        Attempt& operator=(const Attempt&) = delete;

        // The login was cancelled before this attempt could begin: it must not send anything.
        bool cancelled() const { return m_cancelled; }
        // The HTTP client's socket hook (before it connects): keeps a duplicate of the socket, so that a cancel
        // can shut the connection down whatever the client is blocked in (connect, TLS handshake, read).
        void watchSocket(int socket);

    private:
        LoginsInFlight& m_logins;
        uint64_t m_ticket;
        bool m_cancelled = false;
    };

    LoginsInFlight() = default;
    LoginsInFlight(const LoginsInFlight&) = delete;
    LoginsInFlight& operator=(const LoginsInFlight&) = delete;

    uint64_t issueTicket();
    bool isCancelled(uint64_t ticket) const;

    // Cancels every ticket issued so far and shuts down their sockets, again and again until none of them still
    // runs an attempt (a shutdown that comes before the connect has no effect), then returns. Tickets issued
    // later are not affected.
    void cancelAll();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_attemptEnded;
    uint64_t m_lastTicket = 0;      // guarded by m_mutex
    uint64_t m_cancelledUpTo = 0;   // guarded by m_mutex
    std::map<uint64_t, int> m_attempts; // ticket -> our duplicate of its socket or -1; guarded by m_mutex
};
