// Lua set-up that the session tests share: the classes a session's objects are pushed as, and g_game event
// handlers that record each call as "name arg arg ..." in the global table `events`.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "client/map/creature.h"
#include "client/map/local_player.h"
#include "client/protocol/protocol_game.h"
#include "lua/lua_interface.h"
#include "net/input_message.h"

inline void registerSessionClasses()
{
    g_lua.registerClass<Protocol>();
    g_lua.registerClass<ProtocolGame, Protocol>();
    g_lua.registerClass<InputMessage>();
    g_lua.registerClass<AttachableObject>();
    g_lua.registerClass<Thing, AttachableObject>();
    g_lua.registerClass<Creature, Thing>();
    g_lua.registerClass<Player, Creature>();
    g_lua.registerClass<LocalPlayer, Player>();
}

// Replaces g_game with a table whose named handlers record their calls.
inline void recordGameEvents(std::initializer_list<std::string_view> names)
{
    std::string list;
    for (const std::string_view name : names)
        list += (list.empty() ? "'" : ", '") + std::string(name) + "'";
    g_lua.loadBuffer(R"(
        events = {}
        local function record(name)
            return function(...)
                local line = name
                for _, value in ipairs({...}) do line = line .. ' ' .. tostring(value) end
                table.insert(events, line)
            end
        end
        g_game = {}
        for _, name in ipairs({)" + list + R"(}) do g_game[name] = record(name) end)",
                     "=recordGameEvents");
    g_lua.safeCall(0, 0);
}
