// A stand-in for the game service's login endpoint: a cpp-httplib server (plain or TLS) on a loopback address
// and an ephemeral port that answers every POST with a status and body the test chooses and records what it
// received.
#pragma once

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/server_thread.h"

class LoginServer
{
public:
    struct Received
    {
        std::string path;
        std::string body;
        std::string contentType;
        std::string userAgent;
    };

    explicit LoginServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>(),
                         const std::string& address = "127.0.0.1")
        : m_server(std::move(server))
    {
        m_server->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            m_received.push_back({request.path, request.body, request.get_header_value("Content-Type"),
                                  request.get_header_value("User-Agent")});
            response.status = m_status;
            response.set_content(m_body, "application/json");
        });
        m_port = m_serving.start(address);
    }

    LoginServer(const LoginServer&) = delete;
    LoginServer& operator=(const LoginServer&) = delete;

    uint16_t port() const { return m_port; }

    void answer(int status, std::string body)
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_body = std::move(body);
    }

    std::vector<Received> received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::mutex m_mutex;
    int m_status = 200;                 // guarded by m_mutex
    std::string m_body;                 // guarded by m_mutex
    std::vector<Received> m_received;   // guarded by m_mutex
    ServerThread m_serving{*m_server};  // stops first, while the rest still stands
    uint16_t m_port = 0;
};
