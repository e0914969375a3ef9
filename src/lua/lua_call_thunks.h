// A pool of distinct native functions for typed bindings, each finding its bound call in its own slot.
//
// Lua 5.1 gives a C function no data of its own but its closure's upvalues, and an upvalue read is a
// library call through the running closure: for a short bound function that read was a sixth of a call
// from a script. A thunk instead reads two words at a fixed address and jumps to the binding's typed entry.
// When every thunk is taken, a binding falls back to the upvalue trampoline. Part of LuaInterface; Lua
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <lua.h>

class LuaCallThunks
{
public:
    // A binding's typed entry: runs the bound call held at `callable` for a call from `state`.
    using Entry = int (*)(lua_State* state, unsigned char* callable);
    static constexpr int Count = 4096;
    static constexpr int NoSlot = -1;

    LuaCallThunks();
    LuaCallThunks(const LuaCallThunks&) = delete;
    LuaCallThunks& operator=(const LuaCallThunks&) = delete;

    // A thunk that runs entry(state, callable), its slot number stored in `slot`; nullptr (and NoSlot) when
    // every thunk is taken. The callable must stay in place until the slot is released.
    lua_CFunction claim(Entry entry, unsigned char* callable, int& slot);
    // Frees a claimed slot. Its thunk, should a finaliser still reach it, raises a Lua error.
    void release(int slot);
    int claimedCount() const { return Count - static_cast<int>(m_free.size()); }

private:
    struct Slot
    {
        Entry entry;
        unsigned char* callable;
    };

    template<int Index>
    static int thunk(lua_State* state);
    static lua_CFunction thunkAt(int index);

    std::array<Slot, Count> m_slots;
    // Free slot numbers, the next one to take last.
    std::vector<uint16_t> m_free;
};
