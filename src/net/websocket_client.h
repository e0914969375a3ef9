// One WebSocket connection (ws:// or wss://) with its own thread, which resolves, connects, handshakes, reads
// and writes. Owner: the scripts' HTTP module, through a shared pointer. The public methods may be called from
// any thread; the callback runs on the connection's own thread.
//
// Events: at most one Open, then any number of Message, then exactly one final Close or Error, after which the
// callback is never called again and the thread ends on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class WebSocketClient
{
public:
    enum class EventType { Open, Message, Close, Error };
    // Open: text empty. Message: the message's bytes (text or binary frame). Close: the close reason (may be
    // empty). Error: what failed, readable by a person.
    using Callback = std::function<void(EventType type, const std::string& text)>;

    struct Options
    {
        std::string url;                  // ws://host[:port][/path] or wss://...
        int handshakeTimeoutSeconds = 2;  // resolve + connect + TLS + WebSocket handshake together
        int pingIntervalSeconds = 10;     // a ping goes out when nothing was received for this long
        // Extra handshake headers, in order; a later equal name (case-insensitive) replaces an earlier one.
        std::vector<std::pair<std::string, std::string>> headers;
        std::string caBundlePem;          // the only CAs a wss server certificate is checked against
    };

    // Incoming messages above this size end the connection with an Error.
    static constexpr size_t MaxMessageBytes = 16 * 1024 * 1024;

    WebSocketClient(Options options, Callback callback);
    // Stops the I/O and joins the thread, so no callback runs after it returns. Run on the connection's own
    // thread (the last reference dropped inside a callback), it stops the I/O and detaches instead.
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Starts the thread; a second call does nothing.
    void start();
    // Queues a text frame; frames go out one after another in call order. Dropped when not open.
    void send(const std::string& text);
    // Starts a normal close; before the connection is open the attempt is abandoned and the final event is
    // Close with this reason. Idempotent.
    void close(uint16_t code, const std::string& reason);

private:
    class Impl;
    std::shared_ptr<Impl> m_impl; // the thread holds a reference too, so it may outlive a detached client
    std::thread m_thread;
};
