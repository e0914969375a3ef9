// State life cycle, the thread rule, stack and registry operations, source positions and sandboxes.
#include "lua/lua_interface.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "core/clamped_cast.h"
#include "core/logger.h"
#include "core/thread_number.h"

LuaInterface g_lua;
std::atomic<uint16_t> g_luaThreadId{0xFFFF};

namespace {

int luaObjectGetFieldsTable(LuaInterface* lua)
{
    const LuaObjectPtr object = lua->toObject(-1);
    lua->pop();
    if (object && object->getLuaFieldsTableRef() != LuaInterface::NoRef)
        lua->rawGeti(object->getLuaFieldsTableRef());
    else
        lua->pushNil();
    return 1;
}

} // namespace

void LuaInterface::init()
{
    L = luaL_newstate();
    if (!L)
        g_logger.fatal("Unable to create lua state");

    m_nativeCallDepth = 0;
    m_liveObjects = 0;
    m_liveFunctions = 0;
    m_weakKeyCounter = 0;
    m_collecting = false;
    m_metatableRefs.clear();
    m_keptStrings.clear();
    m_keptStringSlots = {};
    m_indexNameRef = m_methodsNameRef = m_fieldMethodsNameRef = NoRef;
    {
        // Holders of the previous state's keys are ignored from now on.
        const std::lock_guard lock(m_releasedWeakKeysMutex);
        m_releasedWeakKeys.clear();
        m_releasedRefs.clear();
        m_stateGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    m_methodTableTwinsRef = NoRef;

    luaL_openlibs(L);
    createAccessHelpers();

    // Lua functions that native code holds live here, weakly.
    newTable();
    newTable();
    pushString("v");
    setField("__mode");
    setMetatable();
    m_weakTableRef = ref();

    // require tries the resource manager after Lua's own four loaders.
    getGlobalField("package", "loaders");
    pushCFunction(&LuaInterface::luaScriptLoader);
    rawSeti(5);
    pop();

    pushCFunction(&LuaInterface::luaDoFile);
    setGlobal("dofile");
    pushCFunction(&LuaInterface::luaDoFiles);
    setGlobal("dofiles");
    pushCFunction(&LuaInterface::luaLoadFile);
    setGlobal("loadfile");

    pushThread();
    lua_getfenv(L, -1);
    m_globalEnvironmentRef = ref();
    pop();

    registerClass<LuaObject>();
    bindClassMemberFunction<LuaObject>("getClassName", &LuaObject::getClassName);
    bindClassStaticFunction("LuaObject", "getFieldsTable", LuaNativeFunction(&luaObjectGetFieldsTable));
}

void LuaInterface::closeLuaState()
{
    if (!L)
        return;
    {
        const std::lock_guard lock(m_releasedWeakKeysMutex);
        m_releasedWeakKeys.clear();
        m_releasedRefs.clear();
        m_stateGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    lua_close(L);
    L = nullptr;
    m_weakTableRef = NoRef;
    m_globalEnvironmentRef = NoRef;
    m_getTableRef = m_setTableRef = m_nextRef = m_errorHandlerRef = NoRef;
    // References into the closed state mean nothing to a later one.
    m_metatableRefs.clear();
    m_keptStrings.clear();
    m_keptStringSlots = {};
    m_indexNameRef = m_methodsNameRef = m_fieldMethodsNameRef = NoRef;
    m_methodTableTwinsRef = NoRef;
}

void LuaInterface::collectGarbage()
{
    if (m_collecting || !L)
        return;
    m_collecting = true;
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    m_collecting = false;
}

// ---- source positions ----

std::string LuaInterface::getCurrentSourcePath(int level)
{
    if (!L)
        return {};
    if (!isInLuaThread()) {
        g_logger.warning("GetCurrentSourcePath is being called outside the context of the lua call.");
        return {};
    }

    // Native functions are skipped: the answer is the directory of the nearest calling script.
    for (;; ++level) {
        lua_Debug ar;
        if (lua_getstack(L, level, &ar))
            lua_getinfo(L, "f", &ar);
        else
            pushNil();

        if (isFunction() && !isCFunction())
            return getFunctionSourcePath();
        const bool end = isNil();
        pop();
        if (end)
            return {};
    }
}

std::string LuaInterface::getFunctionSourcePath()
{
    lua_Debug ar;
    lua_getinfo(L, ">Sn", &ar);
    if (!ar.source || ar.source[0] != '@')
        return {};

    const std::string_view source = ar.source;
    const size_t slash = source.rfind('/');
    std::string path(slash != std::string_view::npos ? source.substr(1, slash - 1) : source.substr(1));
    if (const size_t colon = path.rfind(':'); colon != std::string::npos)
        path.resize(colon);
    return path;
}

std::string LuaInterface::getSource(int level)
{
    lua_Debug ar{};
    if (!lua_getstack(L, level, &ar))
        return ":0";
    lua_getinfo(L, "Sl", &ar);
    return std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
}

// ---- sandboxes ----

int LuaInterface::newSandbox()
{
    newTable();
    newTable();
    rawGeti(m_globalEnvironmentRef);
    setField("__index");
    setMetatable();
    return ref();
}

void LuaInterface::setGlobalEnvironment(int envRef)
{
    pushThread();
    rawGeti(envRef);
    lua_setfenv(L, -2);
    pop();
}

void LuaInterface::setEnv(int index)
{
    lua_setfenv(L, index);
}

void LuaInterface::clearTable(int index)
{
    const int table = absoluteIndex(index);
    pushNil();
    if (!next(table))
        return;
    pop(); // the current key stays on top
    for (;;) {
        // The next key is fetched before the current one goes, so the traversal never resumes from a
        // removed key.
        pushValue(-1);
        const bool more = next(table);
        if (!more) {
            pushNil();
            rawSet(table);
            return;
        }
        pop();          // current, next
        pushValue(-2);  // current, next, current
        pushNil();
        rawSet(table);  // current, next
        remove(-2);     // next
    }
}

// ---- stack and registry ----

int LuaInterface::absoluteIndex(int index)
{
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

void LuaInterface::createTable(int arraySize, int recordSize) { lua_createtable(L, arraySize, recordSize); }

void LuaInterface::getGlobal(std::string_view name) { getField(name, LUA_GLOBALSINDEX); }
void LuaInterface::setGlobal(std::string_view name) { setField(name, LUA_GLOBALSINDEX); }

void LuaInterface::getGlobalField(std::string_view global, std::string_view field)
{
    // The handler look-ups of every record, read raw wherever that gives what getField would, without its
    // metamethod probe and protected call: the globals are always a table, and a value present in a table
    // is what any read of it gives, so only an absent one may come from a metatable. The names are the
    // same few each time: kept strings spare hashing and interning them per record.
    pushKeptString(global);
    lua_rawget(L, LUA_GLOBALSINDEX);
    int type = lua_type(L, -1);
    if (type == LUA_TNIL && lua_getmetatable(L, LUA_GLOBALSINDEX)) {
        lua_pop(L, 2);
        getGlobal(global);
        type = lua_type(L, -1);
    }
    if (type == LUA_TNIL)
        return;
    if (type == LUA_TTABLE) {
        pushKeptString(field);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1) || !lua_getmetatable(L, -2)) {
            lua_remove(L, -2);
            return;
        }
        // Absent, and the table has a metatable: drop it and the nil, and read through it.
        lua_pop(L, 2);
    }
    if (type == LUA_TTABLE || type == LUA_TUSERDATA) {
        getField(field, -1);
        remove(-2);
    } else {
        // Indexing anything else would raise an error outside any protected call.
        pop();
        pushNil();
    }
}

void LuaInterface::rawGet(int index) { lua_rawget(L, index); }
void LuaInterface::rawGeti(int ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }
void LuaInterface::rawSet(int index) { lua_rawset(L, index); }
void LuaInterface::rawSeti(int n, int index) { lua_rawseti(L, index, n); }
int LuaInterface::ref() { return luaL_ref(L, LUA_REGISTRYINDEX); }
void LuaInterface::unref(int ref) { luaL_unref(L, LUA_REGISTRYINDEX, ref); }
void LuaInterface::insert(int index) { lua_insert(L, index); }
void LuaInterface::remove(int index) { lua_remove(L, index); }
void LuaInterface::pushValue(int index) { lua_pushvalue(L, index); }
void LuaInterface::pushNil() { lua_pushnil(L); }
void LuaInterface::pushBoolean(bool value) { lua_pushboolean(L, value); }
void LuaInterface::pushInteger(int64_t value) { lua_pushinteger(L, static_cast<lua_Integer>(value)); }
void LuaInterface::pushNumber(double value) { lua_pushnumber(L, value); }
void LuaInterface::pushString(std::string_view text) { lua_pushlstring(L, text.data(), text.size()); }
void LuaInterface::pushLightUserdata(void* pointer) { lua_pushlightuserdata(L, pointer); }
void LuaInterface::pushThread() { lua_pushthread(L); }
void LuaInterface::pushCFunction(int (*function)(lua_State*)) { lua_pushcfunction(L, function); }

void LuaInterface::pop(int n)
{
    if (n > 0)
        lua_pop(L, n);
}

bool LuaInterface::popBoolean()
{
    const bool value = toBoolean();
    pop();
    return value;
}

int64_t LuaInterface::popInteger()
{
    const int64_t value = toInteger();
    pop();
    return value;
}

std::string LuaInterface::popString()
{
    std::string value = toString();
    pop();
    return value;
}

int LuaInterface::stackSize() { return lua_gettop(L); }
void LuaInterface::setStackSize(int size) { lua_settop(L, size); }

void LuaInterface::clearStack()
{
    if (L)
        lua_settop(L, 0);
}

bool LuaInterface::getMetatable(int index) { return lua_getmetatable(L, index) != 0; }
void LuaInterface::setMetatable(int index) { lua_setmetatable(L, index); }

bool LuaInterface::isNil(int index) { return lua_type(L, index) == LUA_TNIL; }
bool LuaInterface::isBoolean(int index) { return lua_type(L, index) == LUA_TBOOLEAN; }
bool LuaInterface::isNumber(int index) { return lua_isnumber(L, index) != 0; }
bool LuaInterface::isString(int index) { return lua_isstring(L, index) != 0; }
bool LuaInterface::isTable(int index) { return lua_type(L, index) == LUA_TTABLE; }
bool LuaInterface::isFunction(int index) { return lua_type(L, index) == LUA_TFUNCTION; }
bool LuaInterface::isCFunction(int index) { return lua_iscfunction(L, index) != 0; }
bool LuaInterface::isUserdata(int index) { return lua_isuserdata(L, index) != 0; }
bool LuaInterface::toBoolean(int index) { return lua_toboolean(L, index) != 0; }
int64_t LuaInterface::toInteger(int index) { return stdext::clampedCast<int64_t>(lua_tonumber(L, index)); }
double LuaInterface::toNumber(int index) { return lua_tonumber(L, index); }
void* LuaInterface::toUserdata(int index) { return lua_touserdata(L, index); }

std::string LuaInterface::toString(int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return text ? std::string(text, length) : std::string();
}

std::string_view LuaInterface::toStringView(int index)
{
    const char* text = lua_tostring(L, index);
    return text ? std::string_view(text) : std::string_view();
}

std::string LuaInterface::typeName(int index)
{
    return lua_typename(L, lua_type(L, index));
}
