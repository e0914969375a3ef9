/*
 * Keeps one relay connection alive through a 2.5 s timer that drives every state change: a
 * Disconnected tick resolves and connects, a Connected or Ready tick pings or times out the
 * pending pong. Reads run as a chain, header then body, each handler arming the next. Writes drain
 * m_sendQueue one at a time. Each connection attempt and disconnect bumps m_generation, and every
 * asynchronous handler carries the generation it started under, so the handlers of an old socket
 * return through isCurrent. start() and terminate() hand their work to the network thread by
 * dispatching onto the manager's context.
 */
#include "net/proxy.h"

#include <asio/connect.hpp>
#include <asio/dispatch.hpp>
#include <asio/error.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "net/proxy_manager.h"
#include "net/proxy_session.h"

Proxy::Proxy(ProxyManager& manager, std::string host, uint16_t port, int32_t priority)
    : m_manager(manager), m_context(manager.getContext()), m_host(std::move(host)), m_port(port),
      m_priority(priority), m_timer(m_context)
{
}

void Proxy::start()
{
    // From here on the proxy set holds the strong reference; if terminate() ran first, the proxy
    // stays out of the set.
    asio::dispatch(m_context, [self = shared_from_this()] {
        if (self->m_terminated)
            return;
        self->m_manager.proxySet().insert(self);
        // An empty error code with the state Disconnected makes this first tick connect at once
        // and then arm the periodic timer.
        self->onTimer({});
    });
}

void Proxy::terminate()
{
    // exchange lets only the first caller, from either thread, queue the teardown.
    if (m_terminated.exchange(true))
        return;
    asio::dispatch(m_context, [self = shared_from_this()] {
        self->m_manager.proxySet().erase(self);
        // Pending resolve, connect, read and write handlers then fail isCurrent and stop; the
        // cancelled timer reports operation_aborted, so onTimer does not re-arm.
        ++self->m_generation;
        std::error_code ignored;
        if (self->m_socket)
            self->m_socket->close(ignored);
        if (self->m_resolver)
            self->m_resolver->cancel();
        self->m_state = Disconnected;
        self->m_ping = LostPing;
        self->m_timer.cancel();
    });
}

int64_t Proxy::millisSinceTimestamp() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_timestamp).count();
}

bool Proxy::isCurrent(const std::error_code& error, uint64_t generation) const
{
    // operation_aborted comes from a cancelled timer or resolver or a closed socket; a generation
    // mismatch marks a handler of an earlier connection.
    return error != asio::error::operation_aborted && generation == m_generation && !m_terminated;
}

void Proxy::armTimer()
{
    m_timer.expires_after(TimerPeriod);
    m_timer.async_wait([self = shared_from_this()](const std::error_code& error) { self->onTimer(error); });
}

void Proxy::onTimer(const std::error_code& error)
{
    if (error == asio::error::operation_aborted || m_terminated)
        return;
    // Example for a Ready proxy: a pong pending for 7460 ms gives 7510, which is above
    // PongTimeoutMs, so the proxy disconnects. A Connected proxy waiting for its first pong gets
    // the longer ConnectTimeoutMs.
    const int64_t elapsed = millisSinceTimestamp() + 50;
    switch (m_state.load()) {
    case Disconnected:
        connect();
        break;
    case Connecting:
        if (elapsed > ConnectTimeoutMs)
            disconnect();
        break;
    case Connected:
    case Ready:
        if (m_waitingForPong) {
            if (elapsed > (m_state == Connected ? ConnectTimeoutMs : PongTimeoutMs))
                disconnect();
        } else if (m_state == Ready) {
            // A Ready proxy with no pong outstanding pings on each tick, so a round trip is
            // measured about every 2.5 s.
            ping();
        }
        break;
    }
    // Re-armed in every state, so a proxy left Disconnected by a failure retries on the next tick.
    armTimer();
}

void Proxy::connect()
{
    // Packets queued for the old socket are dropped, and the session count restarts at 0 for the
    // new connection.
    m_sendQueue.clear();
    m_waitingForPong = false;
    m_state = Connecting;
    ++m_connections;
    m_sessions = 0;
    const uint64_t generation = ++m_generation;

    m_resolver = std::make_shared<asio::ip::tcp::resolver>(m_context);
    // The handler holds the resolver, so the resolver outlives a later replacement of m_resolver;
    // the generation taken above is what the handler checks.
    m_resolver->async_resolve(
        m_host, "http",
        [self = shared_from_this(), resolver = m_resolver,
         generation](const std::error_code& error, const asio::ip::tcp::resolver::results_type& results) {
            self->onResolve(error, results, generation);
        });
}

void Proxy::onResolve(const std::error_code& error, const asio::ip::tcp::resolver::results_type& results,
                      uint64_t generation)
{
    if (!isCurrent(error, generation))
        return;
    asio::ip::address address;
    // Only the first resolved address is tried, with m_port; the "http" service only fills the
    // query.
    if (!error && !results.empty()) {
        address = results.begin()->endpoint().address();
    } else {
        // When resolution fails or returns nothing, the host is tried as an IPv4 literal. If that
        // fails too, the state goes back to Disconnected and the timer retries.
        std::error_code literalError;
        address = asio::ip::make_address_v4(m_host, literalError);
        if (literalError) {
            m_state = Disconnected;
            return;
        }
    }
    {
        const std::lock_guard lock(m_addressMutex);
        m_resolvedAddress = address.to_string();
    }
    m_socket = std::make_shared<asio::ip::tcp::socket>(m_context);
    // Start of the window that the Connecting timeout measures.
    m_timestamp = Clock::now();
    m_socket->async_connect({address, m_port},
                            [self = shared_from_this(), socket = m_socket, generation](const std::error_code& e) {
                                self->onConnect(e, generation);
                            });
}

void Proxy::onConnect(const std::error_code& error, uint64_t generation)
{
    if (!isCurrent(error, generation))
        return;
    // A failed connect closes the socket and leaves the retry to the timer.
    if (error) {
        std::error_code ignored;
        m_socket->close(ignored);
        m_state = Disconnected;
        return;
    }
    std::error_code ignored;
    m_socket->set_option(asio::ip::tcp::no_delay(true), ignored);
    m_socket->set_option(asio::socket_base::send_buffer_size(SocketBufferSize), ignored);
    m_socket->set_option(asio::socket_base::receive_buffer_size(SocketBufferSize), ignored);
    m_state = Connected;
    // The read chain starts before the first ping so that its pong is received; that pong moves
    // the state to Ready.
    readHeader();
    ping();
}

void Proxy::disconnect()
{
    ++m_generation;
    // Lost before the relay can see the close: whoever learns of it from the relay reads the lost ping.
    m_state = Disconnected;
    m_ping = LostPing;
    if (m_socket) {
        std::error_code ignored;
        m_socket->close(ignored);
    }
}

void Proxy::ping()
{
    // m_timestamp marks the send; the pong handled in onBody turns the time since then into
    // m_ping.
    m_timestamp = Clock::now();
    m_waitingForPong = true;
    uint8_t lastPing[4];
    // The ping packet, with session 0, number 0 and this client's id, carries the last measured
    // ping as a u32, which is LostPing after a disconnect.
    relay::putU32(lastPing, m_ping);
    send(relay::makePacket(0, 0, ProxyManager::clientId(), lastPing, sizeof(lastPing)));
}

void Proxy::readHeader()
{
    // Reads exactly the length field, binding the generation current now into the handler.
    asio::async_read(*m_socket, asio::buffer(m_header),
                     [self = shared_from_this(), socket = m_socket, generation = m_generation](
                         const std::error_code& error, size_t) { self->onHeader(error, generation); });
}

void Proxy::onHeader(const std::error_code& error, uint64_t generation)
{
    if (!isCurrent(error, generation))
        return;
    if (error) {
        disconnect();
        return;
    }
    ++m_packetsIn;
    m_bytesIn += relay::LengthSize;
    const uint16_t length = relay::getU16(m_header.data());
    // The length is the size of the body that follows; a length shorter than the fixed header
    // cannot hold the session id, the number and the third field.
    if (length < relay::HeaderSize) {
        disconnect();
        return;
    }
    asio::async_read(*m_socket, asio::buffer(m_body.data(), length),
                     [self = shared_from_this(), socket = m_socket, generation](const std::error_code& e,
                                                                               size_t size) {
                         self->onBody(e, size, generation);
                     });
}

void Proxy::onBody(const std::error_code& error, size_t size, uint64_t generation)
{
    if (!isCurrent(error, generation))
        return;
    if (error) {
        disconnect();
        return;
    }
    m_bytesIn += static_cast<uint32_t>(size);
    const uint8_t* body = m_body.data();
    // The body starts with three u32 fields at offsets 0, 4 and 8: the session id, the number and
    // the acknowledgement handed to the session. The payload follows at relay::HeaderSize.
    const uint32_t sessionId = relay::getU32(body);
    const auto number = static_cast<int32_t>(relay::getU32(body + 4));
    const uint32_t third = relay::getU32(body + 8);
    const uint8_t* payload = body + relay::HeaderSize;
    const size_t payloadSize = size - relay::HeaderSize;

    const auto findSession = [&]() -> SessionPtr {
        const auto it = m_manager.sessionMap().find(sessionId);
        return it == m_manager.sessionMap().end() ? nullptr : it->second.lock();
    };

    if (sessionId == 0) {
        // Session id 0 is a pong. The first one after a connect makes the proxy Ready, and each
        // one sets m_ping to the milliseconds since the last ping.
        if (m_state == Connected)
            m_state = Ready;
        m_waitingForPong = false;
        m_ping = static_cast<uint32_t>(millisSinceTimestamp());
    } else if (number == relay::EndNumber) {
        // An end packet for an unknown or expired session is ignored.
        if (const SessionPtr session = findSession())
            session->close(asio::error::make_error_code(asio::error::eof));
    } else {
        // The unit is a u16 count and that many bytes; one that does not fit the body breaks the format.
        if (payloadSize < relay::LengthSize || relay::LengthSize + relay::getU16(payload) > payloadSize) {
            disconnect();
            return;
        }
        // Example: a count of 6 makes the unit LengthSize + 6 bytes with the count included;
        // payload bytes after the unit, and data for a session not in the map, are not passed on.
        const size_t unitSize = relay::LengthSize + relay::getU16(payload);
        if (const SessionPtr session = findSession())
            session->onPacket(number, third, std::make_shared<std::vector<uint8_t>>(payload, payload + unitSize));
    }
    // The session may have ended the manager's run (terminate): read on only while still current.
    if (generation == m_generation && !m_terminated)
        readHeader();
}

void Proxy::send(const relay::Packet& packet)
{
    // While the proxy is Disconnected or Connecting, packets are lost rather than queued.
    const State state = m_state;
    if (state != Connected && state != Ready)
        return;
    const bool idle = m_sendQueue.empty();
    m_sendQueue.push_back(packet);
    // Only a send into an empty queue starts writing; otherwise onWrite reaches this packet after
    // the ones ahead of it.
    if (idle)
        writeFront();
}

void Proxy::writeFront()
{
    // The handler carries this copy, so the buffer being written stays alive even if connect()
    // clears the queue in the meantime.
    const relay::Packet packet = m_sendQueue.front();
    asio::async_write(*m_socket, asio::buffer(*packet),
                      [self = shared_from_this(), socket = m_socket, packet,
                       generation = m_generation](const std::error_code& error, size_t size) {
                          self->onWrite(error, size, generation);
                      });
}

void Proxy::onWrite(const std::error_code& error, size_t size, uint64_t generation)
{
    if (!isCurrent(error, generation))
        return;
    if (error) {
        // The front stays: the next connection attempt empties the queue.
        disconnect();
        return;
    }
    ++m_packetsOut;
    m_bytesOut += static_cast<uint32_t>(size);
    // The front is popped only after a whole successful write, so it is always the packet being
    // written.
    m_sendQueue.pop_front();
    if (!m_sendQueue.empty())
        writeFront();
}

void Proxy::addSession(uint32_t sessionId, uint16_t port)
{
    // The open packet carries the session's port; like any send, it is queued only while
    // connected.
    send(relay::makePacket(sessionId, relay::OpenNumber, port));
    ++m_sessions;
}

void Proxy::removeSession(uint32_t sessionId)
{
    send(relay::makePacket(sessionId, relay::EndNumber, 0));
    --m_sessions;
}

std::string Proxy::getDebugInfo() const
{
    std::string address;
    {
        // Only the address needs the lock; the other fields are atomics read without it, so the
        // line may mix values from different moments.
        const std::lock_guard lock(m_addressMutex);
        address = m_resolvedAddress;
    }
    return "P: " + std::to_string(getScore()) + " RP: " + std::to_string(getPing()) + " In: "
           + std::to_string(m_packetsIn.load()) + " (" + std::to_string(m_bytesIn.load()) + ")  Out: "
           + std::to_string(m_packetsOut.load()) + " (" + std::to_string(m_bytesOut.load())
           + ") Conns: " + std::to_string(m_connections.load()) + " Sess: " + std::to_string(m_sessions.load())
           + " R: " + address;
}
