// Native functions as Lua values: the trampoline every bound function runs through, the collector of their
// userdata, the binding operations, and Lua functions held by native code through the weak table.
#include "lua/lua_interface.h"

#include <typeinfo>
#include <utility>

#include <cxxabi.h>
#include <lua.h>

#include "core/logger.h"
#include "lua/lua_native_call.h"
#include "lua/lua_state_switch.h"

// What the C++ build of Lua throws for a Lua error (a pointer to this internal type).
struct lua_longjmp;

namespace {

// A Lua error raised by code called from a native function must pass through it untouched.
bool isLuaError(const std::type_info* type)
{
    return type && *type == typeid(lua_longjmp*);
}

constexpr int MaxWeakKey = 0x7FFFFFFF;

} // namespace

void LuaInterface::pushNativeFunction(LuaNativeFunction function)
{
    auto** holder = static_cast<LuaNativeFunction**>(lua_newuserdata(L, sizeof(LuaNativeFunction*)));
    *holder = new LuaNativeFunction(std::move(function));
    ++m_liveFunctions;

    newTable();
    pushCFunction(&LuaInterface::luaCollectNativeFunction);
    setField("__gc");
    setMetatable();

    // A typed binding is called straight, without the general callable's own dispatch; the userdata keeps
    // the call alive and in place for as long as the closure exists.
    if (auto* bound = (*holder)->target<luabinder::BoundCall>()) {
        int slot = LuaCallThunks::NoSlot;
        if (lua_CFunction thunk = m_callThunks.claim(bound->entry(), bound->callable(), slot)) {
            bound->setThunkSlot(slot);
            lua_pushcclosure(L, thunk, 1);
            return;
        }
        lua_pushlightuserdata(L, bound);
        lua_pushcclosure(L, bound->trampoline(), 2);
        return;
    }
    lua_pushcclosure(L, &LuaInterface::luaNativeFunctionCallback, 1);
}

void LuaInterface::keepNativeCallFailure()
{
    if (isLuaError(abi::__cxa_current_exception_type()))
        throw;
    std::string& error = g_lua.m_nativeCallFailure;
    try {
        throw;
    } catch (const stdext::exception& e) {
        error = "C++ call failed: ";
        error += e.what();
    } catch (const std::exception& e) {
        error = "C++ std::exception: ";
        error += e.what();
    } catch (...) {
        error = "Unknown C++ exception";
    }
}

int LuaInterface::raiseNativeCallFailure(lua_State* state)
{
    {
        const StateSwitch stateSwitch(state);
        // Outside the handlers: the traceback runs Lua code.
        const std::string error = std::exchange(g_lua.m_nativeCallFailure, {});
        g_lua.clearStack();
        g_lua.pushString(g_lua.traceback(error, 0));
    }
    return lua_error(state);
}

int LuaInterface::luaNativeFunctionCallback(lua_State* state)
{
    auto* const* holder = static_cast<LuaNativeFunction**>(lua_touserdata(state, lua_upvalueindex(1)));
    return runNativeCall(state, [holder] { return (**holder)(&g_lua); });
}

int LuaInterface::luaCollectNativeFunction(lua_State* state)
{
    const StateSwitch stateSwitch(state);
    auto** holder = static_cast<LuaNativeFunction**>(lua_touserdata(state, 1));
    g_lua.pop();
    LuaNativeFunction* function = *holder;
    *holder = nullptr;
    if (const auto* bound = function ? function->target<luabinder::BoundCall>() : nullptr;
        bound && bound->thunkSlot() != LuaCallThunks::NoSlot)
        g_lua.m_callThunks.release(bound->thunkSlot());
    delete function;
    --g_lua.m_liveFunctions;
    return 0;
}

void LuaInterface::bindGlobalFunction(std::string_view name, LuaNativeFunction function)
{
    pushNativeFunction(std::move(function));
    setGlobal(name);
}

void LuaInterface::bindClassStaticFunction(std::string_view className, std::string_view name,
                                           LuaNativeFunction function)
{
    getGlobal(className);
    pushNativeFunction(std::move(function));
    // A class's methods table stores through its watcher; storing here directly, with the change counted,
    // spares each of the many bindings a protected call.
    if (isWatchedMethodsTable(-2)) {
        pushString(name);
        insert(-2);
        rawSet(-3);
        ++m_classTablesGeneration;
    } else {
        setField(name);
    }
    pop();
}

void LuaInterface::registerSingletonClass(std::string_view name)
{
    newTable();
    setGlobal(name);
}

int LuaInterface::weakRef()
{
    dropReleasedWeakRefs();
    if (++m_weakKeyCounter == MaxWeakKey)
        m_weakKeyCounter = 0;
    const int key = m_weakKeyCounter;
    rawGeti(m_weakTableRef);
    insert(-2);
    rawSeti(key);
    pop();
    return key;
}

void LuaInterface::getWeakRef(int key)
{
    rawGeti(m_weakTableRef);
    lua_rawgeti(L, -1, key);
    remove(-2);
}

void LuaInterface::releaseWeakRef(int key, uint32_t generation)
{
    const std::lock_guard lock(m_releasedWeakKeysMutex);
    if (generation == m_stateGeneration.load(std::memory_order_relaxed))
        m_releasedWeakKeys.push_back(key);
}

void LuaInterface::releaseRef(int ref, uint32_t generation)
{
    if (isInLuaThread()) {
        if (L && generation == m_stateGeneration.load(std::memory_order_relaxed))
            unref(ref);
        return;
    }
    const std::lock_guard lock(m_releasedWeakKeysMutex);
    if (generation == m_stateGeneration.load(std::memory_order_relaxed))
        m_releasedRefs.push_back(ref);
}

int LuaInterface::newObjectRef()
{
    dropReleasedWeakRefs();
    return ref();
}

void LuaInterface::dropReleasedWeakRefs()
{
    std::vector<int> released;
    std::vector<int> releasedRefs;
    {
        const std::lock_guard lock(m_releasedWeakKeysMutex);
        released.swap(m_releasedWeakKeys);
        releasedRefs.swap(m_releasedRefs);
    }
    for (const int ref : releasedRefs)
        unref(ref);
    if (released.empty())
        return;
    rawGeti(m_weakTableRef);
    for (const int key : released) {
        pushNil();
        rawSeti(key);
    }
    pop();
}

namespace luabinder {

void warn_nil_object()
{
    g_logger.warning("Lua warning: member function call skipped because the passed object is nil");
}

void call_held_function(int key, const std::function<int()>& pushArguments)
{
    try {
        g_lua.getWeakRef(key);
        if (!g_lua.isFunction()) {
            g_lua.pop();
            throw LuaException("attempt to call an expired lua function from C++,"
                               "did you forget to hold a reference for that function?", 0);
        }
        const int numArgs = pushArguments();
        g_lua.pop(g_lua.safeCall(numArgs));
    } catch (const LuaException& e) {
        g_logger.error("Lua function callback failed: {}", e.what());
    }
}

} // namespace luabinder
