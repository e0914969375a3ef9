/*
 * Drives LoginHttp end to end against a local LoginServer. httpLogin(host, path, port, email,
 * password, id, allowHttp, token) produces a result that reaches Lua's EnterGame.loginSuccess or
 * loginFailed through g_dispatcher, and the fixture's Lua stores it in a global outcome table.
 * Each test clears outcome, starts a login, polls the dispatcher until outcome is set, and reads
 * its fields back. Around that flow the tests pin down the JSON depth limit, the choice between
 * TLS and plain HTTP on loopback hosts, cancellation through LoginsInFlight tickets, CA-bundle
 * checks, and the body builder and response parser on their own.
 */
#include "net/login_http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "app/thread_pool.h"
#include "core/event_dispatcher.h"
#include "core/work_dir_fixture.h"
#include "net/closed_port.h"
#include "net/login_json.h"
#include "net/login_server_fixture.h"
#include "net/logins_in_flight.h"
#include "net/silent_server.h"
#include "net/test_certificate.h"

using testing::ElementsAre;
using testing::Field;
using testing::IsEmpty;

namespace {

class LoginHttpTest : public WorkDirTest
{
protected:
    void SetUp() override
    {
        WorkDirTest::SetUp();
        // The dispatcher must be ready before any login posts its result. The Lua callbacks
        // replace EnterGame, so each outcome is captured as data instead of running interface
        // code.
        g_dispatcher.init(1);
        runLua(R"(
            EnterGame = {}
            function EnterGame.loginSuccess(id, session, worlds, characters)
                outcome = { kind = "success", id = id, session = session, worlds = worlds, characters = characters }
            end
            function EnterGame.loginFailed(id, message, code)
                outcome = { kind = "failed", id = id, message = message, code = code }
            end
        )");
    }

    // Callers ASSERT on this, so a login that never answers stops the test instead of letting it
    // read nil fields.
    bool waitForOutcome() { return pollDispatcherUntil("outcome ~= nil"); }

    // A fresh LoginHttp for each test; one test drops this pointer while its login is still
    // pending.
    LoginHttpPtr login = LoginHttp::create();
    LoginServer server;
};

TEST_F(LoginHttpTest, SuccessReachesEnterGameWithTheJsonTexts)
{
    // session, worlds and characters reach Lua as compact JSON texts, not tables: the object
    // arrives as {"key":"abc"} and the empty array as "[]".
    server.answer(200, R"({"errorCode":0,"session":{"key":"abc"},)"
                       R"("playdata":{"characters":[{"name":"Knight"}],"worlds":[]}})");
    login->httpLogin("127.0.0.1", "/login.php", server.port(), "a@b.c", "pw", 7, true, "tok");
    ASSERT_TRUE(waitForOutcome());

    EXPECT_EQ(evalLua<std::string>("outcome.kind"), "success");
    EXPECT_EQ(evalLua<int>("outcome.id"), 7);
    EXPECT_EQ(evalLua<std::string>("outcome.session"), R"({"key":"abc"})");
    EXPECT_EQ(evalLua<std::string>("outcome.worlds"), "[]");
    EXPECT_EQ(evalLua<std::string>("outcome.characters"), R"([{"name":"Knight"}])");
    // The session text is also kept on the LoginHttp object, and a successful attempt leaves no
    // last error.
    EXPECT_EQ(login->getSession(), R"({"key":"abc"})");
    EXPECT_THAT(login->getLastError(), IsEmpty());

    // One plain HTTP POST, no TLS attempt first; the token goes alone over plain HTTP.
    EXPECT_THAT(server.received(),
                ElementsAre(AllOf(
                    Field(&LoginServer::Received::path, "/login.php"),
                    Field(&LoginServer::Received::body,
                          R"({"email":"a@b.c","password":"pw","stayloggedin":true,"token":"tok","type":"login"})"),
                    Field(&LoginServer::Received::contentType, "application/json"),
                    Field(&LoginServer::Received::userAgent, "Mozilla/5.0"))));
}

// One answer the server gives, with the message and code loginFailed must report for it.
struct FailureCase
{
    int status;
    std::string body;
    std::string message;
    int code;
};

TEST_F(LoginHttpTest, FailedAnswersReachLoginFailedWithMessageAndCode)
{
    const std::string invalid = "Invalid response received from server (expected JSON).";
    // On a 200, a valid non-zero integer errorCode fails the login with a non-empty errorMessage;
    // code 6 alone maps to a fixed text. With an empty message the text becomes "HTTP 6 - OK",
    // mixing the body's code with the 200's reason. Any other status reports its own status line
    // and keeps the body's code only if that code is a valid integer. A body that is not JSON, or
    // whose errorCode is not an integer in range (4294967302 is above 2^32), gives the
    // invalid-response text with the HTTP status as the code.
    const std::vector<FailureCase> cases = {
        {200, R"({"errorCode":6})", "Authenticator token required.", 6},
        {200, R"({"errorCode":3,"errorMessage":"Wrong password."})", "Wrong password.", 3},
        // An empty message falls through to the status line text with the body's code.
        {200, R"({"errorCode":6,"errorMessage":""})", "HTTP 6 - OK", 6},
        // The status line wins over the body's message; the body's code wins over the status.
        {401, R"({"errorCode":9,"errorMessage":"Bad account"})", "HTTP 401 - Unauthorized", 9},
        {503, "down", "HTTP 503 - Service Unavailable", 503},
        {200, "not json", invalid, 200},
        {200, R"({"errorCode":"6"})", invalid, 200},
        // Only an integer that fits is a code: a fraction or a number out of range makes the answer malformed.
        {200, R"({"errorCode":6.5})", invalid, 200},
        {200, R"({"errorCode":1e300})", invalid, 200},
        {200, R"({"errorCode":4294967302})", invalid, 200},
        {401, R"({"errorCode":2.5,"errorMessage":"Bad account"})", "HTTP 401 - Unauthorized", 401},
        {500, R"({"errorCode":-1e300})", "HTTP 500 - Internal Server Error", 500},
        {200, R"({"session":"abc"})", "Missing session or playdata.", 200},
        {200, R"({"session":"abc","playdata":{"worlds":[]}})", "Missing characters or worlds.", 200},
        {200, R"(["session","playdata"])", "Missing session or playdata.", 200},
    };
    // Ids count up so each outcome can be matched to its attempt. outcome is cleared before each
    // case so the wait cannot pick up the previous answer.
    int requestId = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        runLua("outcome = nil");
        server.answer(c.status, c.body);
        login->httpLogin("localhost", "/", server.port(), "a@b.c", "pw", ++requestId, true, "");
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(evalLua<std::string>("outcome.kind"), "failed");
        EXPECT_EQ(evalLua<int>("outcome.id"), requestId);
        EXPECT_EQ(evalLua<std::string>("outcome.message"), c.message);
        EXPECT_EQ(evalLua<int>("outcome.code"), c.code);
    }
}

// Brackets nested this deep overflow any recursive walk of the parsed value.
std::string nested(size_t depth, const std::string& inner = "1")
{
    // For example, nested(2) gives "[[1]]": depth brackets on each side of inner.
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST_F(LoginHttpTest, DeeplyNestedAnswersAreMalformedAndTheClientRunsOn)
{
    const std::string invalid = "Invalid response received from server (expected JSON).";
    // 65000 levels of nesting go into the session, into errorCode, and into errorCode behind a
    // 401, where the status line still wins.
    const std::string deep = nested(65000);
    const std::vector<FailureCase> cases = {
        {200, R"({"session":)" + deep + R"(,"playdata":{"characters":[],"worlds":[]}})", invalid, 200},
        {200, R"({"errorCode":)" + deep + "}", invalid, 200},
        {401, R"({"errorMessage":"x","errorCode":)" + deep + "}", "HTTP 401 - Unauthorized", 401},
    };
    int requestId = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        runLua("outcome = nil");
        server.answer(c.status, c.body);
        login->httpLogin("localhost", "/", server.port(), "a@b.c", "pw", ++requestId, true, "");
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(evalLua<std::string>("outcome.message"), c.message);
        EXPECT_EQ(evalLua<int>("outcome.code"), c.code);
    }

    // A normal login after the deep answers must still succeed, which shows the client kept
    // working after them.
    runLua("outcome = nil");
    server.answer(200, R"({"session":"s","playdata":{"characters":[],"worlds":[]}})");
    login->httpLogin("localhost", "/", server.port(), "a@b.c", "pw", ++requestId, true, "");
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(evalLua<std::string>("outcome.kind"), "success");
}

TEST(LoginJson, NestingIsBoundedAtTheLimit)
{
    // Exactly MaxLoginJsonDepth levels parse and dump back unchanged, and one more level throws.
    // The enclosing object counts as a level, so an object around a Max-deep array also throws.
    EXPECT_EQ(parseLoginJson(nested(MaxLoginJsonDepth)).dump(), nested(MaxLoginJsonDepth));
    EXPECT_THROW((void)parseLoginJson(nested(MaxLoginJsonDepth + 1)), nlohmann::json::parse_error);
    EXPECT_THROW((void)parseLoginJson("{\"a\":" + nested(MaxLoginJsonDepth) + "}"), nlohmann::json::parse_error);
    // A truncated document throws the same parse_error type as the depth limit.
    EXPECT_THROW((void)parseLoginJson("[1,"), nlohmann::json::parse_error);
}

TEST_F(LoginHttpTest, ClosedPortFailsWithMinusOne)
{
    // A connection failure reports code -1, not an HTTP status. The message names plain HTTP
    // because allowHttp is true, and the same text becomes the last error.
    login->httpLogin("127.0.0.1", "/", closedPort(), "a@b.c", "pw", 3, true, "");
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(evalLua<std::string>("outcome.message"),
              "Failed to connect to server (HTTP). Check the address and port.");
    EXPECT_EQ(evalLua<int>("outcome.code"), -1);
    EXPECT_EQ(login->getLastError(), "Failed to connect to server (HTTP). Check the address and port.");
}

TEST_F(LoginHttpTest, LoopbackWithoutAllowHttpFallsBackToPlainHttp)
{
    // No "/cacert.pem" in the work directory: the TLS attempt fails before connecting, then plain HTTP
    // on the same port answers.
    server.answer(200, R"({"session":"s","playdata":{"characters":[],"worlds":[]}})");
    login->httpLogin("127.0.0.1", "/", server.port(), "a@b.c", "pw", 4, false, "tok");
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(evalLua<std::string>("outcome.kind"), "success");
    EXPECT_EQ(evalLua<std::string>("outcome.session"), R"("s")");
    EXPECT_THAT(server.received(), ElementsAre(Field(&LoginServer::Received::body,
                                                     R"({"email":"a@b.c","password":"pw","stayloggedin":true,)"
                                                     R"("token":"tok","type":"login"})")));
}

TEST_F(LoginHttpTest, PendingLoginOutlivesItsLastOwner)
{
    server.answer(200, R"({"session":"s","playdata":{"characters":[],"worlds":[]}})");
    std::weak_ptr<LoginHttp> watch = login;
    login->httpLogin("127.0.0.1", "/", server.port(), "a@b.c", "pw", 6, true, "");
    // The only outside reference is dropped while the login runs. The outcome still arrives, and
    // afterwards the weak pointer has expired: the pending work kept the object alive and let go
    // of it after delivering.
    login.reset();
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(evalLua<std::string>("outcome.kind"), "success");
    EXPECT_TRUE(watch.expired());
}

TEST_F(LoginHttpTest, CancelledLoginsEndWithoutAnAnswer)
{
    // Over plain HTTP the attempt waits for an answer; with TLS first it is stuck in the handshake.
    const TestCertificate certificate("IP:127.0.0.1");
    std::ofstream(dir / "cacert.pem") << certificate.pem();
    for (const bool allowHttp : {true, false}) {
        SCOPED_TRACE(allowHttp ? "plain HTTP" : "TLS first");
        SilentServer silent;
        runLua("outcome = nil");
        login->httpLogin("127.0.0.1", "/", silent.port(), "a@b.c", "pw", 9, allowHttp, "");
        // Waiting for the first bytes ensures the attempt is in flight, either sending or in the
        // handshake, before it is cancelled.
        ASSERT_TRUE(silent.awaitBytes(std::chrono::seconds(20)));

        // Cancel first, then let every worker finish, then run whatever they posted; no callback
        // may have been queued.
        LoginHttp::cancelPendingLogins();
        g_threadPool->waitForIdle();
        g_dispatcher.poll();
        EXPECT_TRUE(evalLua<bool>("outcome == nil"));
        // The plain fallback after the TLS attempt never started.
        EXPECT_EQ(silent.connections(), 1);
    }

    // A login asked for afterwards runs as usual.
    server.answer(200, R"({"session":"s","playdata":{"characters":[],"worlds":[]}})");
    login->httpLogin("127.0.0.1", "/", server.port(), "a@b.c", "pw", 10, true, "");
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(evalLua<std::string>("outcome.kind"), "success");
}

TEST(LoginsInFlight, CancelReachesTheTicketsIssuedBeforeIt)
{
    LoginsInFlight logins;
    const uint64_t first = logins.issueTicket();
    const uint64_t second = logins.issueTicket();
    // cancelAll reaches the tickets issued before it and none issued later. Uncancellable is never
    // reported as cancelled, and an Attempt answers for its own ticket.
    logins.cancelAll(); // nothing runs: returns at once
    const uint64_t later = logins.issueTicket();

    EXPECT_TRUE(logins.isCancelled(first));
    EXPECT_TRUE(logins.isCancelled(second));
    EXPECT_FALSE(logins.isCancelled(later));
    EXPECT_FALSE(logins.isCancelled(LoginsInFlight::Uncancellable));
    EXPECT_TRUE(LoginsInFlight::Attempt(logins, second).cancelled());
    EXPECT_FALSE(LoginsInFlight::Attempt(logins, later).cancelled());
    EXPECT_FALSE(LoginsInFlight::Attempt(logins, LoginsInFlight::Uncancellable).cancelled());
}

struct TlsCase
{
    std::string serverAltNames;
    bool trustServerCertificate;
    std::string kind;
};

// 127.0.0.2 reaches this machine but is not a loopback host for the login: one TLS attempt, no plain fallback.
TEST_F(LoginHttpTest, HttpsTrustsOnlyTheCaBundleAndChecksTheHostName)
{
    // Every server listens on 127.0.0.2. A login succeeds only if the certificate is trusted by
    // cacert.pem and names the host dialled.
    const std::vector<TlsCase> cases = {
        {"IP:127.0.0.2", true, "success"},
        {"IP:127.0.0.2", false, "failed"}, // signed by nobody the bundle knows
        {"IP:127.0.0.9", true, "failed"},  // trusted, but made out for another address
    };
    // A separately generated certificate with the same alt name; it becomes the bundle when the
    // server's own certificate should be untrusted.
    const TestCertificate stranger("IP:127.0.0.2");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverAltNames + (c.trustServerCertificate ? " trusted" : " untrusted"));
        const TestCertificate certificate(c.serverAltNames);
        // The bundle is rewritten before the server starts and the login begins, so each case runs
        // against its own bundle.
        std::ofstream(dir / "cacert.pem") << (c.trustServerCertificate ? certificate.pem() : stranger.pem());
        LoginServer tls(std::make_unique<httplib::SSLServer>(certificate.cert(), certificate.key()), "127.0.0.2");
        tls.answer(200, R"({"session":"s","playdata":{"characters":[],"worlds":[]}})");

        runLua("outcome = nil");
        login->httpLogin("127.0.0.2", "/login", tls.port(), "a@b.c", "pw", 5, true, "tok");
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(evalLua<std::string>("outcome.kind"), c.kind);
        if (c.kind == "success") {
            // Over TLS the token is sent both as authenticatorToken and as token, unlike over
            // plain HTTP.
            EXPECT_THAT(tls.received(), ElementsAre(Field(&LoginServer::Received::body,
                                                          R"({"authenticatorToken":"tok","email":"a@b.c",)"
                                                          R"("password":"pw","stayloggedin":true,"token":"tok",)"
                                                          R"("type":"login"})")));
        } else {
            EXPECT_EQ(evalLua<std::string>("outcome.message"),
                      "Failed to connect to server (HTTPS). Check the address and port.");
            EXPECT_EQ(evalLua<int>("outcome.code"), -1);
            // A rejected certificate fails before any request reaches the handler, with code -1
            // and the HTTPS message.
            EXPECT_THAT(tls.received(), IsEmpty());
        }
    }
}

TEST(LoginHttpBody, IsCompactJsonWithKeysInByteOrder)
{
    // An empty token leaves out both token keys; a non-empty one adds authenticatorToken and token
    // with the same value.
    EXPECT_EQ(LoginHttp::buildLoginBody("a@b.c", "pw", "", true),
              R"({"email":"a@b.c","password":"pw","stayloggedin":true,"type":"login"})");
    EXPECT_EQ(LoginHttp::buildLoginBody("a@b.c", "pw", "123", true),
              R"({"authenticatorToken":"123","email":"a@b.c","password":"pw","stayloggedin":true,)"
              R"("token":"123","type":"login"})");
    // The quote is escaped and non-ASCII text stays raw UTF-8; stayloggedin comes out true
    // although false was passed.
    EXPECT_EQ(LoginHttp::buildLoginBody("ü@b.c", "p\"w", "", false),
              R"({"email":"ü@b.c","password":"p\"w","stayloggedin":true,"type":"login"})");
}

TEST(LoginHttpBody, InvalidUtf8CredentialsFailTheAttemptWithoutSending)
{
    LoginResult result;
    // The closed port would make any send fail with a connect error. Getting the build-error text
    // instead shows the request was refused before connecting.
    const auto response = LoginHttp::loginHttpJson(result, "127.0.0.1", "/", closedPort(), "a\xff", "pw", "");
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.status, -1);
    EXPECT_THAT(result.lastError, testing::HasSubstr("Failed to build the login request"));
}

TEST(LoginHttpParse, StoresCompactJsonTextsOfAnyType)
{
    LoginResult result;
    // An errorCode of false does not count as a failure here. session, characters and worlds are
    // each kept as their compact dump whatever their JSON type, so the string keeps its quotes.
    ASSERT_TRUE(LoginHttp::parseLoginResponse(
        result, R"({ "errorCode": false, "session": "abc", "playdata": { "characters": {}, "worlds": [1, 2] } })"));
    EXPECT_EQ(result.session, R"("abc")");
    EXPECT_EQ(result.characters, "{}");
    EXPECT_EQ(result.worlds, "[1,2]");
}

TEST(LoginHttp, LoopbackHostsAreByteExact)
{
    for (const char* host : {"127.0.0.1", "localhost", "::1", "[::1]"})
        EXPECT_TRUE(isLoopbackHost(host)) << host;
    for (const char* host : {"LOCALHOST", "127.0.0.2", "0:0:0:0:0:0:0:1", "example.com", ""})
        EXPECT_FALSE(isLoopbackHost(host)) << host;
}

} // namespace
