// A loopback TCP server that accepts every connection and reads what arrives but never answers: a peer that
// hangs. Its thread runs from construction to destruction; the accessors may be called from any thread.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

class SilentServer
{
public:
    SilentServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::pipe2(m_wake, O_CLOEXEC) != 0) {
            closeAll();
            throw std::runtime_error("cannot start a silent loopback server");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    ~SilentServer()
    {
        (void)!::write(m_wake[1], "x", 1);
        m_thread.join();
        closeAll();
    }

    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    uint16_t port() const { return m_port; }

    // True once some client has sent at least one byte; false when nothing came within the timeout.
    bool awaitBytes(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_bytes > 0; });
    }

    // How many connections were accepted so far.
    int connections()
    {
        std::lock_guard lock(m_mutex);
        return m_connections;
    }

private:
    void serve()
    {
        std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (;;) {
            if (::poll(watched.data(), watched.size(), -1) < 0)
                continue;
            if (watched[0].revents)
                break;
            if (watched[1].revents & POLLIN) {
                const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (peer >= 0) {
                    watched.push_back({peer, POLLIN, 0});
                    std::lock_guard lock(m_mutex);
                    ++m_connections;
                }
            }
            for (size_t i = 2; i < watched.size(); ++i) {
                if (!watched[i].revents)
                    continue;
                char buffer[4096];
                const ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
                if (got > 0) {
                    std::lock_guard lock(m_mutex);
                    m_bytes += static_cast<size_t>(got);
                    m_changed.notify_all();
                } else {
                    // The client went away: stop watching, keep nothing open.
                    ::close(watched[i].fd);
                    watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i--));
                }
            }
        }
        for (size_t i = 2; i < watched.size(); ++i)
            ::close(watched[i].fd);
    }

    void closeAll()
    {
        for (int fd : {m_listener, m_wake[0], m_wake[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_bytes = 0;      // guarded by m_mutex
    int m_connections = 0;   // guarded by m_mutex
    std::thread m_thread;
};
