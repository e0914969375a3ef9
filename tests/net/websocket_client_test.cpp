/*
 * Tests WebSocketClient against a local WebSocketEchoServer, a SilentListener or a refused port,
 * checking the whole sequence of events each run reports. EventLog stores every event the callback
 * delivers under a mutex, and tests block on its condition variable for at most Patience until
 * enough events or a final Close or Error has arrived. Commands sent to the echo server, such as
 * "mute", "big" or "headers", steer its behaviour, and the tests match the events that follow. Bad
 * URLs, ports and headers run as one parameterized test, TLS runs use TestCertificate with its PEM
 * as the CA bundle, and the last tests destroy a client at different points.
 */
#include "net/websocket_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

#include "net/test_certificate.h"
#include "net/websocket_echo_server.h"

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::Not;
using EventType = WebSocketClient::EventType;

namespace {

// Every wait ends as soon as its condition holds; 20 seconds only caps how long a failing test
// hangs.
constexpr auto Patience = std::chrono::seconds(20);

struct SocketEvent
{
    EventType type;
    std::string text;
};

// gtest calls this to print events in failure messages. names is indexed by the enum's value, and
// the text is cut to 200 characters so the big-message case cannot flood the output.
void PrintTo(const SocketEvent& event, std::ostream* os)
{
    static const char* const names[] = {"Open", "Message", "Close", "Error"};
    *os << names[static_cast<int>(event.type)] << "(\"" << event.text.substr(0, 200) << "\")";
}

// Leaving text out matches any text.
Matcher<SocketEvent> IsEvent(EventType type, Matcher<std::string> text = ::testing::_)
{
    return AllOf(Field(&SocketEvent::type, type), Field(&SocketEvent::text, text));
}

// Records the client's events and lets the test wait for them.
class EventLog
{
public:
    // The callback captures this, so the log must outlive the client; every test declares the log
    // before its client.
    WebSocketClient::Callback callback()
    {
        return [this](EventType type, const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_events.push_back({type, text});
            m_changed.notify_all();
        };
    }

    // Waits until the final event (Close or Error) arrived; false at the deadline.
    bool waitForEnd()
    {
        // True once the last recorded event is Close or Error.
        return waitUntil([](const std::vector<SocketEvent>& events) {
            return !events.empty() &&
                   (events.back().type == EventType::Close || events.back().type == EventType::Error);
        });
    }

    // For example, waitForCount(51) after 50 sends waits for Open plus 50 echoes.
    bool waitForCount(size_t count)
    {
        return waitUntil([count](const std::vector<SocketEvent>& events) { return events.size() >= count; });
    }

    template <class Predicate>
    bool waitUntil(Predicate predicate)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is checked again after each notify and spurious wakeup; at the deadline
        // its current result is returned.
        return m_changed.wait_for(lock, Patience, [&] { return predicate(m_events); });
    }

    // A copy is returned so the caller can look at it while the callback keeps appending.
    std::vector<SocketEvent> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SocketEvent> m_events; // guarded by m_mutex
};

WebSocketClient::Options optionsFor(const std::string& url)
{
    WebSocketClient::Options options;
    options.url = url;
    options.handshakeTimeoutSeconds = 10;
    return options;
}

std::string localUrl(uint16_t port, const std::string& scheme = "ws", const std::string& host = "127.0.0.1")
{
    return scheme + "://" + host + ":" + std::to_string(port) + "/";
}

std::string lowercase(std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

TEST(WebSocketClient, EchoesMessagesInOrderAndEndsWithCloseAfterOurClose)
{
    WebSocketEchoServer server;
    EventLog log;
    WebSocketClient client(optionsFor(localUrl(server.port())), log.callback());
    client.start();
    ASSERT_TRUE(log.waitForCount(1));

    std::vector<Matcher<SocketEvent>> expected{IsEvent(EventType::Open, "")};
    // Open plus 50 echoes, in send order, are expected.
    for (int i = 0; i < 50; ++i) {
        client.send("message " + std::to_string(i));
        expected.push_back(IsEvent(EventType::Message, "message " + std::to_string(i)));
    }
    ASSERT_TRUE(log.waitForCount(51));
    client.close(1000, "Normal closure");
    // ElementsAreArray checks the exact sequence, so an extra event from this second close or from
    // the late send below fails the test.
    client.close(1000, "again"); // idempotent
    ASSERT_TRUE(log.waitForEnd());
    client.send("after the end"); // dropped

    expected.push_back(IsEvent(EventType::Close));
    EXPECT_THAT(log.events(), ElementsAreArray(expected));
}

TEST(WebSocketClient, ServerCloseWithAnyCodeEndsWithClose)
{
    WebSocketEchoServer server;
    EventLog log;
    WebSocketClient client(optionsFor(localUrl(server.port())), log.callback());
    client.start();
    ASSERT_TRUE(log.waitForCount(1));
    // "close4000" has the server close with a code other than 1000; the test expects Close
    // carrying the server's reason, not Error.
    client.send("close4000");
    ASSERT_TRUE(log.waitForEnd());
    EXPECT_THAT(log.events(),
                ElementsAre(IsEvent(EventType::Open), IsEvent(EventType::Close, "server says bye")));
}

TEST(WebSocketClient, HandshakeCarriesTheHeadersPathAndQuery)
{
    WebSocketEchoServer server;
    EventLog log;
    // The fragment "#part" is expected to be left out of the request path that "path" echoes back.
    auto options = optionsFor("ws://127.0.0.1:" + std::to_string(server.port()) + "/chat/room?id=7#part");
    // Two User-Agent entries differing only in case: only the later one is expected on the wire.
    options.headers = {{"User-Agent", "first agent"}, {"X-Morlixa", "1"}, {"user-agent", "second agent"}};
    WebSocketClient client(options, log.callback());
    client.start();
    ASSERT_TRUE(log.waitForCount(1));
    client.send("headers");
    client.send("path");
    ASSERT_TRUE(log.waitForCount(3));
    client.close(1000, "");
    ASSERT_TRUE(log.waitForEnd());

    const auto events = log.events();
    ASSERT_THAT(events, ElementsAre(IsEvent(EventType::Open), IsEvent(EventType::Message),
                                    IsEvent(EventType::Message, "/chat/room?id=7"), IsEvent(EventType::Close)));
    // Header names are case-insensitive, so they are lowercased before matching.
    const std::string headers = lowercase(events[1].text);
    EXPECT_THAT(headers, AllOf(HasSubstr("user-agent: second agent"), HasSubstr("x-morlixa: 1"),
                               Not(HasSubstr("first agent")), HasSubstr("host: 127.0.0.1:")));
}

struct WebSocketFailureCase
{
    std::string name;
    std::string url;
    // Matched as a substring, so "resolv" fits both "resolve" and "resolving".
    std::string reason; // a part of the Error text
};

// gtest prints the URL to identify a failing case; the name at 675 becomes the test's suffix.
std::ostream& operator<<(std::ostream& out, const WebSocketFailureCase& failure) { return out << failure.url; }

class WebSocketClientFailure : public ::testing::TestWithParam<WebSocketFailureCase>
{
};

TEST_P(WebSocketClientFailure, EndsWithOneErrorNamingTheFault)
{
    EventLog log;
    {
        // The client is destroyed in this scope before the check, so no later event can slip in;
        // exactly one Error is expected.
        WebSocketClient client(optionsFor(GetParam().url), log.callback());
        client.start();
        ASSERT_TRUE(log.waitForEnd());
    }
    EXPECT_THAT(log.events(), ElementsAre(IsEvent(EventType::Error, HasSubstr(GetParam().reason))));
}

INSTANTIATE_TEST_SUITE_P(
    WebSocketClient, WebSocketClientFailure,
    ::testing::Values(WebSocketFailureCase{"ConnectionRefused", localUrl(closedPort()), "refused"},
                      WebSocketFailureCase{"UnknownScheme", "http://127.0.0.1:80/", "unknown scheme 'http'"},
                      WebSocketFailureCase{"PortTooLarge", "ws://127.0.0.1:65536/", "bad port '65536'"},
                      WebSocketFailureCase{"PortNotANumber", "ws://127.0.0.1:8o/", "bad port '8o'"},
                      WebSocketFailureCase{"LineBreakInUrl", "ws://127.0.0.1/a\r\nX-Evil: 1", "control character"},
                      WebSocketFailureCase{"UnknownHost", "ws://no-such-host.invalid/", "resolv"}),
    [](const auto& info) { return info.param.name; });

TEST(WebSocketClient, HandshakeWithoutAnswerTimesOut)
{
    SilentListener listener;
    EventLog log;
    auto options = optionsFor(localUrl(listener.port()));
    // With a 1-second timeout, the handshake is expected to fail with one Error naming both the
    // timeout and the handshake.
    options.handshakeTimeoutSeconds = 1;
    WebSocketClient client(options, log.callback());
    client.start();
    ASSERT_TRUE(log.waitForEnd());
    EXPECT_THAT(log.events(),
                ElementsAre(IsEvent(EventType::Error, AllOf(HasSubstr("timed out"), HasSubstr("handshake")))));
}

TEST(WebSocketClient, HeaderWithLineBreakIsRefused)
{
    EventLog log;
    // The URL points at closedPort(), so an Error naming X-Name instead of "refused" shows the
    // header was rejected first.
    auto options = optionsFor(localUrl(closedPort()));
    options.headers = {{"X-Name", "value\r\nX-Smuggled: 1"}};
    WebSocketClient client(options, log.callback());
    client.start();
    ASSERT_TRUE(log.waitForEnd());
    EXPECT_THAT(log.events(), ElementsAre(IsEvent(EventType::Error, HasSubstr("X-Name"))));
}

TEST(WebSocketClient, CloseBeforeTheConnectionIsOpenEndsWithCloseAndItsReason)
{
    SilentListener listener;
    // Both orders are expected to give one Close carrying our reason and no Open.
    for (const bool beforeStart : {true, false}) {
        SCOPED_TRACE(beforeStart ? "close before start" : "close while connecting");
        EventLog log;
        WebSocketClient client(optionsFor(localUrl(listener.port())), log.callback());
        if (beforeStart)
            client.close(1000, "changed my mind");
        client.start();
        if (!beforeStart)
            client.close(1000, "changed my mind");
        ASSERT_TRUE(log.waitForEnd());
        EXPECT_THAT(log.events(), ElementsAre(IsEvent(EventType::Close, "changed my mind")));
    }
}

TEST(WebSocketClient, BrokenConnectionsEndWithError)
{
    // Only the muted server is found out by our pings. Elsewhere a quick ping would race the end it waits for:
    // the big message takes the server a while to write on a busy machine, and its pong queues behind it.
    const int DefaultPing = WebSocketClient::Options{}.pingIntervalSeconds;
    struct Case
    {
        std::string command;
        std::vector<std::string> answers;
        std::string reason;
        int pingIntervalSeconds;
    };
    for (const auto& [command, answers, reason, pingIntervalSeconds] :
         {Case{"vanish", {}, "without a close frame", DefaultPing}, Case{"mute", {"muted"}, "ping", 1},
          Case{"big", {}, "larger than 16777216 bytes", DefaultPing}}) {
        SCOPED_TRACE(command);
        WebSocketEchoServer server;
        EventLog log;
        auto options = optionsFor(localUrl(server.port()));
        options.pingIntervalSeconds = pingIntervalSeconds;
        WebSocketClient client(options, log.callback());
        client.start();
        ASSERT_TRUE(log.waitForCount(1));
        client.send(command);
        ASSERT_TRUE(log.waitForEnd());
        std::vector<Matcher<SocketEvent>> expected{IsEvent(EventType::Open)};
        for (const std::string& answer : answers)
            expected.push_back(IsEvent(EventType::Message, answer));
        expected.push_back(IsEvent(EventType::Error, HasSubstr(reason)));
        EXPECT_THAT(log.events(), ElementsAreArray(expected));
    }
}

TEST(WebSocketClient, UnansweredCloseEndsWithError)
{
    WebSocketEchoServer server;
    EventLog log;
    auto options = optionsFor(localUrl(server.port()));
    // The expected Error names our close, which the muted server never answers.
    options.handshakeTimeoutSeconds = 1; // also bounds the closing handshake
    WebSocketClient client(options, log.callback());
    client.start();
    ASSERT_TRUE(log.waitForCount(1));
    client.send("mute");
    // Closed together with the command, the close could be read before the server stops reading.
    ASSERT_TRUE(log.waitForCount(2));
    client.close(1000, "Normal closure");
    ASSERT_TRUE(log.waitForEnd());
    EXPECT_THAT(log.events(), ElementsAre(IsEvent(EventType::Open), IsEvent(EventType::Message, "muted"),
                                          IsEvent(EventType::Error, HasSubstr("to our close"))));
}

TEST(WebSocketClient, IdleConnectionIsPingedAndStaysOpen)
{
    WebSocketEchoServer server;
    EventLog log;
    auto options = optionsFor(localUrl(server.port()));
    options.pingIntervalSeconds = 1;
    WebSocketClient client(options, log.callback());
    client.start();
    ASSERT_TRUE(log.waitForCount(1));
    // The server answers "pinged" only after our ping; a further echo then shows the connection
    // stayed open.
    client.send("awaitping"); // answered only after our ping arrived
    ASSERT_TRUE(log.waitForCount(2));
    client.send("still here");
    ASSERT_TRUE(log.waitForCount(3));
    client.close(1000, "");
    ASSERT_TRUE(log.waitForEnd());
    EXPECT_THAT(log.events(), ElementsAre(IsEvent(EventType::Open), IsEvent(EventType::Message, "pinged"),
                                          IsEvent(EventType::Message, "still here"), IsEvent(EventType::Close)));
}

class WebSocketClientTls : public ::testing::Test
{
protected:
    EventLog log;

    // Sends "secret" only when Open came first, then closes; otherwise it just waits for the final
    // event. It returns nothing when no event arrived within Patience, and the client is destroyed
    // on return.
    std::vector<SocketEvent> connect(const std::string& url, const std::string& caBundlePem)
    {
        auto options = optionsFor(url);
        options.caBundlePem = caBundlePem;
        WebSocketClient client(options, log.callback());
        client.start();
        if (!log.waitForCount(1))
            return {};
        if (log.events().front().type == EventType::Open) {
            client.send("secret");
            log.waitForCount(2);
            client.close(1000, "");
        }
        log.waitForEnd();
        return log.events();
    }
};

TEST_F(WebSocketClientTls, TrustedCertificateForTheAddressOpens)
{
    // The certificate is its own CA, and its IP entry matches the URL's 127.0.0.1.
    TestCertificate certificate("IP:127.0.0.1");
    WebSocketEchoServer server(&certificate);
    EXPECT_THAT(connect(localUrl(server.port(), "wss"), certificate.pem()),
                ElementsAre(IsEvent(EventType::Open), IsEvent(EventType::Message, "secret"),
                            IsEvent(EventType::Close)));
}

TEST_F(WebSocketClientTls, TrustedCertificateForTheHostNameOpens)
{
    TestCertificate certificate("DNS:localhost");
    WebSocketEchoServer server(&certificate);
    EXPECT_THAT(connect(localUrl(server.port(), "wss", "localhost"), certificate.pem()),
                ElementsAre(IsEvent(EventType::Open), IsEvent(EventType::Message, "secret"),
                            IsEvent(EventType::Close)));
}

TEST_F(WebSocketClientTls, CertificateSignedByAnotherAuthorityIsAnError)
{
    TestCertificate certificate("IP:127.0.0.1");
    // stranger has the same alt name but its own key, so the server's certificate cannot be
    // verified against it.
    TestCertificate stranger("IP:127.0.0.1");
    WebSocketEchoServer server(&certificate);
    EXPECT_THAT(connect(localUrl(server.port(), "wss"), stranger.pem()),
                ElementsAre(IsEvent(EventType::Error, AllOf(HasSubstr("TLS"), HasSubstr("certificate")))));
}

TEST_F(WebSocketClientTls, CertificateForAnotherHostIsAnError)
{
    TestCertificate certificate("DNS:example.test");
    WebSocketEchoServer server(&certificate);
    EXPECT_THAT(connect(localUrl(server.port(), "wss"), certificate.pem()),
                ElementsAre(IsEvent(EventType::Error, AllOf(HasSubstr("TLS"), HasSubstr("mismatch")))));
}

TEST_F(WebSocketClientTls, EmptyOrUnreadableBundleIsAnError)
{
    TestCertificate certificate("IP:127.0.0.1");
    WebSocketEchoServer server(&certificate);
    for (const std::string bundle : {"", "not a certificate"}) {
        SCOPED_TRACE(bundle);
        // Each bundle gets its own log, so the fixture's log does not gather events from both.
        EventLog bundleLog;
        auto options = optionsFor(localUrl(server.port(), "wss"));
        options.caBundlePem = bundle;
        WebSocketClient client(options, bundleLog.callback());
        client.start();
        ASSERT_TRUE(bundleLog.waitForEnd());
        // "certificate authorit" matches both "authority" and "authorities".
        EXPECT_THAT(bundleLog.events(), ElementsAre(IsEvent(EventType::Error, HasSubstr("certificate authorit"))));
    }
}

TEST(WebSocketClient, DestroyingTheClientInsideItsOwnCallbackDoesNotDeadlock)
{
    WebSocketEchoServer server;
    std::mutex mutex;
    std::condition_variable released;
    std::shared_ptr<WebSocketClient> holder; // guarded by mutex
    bool destroyed = false;                  // guarded by mutex

    auto client = std::make_shared<WebSocketClient>(
        optionsFor(localUrl(server.port())), [&](EventType type, const std::string&) {
            if (type != EventType::Open)
                return;
            std::shared_ptr<WebSocketClient> last;
            {
                std::lock_guard lock(mutex);
                // holder is moved out under the lock but released outside it, so the destructor
                // does not run while mutex is held.
                last = std::move(holder);
            }
            // When holder is the last owner, the destructor runs on the thread delivering the
            // callback, and it must not wait on that thread.
            last.reset(); // the destructor runs here, on the connection's own thread
            std::lock_guard lock(mutex);
            destroyed = true;
            released.notify_all();
        });
    {
        std::lock_guard lock(mutex);
        holder = client;
        // start runs under the lock, so an early Open callback waits until holder is set.
        client->start();
    }
    // After this reset holder may be the last owner, which is the case this test is after.
    client.reset();

    std::unique_lock lock(mutex);
    EXPECT_TRUE(released.wait_for(lock, Patience, [&] { return destroyed; }));
}

// Destroyed before its final event, a client reports nothing more: the destructor silences it and joins.
TEST(WebSocketClient, DestroyingTheClientAtAnyPointIsSafe)
{
    WebSocketEchoServer server;
    SilentListener listener;
    const auto isFinal = AnyOf(IsEvent(EventType::Close), IsEvent(EventType::Error));
    {
        SCOPED_TRACE("before start");
        EventLog log;
        { WebSocketClient client(optionsFor(localUrl(server.port())), log.callback()); }
        EXPECT_THAT(log.events(), IsEmpty());
    }
    {
        SCOPED_TRACE("while connecting");
        EventLog log;
        {
            WebSocketClient client(optionsFor(localUrl(listener.port())), log.callback());
            client.start();
        }
        // Destroyed while connecting to the silent listener: no events at all.
        EXPECT_THAT(log.events(), IsEmpty());
    }
    {
        SCOPED_TRACE("while open");
        EventLog log;
        {
            WebSocketClient client(optionsFor(localUrl(server.port())), log.callback());
            client.start();
            ASSERT_TRUE(log.waitForCount(1));
            client.send("one");
        }
        // Open, and perhaps the echo, came, but the destructor prevents any Close or Error.
        EXPECT_THAT(log.events(), AllOf(Not(IsEmpty()), Not(Contains(isFinal))));
    }
    {
        SCOPED_TRACE("after the final event");
        EventLog log;
        {
            WebSocketClient client(optionsFor(localUrl(server.port())), log.callback());
            client.start();
            ASSERT_TRUE(log.waitForCount(1));
            client.close(1000, "");
            ASSERT_TRUE(log.waitForEnd());
        }
        // Once the final event has arrived, destroying the client adds nothing after it.
        EXPECT_THAT(log.events(), ElementsAre(IsEvent(EventType::Open), IsEvent(EventType::Close)));
    }
}
