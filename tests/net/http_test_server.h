// A small web server on 127.0.0.1 for the HTTP module's tests (plain, or TLS with a test certificate). It
// records every request and serves:
//   GET  /hello    200 "hello"            GET  /missing  404 "x"          GET /fail 500 "boom"
//   POST /echo     200, the request body  GET  /moved    302 to /hello    GET /file.bin 200, 5 bytes
//   GET  /stalled  200, StalledSize bytes: the first half at once, the rest after release()
//   GET  /redirect?to=URL  302 to URL
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/server_thread.h"

class HttpTestServer
{
public:
    static constexpr size_t StalledSize = 1 << 20;

    struct Received
    {
        std::string method;
        std::string path;
        httplib::Headers headers;
        std::string body;
    };

    explicit HttpTestServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : m_server(std::move(server))
    {
        m_server->Get("/hello", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content("hello", "text/plain");
        });
        m_server->Get("/missing", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.status = 404;
            response.set_content("x", "text/plain");
        });
        m_server->Get("/fail", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.status = 500;
            response.set_content("boom", "text/plain");
        });
        m_server->Post("/echo", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(request.body, "text/plain");
        });
        m_server->Get("/moved", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_redirect("/hello");
        });
        m_server->Get("/redirect", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_redirect(request.get_param_value("to"));
        });
        m_server->Get("/file.bin", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(std::string("\x00\x01\x02\xff\n", 5), "application/octet-stream");
        });
        m_server->Get("/stalled", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content_provider(
                StalledSize, "application/octet-stream",
                [this](size_t offset, size_t, httplib::DataSink& sink) {
                    const std::string half(StalledSize / 2, 'a');
                    if (offset == 0)
                        return sink.write(half.data(), half.size());
                    std::unique_lock lock(m_mutex);
                    if (!m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_released; }))
                        return false;
                    lock.unlock();
                    return sink.write(half.data(), half.size());
                });
        });
        m_port = m_serving.start("127.0.0.1");
    }

    // A stalled answer must not keep the server from stopping.
    ~HttpTestServer() { release(); }

    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::string url(const std::string& path) const
    {
        const bool tls = dynamic_cast<httplib::SSLServer*>(m_server.get()) != nullptr;
        return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // Lets /stalled send its second half.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }

    std::vector<Received> received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    // In the handler, before the answer goes out: a client that waits for each answer sees its requests
    // recorded in the order it made them.
    void record(const httplib::Request& request)
    {
        std::lock_guard lock(m_mutex);
        m_received.push_back({request.method, request.path, request.headers, request.body});
    }

    std::unique_ptr<httplib::Server> m_server;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;           // guarded by m_mutex
    std::vector<Received> m_received;  // guarded by m_mutex
    ServerThread m_serving{*m_server}; // stops first, while the rest still stands
    uint16_t m_port = 0;
};
