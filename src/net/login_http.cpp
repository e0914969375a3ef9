/*
 * Runs the account login on a pool worker and hands its outcome back to the logic thread.
 * httpLogin issues a ticket and detaches a task. That task calls runLogin, which picks plain HTTP
 * or TLS, and loginHttpJson or loginHttpsJson builds the body and sends it through postLogin.
 * parseLoginResponse or describeFailure then turns the reply into a LoginOutcome. Each attempt
 * registers with the shared clientLogins() registry so cancelPendingLogins can shut its socket.
 * The task checks its ticket before and after the exchange, and the outcome enters m_result only
 * inside the dispatcher event, right before the Lua callback.
 */
#include "net/login_http.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "app/thread_pool.h"
#include "core/event_dispatcher.h"
#include "core/json_integer.h"
#include "core/logger.h"
#include "lua/lua_interface.h"
#include "net/ca_bundle.h"
#include "net/login_json.h"
#include "net/logins_in_flight.h"

namespace {

using json = nlohmann::json;

// Used by parseLoginResponse when a body fails to parse, and by describeFailure for a 200 that
// ends up with no message.
constexpr std::string_view InvalidJsonMessage = "Invalid response received from server (expected JSON).";

// The logins of this client, for the shutdown to cancel. Never destroyed: a pool task may still use it while
// static objects go at exit.
LoginsInFlight& clientLogins()
{
    // Function-local static initialisation is thread-safe, so tasks and the shutdown calling this
    // at once all get the same instance.
    static auto* const logins = new LoginsInFlight;
    return *logins;
}

// A copy of everything httpLogin was given, moved into the pool task so the task never reads the
// caller's strings or the object's fields.
struct LoginRequest
{
    std::string host;
    std::string path;
    uint16_t port = 0;
    std::string email;
    std::string password;
    std::string token;
    int32_t requestId = 0;
    bool allowHttp = false;
    uint64_t ticket = LoginsInFlight::Uncancellable;
};

// What the task hands to the logic thread.
struct LoginOutcome
{
    bool success = false;
    LoginResult result;
    std::string message; // failures only
    // -1 when no response arrived; otherwise the HTTP status, replaced by the body's errorCode
    // when it has one.
    int code = -1;       // failures only
};

// "errorCode" as the scripts receive it: an integer that fits, or a boolean. A fraction, a number out of range
// or any other type is malformed (the library's own conversion would cast it unchecked).
int errorCodeOf(const json& value)
{
    // true counts as 1 and false as 0, so {"errorCode": true} is a nonzero code that fails the
    // login.
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return stdext::jsonInt(value, "errorCode");
}

// Serves both httplib::Client and httplib::SSLClient through the same setters. An empty
// HttpResponse (ok false) means either a cancel or no response, and only the second case sets
// lastError.
template<typename Client>
LoginHttp::HttpResponse postLogin(Client& client, LoginResult& result, std::string_view scheme,
                                  const std::string& path, const std::string& body, uint64_t ticket)
{
    // Registers under the ticket before any socket exists, so a cancelAll from now on shuts the
    // socket and waits for this object's destructor.
    LoginsInFlight::Attempt attempt(clientLogins(), ticket);
    // A cancel that came before registration leaves this attempt out of the map, where no cancel
    // could reach its socket, so it sends nothing.
    if (attempt.cancelled())
        return {};
    client.set_connection_timeout(LoginHttp::ConnectTimeoutSeconds);
    client.set_read_timeout(LoginHttp::ReadTimeoutSeconds);
    // Every exchange is traced with secrets masked, on this worker thread.
    client.set_logger(&LoginHttp::logExchange);
    // Only the request below opens sockets through this client; the attempt outlives it.
    client.set_socket_options([&attempt](socket_t socket) { attempt.watchSocket(socket); });

    const httplib::Headers headers{{"User-Agent", "Mozilla/5.0"}};
    auto response = client.Post(path, headers, body, "application/json");
    // A missing response under a cancelled ticket is put down to the shutdown: lastError stays
    // untouched, and the task drops the outcome anyway.
    if (!response && clientLogins().isCancelled(ticket))
        return {}; // cut short by the shutdown: nobody hears of it
    if (!response) {
        result.lastError = fmt::format("Failed to connect to server ({}). Check the address and port.", scheme);
        g_logger.warning(fmt::format("{} error: {}", scheme, httplib::to_string(response.error())));
        return {};
    }
    // A non-200 still counts as received (ok true), with lastError such as "HTTP 403 - Forbidden";
    // runLogin and describeFailure decide what follows.
    if (response->status == 200) {
        g_logger.debug(fmt::format("{} status: HTTP {}", scheme, response->status));
    } else {
        result.lastError = fmt::format("HTTP {}", response->status);
        if (!response->reason.empty())
            result.lastError += " - " + response->reason;
        g_logger.warning(fmt::format("{} request returned HTTP {} {}", scheme, response->status, response->reason));
    }
    return {true, response->status, response->reason, response->body};
}

// The failure message and code of a final response that did not log in.
void describeFailure(const LoginHttp::HttpResponse& response, LoginOutcome& outcome)
{
    // No response at all: the message is whatever the transport step left in lastError.
    if (!response.ok) {
        outcome.message = outcome.result.lastError;
        outcome.code = -1;
        return;
    }
    // The body's errorMessage is used only when no message is set yet, but its errorCode always
    // replaces the status. For example, HTTP 403 with {"errorCode":3} gives code 3 and the message
    // "HTTP 403 - Forbidden".
    outcome.code = response.status;
    outcome.message = outcome.result.lastError;
    try {
        const json answer = parseLoginJson(response.body);
        if (outcome.message.empty())
            outcome.message = answer.value("errorMessage", std::string{});
        if (answer.contains("errorCode"))
            outcome.code = errorCodeOf(answer.at("errorCode"));
    } catch (const json::exception&) {
        // Not an error document: keep what the status said.
    }
    // Still no message: a 200 gets the invalid-JSON text, and any other code gets something like
    // "HTTP 502 - Unknown status" when the reason is empty.
    if (outcome.message.empty()) {
        if (outcome.code == 200)
            outcome.message = InvalidJsonMessage;
        else
            outcome.message = fmt::format("HTTP {} - {}", outcome.code,
                                          response.reason.empty() ? "Unknown status" : response.reason);
    }
}

LoginOutcome runLogin(const LoginRequest& request)
{
    LoginOutcome outcome;
    LoginResult& result = outcome.result;
    const bool loopback = isLoopbackHost(request.host);

    LoginHttp::HttpResponse response;
    // Plain HTTP first only when the scripts allow it and the host is loopback; any non-loopback
    // host always goes over TLS.
    if (request.allowHttp && loopback) {
        response = LoginHttp::loginHttpJson(result, request.host, request.path, request.port, request.email,
                                            request.password, request.token, request.ticket);
    } else {
        // Port 80 on a remote host becomes 443 for TLS: example.org:80 goes to 443, while
        // localhost:80 keeps 80.
        const uint16_t httpsPort = (!loopback && request.port == 80) ? 443 : request.port;
        response = LoginHttp::loginHttpsJson(result, request.host, request.path, httpsPort, request.email,
                                             request.password, request.token, request.ticket);
        // A loopback host that tried TLS falls back to plain HTTP on the same port after any
        // failure or non-200, and the second response replaces the first.
        if (loopback && (!response.ok || response.status != 200))
            response = LoginHttp::loginHttpJson(result, request.host, request.path, request.port, request.email,
                                                request.password, request.token, request.ticket);
    }

    // Success needs a response, status 200 and a complete answer; parseLoginResponse fills
    // session, worlds and characters of outcome.result.
    if (response.ok && response.status == 200 && LoginHttp::parseLoginResponse(result, response.body)) {
        outcome.success = true;
        return outcome;
    }
    describeFailure(response, outcome);
    return outcome;
}

} // namespace

bool isLoopbackHost(std::string_view host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

void LoginHttp::cancelPendingLogins() { clientLogins().cancelAll(); }

// Uses new directly because the constructor is private, which std::make_shared could not reach.
std::shared_ptr<LoginHttp> LoginHttp::create() { return std::shared_ptr<LoginHttp>(new LoginHttp); }

void LoginHttp::httpLogin(const std::string& host, const std::string& path, uint16_t port, const std::string& email,
                          const std::string& password, int32_t requestId, bool allowHttp, const std::string& token)
{
    // Cleared at once so the scripts see no stale error while the login runs; the other fields
    // keep the previous login's values until the event.
    m_result.lastError.clear();
    // The ticket is issued on the logic thread, so a cancelPendingLogins afterwards covers this
    // login even before its task starts.
    LoginRequest request{host, path, port, email, password, token, requestId, allowHttp,
                         clientLogins().issueTicket()};
    // A strong reference that keeps the object alive through the task and the event, even if the
    // scripts drop theirs.
    auto self = std::static_pointer_cast<LoginHttp>(shared_from_this());
    g_threadPool->detach([self, request = std::move(request)]() mutable {
        if (clientLogins().isCancelled(request.ticket))
            return;
        // Blocks this worker for the whole exchange, which is two attempts for a loopback host
        // that falls back.
        auto outcome = std::make_shared<LoginOutcome>(runLogin(request));
        // A login cancelled meanwhile has its answer dropped: the client is shutting down.
        if (clientLogins().isCancelled(request.ticket))
            return;
        // The reference moves into the event, so the object is normally let go on the logic thread, which
        // owns its Lua fields.
        g_dispatcher.addEvent([self = std::move(self), outcome, requestId = request.requestId] {
            // The four strings are replaced together, and Lua then receives the session, worlds
            // and characters as JSON text.
            self->m_result = std::move(outcome->result);
            if (outcome->success)
                g_lua.callGlobalField("EnterGame", "loginSuccess", requestId, self->m_result.session,
                                      self->m_result.worlds, self->m_result.characters);
            else
                g_lua.callGlobalField("EnterGame", "loginFailed", requestId, outcome->message, outcome->code);
        });
    });
}

std::string LoginHttp::buildLoginBody(const std::string& email, const std::string& password, const std::string& token,
                                      bool https)
{
    json body = {{"email", email}, {"password", password}, {"stayloggedin", true}, {"type", "login"}};
    // "token" carries any non-empty token, and "authenticatorToken" repeats it only over HTTPS:
    // token "123456" over HTTPS adds both members.
    if (!token.empty()) {
        body["token"] = token;
        if (https)
            body["authenticatorToken"] = token;
    }
    return body.dump();
}

LoginHttp::HttpResponse LoginHttp::loginHttpJson(LoginResult& result, const std::string& host, const std::string& path,
                                                 uint16_t port, const std::string& email, const std::string& password,
                                                 const std::string& token, uint64_t ticket)
{
    std::string body;
    try {
        body = buildLoginBody(email, password, token, false);
    } catch (const json::exception& e) {
        result.lastError = fmt::format("Failed to build the login request: {}", e.what());
        g_logger.warning(result.lastError);
        return {};
    }
    // A fresh client per attempt, so its socket hook and logger belong to this login alone.
    httplib::Client client(host, port);
    return postLogin(client, result, "HTTP", path, body, ticket);
}

LoginHttp::HttpResponse LoginHttp::loginHttpsJson(LoginResult& result, const std::string& host,
                                                  const std::string& path, uint16_t port, const std::string& email,
                                                  const std::string& password, const std::string& token,
                                                  uint64_t ticket)
{
    std::string body;
    try {
        body = buildLoginBody(email, password, token, true);
    } catch (const json::exception& e) {
        result.lastError = fmt::format("Failed to build the login request: {}", e.what());
        g_logger.warning(result.lastError);
        return {};
    }

    // The bundle is read anew for each HTTPS attempt.
    std::string pem;
    try {
        pem = ca_bundle::read();
    } catch (const std::exception& e) {
        result.lastError = fmt::format("Failed to read the CA bundle \"{}\": {}", ca_bundle::Path, e.what());
        g_logger.warning(result.lastError);
        return {};
    }
    X509_STORE* store = ca_bundle::makeStore(pem);
    if (!store) {
        result.lastError = fmt::format("No certificate found in the CA bundle \"{}\"", ca_bundle::Path);
        g_logger.warning(result.lastError);
        return {};
    }

    httplib::SSLClient client(host, port);
    client.set_ca_cert_store(store); // the client's TLS context takes ownership
    // Verification includes the host name check.
    client.enable_server_certificate_verification(true);
    return postLogin(client, result, "HTTPS", path, body, ticket);
}

bool LoginHttp::parseLoginResponse(LoginResult& result, const std::string& body)
{
    try {
        const json answer = parseLoginJson(body);
        // A nonzero errorCode ends the parse before anything else is checked, taking the body's
        // errorMessage or, failing that, the authenticator text.
        if (answer.is_object() && answer.contains("errorCode")) {
            // Anything but an integer that fits or a boolean throws and counts as a malformed answer.
            const int code = errorCodeOf(answer.at("errorCode"));
            if (code != 0) {
                result.lastError = answer.value("errorMessage", std::string("Authenticator token required."));
                g_logger.debug(fmt::format("Error code: {}, message: {}", code, result.lastError));
                return false;
            }
        }
        // Only the presence of session and playdata is checked here; their content goes on
        // untouched apart from re-serialising.
        if (!answer.is_object() || !answer.contains("session") || !answer.contains("playdata")) {
            result.lastError = "Missing session or playdata.";
            return false;
        }
        const json& playdata = answer.at("playdata");
        if (!playdata.is_object() || !playdata.contains("characters") || !playdata.contains("worlds")) {
            result.lastError = "Missing characters or worlds.";
            return false;
        }
        // dump() re-serialises compactly, so the scripts get equivalent JSON text rather than the
        // server's original bytes.
        result.session = answer.at("session").dump();
        result.characters = playdata.at("characters").dump();
        result.worlds = playdata.at("worlds").dump();
        return true;
    } catch (const json::exception&) {
        g_logger.warning("Failed to parse json response");
        result.lastError = std::string(InvalidJsonMessage);
        return false;
    }
}
