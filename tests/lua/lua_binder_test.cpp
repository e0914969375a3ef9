/*
 * Exercises the binding layer between Lua scripts and native callables through the shared g_lua
 * state: tests bind lambdas or member functions and then drive them with the fixture's run and
 * eval. The cases cover how stack arguments become parameters (extra ones dropped, missing ones
 * defaulted, numbers saturated), how results and tuples are pushed back, and how C++ exceptions
 * and Lua errors become Lua errors while native locals are still destroyed. Later cases follow
 * function values, call thunks and weak references through garbage collection, using live counts
 * that the binder exposes.
 */
#include <limits>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <lua.h>

#include "lua_test_fixture.h"

using testing::AllOf;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

class LuaBinder : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        // Registers the test classes after the base setup, so scripts in these tests can reach
        // LuaTestShape and its relatives.
        registerTestClasses();
    }
};

// Counts live instances, to see that a failed call still destroys its locals.
struct LiveCounter
{
    // Constructions minus destructions; a value above 0 after a failed call means a local was
    // never destroyed.
    static inline int alive = 0;
    LiveCounter() { ++alive; }
    ~LiveCounter() { --alive; }
    // Copying is deleted so every instance passes through the counting constructor and destructor.
    LiveCounter(const LiveCounter&) = delete;
    LiveCounter& operator=(const LiveCounter&) = delete;
};

TEST_F(LuaBinder, AdaptsTheStackToTheParameters)
{
    g_lua.bindGlobalFunction("pair", [](int number, const std::string& text) {
        return std::to_string(number) + "/" + text;
    });
    g_lua.bindGlobalFunction("object", [](const std::shared_ptr<LuaTestShape>& shape) { return shape == nullptr; });

    // The third argument is dropped; with pair(7) the missing string defaults to empty and with
    // pair() the int to 0.
    EXPECT_EQ(eval<std::string>("pair(1, 'a', 'ignored')"), "1/a");
    EXPECT_EQ(eval<std::string>("pair(7)"), "7/");
    EXPECT_EQ(eval<std::string>("pair()"), "0/");
    // A missing shared_ptr argument arrives as nullptr, so object() returns true.
    EXPECT_TRUE(eval<bool>("object()"));
}

// Integer and text parameters are read where the arguments stand, without cutting the stack to size first.
TEST_F(LuaBinder, IntegerAndTextParametersTakeExtraAndMissingArgumentsAlike)
{
    g_lua.bindGlobalFunction("join", [](const std::string& a, std::string_view b) {
        return a + "|" + std::string(b);
    });
    EXPECT_EQ(eval<std::string>("join('a', 'b', 'ignored', {})"), "a|b");
    EXPECT_EQ(eval<int>("select('#', join('a', 'b', 'c'))"), 1);
    EXPECT_EQ(eval<std::string>("join('a')"), "a|");
    EXPECT_EQ(eval<std::string>("join()"), "|");
    // Numbers read as their text for string parameters: 1 gives '1' and 2.5 gives '2.5'.
    EXPECT_EQ(eval<std::string>("join(1, 2.5)"), "1|2.5");
    // A table and a boolean read as empty text instead of raising.
    EXPECT_EQ(eval<std::string>("join({}, true)"), "|");
    // The embedded NUL survives, so the length comes from Lua; the expected value is built with an
    // explicit length of 5.
    EXPECT_EQ(eval<std::string>("join('a\\0b', 'c')"), std::string("a\0b|c", 5));

    g_lua.bindGlobalFunction("sum", [](int a, int64_t b) { return a * 10 + b; });
    g_lua.bindGlobalFunction("count", [] { return 5; });

    EXPECT_EQ(eval<int>("sum(1, 2)"), 12);
    EXPECT_EQ(eval<int>("sum(1, 2, 'ignored', {})"), 12);
    EXPECT_EQ(eval<int>("select('#', sum(1, 2, 3, 4))"), 1);
    // The missing b defaults to 0: 3*10+0 = 30.
    EXPECT_EQ(eval<int>("sum(3)"), 30);
    EXPECT_EQ(eval<int>("sum()"), 0);
    // nil reads as 0 and the numeric string '12' converts: 0*10+12 = 12.
    EXPECT_EQ(eval<int>("sum(nil, '12')"), 12);
    EXPECT_EQ(eval<int>("count(1, 2, 3)"), 5);
    // A non-numeric string for an integer parameter raises instead of defaulting; pcall catches
    // it.
    run("ok, err = pcall(sum, 1, 'x')");
    EXPECT_FALSE(eval<bool>("ok"));
    EXPECT_THAT(eval<std::string>("err"), HasSubstr("attempt to cast a 'string' lua value to"));
}

// A script may pass any number to an integer parameter. Within 64 bits it is truncated and cut to the
// parameter's width, as always (-1 is the largest unsigned value); beyond them, where Lua's own conversion is
// undefined, it takes the nearest end of the parameter's range, and NaN gives 0.
TEST_F(LuaBinder, IntegerParametersTakeTheNearestValueOfAnyNumber)
{
    // An enum over int16_t is read like an int16_t, so it saturates at 32767 and -32768.
    enum class Level : int16_t {};
    g_lua.bindGlobalFunction("widths", [](int32_t a, uint16_t b, int64_t c, uint64_t d, Level e) {
        return fmt::format("{} {} {} {} {}", a, b, c, d, static_cast<int16_t>(e));
    });
    // Worked rows: '-12.9' truncates to -12, which uint16_t reads as 65536-12 = 65524; '65537'
    // fits in 64 bits and is cut to 16 bits, giving 1; '-2^63' is the int64 minimum, whose low 32
    // bits are 0 and which uint64_t reads as 2^63.
    const struct
    {
        std::string_view number;
        std::string_view expected;
    } cases[] = {
        {"1e300", "2147483647 65535 9223372036854775807 18446744073709551615 32767"},
        {"-1e300", "-2147483648 0 -9223372036854775808 0 -32768"},
        {"math.huge", "2147483647 65535 9223372036854775807 18446744073709551615 32767"},
        {"-math.huge", "-2147483648 0 -9223372036854775808 0 -32768"},
        {"0/0", "0 0 0 0 0"},
        {"2^63", "2147483647 65535 9223372036854775807 9223372036854775808 32767"},
        {"2^64", "2147483647 65535 9223372036854775807 18446744073709551615 32767"},
        {"-2^63", "0 0 -9223372036854775808 9223372036854775808 0"},
        {"-2^63 - 4096", "-2147483648 0 -9223372036854775808 0 -32768"},
        {"65537", "65537 1 65537 65537 1"},
        {"12.9", "12 12 12 12 12"},
        {"-12.9", "-12 65524 -12 18446744073709551604 -12"},
        {"-1", "-1 65535 -1 18446744073709551615 -1"},
        {"'1e300'", "2147483647 65535 9223372036854775807 18446744073709551615 32767"},
    };
    for (const auto& c : cases) {
        // The same number goes to all five parameters, so each row shows how one value lands in
        // every width.
        EXPECT_EQ(eval<std::string>(fmt::format("widths({0}, {0}, {0}, {0}, {0})", c.number)), c.expected)
            << c.number;
    }

    // The same through a container of integers and through the state's own integer reading.
    g_lua.bindGlobalFunction("sizes", [](const std::vector<int>& values) {
        return fmt::format("{}", fmt::join(values, " "));
    });
    // Elements follow the same rule: 1e300 and -1e300 reach int's ends, NaN gives 0, 7.5 truncates
    // to 7.
    EXPECT_EQ(eval<std::string>("sizes({1e300, -1e300, 0/0, 7.5})"), "2147483647 -2147483648 0 7");
    g_lua.pushNumber(-1e300);
    // popInteger saturates at int64's minimum rather than giving an arbitrary value.
    EXPECT_EQ(g_lua.popInteger(), std::numeric_limits<int64_t>::min());
    g_lua.pushNumber(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(g_lua.popInteger(), 0);
}

TEST_F(LuaBinder, StaticFunctionsAndResultsOfEveryKind)
{
    g_lua.bindClassStaticFunction<LuaTestShape>("create", [] { return std::make_shared<LuaTestBox>(); });
    g_lua.bindGlobalFunction("nothing", [] {});
    g_lua.bindGlobalFunction("several", [] { return std::make_tuple(1, std::string("two"), true); });

    // The static function is bound on LuaTestShape, yet the object reports its dynamic class.
    EXPECT_EQ(eval<std::string>("LuaTestShape.create():getClassName()"), "LuaTestBox");
    // A void callable pushes no results at all.
    EXPECT_EQ(eval<int>("select('#', nothing())"), 0);
    // A returned tuple spreads into three separate Lua values.
    EXPECT_TRUE(eval<bool>("select('#', several()) == 3 and select(2, several()) == 'two'"));
    // Only a returned tuple spreads: inside a returned container each tuple is one array.
    g_lua.bindGlobalFunction("pairsOf", [] { return std::vector<std::tuple<int, bool>>{{5, true}, {6, false}}; });
    EXPECT_TRUE(eval<bool>("select('#', pairsOf()) == 1 and pairsOf()[2][1] == 6 and pairsOf()[2][2] == false"));
    g_lua.bindGlobalFunction("widest", [] { return std::numeric_limits<uint64_t>::max(); });
    g_lua.bindGlobalFunction("widestU32", [] { return std::numeric_limits<uint32_t>::max(); });
    // The uint64_t maximum is only checked to be positive, which shows it did not arrive as -1;
    // the uint32_t maximum compares exactly.
    EXPECT_TRUE(eval<bool>("widest() > 0 and widestU32() == 4294967295"));
}

TEST_F(LuaBinder, ExceptionsBecomeLuaErrorsWithATraceback)
{
    g_lua.bindGlobalFunction("failStd", [] { throw std::runtime_error("std failure"); });
    g_lua.bindGlobalFunction("failOwn", [] { throw stdext::exception("own failure"); });
    g_lua.bindGlobalFunction("failOther", [] { throw 42; });
    m_dir.write("scripts/caller.lua", R"(
function call(f)
    return pcall(f)
end
)");
    ASSERT_TRUE(g_lua.safeRunScript("/scripts/caller.lua"));

    // Each kind of throw (std::exception, stdext::exception, other) gets its own message prefix,
    // checked below.
    run("ok, err = call(failStd)");
    EXPECT_FALSE(eval<bool>("ok"));
    EXPECT_THAT(eval<std::string>("err"),
                AllOf(StartsWith("C++ std::exception: std failure\nstack traceback:"), HasSubstr("/scripts/caller.lua:3")));

    run("ok, err = call(failOwn)");
    EXPECT_THAT(eval<std::string>("err"), StartsWith("C++ call failed: own failure\nstack traceback:"));

    run("ok, err = call(failOther)");
    EXPECT_THAT(eval<std::string>("err"), StartsWith("Unknown C++ exception\nstack traceback:"));
    // Depth back at 0 shows each failed call left the native-call counter balanced.
    EXPECT_EQ(g_lua.getNativeCallDepth(), 0);
}

TEST_F(LuaBinder, ConversionErrorsNameBothTypes)
{
    g_lua.bindGlobalFunction("number", [](int value) { return value; });
    // The message names the Lua type of the argument and the C++ parameter type.
    run("ok, err = pcall(number, 'x')");
    EXPECT_THAT(eval<std::string>("err"),
                StartsWith("C++ call failed: LUA ERROR: attempt to cast a 'string' lua value to 'int'"));

    // Converted from the last parameter to the first: the last bad one is named.
    g_lua.bindGlobalFunction("numbers", [](int a, int b) { return a + b; });
    run("ok, err = pcall(numbers, 'x', {})");
    EXPECT_THAT(eval<std::string>("err"),
                StartsWith("C++ call failed: LUA ERROR: attempt to cast a 'table' lua value to 'int'"));
}

TEST_F(LuaBinder, LocalsOfAFailedCallAreDestroyed)
{
    g_lua.bindGlobalFunction("throwing", [] {
        const LiveCounter local;
        throw std::runtime_error("thrown");
    });
    // A Lua error raised below the native function unwinds through it too.
    m_dir.write("failing/script.lua", "error('script failed')");
    g_lua.bindGlobalFunction("unwinding", [] {
        const LiveCounter local;
        // The loaded script raises a Lua error, which unwinds through this native frame.
        g_lua.loadFiles("/failing");
    });

    run("ok1, err1 = pcall(throwing); ok2, err2 = pcall(unwinding)");
    // Both lambdas' locals were destroyed, whether unwound by a C++ exception or a Lua error.
    EXPECT_EQ(LiveCounter::alive, 0);
    EXPECT_FALSE(eval<bool>("ok1 or ok2"));
    EXPECT_THAT(eval<std::string>("err2"), HasSubstr("/failing/script.lua:1: script failed"));
    EXPECT_EQ(g_lua.getNativeCallDepth(), 0);
}

TEST_F(LuaBinder, MemberCallsOnNilWarnAndReturnDefaults)
{
    run(R"(
        voidCount = select('#', LuaTestShape.setSize(nil, 3))
        number = LuaTestShape.getSize(nil)
        flag = LuaTestShape.isEmpty(nil)
        text = LuaTestShape.describe(nil)
        stackCount = select('#', LuaTestShape.twice(nil, 4))
    )");
    EXPECT_EQ(eval<int>("voidCount"), 0);
    EXPECT_EQ(eval<int>("number"), 0);
    EXPECT_TRUE(eval<bool>("flag == false"));
    EXPECT_EQ(eval<std::string>("text"), "");
    EXPECT_EQ(eval<int>("stackCount"), 0);
    // Each skipped call logs the same warning; the check reads only the last.
    EXPECT_EQ(lastLogText(), "Lua warning: member function call skipped because the passed object is nil");

    // An object of an unrelated class is treated as nil.
    setGlobal("unrelated", std::make_shared<LuaTestUnrelated>());
    // The unrelated object cannot be cast to LuaTestShape, so the call is skipped like a nil one.
    EXPECT_EQ(eval<int>("LuaTestShape.getSize(unrelated)"), 0);
    EXPECT_EQ(lastLogText(), "Lua warning: member function call skipped because the passed object is nil");
}

TEST_F(LuaBinder, StackMembersReadTheirOwnArguments)
{
    setGlobal("shape", std::make_shared<LuaTestShape>());
    // twice gives back two results, the argument and its double.
    run("a, b = shape:twice(21)");
    EXPECT_EQ(eval<int>("a"), 21);
    EXPECT_EQ(eval<int>("b"), 42);
}

TEST_F(LuaBinder, SingletonFunctionsAreCalledWithADot)
{
    struct Joiner
    {
        std::string join(const std::string& a, const std::string& b) { return a + "+" + b; }
    } joiner;
    g_lua.registerSingletonClass("g_joiner");
    // The member function is bound together with the instance it is called on.
    g_lua.bindSingletonFunction("g_joiner", "join", &Joiner::join, &joiner);

    EXPECT_EQ(eval<std::string>("g_joiner.join('x', 'y')"), "x+y");
    // A colon call passes the table first, shifting the arguments.
    EXPECT_EQ(eval<std::string>("g_joiner:join('x', 'y')"), "+x");
}

TEST_F(LuaBinder, TextViewsStayValidForTheWholeCall)
{
    g_lua.bindGlobalFunction("keep", [](std::string_view text) {
        // A full collection while the view is held; the correct result shows the viewed bytes
        // stayed alive for the whole call.
        g_lua.collectGarbage();
        return std::string(text);
    });
    std::string expected;
    for (int i = 0; i < 64; ++i)
        expected += "ab";
    EXPECT_EQ(eval<std::string>("keep(('ab'):rep(64))"), expected);
}

TEST_F(LuaBinder, EveryPushMakesAFunctionValueThatIsCollected)
{
    // Counts are taken relative to the start, so functions bound before the test don't matter.
    const int before = g_lua.getLiveFunctionCount();
    const int thunksBefore = g_lua.getCallThunkCount();
    for (int i = 0; i < 10; ++i)
        g_lua.bindGlobalFunction("f" + std::to_string(i), [] { return 1; });
    EXPECT_EQ(g_lua.getLiveFunctionCount(), before + 10);
    EXPECT_EQ(g_lua.getCallThunkCount(), thunksBefore + 10);

    for (int i = 0; i < 10; ++i)
        run("f" + std::to_string(i) + " = nil");
    // Clearing the ten globals dropped their only references, so one collection frees every
    // function and its thunk.
    g_lua.collectGarbage();
    EXPECT_EQ(g_lua.getLiveFunctionCount(), before);
    EXPECT_EQ(g_lua.getCallThunkCount(), thunksBefore);
}

// Each typed binding gets a native function of its own while there are some left, then shares its
// signature's trampoline; a collected binding's function goes to the next one bound.
TEST_F(LuaBinder, TypedBindingsPastTheCallThunksStillCallTheirOwnCallable)
{
    const int free = LuaCallThunks::Count - g_lua.getCallThunkCount();
    // Three more than the free thunks, so the last three bindings must share the trampoline.
    const int bound = free + 3;
    for (int i = 0; i < bound; ++i)
        g_lua.bindGlobalFunction("f" + std::to_string(i), [i](int add) { return i + add; });
    EXPECT_EQ(g_lua.getCallThunkCount(), LuaCallThunks::Count);
    // Checks the first and last bindings that got their own thunk and the first and last past
    // them.
    for (const int i : {0, free - 1, free, bound - 1})
        EXPECT_EQ(eval<int>("f" + std::to_string(i) + "(1000)"), i + 1000) << "binding " << i;

    // Frees exactly the bindings that had their own thunks.
    run("for i = 0, " + std::to_string(free - 1) + " do _G['f' .. i] = nil end");
    g_lua.collectGarbage();
    EXPECT_EQ(g_lua.getCallThunkCount(), LuaCallThunks::Count - free);
    g_lua.bindGlobalFunction("again", [](int add) { return -add; });
    // The new binding takes one of the freed thunks.
    EXPECT_EQ(g_lua.getCallThunkCount(), LuaCallThunks::Count - free + 1);
    EXPECT_EQ(eval<int>("again(5)"), -5);
    // A binding on the shared trampoline still reaches its own lambda: bound-1 plus 0.
    EXPECT_EQ(eval<int>("f" + std::to_string(bound - 1) + "(0)"), bound - 1);
}

// A finaliser can still reach a collected binding's native function; it raises an error instead of calling.
TEST_F(LuaBinder, ACollectedBindingsThunkRaisesAnError)
{
    g_lua.bindGlobalFunction("gone", [](int value) { return value; });
    lua_State* L = g_lua.binderState();
    lua_getglobal(L, "gone");
    // The raw pointer is kept so it can be called again after its binding is collected.
    const lua_CFunction thunk = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    run("gone = nil");
    g_lua.collectGarbage();

    // Republishes the stale pointer under a new name to call it from a script.
    lua_pushcfunction(L, thunk);
    lua_setglobal(L, "stale");
    run("ok, err = pcall(stale, 1)");
    EXPECT_FALSE(eval<bool>("ok"));
    EXPECT_THAT(eval<std::string>("err"), HasSubstr("a collected native function was called"));
}

TEST_F(LuaBinder, HeldLuaFunctionsAreWeak)
{
    std::function<void(int)> callback;
    g_lua.bindGlobalFunction("setCallback", [&callback](const std::function<void(int)>& f) { callback = f; });

    run("function keep(n) received = n end; setCallback(keep)");
    callback(5);
    EXPECT_EQ(eval<int>("received"), 5);

    run("setCallback(function(n) error('callback broke') end)");
    // A failing Lua callback is logged, not thrown back into the C++ caller.
    callback(1);
    EXPECT_THAT(lastLogText(), StartsWith("Lua function callback failed: LUA ERROR:"));
    EXPECT_THAT(lastLogText(), HasSubstr("callback broke"));

    run("setCallback(function(n) received = n end)");
    // The anonymous function has no Lua reference, so collection frees it while callback still
    // holds it weakly.
    g_lua.collectGarbage();
    callback(9);
    EXPECT_THAT(lastLogText(), HasSubstr("attempt to call an expired lua function from C++,"
                                     "did you forget to hold a reference for that function?"));
    // received is still 5 from the first callback, so the collected function never ran.
    EXPECT_EQ(eval<int>("received"), 5);

    run("setCallback(nil)");
    // Passing nil gives an empty std::function.
    EXPECT_FALSE(callback);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaBinder, HeldFunctionsGiveTheirWeakSlotBackWhenReleased)
{
    std::function<void(int)> callback;
    g_lua.bindGlobalFunction("setCallback", [&callback](const std::function<void(int)>& f) { callback = f; });
    // Counts the weak-table keys 1 to 1000 that hold a value, leaving the stack as found.
    const auto occupiedSlots = [] {
        int occupied = 0;
        for (int key = 1; key <= 1000; ++key) {
            g_lua.getWeakRef(key);
            occupied += g_lua.isNil() ? 0 : 1;
            g_lua.pop();
        }
        return occupied;
    };

    // One function posted again and again: each holder replaces the last.
    run("function keep(n) received = n end; for i = 1, 1000 do setCallback(keep) end");
    EXPECT_LE(occupiedSlots(), 2);
    callback(7);
    EXPECT_EQ(eval<int>("received"), 7);

    // A holder may go on another thread; its slot is emptied at the next registration.
    std::thread([released = std::move(callback)]() mutable { released = nullptr; }).join();
    g_lua.pushString("next");
    // A fresh registration is what empties the slot freed on the other thread.
    g_lua.weakRef();
    EXPECT_EQ(occupiedSlots(), 0);
}

TEST_F(LuaBinder, WeakKeysCountFromOne)
{
    g_lua.pushString("first");
    EXPECT_EQ(g_lua.weakRef(), 1);
    g_lua.pushString("second");
    EXPECT_EQ(g_lua.weakRef(), 2);
    // Key 1 gives back the first value; an unused key such as 77 gives nil.
    g_lua.getWeakRef(1);
    EXPECT_EQ(g_lua.popString(), "first");
    g_lua.getWeakRef(77);
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
}

} // namespace
