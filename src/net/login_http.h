// The account login that comes before the game connection. Scripts own a LoginHttp (shared pointer held by
// Lua) and call httpLogin on the logic thread; the exchange runs as one task on g_threadPool and its outcome
// reaches the scripts as one g_dispatcher event calling EnterGame.loginSuccess or EnterGame.loginFailed.
// The task keeps the object alive and works on its own LoginResult, which the event copies into the object
// on the logic thread just before calling Lua, so concurrent logins never share strings mid-flight. At exit
// cancelPendingLogins cuts the logins still running short, so the pool's join does not wait out a time-out.
// The blocking helpers (loginHttpJson, loginHttpsJson, parseLoginResponse) touch only the result they are
// given and may run on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lua/lua_object.h"

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

// What one login found out; the object shows the values of the most recent completed login.
struct LoginResult
{
    std::string characters; // JSON text of playdata.characters
    std::string worlds;     // JSON text of playdata.worlds
    std::string session;    // JSON text of session
    std::string lastError;
};

class LoginHttp : public LuaObject
{
public:
    // A dead host must not tie up a pool worker for minutes.
    static constexpr int ConnectTimeoutSeconds = 10;
    static constexpr int ReadTimeoutSeconds = 30;

    struct HttpResponse
    {
        bool ok = false;   // a response was received at all, whatever its status
        int32_t status = -1;
        std::string reason;
        std::string body;
    };

    static std::shared_ptr<LoginHttp> create();

    // Logic thread. Clears the last error and queues the login; returns at once.
    void httpLogin(const std::string& host, const std::string& path, uint16_t port, const std::string& email,
                   const std::string& password, int32_t requestId, bool allowHttp, const std::string& token);

    // Any thread; the shutdown calls it before it waits for the pool. Every login asked for so far ends
    // without its event: an attempt under way is cut off, one not begun never starts. Returns once none of
    // them still runs an attempt. Logins asked for later run as usual.
    static void cancelPendingLogins();

    // One blocking POST of the login body; sets result.lastError on failure. `ticket` is the login's, which
    // cancelPendingLogins can cut short (0: nothing can).
    static HttpResponse loginHttpJson(LoginResult& result, const std::string& host, const std::string& path,
                                      uint16_t port, const std::string& email, const std::string& password,
                                      const std::string& token, uint64_t ticket = 0);
    // As loginHttpJson over TLS, trusting only the certificates of "/cacert.pem" and checking the host name.
    static HttpResponse loginHttpsJson(LoginResult& result, const std::string& host, const std::string& path,
                                       uint16_t port, const std::string& email, const std::string& password,
                                       const std::string& token, uint64_t ticket = 0);
    // True for a complete successful answer (fills characters, worlds, session); else sets lastError.
    [[nodiscard]] static bool parseLoginResponse(LoginResult& result, const std::string& body);

    // The compact JSON request body. Throws nlohmann::json's type_error when a text is not valid UTF-8.
    static std::string buildLoginBody(const std::string& email, const std::string& password,
                                      const std::string& token, bool https);

    // Debug trace of one exchange with secrets masked (login_exchange_log.h); installed as the HTTP
    // client's logger, so it runs on the login's worker.
    static void logExchange(const httplib::Request& request, const httplib::Response& response);

    // Logic thread.
    const std::string& getCharacters() const { return m_result.characters; }
    const std::string& getWorlds() const { return m_result.worlds; }
    const std::string& getSession() const { return m_result.session; }
    const std::string& getLastError() const { return m_result.lastError; }

private:
    LoginHttp() = default;

    LoginResult m_result; // logic thread only
};

using LoginHttpPtr = std::shared_ptr<LoginHttp>;

// Exactly "127.0.0.1", "localhost", "::1" or "[::1]" (byte-exact).
bool isLoopbackHost(std::string_view host);
