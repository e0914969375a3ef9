/*
 * Listens on a port for scripts: the constructor opens, binds and listens, create() turns a
 * failure there into a logged null, and acceptNext() arms one asynchronous accept whose handler
 * fills in the new Connection's flags and activity time and then calls the Lua field.
 */
#include "net/server.h"

#include <exception>

#include "core/logger.h"
#include "core/time_utils.h"
#include "lua/lua_interface.h"
#include "net/connection.h"

Server::Server(int32_t port) : m_acceptor(Connection::getService())
{
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::any(), static_cast<uint16_t>(port));
    m_acceptor.open(endpoint.protocol());
    // Lets the port be bound again while sockets from an earlier run still linger on it.
    m_acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
}

std::shared_ptr<Server> Server::create(int32_t port)
{
    try {
        return std::make_shared<Server>(port);
    } catch (const std::exception& e) {
        g_logger.error("Failed to initialize server: {}", e.what());
        return nullptr;
    }
}

void Server::acceptNext()
{
    auto connection = std::make_shared<Connection>();
    connection->m_connecting = true;
    const auto self = std::static_pointer_cast<Server>(shared_from_this());
    m_acceptor.async_accept(connection->m_socket, [self, connection](const std::error_code& error) {
        connection->m_connecting = false;
        if (!error) {
            connection->m_connected = true;
            connection->m_activityTime = stdext::micros();
            std::error_code ignored;
            // Disables Nagle's algorithm; a failure here is ignored and the connection still
            // counts as accepted.
            connection->m_socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        }
        self->callLuaField("onAccept", connection, error.message(), error.value());
    });
}

void Server::close()
{
    m_isOpen = false;
    m_acceptor.cancel();
    m_acceptor.close();
}
