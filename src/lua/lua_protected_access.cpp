// Table access that may run script code: reads and writes through metamethods, and traversals, which raise
// "invalid key to 'next'" when a script changed the table meanwhile. Native code often does these with no
// Lua call below it (a call-out from the logic loop), where an unprotected Lua error would end the process;
// so they run under lua_pcall and come back as LuaException.
#include "lua/lua_interface.h"

#include <lauxlib.h>
#include <lua.h>

namespace {

// The helpers run under lua_pcall with their table first.
int getTableHelper(lua_State* state) // table, key -> table[key]
{
    lua_gettable(state, 1);
    return 1;
}

int setTableHelper(lua_State* state) // table, key, value
{
    lua_settable(state, 1);
    return 0;
}

int nextHelper(lua_State* state) // table, key -> next key, value (nothing at the end)
{
    return lua_next(state, 1) ? 2 : 0;
}

} // namespace

void LuaInterface::createAccessHelpers()
{
    // Kept in the registry: pushing them afresh would make a closure per access.
    pushCFunction(&getTableHelper);
    m_getTableRef = ref();
    pushCFunction(&setTableHelper);
    m_setTableRef = ref();
    pushCFunction(&nextHelper);
    m_nextRef = ref();
    pushCFunction(&LuaInterface::luaErrorHandler);
    m_errorHandlerRef = ref();
}

bool LuaInterface::hasMetamethod(int index, const char* event)
{
    if (!luaL_getmetafield(L, index, event))
        return false;
    pop();
    return true;
}

void LuaInterface::callAccessHelper(int helperRef, int numArgs, int numResults)
{
    const int handler = stackSize() - numArgs + 1;
    rawGeti(m_errorHandlerRef);
    insert(handler);
    rawGeti(helperRef);
    insert(handler + 1);
    const int status = lua_pcall(L, numArgs, numResults, handler);
    remove(handler);
    if (status != 0)
        throw LuaException(popString());
}

void LuaInterface::getField(std::string_view key, int index)
{
    const int table = absoluteIndex(index);
    // A plain table answers without script code: a present key, or no __index to ask.
    if (lua_type(L, table) == LUA_TTABLE) {
        pushString(key);
        lua_rawget(L, table);
        if (!isNil() || !hasMetamethod(table, "__index"))
            return;
        pop();
    }
    pushValue(table);
    pushString(key);
    callAccessHelper(m_getTableRef, 2, 1);
}

void LuaInterface::setField(std::string_view key, int index)
{
    const int table = absoluteIndex(index);
    // __newindex runs only for a key that is absent.
    if (lua_type(L, table) == LUA_TTABLE) {
        bool plain = !hasMetamethod(table, "__newindex");
        if (!plain) {
            pushString(key);
            lua_rawget(L, table);
            plain = !isNil();
            pop();
        }
        if (plain) {
            pushString(key);
            insert(-2);
            lua_rawset(L, table);
            return;
        }
    }
    pushValue(table); // value, table
    insert(-2);       // table, value
    pushString(key);
    insert(-2);       // table, key, value
    callAccessHelper(m_setTableRef, 3, 0);
}

bool LuaInterface::next(int index)
{
    const int table = absoluteIndex(index);
    // Only a key that is no longer in the table can make the step fail; the first step cannot.
    bool cannotFail = isNil();
    if (!cannotFail) {
        pushValue(-1);
        lua_rawget(L, table);
        cannotFail = !isNil();
        pop();
    }
    if (cannotFail)
        return lua_next(L, table) != 0;

    pushValue(table); // key, table
    insert(-2);       // table, key
    callAccessHelper(m_nextRef, 2, 2);
    if (isNil(-2)) {
        pop(2);
        return false;
    }
    return true;
}
