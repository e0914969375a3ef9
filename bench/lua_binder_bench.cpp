// What the binder adds to a script's call into native code: a bound global function (with numbers and with a
// text), a singleton function, an object method and an object field read, each run from a Lua loop against
// the same loop over a plain Lua C API version of it written here. "time_vs_reference" is the bound form's
// time over the plain one's.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "against_reference.h"
#include "lua/lua_interface.h"

// Bound classes live at namespace scope: their Lua names are their plain C++ names.
class BenchCounter : public LuaObject
{
public:
    int add(int amount) { return m_total += amount; }

private:
    int m_total = 0;
};

// An object that scripts give fields of their own. Its class is separate from BenchCounter's: once an
// object of a class gets fields while userdata of it exist, lookups on that class take the full path.
class BenchRecord : public LuaObject
{
};

class BenchSingleton
{
public:
    int add(int a, int b) { return a + b + m_calls++ * 0; }

private:
    int m_calls = 0;
};

namespace {

constexpr int LoopLength = 10000;

int benchAdd(int a, int b) { return a + b; }

int benchTextLength(const std::string& text) { return static_cast<int>(text.size()); }

// ---- the plain references ----

int plainAdd(lua_State* L)
{
    lua_pushinteger(L, luaL_checkinteger(L, 1) + luaL_checkinteger(L, 2));
    return 1;
}

// Receives its text as the bound function does: an owned copy, numbers as their text, other values empty.
int plainTextLength(lua_State* L)
{
    size_t length = 0;
    const char* data = lua_tolstring(L, 1, &length);
    const std::string text = data ? std::string(data, length) : std::string();
    benchmark::DoNotOptimize(text.data());
    lua_pushinteger(L, static_cast<lua_Integer>(text.size()));
    return 1;
}

struct PlainCounter
{
    int total = 0;
};
constexpr const char* PlainCounterName = "PlainCounter";

int plainCounterAdd(lua_State* L)
{
    auto* counter = static_cast<PlainCounter*>(luaL_checkudata(L, 1, PlainCounterName));
    counter->total += static_cast<int>(luaL_checkinteger(L, 2));
    lua_pushinteger(L, counter->total);
    return 1;
}

// Per-object fields of the plain counter live in its environment table; methods come after them. It reads
// keys by the rules objects follow, safely for any value a script passes: a number key reads as its text,
// and a value that is no userdata has no fields.
int plainCounterIndex(lua_State* L)
{
    if (lua_type(L, 2) == LUA_TNUMBER)
        lua_tostring(L, 2);
    if (lua_type(L, 1) != LUA_TUSERDATA) {
        lua_pushnil(L);
        return 1;
    }
    lua_getfenv(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1))
        return 1;
    lua_pop(L, 2);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

void pushPlainCounter(lua_State* L, bool withFields)
{
    new (lua_newuserdata(L, sizeof(PlainCounter))) PlainCounter();
    lua_newtable(L);
    if (withFields) {
        lua_pushinteger(L, 7);
        lua_setfield(L, -2, "value");
    }
    lua_setfenv(L, -2);
    luaL_getmetatable(L, PlainCounterName);
    lua_setmetatable(L, -2);
}

// Two metatables for the plain counter: methods straight from a table, or fields before methods.
void registerPlainCounter(lua_State* L)
{
    luaL_newmetatable(L, PlainCounterName);
    lua_newtable(L);
    lua_pushcfunction(L, plainCounterAdd);
    lua_setfield(L, -2, "add");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);

    luaL_newmetatable(L, "PlainCounterWithFields");
    lua_newtable(L);
    lua_pushcfunction(L, plainCounterAdd);
    lua_setfield(L, -2, "add");
    lua_pushcclosure(L, plainCounterIndex, 1);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

// ---- the state shared by all cases ----

class BinderBench
{
public:
    BinderBench()
    {
        g_lua.init();
        g_lua.bindGlobalFunction("benchAdd", &benchAdd);
        g_lua.bindGlobalFunction("benchTextLength", &benchTextLength);
        g_lua.registerSingletonClass("g_bench");
        g_lua.bindSingletonFunction("g_bench", "add", &BenchSingleton::add, &m_singleton);
        g_lua.registerClass<BenchCounter>();
        g_lua.bindClassMemberFunction<BenchCounter>("add", &BenchCounter::add);
        g_lua.registerClass<BenchRecord>();

        g_lua.pushObject(std::make_shared<BenchCounter>());
        g_lua.setGlobal("counter");
        g_lua.pushObject(std::make_shared<BenchRecord>());
        g_lua.setGlobal("counterWithFields");
        run("counterWithFields.value = 7");

        L = mainState();
        registerPlainCounter(L);
        lua_pushcfunction(L, plainAdd);
        lua_setglobal(L, "plainAdd");
        lua_pushcfunction(L, plainTextLength);
        lua_setglobal(L, "plainTextLength");
        lua_newtable(L);
        lua_pushcfunction(L, plainAdd);
        lua_setfield(L, -2, "add");
        lua_setglobal(L, "plain_bench");
        pushPlainCounter(L, false);
        lua_setglobal(L, "plainCounter");
        pushPlainCounter(L, true);
        luaL_getmetatable(L, "PlainCounterWithFields");
        lua_setmetatable(L, -2);
        lua_setglobal(L, "plainCounterWithFields");
    }

    // A function running `body` LoopLength times with i as the loop variable.
    int compile(const std::string& prelude, const std::string& body)
    {
        const std::string code = prelude + " return function() for i = 1, " + std::to_string(LoopLength) +
            " do " + body + " end end";
        g_lua.loadBuffer(code, "bench");
        g_lua.safeCall(0, 1);
        return g_lua.ref();
    }

    void call(int ref)
    {
        g_lua.rawGeti(ref);
        g_lua.safeCall(0, 0);
    }

    void run(const std::string& code)
    {
        g_lua.loadBuffer(code, "bench");
        g_lua.safeCall(0, 0);
    }

private:
    // The interface keeps its state private; the text of the main thread's value names its address.
    static lua_State* mainState()
    {
        g_lua.pushThread();
        g_lua.setGlobal("benchMainThread");
        g_lua.evaluateExpression("tostring(benchMainThread):match('0x%x+')");
        const std::string address = g_lua.popString();
        return reinterpret_cast<lua_State*>(std::stoull(address, nullptr, 16));
    }

    lua_State* L;
    BenchSingleton m_singleton;
};

BinderBench& binder()
{
    static BinderBench instance;
    return instance;
}

void compare(benchmark::State& state, const std::string& prelude, const std::string& measured,
             const std::string& reference)
{
    BinderBench& bench = binder();
    const int measuredRef = bench.compile(prelude, measured);
    const int referenceRef = bench.compile(prelude, reference);
    bench::runAgainstReference(state, [&] { bench.call(measuredRef); }, [&] { bench.call(referenceRef); });
    state.SetItemsProcessed(state.iterations() * LoopLength);
}

void GlobalFunction(benchmark::State& state)
{
    compare(state, "local f, p = benchAdd, plainAdd", "f(i, 2)", "p(i, 2)");
}

// A widget name: short enough for the string's own buffer, as most texts scripts pass are.
void GlobalFunctionWithText(benchmark::State& state)
{
    compare(state, "local f, p, text = benchTextLength, plainTextLength, 'inventoryWindow'", "f(text)", "p(text)");
}

void SingletonFunction(benchmark::State& state)
{
    compare(state, "local s, p = g_bench, plain_bench", "s.add(i, 2)", "p.add(i, 2)");
}

void ObjectMethod(benchmark::State& state)
{
    compare(state, "local o, p = counter, plainCounter", "o:add(i)", "p:add(i)");
}

void ObjectFieldRead(benchmark::State& state)
{
    compare(state, "local o, p, v = counterWithFields, plainCounterWithFields", "v = o.value", "v = p.value");
}

} // namespace

BENCHMARK(GlobalFunction)->UseManualTime();
BENCHMARK(GlobalFunctionWithText)->UseManualTime();
BENCHMARK(SingletonFunction)->UseManualTime();
BENCHMARK(ObjectMethod)->UseManualTime();
BENCHMARK(ObjectFieldRead)->UseManualTime();
