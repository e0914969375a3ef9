// The only file that includes Beast and Boost.Asio: they are slow to compile. Boost.Asio lives in boost::asio
// and is independent of the standalone asio of the rest of the network layer.
#include "net/websocket_client.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <atomic>
#include <charconv>
#include <deque>
#include <optional>

#include "core/thread_signal_stack.h"
#include "net/ca_bundle.h"
#include "net/http_url.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// The text for messages, with control characters shown as '?' so a URL cannot break a log line.
std::string printable(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

// A line break in a header would let it smuggle further headers or a second request.
std::optional<std::string> checkHeader(const std::string& name, const std::string& value)
{
    if (name.empty())
        return std::string("a handshake header has an empty name");
    for (const std::string* part : {&name, &value})
        if (part->find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            return "handshake header '" + printable(name) + "' contains a line break or NUL";
    return std::nullopt;
}

std::string peerReason(const websocket::close_reason& reason)
{
    return std::string(reason.reason.data(), reason.reason.size());
}

} // namespace

// Runs the whole connection on its own io_context, driven by one thread, so handlers never
// overlap; the public methods only post work into it. m_state moves through Idle, Connecting,
// Open, Closing and Done, and completion handlers check it, so results arriving after a time-out,
// close() or failure are dropped.
class WebSocketClient::Impl
{
public:
    Impl(Options options, Callback callback) : m_options(std::move(options)), m_callback(std::move(callback))
    {
        // Zero or a negative value becomes 2 s, which then feeds the overall deadline, Beast's
        // handshake and close time-outs and every time-out message.
        if (m_options.handshakeTimeoutSeconds <= 0)
            m_options.handshakeTimeoutSeconds = 2;
    }

    // The first handler of the connection's thread; queued before the thread starts.
    void postBegin()
    {
        asio::post(m_io, [this] { begin(); });
    }

    // The connection's thread: runs until every operation is over, or until stop().
    void run() { m_io.run(); }

    // Any thread: no callback from now on, and the I/O ends after the handler that is running.
    void stop()
    {
        m_silenced = true;
        // m_silenced is set before stopping, so any emit from now on is dropped, even one from a
        // handler still running on the connection's thread; run() returns without waiting for
        // pending operations.
        m_io.stop();
    }

    void send(std::string text)
    {
        asio::post(m_io, [this, text = std::move(text)]() mutable { doSend(std::move(text)); });
    }

    void close(uint16_t code, std::string reason)
    {
        asio::post(m_io, [this, code, reason = std::move(reason)] { doClose(code, reason); });
    }

private:
    enum class State { Idle, Connecting, Open, Closing, Done };

    // Calls f with whichever stream this connection uses.
    template <class F>
    void withStream(F&& f)
    {
        // When neither stream exists (begin() failed before creating one), f is skipped, so later
        // handlers and abortTransport need no check of their own.
        if (m_plain)
            f(*m_plain);
        else if (m_secure)
            f(*m_secure);
    }

    std::string hostAndPort() const { return m_url.hostAndPort(); }

    void begin()
    {
        if (m_state != State::Idle)
            return;
        m_state = State::Connecting;
        // A close() made before start() ran first and only recorded its request in Idle; the
        // attempt ends here with a Close carrying that reason, before any network work.
        if (m_closeRequested) {
            finish(EventType::Close, m_closeText);
            return;
        }
        std::string problem;
        std::optional<HttpUrl> url = parseHttpUrl(m_options.url, &problem);
        // A parse failure leaves url empty with problem filled; a wrong scheme keeps url but sets
        // problem; either way fail() below reports it and m_url keeps its default.
        if (url && url->scheme != "ws" && url->scheme != "wss")
            problem = "unknown scheme '" + url->scheme + "'";
        else if (url)
            m_url = std::move(*url);
        if (!problem.empty())
            return fail("bad URL '" + printable(m_options.url) + "': " + problem);
        for (const auto& [name, value] : m_options.headers)
            if (const auto problem = checkHeader(name, value))
                return fail(*problem);
        if (m_url.isSecure()) {
            if (const auto problem = makeSecureStream())
                return fail(*problem);
        } else {
            m_plain.emplace(m_io);
        }
        withStream([this](auto& ws) { configure(ws); });

        m_phase = "resolving";
        // One deadline spans resolving, connecting, TLS and the WebSocket handshake; m_phase names
        // the step it interrupts, e.g. "timed out after 2 s while resolving" followed by the host
        // and port.
        m_deadline.expires_after(std::chrono::seconds(m_options.handshakeTimeoutSeconds));
        m_deadline.async_wait([this](error_code ec) { onDeadline(ec); });
        m_resolver.async_resolve(m_url.host, std::to_string(m_url.port),
                                 [this](error_code ec, tcp::resolver::results_type results) {
                                     onResolved(ec, std::move(results));
                                 });
    }

    std::optional<std::string> makeSecureStream()
    {
        m_tls.emplace(ssl::context::tls_client);
        X509_STORE* store = ca_bundle::makeStore(m_options.caBundlePem);
        if (!store)
            return "no trusted certificate authority could be read for " + m_options.url;
        SSL_CTX_set_cert_store(m_tls->native_handle(), store); // the context owns the store from here
        // Replacing the context's store means only the CAs from caBundlePem are trusted;
        // verify_peer makes the TLS handshake fail when the server's chain does not lead to one of
        // them.
        m_tls->set_verify_mode(ssl::verify_peer);
        m_secure.emplace(m_io, *m_tls);

        SSL* handle = m_secure->next_layer().native_handle();
        error_code notAnAddress;
        // make_address succeeding means the host is a literal IP address, matched against the
        // certificate's IP address entries instead of a host name.
        asio::ip::make_address(m_url.host, notAnAddress);
        if (!notAnAddress) {
            if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), m_url.host.c_str()) != 1)
                return "cannot check the certificate against the address " + m_url.host;
        } else {
            // Server name indication is for host names only, never for addresses.
            if (SSL_set1_host(handle, m_url.host.c_str()) != 1 ||
                SSL_set_tlsext_host_name(handle, m_url.host.c_str()) != 1)
                return "cannot check the certificate against the host name " + m_url.host;
        }
        return std::nullopt;
    }

    template <class Stream>
    void configure(Stream& ws)
    {
        // Reads of larger messages fail with message_too_big, which describeReadFailure turns into
        // an Error.
        ws.read_message_max(MaxMessageBytes);
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(m_options.handshakeTimeoutSeconds);
        // For example pingIntervalSeconds 10 gives an idle time of 20 s: a ping after 10 s with
        // nothing received, and failure if nothing arrives in the next 10 s.
        if (m_options.pingIntervalSeconds > 0) {
            // Beast pings after half the idle time without incoming data and gives up after the whole.
            timeouts.idle_timeout = std::chrono::seconds(2 * m_options.pingIntervalSeconds);
            timeouts.keep_alive_pings = true;
        } else {
            timeouts.idle_timeout = websocket::stream_base::none();
            timeouts.keep_alive_pings = false;
        }
        ws.set_option(timeouts);
        // The headers are copied into the decorator, which Beast calls when it builds the upgrade
        // request, long after begin() has returned.
        ws.set_option(websocket::stream_base::decorator(
            [headers = m_options.headers](websocket::request_type& request) {
                for (const auto& [name, value] : headers)
                    request.set(name, value); // replaces an equal name, compared without case
            }));
    }

    void onDeadline(error_code ec)
    {
        if (ec || m_state != State::Connecting)
            return;
        fail("timed out after " + std::to_string(m_options.handshakeTimeoutSeconds) + " s while " + m_phase +
             " " + hostAndPort());
    }

    void onResolved(error_code ec, tcp::resolver::results_type results)
    {
        // Each completion handler first checks the state: once a time-out, close() or failure made
        // it Done, the late result is ignored.
        if (m_state != State::Connecting)
            return;
        if (ec)
            return fail("cannot resolve host '" + m_url.host + "': " + ec.message());
        m_phase = "connecting to";
        withStream([this, &results](auto& ws) {
            beast::get_lowest_layer(ws).async_connect(
                results, [this](error_code ec, const tcp::endpoint&) { onConnected(ec); });
        });
    }

    void onConnected(error_code ec)
    {
        if (m_state != State::Connecting)
            return;
        if (ec)
            return fail("cannot connect to " + hostAndPort() + ": " + ec.message());
        if (!m_secure)
            return startUpgrade();
        m_phase = "in the TLS handshake with";
        m_secure->next_layer().async_handshake(ssl::stream_base::client,
                                               [this](error_code ec) { onTlsHandshake(ec); });
    }

    void onTlsHandshake(error_code ec)
    {
        if (m_state != State::Connecting)
            return;
        if (ec) {
            std::string detail;
            // The verify result names a certificate problem such as an unknown authority or a host
            // mismatch; for other failures it stays X509_V_OK and adds nothing.
            const long verify = SSL_get_verify_result(m_secure->next_layer().native_handle());
            if (verify != X509_V_OK)
                detail = std::string(" (") + X509_verify_cert_error_string(verify) + ")";
            return fail("TLS handshake with " + hostAndPort() + " failed: " + ec.message() + detail);
        }
        startUpgrade();
    }

    void startUpgrade()
    {
        m_phase = "in the WebSocket handshake with";
        const std::string hostHeader = m_url.hostHeader();
        withStream([this, &hostHeader](auto& ws) {
            // Beast fills m_handshakeResponse with the server's HTTP answer, so a refused upgrade
            // can report its status.
            ws.async_handshake(m_handshakeResponse, hostHeader, m_url.target,
                               [this](error_code ec) { onUpgraded(ec); });
        });
    }

    void onUpgraded(error_code ec)
    {
        if (m_state != State::Connecting)
            return;
        // upgrade_declined means the server answered with a status other than 101 Switching
        // Protocols, e.g. "refused with HTTP status 403".
        if (ec == websocket::error::upgrade_declined)
            return fail("WebSocket handshake with " + hostAndPort() + " refused with HTTP status " +
                        std::to_string(m_handshakeResponse.result_int()));
        if (ec)
            return fail("WebSocket handshake with " + hostAndPort() + " failed: " + ec.message());
        m_state = State::Open;
        // From here the overall deadline is off; Beast's idle time-out and pings watch the open
        // connection.
        m_deadline.cancel();
        emit(EventType::Open, {});
        readNext();
    }

    void readNext()
    {
        withStream([this](auto& ws) {
            ws.async_read(m_readBuffer, [this](error_code ec, size_t) { onRead(ec); });
        });
    }

    void onRead(error_code ec)
    {
        if (m_state == State::Done)
            return;
        // The peer's close frame arrived, unasked or as the answer to ours. If the peer gave no
        // reason after we asked to close, our own reason is reported instead.
        if (ec == websocket::error::closed) {
            std::string reason;
            withStream([&reason](auto& ws) { reason = peerReason(ws.reason()); });
            finish(EventType::Close, reason.empty() && m_closeRequested ? m_closeText : reason);
            return;
        }
        if (ec == asio::error::operation_aborted && m_state == State::Closing)
            return; // our close took the stream over; its completion decides
        if (ec)
            return fail(describeReadFailure(ec));
        // The message is copied out and the buffer emptied before the next read reuses it.
        const std::string message = beast::buffers_to_string(m_readBuffer.data());
        m_readBuffer.consume(m_readBuffer.size());
        emit(EventType::Message, message);
        readNext();
    }

    std::string describeReadFailure(error_code ec) const
    {
        // Beast applies the handshake time-out to the close handshake too, so while Closing a
        // time-out means the peer never answered our close frame.
        if (ec == beast::error::timeout && m_state == State::Closing)
            return "no answer from " + hostAndPort() + " to our close within " +
                   std::to_string(m_options.handshakeTimeoutSeconds) + " s";
        // Otherwise the idle time ran out: the ping went out after pingIntervalSeconds of silence
        // and the same span again passed with nothing received.
        if (ec == beast::error::timeout)
            return "no answer from " + hostAndPort() + " to a ping within " +
                   std::to_string(m_options.pingIntervalSeconds) + " s";
        if (ec == websocket::error::message_too_big)
            return "a message from " + hostAndPort() + " is larger than " + std::to_string(MaxMessageBytes) +
                   " bytes";
        // stream_truncated is the TLS form of eof: the peer ended the TCP connection without a TLS
        // close_notify.
        if (ec == asio::error::eof || ec == asio::error::connection_reset || ec == ssl::error::stream_truncated)
            return "connection to " + hostAndPort() + " lost without a close frame: " + ec.message();
        return "reading from " + hostAndPort() + " failed: " + ec.message();
    }

    void doSend(std::string text)
    {
        // Nothing is queued before open, and nothing once closing began, so the close frame stays
        // the last frame sent.
        if (m_state != State::Open)
            return;
        m_outgoing.push_back(std::move(text));
        // Beast allows one write at a time; a send during a write only queues, and onWritten
        // starts the next.
        if (!m_writing)
            writeNext();
    }

    void writeNext()
    {
        m_writing = true;
        withStream([this](auto& ws) {
            ws.text(true);
            ws.async_write(asio::buffer(m_outgoing.front()), [this](error_code ec, size_t) { onWritten(ec); });
        });
    }

    void onWritten(error_code ec)
    {
        m_writing = false;
        if (m_state == State::Done)
            return;
        if (ec)
            return fail("sending to " + hostAndPort() + " failed: " + ec.message());
        // The front is popped only now because the buffer given to async_write points into it;
        // push_back on a deque keeps references to existing elements valid, so sends queued
        // meanwhile leave it intact.
        m_outgoing.pop_front();
        if (!m_outgoing.empty())
            writeNext();
        else if (m_state == State::Closing)
            startClose();
    }

    void doClose(uint16_t code, const std::string& reason)
    {
        // Only the first close() counts. Its whole reason is kept in m_closeText for the final
        // event: a 200-byte reason sends its first 123 bytes in the frame but is reported in full
        // when the peer echoes none.
        if (m_closeRequested || m_state == State::Done)
            return;
        m_closeRequested = true;
        m_closeText = reason;
        // A close frame carries at most 123 bytes of reason.
        m_closeReason = websocket::close_reason(static_cast<websocket::close_code>(code),
                                                beast::string_view(reason).substr(0, 123));
        switch (m_state) {
        case State::Idle:
            break; // begin() ends the attempt before it starts
        case State::Connecting:
            // During the handshake there is nothing to close politely: the Close event goes out
            // first, then the transport is torn down.
            finish(EventType::Close, m_closeText);
            abortTransport();
            break;
        case State::Open:
            m_state = State::Closing;
            if (!m_writing)
                startClose(); // else after the queued frames went out
            break;
        case State::Closing:
        case State::Done:
            break;
        }
    }

    void startClose()
    {
        withStream([this](auto& ws) { ws.async_close(m_closeReason, [this](error_code ec) { onClosed(ec); }); });
    }

    void onClosed(error_code ec)
    {
        if (m_state == State::Done)
            return;
        // websocket::error::closed counts as success here: the close handshake completed.
        if (ec && ec != websocket::error::closed)
            return fail(ec == beast::error::timeout ? describeReadFailure(ec)
                                                    : "closing the connection to " + hostAndPort() +
                                                          " failed: " + ec.message());
        std::string reason;
        withStream([&reason](auto& ws) { reason = peerReason(ws.reason()); });
        // The peer's reason wins over ours when it sent one.
        finish(EventType::Close, reason.empty() ? m_closeText : reason);
    }

    void fail(const std::string& reason)
    {
        finish(EventType::Error, reason);
        abortTransport();
    }

    // The one final event. Pending operations still complete afterwards, find Done and end quietly.
    void finish(EventType type, const std::string& text)
    {
        if (m_state == State::Done)
            return;
        m_state = State::Done;
        m_deadline.cancel();
        m_outgoing.clear();
        emit(type, text);
    }

    void abortTransport()
    {
        m_resolver.cancel();
        // Closing the lowest TCP layer makes each pending operation on the stream complete with an
        // error.
        withStream([](auto& ws) { beast::get_lowest_layer(ws).close(); });
    }

    void emit(EventType type, const std::string& text)
    {
        // m_silenced is atomic because stop() sets it on another thread while handlers read it
        // here.
        if (!m_silenced)
            m_callback(type, text);
    }

    Options m_options;
    Callback m_callback;
    std::atomic<bool> m_silenced{false};

    // Declared first so it goes last: the objects below belong to it.
    asio::io_context m_io;
    tcp::resolver m_resolver{m_io};
    asio::steady_timer m_deadline{m_io};
    std::optional<ssl::context> m_tls; // outlives the stream that uses it
    std::optional<websocket::stream<beast::tcp_stream>> m_plain;
    std::optional<websocket::stream<beast::ssl_stream<beast::tcp_stream>>> m_secure;

    // Touched on the connection's thread only.
    HttpUrl m_url;
    State m_state = State::Idle;
    std::string m_phase; // for the time-out's text
    // A member because the handshake writes into it asynchronously and onUpgraded reads its status
    // afterwards.
    websocket::response_type m_handshakeResponse;
    beast::flat_buffer m_readBuffer;
    std::deque<std::string> m_outgoing; // the front one is being written while m_writing
    bool m_writing = false;
    bool m_closeRequested = false;
    std::string m_closeText;
    websocket::close_reason m_closeReason;
};

WebSocketClient::WebSocketClient(Options options, Callback callback)
    : m_impl(std::make_shared<Impl>(std::move(options), std::move(callback)))
{
}

WebSocketClient::~WebSocketClient()
{
    // Stopping first makes run() return even with operations pending, so the join below waits only
    // for the handler now running; a never-started client has no thread and ends here.
    m_impl->stop();
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // inside our own callback: the thread's reference keeps the connection alive
    else
        m_thread.join();
}

void WebSocketClient::start()
{
    if (m_thread.joinable())
        return;
    // Posted before the thread starts so run() has work at once and does not return straight away;
    // anything close() or send() posted earlier still runs before begin().
    m_impl->postBegin();
    m_thread = startThread("websocket", [impl = m_impl] { impl->run(); });
}

void WebSocketClient::send(const std::string& text) { m_impl->send(text); }

void WebSocketClient::close(uint16_t code, const std::string& reason) { m_impl->close(code, reason); }
