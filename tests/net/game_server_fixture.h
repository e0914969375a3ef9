// A scripted game server on 127.0.0.1 (ephemeral port) for the network tests: accepts one client, sends
// exact bytes and reads exact bytes. Its waits are bounded, and while it waits it runs the client's side
// (the pump, normally Connection::poll) so that one test thread drives both ends.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdexcept>
#include "net/connection.h"

class GameServerFixture
{
public:
    using Pump = std::function<void()>;

    explicit GameServerFixture(Pump pump);
    ~GameServerFixture();
    GameServerFixture(const GameServerFixture&) = delete;
    GameServerFixture& operator=(const GameServerFixture&) = delete;

    uint16_t port() const { return m_port; }

    // True once a client is accepted.
    bool accept(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void send(const std::string& bytes);
    // Exactly `count` bytes, or fewer when the time runs out or the client closes; each read takes at most
    // `piece` bytes (a small piece makes a slow reader).
    std::string receive(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                        size_t piece = 65536);
    // Whatever arrives within the time (for checking that nothing was sent).
    std::string receiveAvailable(std::chrono::milliseconds timeout);
    // Closes the client's socket with a reset instead of an orderly shutdown.
    void resetClient();
    void closeClient();

private:
    Pump m_pump;
    int m_listenFd{-1};
    int m_clientFd{-1};
    uint16_t m_port{0};
};

// Pumps until the condition holds or the time runs out; returns the condition.
bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));





namespace game_server_fixture {

using Clock = std::chrono::steady_clock;

// Short enough to keep the client's handlers running, long enough not to spin.
constexpr int PollSliceMs = 2;

} // namespace game_server_fixture

inline GameServerFixture::GameServerFixture(Pump pump) : m_pump(std::move(pump))
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listenFd, 4) != 0
        || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
}

inline GameServerFixture::~GameServerFixture()
{
    closeClient();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

inline bool GameServerFixture::accept(std::chrono::milliseconds timeout)
{
    const auto deadline = game_server_fixture::Clock::now() + timeout;
    while (game_server_fixture::Clock::now() < deadline) {
        if (m_pump)
            m_pump();
        pollfd descriptor{m_listenFd, POLLIN, 0};
        if (::poll(&descriptor, 1, game_server_fixture::PollSliceMs) > 0) {
            m_clientFd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            return m_clientFd >= 0;
        }
    }
    return false;
}

inline void GameServerFixture::send(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t result = ::send(m_clientFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (result <= 0)
            return;
        sent += static_cast<size_t>(result);
    }
}

inline std::string GameServerFixture::receive(size_t count, std::chrono::milliseconds timeout, size_t piece)
{
    std::string data;
    const auto deadline = game_server_fixture::Clock::now() + timeout;
    while (data.size() < count && game_server_fixture::Clock::now() < deadline) {
        if (m_pump)
            m_pump();
        pollfd descriptor{m_clientFd, POLLIN, 0};
        if (::poll(&descriptor, 1, game_server_fixture::PollSliceMs) <= 0)
            continue;
        char buffer[65536];
        const ssize_t result =
            ::recv(m_clientFd, buffer, std::min({sizeof(buffer), piece, count - data.size()}), 0);
        if (result <= 0)
            break;
        data.append(buffer, static_cast<size_t>(result));
    }
    return data;
}

inline std::string GameServerFixture::receiveAvailable(std::chrono::milliseconds timeout)
{
    return receive(65536, timeout);
}

inline void GameServerFixture::resetClient()
{
    if (m_clientFd < 0)
        return;
    linger option{1, 0};
    ::setsockopt(m_clientFd, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
    closeClient();
}

inline void GameServerFixture::closeClient()
{
    if (m_clientFd >= 0)
        ::close(m_clientFd);
    m_clientFd = -1;
}

inline bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = game_server_fixture::Clock::now() + timeout;
    while (!condition()) {
        if (game_server_fixture::Clock::now() >= deadline)
            return false;
        Connection::poll();
        pollfd none{-1, 0, 0};
        ::poll(&none, 0, 1);
    }
    return true;
}
