/*
 * Tests how the Lua interface runs functions in protected mode. safeCall turns script errors into
 * LuaException and pads or drops results to the requested count. signalCall runs a function or a
 * table of handlers and logs failures instead of throwing. traceback falls back to the bare
 * message when the debug library is gone. The helper pushFunction compiles a 'return' expression
 * and calls it, leaving one function or value on the stack for each test.
 */
#include "lua_test_fixture.h"

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

using LuaProtectedCalls = LuaTest;

// Wraps the code as 'return <code>' under the chunk name =test and runs it, leaving exactly one
// result: the value the code evaluates to.
void pushFunction(std::string_view code)
{
    g_lua.loadBuffer(std::string("return ") + std::string(code), "=test");
    g_lua.safeCall(0, 1);
}

TEST_F(LuaProtectedCalls, SafeCallTurnsScriptErrorsIntoExceptions)
{
    m_dir.write("err.lua", "function fail()\n  error('x happened')\nend\n");
    ASSERT_TRUE(g_lua.safeRunScript("/err.lua"));
    g_lua.getGlobal("fail");
    try {
        // The thrown text holds the script location and a traceback, the same error is logged, and
        // the function is popped.
        g_lua.safeCall();
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_THAT(e.what(), StartsWith("LUA ERROR:\n/err.lua:2: x happened\nstack traceback:"));
    }
    EXPECT_THAT(lastLogText(),
                AllOf(StartsWith("Lua exception: /err.lua:2: x happened"), HasSubstr("stack traceback:")));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaProtectedCalls, SafeCallPadsOrDropsResults)
{
    g_lua.pushString("below");
    pushFunction("function() return 1 end");
    // A function that returns one value, called for two, gets nil as padding; 'below' stays
    // beneath.
    EXPECT_EQ(g_lua.safeCall(0, 2), 2);
    EXPECT_TRUE(g_lua.isNil(-1));
    EXPECT_EQ(g_lua.toInteger(-2), 1);
    g_lua.pop(2);

    pushFunction("function(a) return a, 2, 3 end");
    g_lua.pushInteger(10);
    // Three results are produced for a request of two, so the third is dropped, leaving 10 and 2.
    EXPECT_EQ(g_lua.safeCall(1, 2), 2);
    EXPECT_EQ(g_lua.toInteger(-1), 2);
    EXPECT_EQ(g_lua.toInteger(-2), 10);
    g_lua.pop(2);

    pushFunction("function() return 1, 2, 3 end");
    // With no count given, every result is kept, here three.
    EXPECT_EQ(g_lua.safeCall(), 3);
    g_lua.pop(3);
    EXPECT_EQ(g_lua.popString(), "below");
}

TEST_F(LuaProtectedCalls, ErrorValuesThatAreNotTextLoseTheirValue)
{
    // A table error value has no text, so the message between the prefix and the traceback is
    // empty.
    pushFunction("function() error({}) end");
    try {
        g_lua.safeCall();
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_THAT(e.what(), StartsWith("LUA ERROR:\n\nstack traceback:"));
    }
}

TEST_F(LuaProtectedCalls, SignalCallRunsATableOfHandlersUntilOneAnswersTrue)
{
    run(R"(
        calls = {}
        handlers = {
            function(a, b) table.insert(calls, 'none ' .. a .. b) end,
            function(a, b) table.insert(calls, 'false ' .. a .. b) return false end,
            function(a, b) table.insert(calls, 'true ' .. a .. b) return true end,
            function(a, b) table.insert(calls, 'never') end,
        }
    )");
    g_lua.getGlobal("handlers");
    g_lua.pushString("x");
    g_lua.pushString("y");
    // The handlers run in order with the same arguments. The third returns true, so the fourth
    // never runs and signalCall leaves one value, true.
    ASSERT_EQ(g_lua.signalCall(2), 1);
    EXPECT_TRUE(g_lua.popBoolean());
    EXPECT_EQ(g_lua.stackSize(), 0);
    EXPECT_EQ(eval<std::string>("table.concat(calls, ',')"), "none xy,false xy,true xy");

    run("handlers = {function() end}");
    g_lua.getGlobal("handlers");
    // No handler returned true, so the single result is false.
    ASSERT_EQ(g_lua.signalCall(0, 1), 1);
    EXPECT_FALSE(g_lua.popBoolean());
}

TEST_F(LuaProtectedCalls, SignalCallFailuresAreLoggedAndLeaveOnlyPadding)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"function() return 1, 2 end", "function call didn't return the expected number of results"},
        {"5", "attempt to call a non function value"},
        {"{1}", "attempt to call a non function"},
        {"{function() return 1, 2 end}", "function call didn't return the expected number of results"},
        {"function() error('handler broke') end", "handler broke"},
    };
    // Each callee is called with one argument for one result above an earlier string, and the
    // stack must end holding a single nil.
    for (const auto& [callee, message] : cases) {
        g_lua.pushString("earlier value of the frame");
        pushFunction(callee);
        g_lua.pushInteger(1);
        EXPECT_EQ(g_lua.signalCall(1, 1), 1) << callee;
        EXPECT_EQ(g_lua.stackSize(), 1) << callee;
        EXPECT_TRUE(g_lua.isNil()) << callee;
        g_lua.pop();
        EXPECT_THAT(lastLogText(), AllOf(StartsWith("Protected lua call failed: LUA ERROR:"), HasSubstr(message)))
            << callee;
    }
}

TEST_F(LuaProtectedCalls, SignalCallOnNilConsumesTheArguments)
{
    // A nil callee is not called: its two arguments are removed and zero results come back.
    g_lua.pushNil();
    g_lua.pushInteger(1);
    g_lua.pushInteger(2);
    EXPECT_EQ(g_lua.signalCall(2), 0);
    EXPECT_EQ(g_lua.stackSize(), 0);

    g_lua.pushNil();
    // Asking nil for two results still leaves two values on the stack.
    EXPECT_EQ(g_lua.signalCall(0, 2), 2);
    EXPECT_EQ(g_lua.stackSize(), 2);
    g_lua.pop(2);
}

TEST_F(LuaProtectedCalls, WithoutDebugTracebackErrorsKeepTheirBareText)
{
    g_lua.bindGlobalFunction("fail", [] { throw std::runtime_error("plain"); });
    // With debug removed there is no traceback, so a native exception reaches pcall as prefixed
    // text alone, and traceback returns its message unchanged.
    run("debug = nil; ok, err = pcall(fail)");
    EXPECT_EQ(eval<std::string>("err"), "C++ std::exception: plain");
    EXPECT_EQ(g_lua.traceback("message"), "message");

    // Level 0 adds no position, so the exception text is exactly the prefix followed by 'bare'.
    pushFunction("function() error('bare', 0) end");
    try {
        g_lua.safeCall();
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_STREQ(e.what(), "LUA ERROR:\nbare");
    }
}

} // namespace
