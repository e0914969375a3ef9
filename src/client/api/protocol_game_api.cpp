// The class ProtocolGame.
#include <memory>

#include "client/api/client_api_parts.h"
#include "client/protocol/protocol_game.h"
#include "lua/lua_interface.h"

namespace clientapi {

// Registers ProtocolGame under Protocol. Scripts get a factory through ProtocolGame::create and a
// single member, sendExtendedOpcode.
void registerProtocolGameClass()
{
    g_lua.registerClass<ProtocolGame, Protocol>();
    g_lua.bindClassStaticFunction<ProtocolGame>("create", [] { return ProtocolGame::create(); });
    g_lua.bindClassMemberFunction<ProtocolGame>("sendExtendedOpcode", &ProtocolGame::sendExtendedOpcode);
}

} // namespace clientapi
