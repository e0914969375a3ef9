// Runs a cpp-httplib server on its own thread, on an ephemeral port of a loopback address, from start() until
// destruction. Set the routes up before start(); the server must outlive this object.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

class ServerThread
{
public:
    explicit ServerThread(httplib::Server& server) : m_server(server) {}

    ~ServerThread()
    {
        if (!m_thread.joinable())
            return;
        m_server.stop();
        m_thread.join();
    }

    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    // Bound and listening on return: connections wait in the backlog until the thread accepts them.
    uint16_t start(const std::string& address)
    {
        const int port = m_server.bind_to_any_port(address);
        if (port <= 0)
            throw std::runtime_error("cannot bind a test web server to " + address);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop() that comes before the accept loop runs is lost and leaves the thread in accept forever.
        while (!m_server.is_running())
            std::this_thread::yield();
        return static_cast<uint16_t>(port);
    }

private:
    httplib::Server& m_server;
    std::thread m_thread;
};
