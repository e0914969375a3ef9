#include "lua/lua_call_thunks.h"

#include <utility>

#include <lauxlib.h>

#include "lua/lua_interface.h"

namespace {

// Empty and released slots run this, so a closure still holding a released thunk raises a Lua
// error.
int runCollectedCall(lua_State* state, unsigned char*)
{
    return luaL_error(state, "a collected native function was called");
}

} // namespace

template<int Index>
int LuaCallThunks::thunk(lua_State* state)
{
    const Slot& slot = g_lua.m_callThunks.m_slots[Index];
    return slot.entry(state, slot.callable);
}

lua_CFunction LuaCallThunks::thunkAt(int index)
{
    static constexpr std::array<lua_CFunction, Count> Thunks =
        []<int... I>(std::integer_sequence<int, I...>) {
            return std::array<lua_CFunction, Count>{&thunk<I>...};
        }(std::make_integer_sequence<int, Count>{});
    return Thunks[static_cast<size_t>(index)];
}

LuaCallThunks::LuaCallThunks()
{
    m_slots.fill({&runCollectedCall, nullptr});
    m_free.reserve(Count);
    // Pushed from the highest index down, so claim hands out slot 0 first, then 1.
    for (int slot = Count - 1; slot >= 0; --slot)
        m_free.push_back(static_cast<uint16_t>(slot));
}

lua_CFunction LuaCallThunks::claim(Entry entry, unsigned char* callable, int& slot)
{
    // With every slot taken, NoSlot and a null function are returned.
    if (m_free.empty()) {
        slot = NoSlot;
        return nullptr;
    }
    slot = m_free.back();
    m_free.pop_back();
    m_slots[static_cast<size_t>(slot)] = {entry, callable};
    return thunkAt(slot);
}

void LuaCallThunks::release(int slot)
{
    m_slots[static_cast<size_t>(slot)] = {&runCollectedCall, nullptr};
    m_free.push_back(static_cast<uint16_t>(slot));
}
