/*
 * Runs TCP client connections on one process-wide asio I/O context, whose handlers run when the
 * logic thread calls poll or runOneFor. connect resolves the host, connects to its first address
 * and then calls the connect callback. write gathers bytes into one buffer that a zero-delay timer
 * flushes, so writes made in one pass go out in one send, and sent buffers return to a shared
 * pool. read asks for an exact byte count and hands the bytes to a one-shot callback. Resolving,
 * connecting, writing and reading each arm a timeout timer, and every failure goes through
 * handleError, which records and reports it and closes a connection that is still open or opening.
 */
#include "net/connection.h"

#include <deque>

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "core/clock.h"
#include "core/logger.h"
#include "core/stats.h"
#include "core/time_utils.h"

namespace {

// Shared by every connection; its handlers run on the thread that polls or runs it.
asio::io_context g_ioService;
// Output buffers that finished sending, reused by the next send (logic thread only).
std::deque<std::shared_ptr<asio::streambuf>> g_outputStreams;

} // namespace

Connection::Connection()
    : m_readTimer(g_ioService), m_writeTimer(g_ioService), m_delayedWriteTimer(g_ioService),
      m_resolver(g_ioService), m_socket(g_ioService), m_activityTime(stdext::micros())
{
}

Connection::~Connection()
{
    close();
}

asio::io_context& Connection::getService()
{
    return g_ioService;
}

namespace {
// Set only while runOneFor waits, so handlers that see network activity during an idle wait
// refresh the clock.
thread_local bool runningInIdleWait = false;

void updateClockInIdleWait()
{
    if (runningInIdleWait)
        g_clock.update();
}
} // namespace

// A context that ran out of work or was stopped must be restarted before it runs handlers again.
void Connection::runOneFor(std::chrono::microseconds timeout)
{
    if (g_ioService.stopped())
        g_ioService.restart();
    runningInIdleWait = true;
    try {
        g_ioService.run_one_for(timeout);
    } catch (...) {
        // Reset on both paths so a throwing handler does not leave later handlers updating the
        // clock.
        runningInIdleWait = false;
        throw;
    }
    runningInIdleWait = false;
}

void Connection::poll()
{
    const StatsTimer timer(StatsMainLoop, "PollConnection");
    if (g_ioService.stopped())
        g_ioService.restart();
    // A throwing handler must not take the logic loop down: log it and run the rest.
    for (;;) {
        try {
            g_ioService.poll();
            // Reached once a pass ends without a throwing handler; after a throw, poll runs again
            // for the handlers still ready.
            return;
        } catch (const std::exception& e) {
            g_logger.error("network handler failed: {}", e.what());
        }
    }
}

// Stops the context shared by all connections and drops the pooled output buffers.
void Connection::terminate()
{
    g_ioService.stop();
    g_outputStreams.clear();
}

void Connection::armTimer(asio::steady_timer& timer)
{
    // Cancelling first makes a pending wait end with operation_aborted, which onTimeout ignores,
    // so each call restarts the timeout.
    timer.cancel();
    timer.expires_after(Timeout);
    timer.async_wait([self = self()](const std::error_code& error) { self->onTimeout(error); });
}

void Connection::connect(const std::string& host, uint16_t port, ConnectCallback connectCallback)
{
    m_connected = false;
    m_connecting = true;
    m_error.clear();
    m_connectCallback = std::move(connectCallback);

    // address_configured limits the results to the address families this host has configured.
    m_resolver.async_resolve(host, std::to_string(port), asio::ip::tcp::resolver::address_configured,
                             [self = self()](const std::error_code& error,
                                             const asio::ip::tcp::resolver::results_type& endpoints) {
                                 self->onResolve(error, endpoints);
                             });
    // The read timer also bounds resolving and connecting; on expiry handleError reports
    // timed_out.
    armTimer(m_readTimer);
}

void Connection::onResolve(const std::error_code& error, const asio::ip::tcp::resolver::results_type& endpoints)
{
    m_readTimer.cancel();
    // A close during resolution clears m_connecting, so a late result is dropped.
    if (error == asio::error::operation_aborted || !m_connecting)
        return;
    if (error) {
        handleError(error);
        return;
    }
    // Only the first address is tried.
    m_socket.async_connect(*endpoints.begin(), [self = self()](const std::error_code& e) { self->onConnect(e); });
    armTimer(m_readTimer);
}

void Connection::onConnect(const std::error_code& error)
{
    m_readTimer.cancel();
    m_activityTime = stdext::micros();
    updateClockInIdleWait();
    if (error == asio::error::operation_aborted)
        return;
    if (error) {
        handleError(error);
    } else {
        m_connected = true;
        // Nagle's algorithm is disabled so small packets leave at once.
        m_socket.set_option(asio::ip::tcp::no_delay(true));
        // The callback may close this connection, which clears the stored one.
        if (const ConnectCallback callback = m_connectCallback)
            callback();
    }
    m_connecting = false;
}

void Connection::write(const uint8_t* bytes, size_t size)
{
    // Writes before the connection is up or after it closed are dropped.
    if (!m_connected)
        return;
    // The first write of a batch takes a buffer, from the pool when one is free, and schedules a
    // zero-delay flush; later writes before it fires only append to the same buffer.
    if (!m_outputStream) {
        if (g_outputStreams.empty()) {
            m_outputStream = std::make_shared<asio::streambuf>();
        } else {
            m_outputStream = g_outputStreams.front();
            g_outputStreams.pop_front();
        }
        m_delayedWriteTimer.cancel();
        m_delayedWriteTimer.expires_after(std::chrono::milliseconds(0));
        m_delayedWriteTimer.async_wait([self = self()](const std::error_code& error) { self->onCanWrite(error); });
    }
    std::ostream out(m_outputStream.get());
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    out.flush();
}

void Connection::onCanWrite(const std::error_code& error)
{
    if (error == asio::error::operation_aborted)
        return;
    if (m_connected)
        internalWrite();
}

void Connection::internalWrite()
{
    // A second send started now would interleave with the one in flight on the wire; onWrite sends what
    // gathered meanwhile.
    if (!m_outputStream || m_writing)
        return;
    // Closing from the destructor (the I/O context dropping its last handler) cannot start a send.
    const auto self = std::static_pointer_cast<Connection>(weak_from_this().lock());
    if (!self)
        return;
    // The buffer leaves the connection, so new writes start a fresh batch; the handler's copy
    // keeps it alive until the send ends.
    std::shared_ptr<asio::streambuf> output = std::move(m_outputStream);
    m_outputStream.reset();
    m_writing = true;
    asio::async_write(m_socket, *output, [self, output](const std::error_code& error, size_t) {
        self->onWrite(error, output);
    });
    // The write timer bounds how long one send may take.
    armTimer(m_writeTimer);
}

void Connection::onWrite(const std::error_code& error, const std::shared_ptr<asio::streambuf>& output)
{
    m_writeTimer.cancel();
    m_writing = false;
    // An aborted send's buffer is not pooled; any other one is emptied and pooled, even after an
    // error.
    if (error != asio::error::operation_aborted) {
        output->consume(output->size());
        g_outputStreams.push_back(output);
        if (m_connected && error) {
            handleError(error);
            return;
        }
    }
    // Sends the batch gathered while this send was in flight.
    if (m_connected)
        internalWrite();
}

void Connection::read(uint16_t bytes, RecvCallback callback)
{
    if (!m_connected)
        return;
    // A new read replaces any callback still waiting.
    m_recvCallback = std::move(callback);
    // transfer_exactly completes only once all requested bytes arrived, or with an error.
    asio::async_read(m_socket, m_inputStream, asio::transfer_exactly(bytes),
                     [self = self()](const std::error_code& error, size_t recvSize) { self->onRecv(error, recvSize); });
    armTimer(m_readTimer);
}

void Connection::onRecv(const std::error_code& error, size_t recvSize)
{
    m_readTimer.cancel();
    m_activityTime = stdext::micros();
    updateClockInIdleWait();
    if (error == asio::error::operation_aborted)
        return;
    if (m_connected) {
        if (error) {
            handleError(error);
        } else if (m_recvCallback) {
            // Taken out, not copied: a delivered read must not keep its owner alive through this connection
            // (a protocol holds its connection, so a kept callback is a cycle). The callback may start the
            // next read, which stores a new one.
            const RecvCallback callback = std::move(m_recvCallback);
            m_recvCallback = nullptr;
            // The bytes point into the input buffer and stay valid only during the callback; they
            // are consumed after it returns.
            auto* bytes = static_cast<uint8_t*>(const_cast<void*>(m_inputStream.data().data()));
            callback(bytes, static_cast<uint16_t>(recvSize));
        }
    }
    if (!error)
        m_inputStream.consume(recvSize);
}

void Connection::onTimeout(const std::error_code& error)
{
    if (error == asio::error::operation_aborted)
        return;
    // An expired timer is reported as timed_out and closes the connection like a socket error.
    handleError(asio::error::timed_out);
}

void Connection::handleError(const std::error_code& error)
{
    if (error == asio::error::operation_aborted)
        return;
    m_error = error;
    // Copied first: the callback may close the connection, which clears m_errorCallback, and it
    // sees the connection before handleError closes it.
    if (const ErrorCallback callback = m_errorCallback)
        callback(error);
    if (m_connected || m_connecting)
        close();
}

void Connection::close()
{
    // A connection without a recorded error hands its pending output to a send first.
    if (m_connected && !m_error && m_outputStream)
        internalWrite();
    // Closing an idle or already closed connection does nothing more.
    if (!m_connected && !m_connecting)
        return;

    m_connecting = false;
    m_connected = false;
    // Callbacks are dropped so the cancelled handlers, which still run with operation_aborted,
    // reach none of them.
    m_connectCallback = nullptr;
    m_errorCallback = nullptr;
    m_recvCallback = nullptr;

    m_resolver.cancel();
    m_readTimer.cancel();
    m_writeTimer.cancel();
    m_delayedWriteTimer.cancel();

    if (m_socket.is_open()) {
        // Shutdown and close errors are ignored; the peer may already have dropped the socket.
        std::error_code ignored;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
    }
}

uint32_t Connection::getIp()
{
    std::error_code error;
    const auto endpoint = m_socket.remote_endpoint(error);
    // Returns 0, with a log line, when the socket is closed or has no peer.
    if (error || !m_socket.is_open()) {
        g_logger.error("Getting remote ip");
        return 0;
    }
    // Network byte order as it lies in memory: the first dotted number is the lowest byte.
    const auto bytes = endpoint.address().to_v4().to_bytes();
    return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}
