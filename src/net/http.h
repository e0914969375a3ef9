// The scripts' asynchronous web client, g_http: GET and POST requests, downloads kept in memory and
// WebSocket connections. Every call returns an operation id at once; progress, completion and WebSocket
// events reach Lua as g_http.on... call-outs posted to g_dispatcher, so they run on the logic thread.
// Finished downloads stay in the download cache, which the resource manager serves ("/downloads/...").
//
// Threads: the logic thread calls the operations; one HTTP client worker performs the requests in the order
// they were started; each WebSocket has its own thread. getFile may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/http_result.h"
#include "net/websocket_client.h"

class DownloadCache;
class HttpClient;
struct HttpRequest;
struct HttpResponse;

class Http
{
public:
    static constexpr const char* DefaultUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
        "Safari/537.36";
    // Redirects are not followed for the game service's own pages.
    static constexpr const char* GameServiceWebAddress = "https://www.morlixa.net/";
    // A time-out argument of 0 stands for this many seconds.
    static constexpr int DefaultTimeoutSeconds = 2;
    static constexpr int WebSocketPingSeconds = 10;

    Http();
    ~Http();

    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Program entry only. init reads the CA bundle "/cacert.pem" (when it cannot, HTTPS and wss fail with
    // an error text) and hands the download cache to the resource manager.
    void init();
    void terminate();
    bool isRunning() const { return m_running; }

    // Operation id, or -1 when refused (logged).
    int32_t get(const std::string& url, int32_t timeout);
    int32_t post(const std::string& url, const std::string& data, int32_t timeout, bool json, bool unused);
    int32_t download(const std::string& url, const std::string& path, int32_t timeout);
    int32_t ws(const std::string& url, int32_t timeout);

    bool wsSend(int32_t operationId, const std::string& message); // false when no such WebSocket
    bool wsClose(int32_t operationId);                          // always true
    bool cancel(int32_t operationId);                           // always true

    // Both refuse, with a warning, a text holding CR, LF or NUL: it would add lines to the request.
    void setUserAgent(const std::string& userAgent);
    void addCustomHeader(const std::string& name, const std::string& value);
    void setEnableTimeOutOnReadWrite(bool enable) { m_timeOutOnReadWrite = enable; }

    // The finished download cached under `path` (one leading '/' ignored), or null. Any thread.
    HttpResultPtr getFile(const std::string& path) const;

private:
    enum class Kind { Get, Post, Download };

    HttpResultPtr allocateOperation(const std::string& url);
    std::shared_ptr<HttpRequest> startOperation(const HttpResultPtr& result, const std::string& verb, int32_t timeout);
    // User-Agent first, then the custom headers; a later equal name (any case) replaces an earlier one.
    std::vector<std::pair<std::string, std::string>> requestHeaders() const;
    void installProgress(Kind kind, const HttpResultPtr& result, HttpRequest& request);
    int32_t queueOperation(Kind kind, const HttpResultPtr& result, const std::shared_ptr<HttpRequest>& request,
                           const std::string& path);
    void complete(Kind kind, const HttpResultPtr& result, const std::shared_ptr<HttpResponse>& response,
                  const std::string& path);
    void postCompletion(Kind kind, const HttpResultPtr& result, const std::string& path);
    void onWebSocketEvent(int32_t operationId, WebSocketClient::EventType type, const std::string& text);
    void removeOperation(int32_t operationId);

    std::atomic<bool> m_running{false};
    bool m_timeOutOnReadWrite = false;
    std::atomic<int32_t> m_nextOperationId{1};
    std::unordered_map<int32_t, HttpResultPtr> m_operations;                      // guarded by m_mutex
    std::unordered_map<int32_t, std::shared_ptr<WebSocketClient>> m_websockets;  // guarded by m_mutex
    std::shared_ptr<DownloadCache> m_downloads; // has its own lock
    std::string m_userAgent = DefaultUserAgent;
    std::unordered_map<std::string, std::string> m_customHeaders;
    mutable std::mutex m_mutex;

    std::string m_caBundlePem;
    std::unique_ptr<HttpClient> m_client;
};

extern Http g_http;
