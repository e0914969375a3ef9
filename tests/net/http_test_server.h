// A small web server on 127.0.0.1 for the HTTP module's tests (plain, or TLS with a test certificate). It
// records every request and serves:
//   GET  /hello    200 "hello"            GET  /missing  404 "x"          GET /fail 500 "boom"
//   POST /echo     200, the request body  GET  /moved    302 to /hello    GET /file.bin 200, 5 bytes
//   GET  /stalled  200, StalledSize bytes: the first half at once, the rest after release()
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
        m_server->set_logger([this](const httplib::Request& request, const httplib::Response&) {
            std::lock_guard lock(m_mutex);
            m_received.push_back({request.method, request.path, request.headers, request.body});
        });
        m_server->Get("/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello", "text/plain");
        });
        m_server->Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("x", "text/plain");
        });
        m_server->Get("/fail", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("boom", "text/plain");
        });
        m_server->Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.body, "text/plain");
        });
        m_server->Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/hello");
        });
        m_server->Get("/file.bin", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string("\x00\x01\x02\xff\n", 5), "application/octet-stream");
        });
        m_server->Get("/stalled", [this](const httplib::Request&, httplib::Response& response) {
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
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
    }

    ~HttpTestServer()
    {
        release();
        m_server->stop();
        m_thread.join();
    }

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
    std::unique_ptr<httplib::Server> m_server;
    int m_port = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;           // guarded by m_mutex
    std::vector<Received> m_received;  // guarded by m_mutex
};
