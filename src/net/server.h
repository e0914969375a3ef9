// A listening TCP port for scripts (`Server`): open on all IPv4 addresses from creation until close(),
// accepting one client per acceptNext(). Each accept, successful or not, calls the object's Lua field
// "onAccept" with the new Connection, the error's text and its value (0 on success); a connection whose
// accept failed never became connected.
// Held by shared pointer (scripts keep it); a pending accept keeps it alive. Runs on the main I/O context:
// call it and hear from it on the logic-loop thread only.
#pragma once

#include <cstdint>
#include <memory>

#include <asio/ip/tcp.hpp>

#include "lua/lua_object.h"

class Server : public LuaObject
{
public:
    // Throws the I/O library's system error of the failing step ("open", "set_option", "bind", "listen").
    explicit Server(int32_t port);

    // The server, or nothing after logging "Failed to initialize server: {}".
    static std::shared_ptr<Server> create(int32_t port);

    void acceptNext();
    // Cancels a pending accept and stops listening; on a closed server it throws the system error "cancel".
    void close();
    bool isOpen() const { return m_isOpen; }

private:
    bool m_isOpen{true};
    asio::ip::tcp::acceptor m_acceptor;
};

using ServerPtr = std::shared_ptr<Server>;
