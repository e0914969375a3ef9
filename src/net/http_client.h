// The HTTP module's transport: one worker thread that performs queued requests one after another, in the
// order they were queued, and calls each request's progress and completion callbacks on that thread.
// HTTPS trusts only the given certificate authorities and checks the host name. Redirects are followed here:
// credentials (Authorization, Cookie, Proxy-Authorization) reach only the first origin, and a redirect from
// https to http fails the request. Owned by the HTTP module;
// queue() may be called from any thread. Destruction stops the worker after the request in flight (which
// the owner aborts first); requests still queued are dropped without completion.
#pragma once

#include <openssl/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/http_request.h"

struct HttpResponse
{
    enum class Failure { None, Canceled, Other };

    int32_t status = 0;
    std::string body;
    Failure failure = Failure::None;
    std::string errorMessage; // the transport's text for a failure; may be empty
    int errorCode = 0;        // the transport's number for a failure
};

class HttpClient
{
public:
    // Called once per request with its response; null when no response could be made at all.
    using Completion = std::function<void(std::shared_ptr<HttpResponse>)>;

    // Redirects followed per request before giving up.
    static constexpr int MaxRedirects = 10;

    explicit HttpClient(const std::string& caBundlePem);
    ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // False once the client is stopping.
    bool queue(HttpRequestPtr request, Completion completion);

private:
    struct Job
    {
        HttpRequestPtr request;
        Completion completion;
    };

    void work();
    std::shared_ptr<HttpResponse> perform(HttpRequest& request) const;

    struct StoreDeleter
    {
        void operator()(X509_STORE* store) const;
    };
    // Read from the bundle once; each TLS connection takes a reference. Null when the bundle held none.
    const std::unique_ptr<X509_STORE, StoreDeleter> m_caStore;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs; // guarded by m_mutex
    bool m_stopping = false; // guarded by m_mutex
    std::thread m_worker;
};
