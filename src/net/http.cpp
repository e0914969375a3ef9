/*
 * Implements the scripts' web client. Each get, post or download registers an HttpResult under a
 * new id, builds an HttpRequest with its timeouts, redirect rule and headers, and queues it on the
 * HttpClient. The client's completion callback fills in the result and posts a Lua call-out
 * through g_dispatcher. A progress hook on each request limits progress events to one per 100 ms
 * and, for downloads, measures speed. A ws operation gets its own WebSocketClient, whose events
 * become Lua call-outs the same way. m_operations and m_websockets are shared with other threads
 * under m_mutex; init must come before any operation, and terminate cancels them all and drops the
 * client.
 */
#include "net/http.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>

#include <fmt/format.h>

#include "core/crypt.h"
#include "core/download_cache.h"
#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/string_utils.h"
#include "lua/lua_interface.h"
#include "net/ca_bundle.h"
#include "net/http_client.h"
#include "net/http_request.h"

Http g_http;

namespace {

using SteadyClock = std::chrono::steady_clock;
// Lets an operation post at most one progress event per 100 ms. A 100% reading is always posted.
constexpr auto ProgressEventInterval = std::chrono::milliseconds(100);

// Whole percent, rounded down and kept within 0..100. For example, 512 of 2048 bytes gives 25, and
// 3000 of 2048 gives 100. An unknown total (0) gives 0.
int32_t percentage(uint64_t received, uint64_t total)
{
    if (total == 0)
        return 0;
    const double share = std::floor(static_cast<double>(received) / static_cast<double>(total) * 100.0);
    return static_cast<int32_t>(std::clamp(share, 0.0, 100.0));
}

// Only 0 is replaced: a 0 argument becomes DefaultTimeoutSeconds (2); any other value, negatives
// included, passes through unchanged.
int32_t effectiveTimeout(int32_t timeout) { return timeout == 0 ? Http::DefaultTimeoutSeconds : timeout; }

// CR or LF would end the header line and start another (or the body); NUL cuts it short.
bool breaksHeaderLine(std::string_view text)
{
    // The length 3 is needed to keep the NUL. Built from the plain literal, the view would stop at
    // the first NUL and search only for CR and LF.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The text for a log line, control characters shown as '?'.
std::string printableText(std::string text)
{
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return text;
}

// The completion's error text: "" for a 2xx answer, else what went wrong.
std::string errorText(const HttpResponse* response, bool canceled)
{
    if (!response)
        return "http_error::no_response";
    // Cancellation comes before every other outcome, so a canceled request that still got a 200
    // reports "canceled".
    if (response->failure == HttpResponse::Failure::Canceled || canceled)
        return "canceled";
    if (response->failure == HttpResponse::Failure::Other)
        return response->errorMessage.empty() ? fmt::format("http_error_code::{}", response->errorCode)
                                              : response->errorMessage;
    // Only reached when the transport did not fail. For example, status 204 gives "" and 404 gives
    // "http_status::404".
    if (response->status >= 200 && response->status <= 299)
        return {};
    return fmt::format("http_status::{}", response->status); // a clean answer carries no transport message
}

} // namespace

Http::Http() : m_downloads(std::make_shared<DownloadCache>()) {}

Http::~Http() { terminate(); }

void Http::init()
{
    // A second init while running does nothing. After terminate, m_client is null again, so the
    // next init reads the CA bundle again and builds a new client.
    if (m_running)
        return;
    // The socket layer of this platform needs no start, but a TLS write to a peer that has gone raises
    // SIGPIPE, which would end the process: the write should fail with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    if (!m_client) {
        try {
            m_caBundlePem = ca_bundle::read();
        } catch (const std::exception& e) {
            // Plain HTTP still works; every TLS connection fails with an error text.
            g_logger.error(fmt::format("Unable to read the certificate authorities: {}", e.what()));
            m_caBundlePem.clear();
        }
        // On a read failure the client is built with an empty PEM.
        m_client = std::make_unique<HttpClient>(m_caBundlePem);
    }
    g_resources.setDownloadCache(m_downloads);
    m_running = true;
}

void Http::terminate()
{
    // exchange lets only one caller run the teardown. Clearing m_running first also means that
    // completions and WebSocket events arriving from now on are no longer posted to Lua.
    if (!m_running.exchange(false))
        return;
    std::vector<std::shared_ptr<WebSocketClient>> sockets;
    std::vector<std::shared_ptr<HttpRequest>> requests;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, socket] : m_websockets)
            sockets.push_back(socket);
        for (auto& [id, result] : m_operations) {
            // Marking the result canceled makes its progress hook and any queued progress events
            // stop reporting.
            result->canceled = true;
            if (result->request)
                requests.push_back(result->request);
        }
        m_websockets.clear();
        m_operations.clear();
        m_downloads->clear();
    }
    // Abort and close run after the lock is released. removeOperation and onWebSocketEvent also
    // take m_mutex, so completions they trigger do not wait on it.
    for (const auto& request : requests)
        request->abort();
    for (const auto& socket : sockets)
        socket->close(1000, "Normal closure");
    // The client is destroyed only after every queued request has been aborted.
    m_client.reset();
}

void Http::setUserAgent(const std::string& userAgent)
{
    if (breaksHeaderLine(userAgent)) {
        g_logger.warning(fmt::format("Http::setUserAgent refused \"{}\": it contains a line break or NUL",
                                     printableText(userAgent)));
        return;
    }
    m_userAgent = userAgent;
}

void Http::addCustomHeader(const std::string& name, const std::string& value)
{
    if (breaksHeaderLine(name) || breaksHeaderLine(value)) {
        g_logger.warning(fmt::format("Http::addCustomHeader refused header \"{}\": its name or value contains a "
                                     "line break or NUL",
                                     printableText(name)));
        return;
    }
    // A repeated name with the same spelling replaces the earlier value. Names that differ only in
    // case are both kept here and merged in requestHeaders.
    m_customHeaders[name] = value;
}

HttpResultPtr Http::allocateOperation(const std::string& url)
{
    auto result = std::make_shared<HttpResult>();
    result->url = url;
    // The atomic counter gives ids 1, 2, 3, and so on. The result is entered in m_operations
    // before the request exists, so cancel can already find it.
    result->operationId = m_nextOperationId++;
    std::lock_guard lock(m_mutex);
    m_operations[result->operationId] = result;
    return result;
}

std::vector<std::pair<std::string, std::string>> Http::requestHeaders() const
{
    std::vector<std::pair<std::string, std::string>> headers{{"User-Agent", m_userAgent}};
    for (const auto& [name, value] : m_customHeaders) {
        // A custom header whose name matches an earlier entry in any case replaces that entry in
        // place. For example, "user-agent: X" takes over the first slot with its own spelling.
        // m_customHeaders is unordered, so the order of the other custom headers is unspecified.
        const auto same = std::find_if(headers.begin(), headers.end(), [&name](const auto& header) {
            return stdext::equalsIgnoringCase(header.first, name);
        });
        if (same != headers.end())
            *same = {name, value};
        else
            headers.emplace_back(name, value);
    }
    return headers;
}

std::shared_ptr<HttpRequest> Http::startOperation(const HttpResultPtr& result, const std::string& verb,
                                                  int32_t timeout)
{
    auto request = std::make_shared<HttpRequest>();
    request->url = result->url;
    request->verb = verb;
    result->request = request;
    const int32_t seconds = effectiveTimeout(timeout);
    request->connectTimeoutSeconds = seconds;
    // With read/write time-outs off, 0 is passed for the transfer time-out.
    request->transferTimeoutSeconds = m_timeOutOnReadWrite ? seconds : 0;
    // Redirects are followed for every URL except those starting with GameServiceWebAddress.
    request->followRedirects = !result->url.starts_with(GameServiceWebAddress);
    request->headers = requestHeaders();
    return request;
}

void Http::installProgress(Kind kind, const HttpResultPtr& result, HttpRequest& request)
{
    // The result holds the request and so its callback: a strong reference back would keep both forever.
    const std::weak_ptr<HttpResult> weakResult = result;
    if (kind == Kind::Download) {
        request.onProgress = [weakResult, lastSample = SteadyClock::now(), bytesAtLastSample = uint64_t{0},
                              lastEvent = std::optional<SteadyClock::time_point>{}](uint64_t received,
                                                                                     uint64_t total) mutable {
            const int32_t progress = percentage(received, total);
            const HttpResultPtr result = weakResult.lock();
            // Once the result is gone, finished or canceled, the hook returns false and no longer
            // updates anything.
            if (!result || result->finished || result->canceled)
                return false;
            const auto now = SteadyClock::now();
            const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastSample).count();
            // Speed is bytes per second since the last sample. For example, 50000 bytes in 250 ms
            // gives 50000 * 1000 / 250 = 200000, capped at INT32_MAX. When less than 1 ms has
            // passed, the previous speed is kept.
            if (elapsedMs >= 1) {
                result->speed = static_cast<int32_t>(
                    std::min<uint64_t>((received - bytesAtLastSample) * 1000 / static_cast<uint64_t>(elapsedMs),
                                       INT32_MAX));
                lastSample = now;
                bytesAtLastSample = received;
            }
            result->progress = progress;
            if (progress < 100 && lastEvent && now - *lastEvent < ProgressEventInterval)
                return true;
            lastEvent = now;
            const int32_t speed = result->speed;
            g_dispatcher.addEvent([result, progress, speed] {
                // This check runs again on the logic thread, because the operation may finish or
                // be canceled between posting the event and running it.
                if (result->finished || result->canceled)
                    return;
                g_lua.callGlobalField("g_http", "onDownloadProgress", result->operationId, result->url, progress,
                                      speed);
            });
            return true;
        };
        return;
    }

    const char* event = kind == Kind::Get ? "onGetProgress" : "onPostProgress";
    request.onProgress = [weakResult, event, lastEvent = std::optional<SteadyClock::time_point>{}](
                             uint64_t received, uint64_t total) mutable {
        const int32_t progress = percentage(received, total);
        const HttpResultPtr result = weakResult.lock();
        if (!result || result->finished || result->canceled)
            return false;
        result->progress = progress;
        const auto now = SteadyClock::now();
        if (progress < 100 && lastEvent && now - *lastEvent < ProgressEventInterval)
            return true;
        lastEvent = now;
        g_dispatcher.addEvent([result, progress, event] {
            if (result->finished || result->canceled)
                return;
            g_lua.callGlobalField("g_http", event, result->operationId, result->url, progress);
        });
        return true;
    };
}

int32_t Http::queueOperation(Kind kind, const HttpResultPtr& result, const std::shared_ptr<HttpRequest>& request,
                             const std::string& path)
{
    installProgress(kind, result, *request);
    // The completion callback captures `this`; it refers to the global g_http.
    const bool queued = m_client->queue(request, [this, kind, result, path](std::shared_ptr<HttpResponse> response) {
        complete(kind, result, response, path);
    });
    // When the client refuses the request, the operation finishes at once with
    // "http_error::queue". Lua still gets the id and then the usual completion call-out carrying
    // that error.
    if (!queued) {
        result->finished = true;
        result->error = "http_error::queue";
        removeOperation(result->operationId);
        postCompletion(kind, result, path);
    }
    return result->operationId;
}

void Http::complete(Kind kind, const HttpResultPtr& result, const std::shared_ptr<HttpResponse>& response,
                    const std::string& path)
{
    result->finished = true;
    if (response) {
        result->status = response->status;
        // The body is moved out of the response, not copied.
        result->response = std::move(response->body);
        // The size is capped at INT32_MAX.
        result->size = static_cast<int32_t>(std::min<size_t>(result->response.size(), INT32_MAX));
        result->progress = 100;
    }
    result->error = errorText(response.get(), result->canceled);
    // The operation is removed before Lua hears of it, so a cancel made from the completion
    // handler finds nothing to abort.
    removeOperation(result->operationId);
    if (m_running) // after terminate no logic thread is left to hear it
        postCompletion(kind, result, path);
}

void Http::postCompletion(Kind kind, const HttpResultPtr& result, const std::string& path)
{
    if (kind != Kind::Download) {
        const char* event = kind == Kind::Get ? "onGet" : "onPost";
        g_dispatcher.addEvent([result, event] {
            g_lua.callGlobalField("g_http", event, result->operationId, result->url, result->error, result->response);
        });
        return;
    }
    // The CRC32 of the body is computed here on the calling thread, not inside the logic-thread
    // event.
    std::string checksum = Crypt::crc32(result->response, false);
    g_dispatcher.addEvent([downloads = m_downloads, result, path, checksum = std::move(checksum)] {
        // The cache entry is added before onDownload runs, so the handler can already fetch the
        // file through getFile. Failed downloads are not cached.
        if (result->error.empty())
            downloads->add(path, result);
        g_lua.callGlobalField("g_http", "onDownload", result->operationId, result->url, result->error, path,
                              checksum);
    });
}

int32_t Http::get(const std::string& url, int32_t timeout)
{
    if (!m_running || !m_client) {
        g_logger.error(fmt::format("Http::get called while the client is not running ({})", url));
        return -1;
    }
    const HttpResultPtr result = allocateOperation(url);
    return queueOperation(Kind::Get, result, startOperation(result, "GET", timeout), {});
}

int32_t Http::post(const std::string& url, const std::string& data, int32_t timeout, bool json, bool /*unused*/)
{
    // Empty data is refused before the running check, and no id is allocated.
    if (data.empty()) {
        g_logger.error(fmt::format("Invalid post request for {}, empty data, use get instead", url));
        return -1;
    }
    if (!m_running || !m_client) {
        g_logger.error(fmt::format("Http::post called while the client is not running ({})", url));
        return -1;
    }
    const HttpResultPtr result = allocateOperation(url);
    const std::shared_ptr<HttpRequest> request = startOperation(result, "POST", timeout);
    result->postData = data;
    request->body = data;
    const std::pair<std::string, std::string> own[] = {
        {"Accept", "*/*"},
        {"Connection", "close"},
        {"Content-Type", json ? "application/json" : "application/x-www-form-urlencoded"}};
    // These three headers are appended after removing any existing header with the same name in
    // any case. A custom "content-type" is therefore replaced by the JSON or form type.
    for (const auto& header : own) {
        std::erase_if(request->headers,
                      [&header](const auto& h) { return stdext::equalsIgnoringCase(h.first, header.first); });
        request->headers.push_back(header);
    }
    return queueOperation(Kind::Post, result, request, {});
}

int32_t Http::download(const std::string& url, const std::string& path, int32_t timeout)
{
    if (!m_running || !m_client) {
        g_logger.error(fmt::format("Http::download called while the client is not running ({})", url));
        return -1;
    }
    const HttpResultPtr result = allocateOperation(url);
    return queueOperation(Kind::Download, result, startOperation(result, "GET", timeout), path);
}

int32_t Http::ws(const std::string& url, int32_t timeout)
{
    if (!m_running) {
        g_logger.error(fmt::format("Http::ws called while the client is not running ({})", url));
        return -1;
    }
    const HttpResultPtr result = allocateOperation(url);
    // The id also sits in m_operations, where its result has no request. That is why cancel on a
    // WebSocket id only closes the socket.
    const int32_t id = result->operationId;

    WebSocketClient::Options options;
    options.url = url;
    options.handshakeTimeoutSeconds = effectiveTimeout(timeout);
    options.pingIntervalSeconds = WebSocketPingSeconds;
    options.headers = requestHeaders();
    options.caBundlePem = m_caBundlePem;
    auto socket = std::make_shared<WebSocketClient>(
        std::move(options),
        [this, id](WebSocketClient::EventType type, const std::string& text) { onWebSocketEvent(id, type, text); });
    {
        // The socket is registered before start, so the events it raises find it in m_websockets.
        std::lock_guard lock(m_mutex);
        m_websockets[id] = socket;
    }
    socket->start();
    return id;
}

void Http::onWebSocketEvent(int32_t operationId, WebSocketClient::EventType type, const std::string& text)
{
    // Events raised after terminate, including the closes that terminate itself makes, are
    // dropped.
    if (!m_running)
        return;
    switch (type) {
    case WebSocketClient::EventType::Open:
        g_dispatcher.addEvent(
            [operationId] { g_lua.callGlobalField("g_http", "onWsOpen", operationId, "code::websocket_open"); });
        return;
    case WebSocketClient::EventType::Message:
        g_dispatcher.addEvent(
            [operationId, text] { g_lua.callGlobalField("g_http", "onWsMessage", operationId, text); });
        return;
    case WebSocketClient::EventType::Close:
    case WebSocketClient::EventType::Error: {
        std::shared_ptr<WebSocketClient> socket;
        {
            std::lock_guard lock(m_mutex);
            // A Close or Error removes the operation from both maps, so later wsSend calls with
            // this id return false.
            if (const auto found = m_websockets.find(operationId); found != m_websockets.end()) {
                socket = std::move(found->second);
                m_websockets.erase(found);
            }
            m_operations.erase(operationId);
        }
        const bool closed = type == WebSocketClient::EventType::Close;
        std::string message = closed ? "close_code::normal" : fmt::format("close_code::error {}", text);
        // The event holds the last reference, so the socket goes on the logic thread, not its own.
        g_dispatcher.addEvent([operationId, closed, message = std::move(message), socket = std::move(socket)] {
            g_lua.callGlobalField("g_http", closed ? "onWsClose" : "onWsError", operationId, message);
        });
        return;
    }
    }
}

bool Http::wsSend(int32_t operationId, const std::string& message)
{
    std::shared_ptr<WebSocketClient> socket;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_websockets.find(operationId);
        if (found == m_websockets.end())
            return false;
        // The socket is copied out under the lock and sent outside it.
        socket = found->second;
    }
    socket->send(message);
    return true;
}

bool Http::wsClose(int32_t operationId) { return cancel(operationId); }

bool Http::cancel(int32_t operationId)
{
    std::shared_ptr<WebSocketClient> socket;
    std::shared_ptr<HttpRequest> request;
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_websockets.find(operationId); found != m_websockets.end())
            socket = found->second;
        if (const auto found = m_operations.find(operationId); found != m_operations.end()) {
            const HttpResultPtr& result = found->second;
            // exchange makes repeated cancels abort the request only once. Unknown ids are
            // ignored, but the method still returns true.
            if (!result->canceled.exchange(true))
                request = result->request;
        }
    }
    if (socket)
        socket->close(1000, "Normal closure");
    if (request)
        request->abort();
    return true;
}

void Http::removeOperation(int32_t operationId)
{
    std::lock_guard lock(m_mutex);
    m_operations.erase(operationId);
}

HttpResultPtr Http::getFile(const std::string& path) const { return m_downloads->getFile(path); }
