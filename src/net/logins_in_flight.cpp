#include "net/logins_in_flight.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// How often a cancel shuts the sockets down again while attempts still run.
constexpr std::chrono::milliseconds CancelRetryInterval{50};

void closeDuplicate(int& socket)
{
    if (socket >= 0)
        ::close(socket);
    socket = -1;
}

} // namespace

LoginsInFlight::Attempt::Attempt(LoginsInFlight& logins, uint64_t ticket) : m_logins(logins), m_ticket(ticket)
{
    if (ticket == Uncancellable)
        return;
    std::lock_guard lock(m_logins.m_mutex);
    m_cancelled = ticket <= m_logins.m_cancelledUpTo;
    if (!m_cancelled)
        m_logins.m_attempts[ticket] = -1;
}

LoginsInFlight::Attempt::~Attempt()
{
    if (m_ticket == Uncancellable || m_cancelled)
        return;
    std::lock_guard lock(m_logins.m_mutex);
    const auto attempt = m_logins.m_attempts.find(m_ticket);
    if (attempt != m_logins.m_attempts.end()) {
        closeDuplicate(attempt->second);
        m_logins.m_attempts.erase(attempt);
    }
    m_logins.m_attemptEnded.notify_all();
}

void LoginsInFlight::Attempt::watchSocket(int socket)
{
    if (m_ticket == Uncancellable || m_cancelled)
        return;
    std::lock_guard lock(m_logins.m_mutex);
    const auto attempt = m_logins.m_attempts.find(m_ticket);
    if (attempt == m_logins.m_attempts.end())
        return;
    // A duplicate of our own: the HTTP client closes its descriptor whenever it likes, and a cancel must never
    // hit a number that has since been reused for something else. Another address tried replaces the last.
    closeDuplicate(attempt->second);
    attempt->second = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    if (m_ticket <= m_logins.m_cancelledUpTo && attempt->second >= 0)
        ::shutdown(attempt->second, SHUT_RDWR);
}

uint64_t LoginsInFlight::issueTicket()
{
    std::lock_guard lock(m_mutex);
    return ++m_lastTicket;
}

bool LoginsInFlight::isCancelled(uint64_t ticket) const
{
    if (ticket == Uncancellable)
        return false;
    std::lock_guard lock(m_mutex);
    return ticket <= m_cancelledUpTo;
}

void LoginsInFlight::cancelAll()
{
    std::unique_lock lock(m_mutex);
    m_cancelledUpTo = m_lastTicket;
    for (;;) {
        bool running = false;
        for (const auto& [ticket, socket] : m_attempts) {
            if (ticket > m_cancelledUpTo)
                break;
            running = true;
            if (socket >= 0)
                ::shutdown(socket, SHUT_RDWR);
        }
        if (!running)
            return;
        m_attemptEnded.wait_for(lock, CancelRetryInterval);
    }
}
