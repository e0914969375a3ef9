/*
 * Drives the Http client against local test servers and checks what Lua scripts and servers see.
 * Each test issues requests, polls the event dispatcher until the recorded script call-outs
 * arrive, and compares them with the requests the servers logged. The fixture starts the
 * dispatcher, writes the test certificate to cacert.pem in the work directory, loads a script that
 * turns every g_http callback into one "name|arg|..." string in the Lua table events, and then
 * starts the client. Teardown stops the client before draining the dispatcher. Tests that make
 * several requests reset events between them, so each wait counts only fresh events.
 */
#include "net/http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "core/crypt.h"
#include "core/event_dispatcher.h"
#include "core/work_dir_fixture.h"
#include "net/closed_port.h"
#include "net/http_test_server.h"
#include "net/test_certificate.h"
#include "net/websocket_echo_server.h"
#include "support/log_history.h"

using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

namespace {

// Every g_http call-out lands in `events` as one "name|arg|arg..." text.
constexpr std::string_view RecordingScript = R"(
    events = {}
    g_http = {}
    for _, name in ipairs({ "onGet", "onPost", "onDownload", "onGetProgress", "onPostProgress",
                            "onDownloadProgress", "onWsOpen", "onWsMessage", "onWsClose", "onWsError" }) do
        g_http[name] = function(...)
            local parts = { name }
            for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
            events[#events + 1] = table.concat(parts, "|")
        end
    end
    function countEvents(prefix)
        local count = 0
        for _, text in ipairs(events) do
            if text:sub(1, #prefix) == prefix then count = count + 1 end
        end
        return count
    end
)";

class HttpTest : public WorkDirTest
{
protected:
    void SetUp() override
    {
        WorkDirTest::SetUp();
        // The dispatcher must be ready before the client starts, because results reach scripts
        // through it and every test waits by polling it.
        g_dispatcher.init(1);
        // The PEM goes into the work directory before the client starts, so the HTTPS servers
        // built from this certificate can be reached while servers with any other certificate
        // fail.
        std::ofstream(dir / "cacert.pem") << certificate.pem();
        // g_http and events must exist before any request can finish and call into the script.
        runLua(RecordingScript);
        http.init();
    }

    void TearDown() override
    {
        http.terminate();
        g_dispatcher.poll(); // leftovers must not reach the next test's script
        WorkDirTest::TearDown();
    }

    // Reads the Lua table one entry at a time, from 1 to its length, so the result keeps recording
    // order and is empty when nothing has been recorded.
    std::vector<std::string> events()
    {
        std::vector<std::string> texts;
        const int count = evalLua<int>("#events");
        for (int i = 1; i <= count; ++i)
            texts.push_back(evalLua<std::string>("events[" + std::to_string(i) + "]"));
        return texts;
    }

    // Until `count` events start with `prefix`.
    bool waitForEvents(const std::string& prefix, int count = 1)
    {
        // For prefix "onGet|" and count 2 this evaluates countEvents("onGet|") >= 2. The prefix is
        // pasted between double quotes as it stands, so it must not contain a quote.
        return pollDispatcherUntil("countEvents(\"" + prefix + "\") >= " + std::to_string(count));
    }

    const TestCertificate certificate{"IP:127.0.0.1"};
    // Declared before http, so the server outlives the client when the fixture is destroyed,
    // because members are destroyed in reverse order.
    HttpTestServer server;
    Http http;
};

// Ids are handed out in call order starting at 1. Waiting only for the download's event is enough,
// because the server must see the three paths in call order, so the get and post have already
// finished.
TEST_F(HttpTest, RequestsRunInOrderWithIdsCountingFromOne)
{
    // The same five bytes that /file.bin serves. The download event ends with their CRC32 instead
    // of a body.
    const std::string file = std::string("\x00\x01\x02\xff\n", 5);
    EXPECT_EQ(http.get(server.url("/hello"), 0), 1);
    EXPECT_EQ(http.post(server.url("/echo"), "a=1&b=2", 0, false, false), 2);
    EXPECT_EQ(http.download(server.url("/file.bin"), "/file.bin", 0), 3);
    ASSERT_TRUE(waitForEvents("onDownload|"));

    // Event fields are name, id, url, error text and body. A success has an empty error, which
    // shows as "||".
    EXPECT_THAT(events(), Contains("onGet|1|" + server.url("/hello") + "||hello"));
    EXPECT_THAT(events(), Contains("onPost|2|" + server.url("/echo") + "||a=1&b=2"));
    EXPECT_THAT(events(), Contains("onDownload|3|" + server.url("/file.bin") + "||/file.bin|" +
                                   Crypt::crc32(file, false)));
    EXPECT_THAT(server.received(), ElementsAre(Field(&HttpTestServer::Received::path, "/hello"),
                                               Field(&HttpTestServer::Received::path, "/echo"),
                                               Field(&HttpTestServer::Received::path, "/file.bin")));
}

TEST_F(HttpTest, FailuresReachScriptsWithTheirErrorTextAndBody)
{
    struct Case
    {
        std::string url;
        std::string expected; // the onGet event after its id
    };
    // A port with no listener, so the connection is refused and the error text is "Connection"
    // with an empty body.
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    // HTTP error statuses arrive as http_status::N and still carry the body. The redirect from
    // /moved ends in a plain success. Other schemes fail before anything is sent, with the URL
    // parser's reason in the error text.
    const std::vector<Case> cases = {
        {server.url("/missing"), server.url("/missing") + "|http_status::404|x"},
        {server.url("/fail"), server.url("/fail") + "|http_status::500|boom"},
        {server.url("/moved"), server.url("/moved") + "||hello"}, // redirects are followed
        {refused, refused + "|Connection|"},
        {"ftp://127.0.0.1/", "ftp://127.0.0.1/|Invalid URL 'ftp://127.0.0.1/': unknown scheme 'ftp'|"},
        {"ws://127.0.0.1/", "ws://127.0.0.1/|Invalid URL 'ws://127.0.0.1/': unknown scheme 'ws'|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Clearing events makes waitForEvents count only this case's result and not those of
        // earlier cases.
        runLua("events = {}");
        const int32_t id = http.get(c.url, 0);
        ASSERT_TRUE(waitForEvents("onGet|"));
        EXPECT_THAT(events(), Contains("onGet|" + std::to_string(id) + "|" + c.expected));
    }
}

TEST_F(HttpTest, HeadersFollowUserAgentCustomAndPostOrder)
{
    // The user agent and custom headers apply to every request made after they are set.
    http.setUserAgent("agent/1");
    http.addCustomHeader("X-Extra", "1");
    http.addCustomHeader("content-type", "text/custom");
    // This get goes out before the user-agent override below is added, so the server sees agent/1
    // on it.
    http.get(server.url("/hello"), 5);
    http.addCustomHeader("user-agent", "agent/2"); // names compare without regard to case
    // A true fourth argument makes the post send Content-Type application/json. That replaces the
    // custom text/custom, and the header appears only once.
    http.post(server.url("/echo"), "{}", 5, true, false);
    ASSERT_TRUE(waitForEvents("onPost|"));

    const auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    const auto header = [](const HttpTestServer::Received& r, const char* name) {
        const auto found = r.headers.find(name); // names compare without regard to case
        return found == r.headers.end() ? std::string("(none)") : found->second;
    };
    EXPECT_EQ(header(received[0], "User-Agent"), "agent/1");
    EXPECT_EQ(header(received[0], "X-Extra"), "1");
    EXPECT_EQ(header(received[1], "User-Agent"), "agent/2");
    EXPECT_EQ(header(received[1], "Content-Type"), "application/json"); // post's own wins
    EXPECT_EQ(header(received[1], "Accept"), "*/*");
    EXPECT_EQ(received[1].headers.count("Content-Type"), 1u);
    EXPECT_EQ(received[1].body, "{}");
}

// Each refused text leaves the earlier setting in force, so the request still carries agent/1 and
// none of the refused headers.
TEST_F(HttpTest, HeaderTextsWithLineBreaksOrNulAreRefused)
{
    http.setUserAgent("agent/1");
    // The mark only captures logs from this point on, so the accepted first setUserAgent is not in
    // the list.
    const LogMark mark;
    http.setUserAgent("agent/2\r\nX-Injected: agent");
    http.addCustomHeader("X-Value", "1\r\nX-Injected: value");
    http.addCustomHeader("X-Name\nX-Injected", "2");
    // The explicit length keeps the embedded NUL: "X-Nul" is 5 bytes, the NUL 1 and "X-Injected"
    // 10, giving 16.
    http.addCustomHeader(std::string("X-Nul\0X-Injected", 16), "3");
    http.addCustomHeader("X-Cut", std::string("4\0", 2));
    http.addCustomHeader("X-Fine", "5");
    EXPECT_THAT(mark.texts(Fw::LogWarning),
                ElementsAre("Http::setUserAgent refused \"agent/2??X-Injected: agent\": it contains a line "
                            "break or NUL",
                            HasSubstr("header \"X-Value\""), HasSubstr("header \"X-Name?X-Injected\""),
                            HasSubstr("header \"X-Nul?X-Injected\""), HasSubstr("header \"X-Cut\"")));

    http.get(server.url("/hello"), 5);
    ASSERT_TRUE(waitForEvents("onGet|"));
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    const httplib::Headers& headers = received[0].headers;
    EXPECT_EQ(headers.count("X-Injected"), 0u);
    for (const char* refused : {"X-Value", "X-Name", "X-Nul", "X-Cut"})
        EXPECT_EQ(headers.count(refused), 0u) << refused;
    EXPECT_THAT(headers, Contains(std::pair<const std::string, std::string>("X-Fine", "5")));
    EXPECT_THAT(headers, Contains(std::pair<const std::string, std::string>("User-Agent", "agent/1")));
}

// Authorization and Cookie reach only the origin they were set for, while other custom headers
// follow every hop of a redirect.
TEST_F(HttpTest, CredentialsStayWithTheOriginTheyWereSetFor)
{
    HttpTestServer otherPort;
    std::string otherHostSamePort = server.url("/hello");
    otherHostSamePort.replace(otherHostSamePort.find("127.0.0.1"), 9, "localhost");
    struct Case
    {
        std::string target;       // where /redirect sends the request
        bool credentialsAtTheEnd; // whether the last request carries them
    };
    const std::vector<Case> cases = {
        {server.url("/hello"), true},
        {otherPort.url("/hello"), false},
        {otherHostSamePort, false},
        // Having left, the chain does not take them up again on its way back.
        {otherPort.url("/redirect%3Fto%3D" + server.url("/hello")), false},
    };
    http.addCustomHeader("Authorization", "Bearer secret");
    http.addCustomHeader("cookie", "session=1");
    http.addCustomHeader("X-Extra", "1");
    const auto header = [](const HttpTestServer::Received& r, const char* name) {
        const auto found = r.headers.find(name);
        return found == r.headers.end() ? std::string("(none)") : found->second;
    };
    // What each server received since a count of its requests.
    const auto since = [](HttpTestServer& s, size_t count) {
        auto received = s.received();
        // Drops the first count entries. min keeps the erase in range when the count exceeds the
        // list.
        received.erase(received.begin(), received.begin() + static_cast<long>(std::min(count, received.size())));
        return received;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        runLua("events = {}");
        // Servers keep every request across cases, so each case remembers how many requests were
        // there before it began.
        const size_t seenHere = server.received().size();
        const size_t seenThere = otherPort.received().size();
        const std::string url = server.url("/redirect?to=" + c.target);
        const int32_t id = http.get(url, 5);
        ASSERT_TRUE(waitForEvents("onGet|"));
        // A progress event may come first, depending on how the answer's bytes arrive.
        EXPECT_THAT(events(), Contains("onGet|" + std::to_string(id) + "|" + url + "||hello"));

        std::vector<HttpTestServer::Received> all = since(server, seenHere);
        ASSERT_FALSE(all.empty());
        // The first request went to the origin the script named.
        EXPECT_EQ(all.front().path, "/redirect");
        EXPECT_EQ(header(all.front(), "Authorization"), "Bearer secret");
        EXPECT_EQ(header(all.front(), "Cookie"), "session=1");
        const auto there = since(otherPort, seenThere);
        all.insert(all.end(), there.begin(), there.end());
        // The server's requests come first in the list, then otherPort's, so the search finds
        // /hello wherever the chain ended.
        const auto hello = std::find_if(all.begin(), all.end(), [](const auto& r) { return r.path == "/hello"; });
        ASSERT_NE(hello, all.end());
        EXPECT_EQ(header(*hello, "Authorization"), c.credentialsAtTheEnd ? "Bearer secret" : "(none)");
        EXPECT_EQ(header(*hello, "Cookie"), c.credentialsAtTheEnd ? "session=1" : "(none)");
        EXPECT_EQ(header(*hello, "X-Extra"), "1") << "other headers follow the redirect";
    }
}

// The chain stops at the downgrade. The error text names both URLs, the body is empty, and the
// plain server is never contacted.
TEST_F(HttpTest, RedirectFromHttpsToHttpIsRefused)
{
    HttpTestServer secure(std::make_unique<httplib::SSLServer>(certificate.cert(), certificate.key()));
    http.addCustomHeader("Authorization", "Bearer secret");
    const std::string url = secure.url("/redirect?to=" + server.url("/hello"));
    const int32_t id = http.get(url, 5);
    ASSERT_TRUE(waitForEvents("onGet|"));
    EXPECT_THAT(events(), ElementsAre("onGet|" + std::to_string(id) + "|" + url +
                                      "|Refused redirect from https to http: " + url + " -> " +
                                      server.url("/hello") + "|"));
    EXPECT_THAT(secure.received(), ElementsAre(Field(&HttpTestServer::Received::path, "/redirect")));
    EXPECT_THAT(server.received(), IsEmpty());
}

TEST_F(HttpTest, DownloadIsCachedUnderItsPathWithoutTheLeadingSlash)
{
    // The bytes /file.bin serves.
    const std::string file = std::string("\x00\x01\x02\xff\n", 5);
    // The leading slash is dropped from the cache key, yet both spellings find the entry, and the
    // file lands under /downloads/.
    http.download(server.url("/file.bin"), "/saved.bin", 0);
    ASSERT_TRUE(waitForEvents("onDownload|"));
    ASSERT_NE(http.getFile("saved.bin"), nullptr);
    ASSERT_NE(http.getFile("/saved.bin"), nullptr);
    EXPECT_EQ(http.getFile("saved.bin")->response, file);
    EXPECT_EQ(g_resources.readFileContents("/downloads/saved.bin"), file);

    // A failed download to the same path leaves the older file in place.
    runLua("events = {}");
    // A failed download reports the error, the path and the CRC32 of the error body "boom", and
    // keeps the earlier cached file.
    const int32_t id = http.download(server.url("/fail"), "saved.bin", 0);
    ASSERT_TRUE(waitForEvents("onDownload|"));
    // A progress event may come first, depending on how the answer's bytes arrive.
    EXPECT_THAT(events(), Contains("onDownload|" + std::to_string(id) + "|" + server.url("/fail") +
                                   "|http_status::500|saved.bin|" + Crypt::crc32("boom", false)));
    EXPECT_EQ(http.getFile("saved.bin")->response, file);

    // Once the cache lets go, nothing else holds the download.
    const std::weak_ptr<HttpResult> cached = http.getFile("saved.bin");
    http.terminate();
    EXPECT_EQ(http.getFile("saved.bin"), nullptr);
    EXPECT_TRUE(cached.expired());
}

TEST_F(HttpTest, ProgressArrivesWhileTheTransferRuns)
{
    // /stalled sends half its body and then waits for release(), so a progress event can only
    // arrive while the transfer is still running.
    const int32_t id = http.get(server.url("/stalled"), 5);
    ASSERT_TRUE(waitForEvents("onGetProgress|"));
    server.release();
    ASSERT_TRUE(waitForEvents("onGet|"));

    const auto all = events();
    EXPECT_THAT(all.front(), StartsWith("onGetProgress|" + std::to_string(id) + "|" + server.url("/stalled") + "|"));
    EXPECT_THAT(all.back(), StartsWith("onGet|" + std::to_string(id) + "|" + server.url("/stalled") + "||aaa"));
    int previous = 0;
    // Stops before the last event, the final onGet. Every earlier one is a progress event whose
    // last field must never decrease or exceed 100.
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        // Takes the field after the last '|': "onGetProgress|1|url|50" gives 50.
        const int progress = std::stoi(all[i].substr(all[i].rfind('|') + 1));
        EXPECT_GE(progress, previous);
        EXPECT_LE(progress, 100);
        previous = progress;
    }
}

// The server is never released here. Its destructor releases the half-sent answer when the test
// ends.
TEST_F(HttpTest, CancelledDownloadReportsCanceledAndNoMoreProgress)
{
    const int32_t id = http.download(server.url("/stalled"), "big.bin", 5);
    ASSERT_TRUE(waitForEvents("onDownloadProgress|"));
    EXPECT_THAT(events().front(), StartsWith("onDownloadProgress|" + std::to_string(id) + "|"));
    EXPECT_TRUE(http.cancel(id));
    // Counted right after cancel. Everything recorded later must be the single canceled result, so
    // no progress follows the cancel and no file is cached.
    const size_t before = events().size();
    ASSERT_TRUE(waitForEvents("onDownload|"));

    const auto all = events();
    EXPECT_THAT(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
                ElementsAre(StartsWith("onDownload|" + std::to_string(id) + "|" + server.url("/stalled") +
                                       "|canceled|big.bin|")));
    EXPECT_EQ(http.getFile("big.bin"), nullptr);
}

// The stranger's certificate is not in cacert.pem. Its request fails during the handshake, so that
// server records nothing, and the error field is not empty, so the event has no "||".
TEST_F(HttpTest, HttpsTrustsOnlyTheCaBundle)
{
    const TestCertificate stranger("IP:127.0.0.1");
    HttpTestServer trusted(std::make_unique<httplib::SSLServer>(certificate.cert(), certificate.key()));
    HttpTestServer untrusted(std::make_unique<httplib::SSLServer>(stranger.cert(), stranger.key()));

    const int32_t good = http.get(trusted.url("/hello"), 5);
    const int32_t bad = http.get(untrusted.url("/hello"), 5);
    ASSERT_TRUE(waitForEvents("onGet|", 2));
    EXPECT_THAT(events(), Contains("onGet|" + std::to_string(good) + "|" + trusted.url("/hello") + "||hello"));
    EXPECT_THAT(events(), Contains(AllOf(StartsWith("onGet|" + std::to_string(bad) + "|" + untrusted.url("/hello") +
                                                    "|"),
                                         Not(HasSubstr("||")))));
    EXPECT_THAT(untrusted.received(), IsEmpty());
}

// With the fixture's client running, SIGPIPE is ignored, so writing to a closed socket gives an
// error instead of killing the process.
TEST_F(HttpTest, APeerThatHasGoneCannotEndTheProcess)
{
    struct sigaction action = {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
}

TEST_F(HttpTest, RefusedCallsLogAndReturnMinusOne)
{
    // Never initialised, so every request call is refused with -1 and an error log, in call order.
    Http stopped;
    // The empty-data post is refused for that reason rather than for the stopped client.
    EXPECT_EQ(stopped.post("http://x/", "", 0, false, false), -1);
    EXPECT_EQ(stopped.get("http://x/", 0), -1);
    EXPECT_EQ(stopped.download("http://x/", "f", 0), -1);
    EXPECT_EQ(stopped.ws("ws://x/", 0), -1);
    EXPECT_THAT(logged(Fw::LogError),
                ElementsAre("Invalid post request for http://x/, empty data, use get instead",
                            "Http::get called while the client is not running (http://x/)",
                            "Http::download called while the client is not running (http://x/)",
                            "Http::ws called while the client is not running (ws://x/)"));

    // Unknown ids are harmless.
    EXPECT_FALSE(http.wsSend(42, "hi"));
    EXPECT_TRUE(http.wsClose(42));
    EXPECT_TRUE(http.cancel(42));

    // After terminate, requests are refused, and polling delivers nothing to the script.
    http.terminate();
    EXPECT_EQ(http.get(server.url("/hello"), 0), -1);
    g_dispatcher.poll();
    EXPECT_THAT(events(), IsEmpty());
}

TEST_F(HttpTest, WebSocketEventsArriveInOrderAndTheSocketIsForgottenAfterItsClose)
{
    // This echo server hides the fixture's HTTP server inside the test.
    WebSocketEchoServer server;
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/";
    http.setUserAgent("agent/ws");
    http.addCustomHeader("X-Extra", "1");
    const int32_t id = http.ws(url, 0);
    const std::string prefix = std::to_string(id) + "|";
    ASSERT_TRUE(waitForEvents("onWsOpen|"));
    EXPECT_TRUE(http.wsSend(id, "hello"));
    // The reply to "headers" must show the handshake's User-Agent and custom header, so both are
    // sent when the socket opens.
    EXPECT_TRUE(http.wsSend(id, "headers"));
    ASSERT_TRUE(waitForEvents("onWsMessage|", 2));
    EXPECT_TRUE(http.wsClose(id));
    ASSERT_TRUE(waitForEvents("onWsClose|"));

    const auto all = events();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], "onWsOpen|" + prefix + "code::websocket_open");
    EXPECT_EQ(all[1], "onWsMessage|" + prefix + "hello");
    EXPECT_THAT(all[2], AllOf(StartsWith("onWsMessage|" + prefix), HasSubstr("User-Agent: agent/ws"),
                              HasSubstr("X-Extra: 1")));
    EXPECT_EQ(all[3], "onWsClose|" + prefix + "close_code::normal");
    // After onWsClose the id is forgotten, so sending on it fails.
    EXPECT_FALSE(http.wsSend(id, "late"));
}

TEST_F(HttpTest, WebSocketCloseByTheServerIsNormalWhateverItsCode)
{
    WebSocketEchoServer server;
    const int32_t id = http.ws("ws://127.0.0.1:" + std::to_string(server.port()) + "/", 0);
    ASSERT_TRUE(waitForEvents("onWsOpen|"));
    // The server closes with code 4000 in answer to this message. Scripts still see
    // close_code::normal.
    http.wsSend(id, "close4000");
    ASSERT_TRUE(waitForEvents("onWsClose|"));
    EXPECT_THAT(events(), ElementsAre("onWsOpen|" + std::to_string(id) + "|code::websocket_open",
                                      "onWsClose|" + std::to_string(id) + "|close_code::normal"));
}

TEST_F(HttpTest, SecureWebSocketTrustsOnlyTheCaBundle)
{
    const TestCertificate stranger("IP:127.0.0.1");
    WebSocketEchoServer trusted(&certificate);
    WebSocketEchoServer untrusted(&stranger);
    // The socket to the trusted server opens. The other one reports onWsError with
    // close_code::error followed by a reason, and never opens.
    const int32_t good = http.ws("wss://127.0.0.1:" + std::to_string(trusted.port()) + "/", 5);
    const int32_t bad = http.ws("wss://127.0.0.1:" + std::to_string(untrusted.port()) + "/", 5);
    ASSERT_TRUE(waitForEvents("onWsOpen|"));
    ASSERT_TRUE(waitForEvents("onWsError|"));
    EXPECT_THAT(events(), Contains("onWsOpen|" + std::to_string(good) + "|code::websocket_open"));
    EXPECT_THAT(events(), Contains(StartsWith("onWsError|" + std::to_string(bad) + "|close_code::error ")));
    EXPECT_THAT(events(), Not(Contains(StartsWith("onWsOpen|" + std::to_string(bad) + "|"))));
}

} // namespace
