// One queued request of the HTTP client: what to send and how, plus the cancel flag that the logic thread
// raises to abort it. Made on the logic thread, performed on the client's worker; the flag and abort() are
// safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class ClientImpl;
}

struct HttpRequest
{
    // Bytes received so far and the expected total (0 when unknown); false aborts the transfer.
    using ProgressCallback = std::function<bool(uint64_t received, uint64_t total)>;

    std::string url;
    std::string verb = "GET"; // "GET" or "POST"
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // sent in this order
    int connectTimeoutSeconds = 2;
    int transferTimeoutSeconds = 0; // 0: the library's own read and write time-outs, no bound on the whole
    bool followRedirects = true;
    ProgressCallback onProgress;

    bool isCanceled() const { return m_canceled; }

    // Raises the cancel flag and breaks off a transfer in flight.
    void abort();

    // The worker names the connection it is using, so abort() can shut it down; null when done.
    void setActiveClient(httplib::ClientImpl* client);

private:
    std::atomic<bool> m_canceled{false};
    std::mutex m_clientMutex;
    httplib::ClientImpl* m_activeClient = nullptr; // guarded by m_clientMutex
};

using HttpRequestPtr = std::shared_ptr<HttpRequest>;
