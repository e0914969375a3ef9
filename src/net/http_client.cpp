/*
 * Runs queued HttpRequests on one worker thread. queue() appends a job under m_mutex and wakes the
 * worker, and work() takes the jobs one at a time and hands each perform() result to that job's
 * completion. perform() loops once per redirect hop, building a fresh library client for each URL,
 * sending one request, then either returning the answer or working out the next URL, verb and
 * body. A request's abort() reaches a send in flight through the client pointer that perform()
 * registers with setActiveClient() around each send.
 */
#include "net/http_client.h"

#include <httplib.h>

#include <chrono>

#include <fmt/format.h>

#include "core/logger.h"
#include "core/string_utils.h"
#include "core/thread_signal_stack.h"
#include "net/ca_bundle.h"
#include "net/http_url.h"

namespace {

// Only these five statuses count as redirects; 300, 304 and every other status go back to the
// caller as ordinary answers.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Headers that prove who the user is: they go only to the origin the script sent them to.
bool isCredential(const std::string& name)
{
    return stdext::equalsIgnoringCase(name, "Authorization") || stdext::equalsIgnoringCase(name, "Cookie") ||
           stdext::equalsIgnoringCase(name, "Proxy-Authorization");
}

std::shared_ptr<HttpResponse> failure(HttpResponse::Failure kind, std::string message, int code)
{
    auto response = std::make_shared<HttpResponse>();
    response->failure = kind;
    response->errorMessage = std::move(message);
    response->errorCode = code;
    return response;
}

std::shared_ptr<HttpResponse> libraryFailure(httplib::Error error)
{
    // Canceled maps to Failure::Canceled and every other library error to Other; the error's enum
    // value becomes errorCode.
    return failure(error == httplib::Error::Canceled ? HttpResponse::Failure::Canceled : HttpResponse::Failure::Other,
                   httplib::to_string(error), static_cast<int>(error));
}

} // namespace

void HttpRequest::abort()
{
    // The flag is raised before the lock. perform() checks it right after registering a client, so
    // an abort that lands before registration is caught by that check, and one that lands after
    // finds the client here to stop.
    m_canceled = true;
    std::lock_guard lock(m_clientMutex);
    if (m_activeClient)
        m_activeClient->stop(); // shuts the socket down, so a blocked read returns at once
}

void HttpRequest::setActiveClient(httplib::ClientImpl* client)
{
    std::lock_guard lock(m_clientMutex);
    m_activeClient = client;
}

void HttpClient::StoreDeleter::operator()(X509_STORE* store) const { X509_STORE_free(store); }

HttpClient::HttpClient(const std::string& caBundlePem) : m_caStore(ca_bundle::makeStore(caBundlePem))
{
    m_worker = startThread("http", [this] { work(); });
}

HttpClient::~HttpClient()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // Setting the flag under the lock keeps the worker's wait from missing it; join() returns only
    // once the request in flight has ended.
    m_wake.notify_one();
    m_worker.join();
}

bool HttpClient::queue(HttpRequestPtr request, Completion completion)
{
    {
        std::lock_guard lock(m_mutex);
        // A job queued now would never run, so it is refused and its completion is never called.
        if (m_stopping)
            return false;
        m_jobs.push_back({std::move(request), std::move(completion)});
    }
    m_wake.notify_one();
    return true;
}

void HttpClient::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        std::shared_ptr<HttpResponse> response;
        try {
            response = perform(*job.request);
        } catch (const std::exception& e) {
            g_logger.error(fmt::format("HTTP request to {} failed: {}", job.request->url, e.what()));
        }
        if (job.completion)
            job.completion(std::move(response));
    }
}

std::shared_ptr<HttpResponse> HttpClient::perform(HttpRequest& request) const
{
    using Clock = std::chrono::steady_clock;
    // A zero or negative transfer timeout means no deadline; the deadline is then computed but
    // never read.
    const bool bounded = request.transferTimeoutSeconds > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(request.transferTimeoutSeconds);

    std::string url = request.url;
    std::string verb = request.verb;
    std::string body = request.body;
    std::optional<HttpUrl> firstOrigin;
    // Starts true and only ever turns false, so a chain a.com to b.com and back to a.com sends no
    // credentials on its third hop either.
    bool withCredentials = true;
    for (int hop = 0;; ++hop) {
        if (request.isCanceled())
            return libraryFailure(httplib::Error::Canceled);
        std::string problem;
        const std::optional<HttpUrl> parsed = parseHttpUrl(url, &problem);
        // parseHttpUrl also accepts ws and wss, which cannot be sent here, so those schemes are
        // refused at this point.
        if (parsed && parsed->scheme != "http" && parsed->scheme != "https")
            problem = fmt::format("unknown scheme '{}'", parsed->scheme);
        if (!problem.empty())
            return failure(HttpResponse::Failure::Other, fmt::format("Invalid URL '{}': {}", url, problem),
                           static_cast<int>(httplib::Error::Unknown));
        // Once a redirect has left the first origin, credentials stay behind for the rest of the chain.
        if (!firstOrigin)
            firstOrigin = parsed;
        else if (!parsed->hasSameOrigin(*firstOrigin))
            withCredentials = false;

        std::unique_ptr<httplib::ClientImpl> client;
        if (parsed->isSecure()) {
            if (!m_caStore)
                return failure(HttpResponse::Failure::Other,
                               fmt::format("No certificate authority could be read from \"{}\"", ca_bundle::Path),
                               static_cast<int>(httplib::Error::SSLLoadingCerts));
            auto tls = std::make_unique<httplib::SSLClient>(parsed->host, parsed->port);
            // The extra reference is the one the TLS context takes over, so m_caStore stays alive
            // for later connections after this client is destroyed.
            X509_STORE_up_ref(m_caStore.get());
            tls->set_ca_cert_store(m_caStore.get()); // the TLS context owns the reference taken for it
            tls->enable_server_certificate_verification(true); // includes the host name check
            client = std::move(tls);
        } else {
            client = std::make_unique<httplib::ClientImpl>(parsed->host, parsed->port);
        }
        client->set_connection_timeout(request.connectTimeoutSeconds);
        if (bounded) {
            client->set_read_timeout(request.transferTimeoutSeconds);
            client->set_write_timeout(request.transferTimeoutSeconds);
        }
        client->set_follow_location(false); // followed here, with a fresh client per hop

        bool timedOut = false;
        httplib::Request outgoing;
        outgoing.method = verb;
        outgoing.path = parsed->target;
        outgoing.body = body;
        for (const auto& [name, value] : request.headers) {
            if (withCredentials || !isCredential(name))
                outgoing.headers.emplace(name, value);
        }
        // Runs on the worker during the transfer. Returning false stops the transfer, and timedOut
        // records that the stop came from the deadline and not from the caller's onProgress.
        outgoing.progress = [&](uint64_t received, uint64_t total) {
            if (bounded && Clock::now() > deadline) {
                timedOut = true;
                return false;
            }
            return !request.onProgress || request.onProgress(received, total);
        };

        httplib::Response answer;
        httplib::Error error = httplib::Error::Success;
        request.setActiveClient(client.get());
        const bool answered = request.isCanceled() ? false : client->send(outgoing, answer, error);
        request.setActiveClient(nullptr);

        // The order matters: a deadline stop and an abort both make send() fail, so they are
        // reported as a timeout or a cancel before the library's own error is used.
        if (timedOut)
            return failure(HttpResponse::Failure::Other, "Transfer timed out",
                           static_cast<int>(httplib::Error::Read));
        if (request.isCanceled())
            return libraryFailure(httplib::Error::Canceled);
        if (!answered)
            return libraryFailure(error);

        const std::string location = answer.get_header_value("Location");
        if (request.followRedirects && isRedirect(answer.status) && !location.empty()) {
            // hop counts the redirects already followed, so ten are followed and the eleventh
            // Location fails the request.
            if (hop >= MaxRedirects)
                return libraryFailure(httplib::Error::ExceedRedirectCount);
            const std::string next = resolveRedirectLocation(*parsed, location);
            // What went encrypted must not continue in clear text.
            const std::optional<HttpUrl> nextParsed = parseHttpUrl(next);
            // A Location that does not parse passes this check and then fails as an invalid URL at
            // the top of the next hop.
            if (parsed->isSecure() && nextParsed && nextParsed->scheme == "http")
                return failure(HttpResponse::Failure::Other,
                               fmt::format("Refused redirect from https to http: {} -> {}", url, next),
                               static_cast<int>(httplib::Error::Unknown));
            url = next;
            // A 303 always, and a 301 or 302 answering a POST, continue as a GET without a body. A
            // 307 or 308 keeps the verb and body, so a POST redirected by 307 is resent as a POST.
            if (answer.status == 303 || ((answer.status == 301 || answer.status == 302) && verb == "POST")) {
                verb = "GET";
                body.clear();
            }
            continue;
        }
        auto response = std::make_shared<HttpResponse>();
        response->status = answer.status;
        response->body = std::move(answer.body);
        return response;
    }
}
