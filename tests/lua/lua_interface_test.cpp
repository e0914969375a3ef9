/*
 * Tests the Lua interface's script loading, chunk naming, source-path lookup, sandboxes and stack
 * helpers against scripts written into the fixture's directory m_dir. Scripts are written under
 * m_dir and then appear under root-based paths such as "/modules/a/init.lua". Each test runs code
 * through run, safeRunScript or the load and call methods of g_lua, and then reads globals back
 * with eval or inspects the stack directly. Many tests end by checking that stackSize is zero,
 * because every push must be balanced by a pop or by a call that consumes it.
 */
#include <thread>

#include "core/thread_number.h"

#include "lua_test_fixture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

using LuaScriptLoading = LuaTest;
using LuaSourcePath = LuaTest;
using LuaSandbox = LuaTest;
using LuaStack = LuaTest;

TEST_F(LuaScriptLoading, DofileResolvesAgainstTheCallingScript)
{
    // The name 'x' exists both beside the script and at the root, so the value of loaded shows
    // which of the two files dofile picked.
    m_dir.write("modules/a/init.lua", "dofile('x')\n");
    m_dir.write("modules/a/x.lua", "loaded = 'modules/a/x'\n");
    m_dir.write("x.lua", "loaded = 'root x'\n");

    ASSERT_TRUE(g_lua.safeRunScript("/modules/a/init.lua"));
    EXPECT_EQ(eval<std::string>("loaded"), "modules/a/x");

    // Code that is not a script file has no directory: the name becomes absolute.
    run("dofile('x')");
    EXPECT_EQ(eval<std::string>("loaded"), "root x");
}

TEST_F(LuaScriptLoading, AddsTheLuaExtensionOnceAndNamesTheChunkAfterThePath)
{
    m_dir.write("a/b.lua", "return debug.getinfo(1, 'S').source\n");

    // Both spellings must load the same file. The extension is appended only when it is absent,
    // and the chunk name is '@' followed by the full path.
    for (const std::string name : {"/a/b", "/a/b.lua"}) {
        g_lua.loadScript(name);
        // safeCall returns the number of results it left on the stack; here that is the single
        // source string the chunk returns.
        ASSERT_EQ(g_lua.safeCall(0, 1), 1);
        EXPECT_EQ(g_lua.popString(), "@/a/b.lua") << name;
    }
    // Each pass pops its one result, so nothing from the two loads may remain.
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaScriptLoading, DofileReturnsEveryResultOfTheScript)
{
    m_dir.write("multi.lua", "return 1, 'two', 3\n");
    // The leading slash makes the path absolute and the missing extension is added, so '/multi'
    // runs multi.lua.
    run("a, b, c = dofile('/multi')");
    EXPECT_EQ(eval<int>("a"), 1);
    EXPECT_EQ(eval<std::string>("b"), "two");
    EXPECT_EQ(eval<int>("c"), 3);
}

TEST_F(LuaScriptLoading, ReplacedGlobalsRaiseErrorsForMissingFilesAndArguments)
{
    // Each call runs under pcall, so a raised error lands in errN instead of aborting run.
    run(R"(
        ok1, err1 = pcall(loadfile, '/missing')
        ok2, err2 = pcall(dofile)
        ok3, err3 = pcall(dofiles)
        ok4, err4 = pcall(loadfile)
    )");
    // Cases 1, 2 and 4 are a missing file and two missing arguments, and all three must fail with
    // the open-file message.
    for (const char* n : {"1", "2", "4"}) {
        EXPECT_FALSE(eval<bool>(std::string("ok") + n)) << n;
        EXPECT_THAT(eval<std::string>(std::string("err") + n), HasSubstr("unable to open file")) << n;
    }
    // dofiles on nothing lists nothing and succeeds.
    EXPECT_TRUE(eval<bool>("ok3"));
}

TEST_F(LuaScriptLoading, DofilesRunsMatchingFilesDepthFirstAndStopsAtAFailure)
{
    // With the suffix '_x' only names ending in _x before .lua match, so c.lua and notes.txt must
    // be skipped. The order a_x, b_x, z_x puts sub's file between a_x.lua and z_x.lua, which is
    // where sub falls by name.
    m_dir.write("dir/a_x.lua", "order = (order or '') .. 'a_x '");
    m_dir.write("dir/sub/b_x.lua", "order = (order or '') .. 'b_x '");
    m_dir.write("dir/sub/c.lua", "order = (order or '') .. 'c '");
    m_dir.write("dir/z_x.lua", "order = (order or '') .. 'z_x '");
    m_dir.write("dir/notes.txt", "order = 'not a script'");

    run("dofiles('/dir', true, '_x')");
    EXPECT_EQ(eval<std::string>("order"), "a_x b_x z_x ");

    // Without the recursive flag, sub is not entered, so only a_x and z_x run; notes.txt is still
    // skipped.
    run("order = nil; dofiles('/dir')");
    EXPECT_EQ(eval<std::string>("order"), "a_x z_x ");

    // ran records the last script that ran, so a value of 1 shows that 3.lua was never reached
    // after 2.lua raised.
    m_dir.write("bad/1.lua", "ran = 1");
    m_dir.write("bad/2.lua", "error('second failed')");
    m_dir.write("bad/3.lua", "ran = 3");
    run("ok, err = pcall(dofiles, '/bad')");
    EXPECT_FALSE(eval<bool>("ok"));
    // The script's own error reaches the caller unchanged.
    EXPECT_THAT(eval<std::string>("err"), HasSubstr("/bad/2.lua:1: second failed"));
    EXPECT_EQ(eval<int>("ran"), 1);
}

TEST_F(LuaScriptLoading, RequireFindsScriptsThroughTheResourceManager)
{
    // main.lua catches the failed require with pcall, so the script as a whole still succeeds.
    m_dir.write("mods/m/main.lua", "helper = require('helper')\nok, err = pcall(require, 'not_there')\n");
    m_dir.write("mods/m/helper.lua", "return 7\n");

    ASSERT_TRUE(g_lua.safeRunScript("/mods/m/main.lua"));
    EXPECT_EQ(eval<int>("helper"), 7);
    EXPECT_FALSE(eval<bool>("ok"));
    // The missing module is searched for in main.lua's own directory with .lua added, and the
    // error text carries that resolved path after a newline and a tab.
    EXPECT_THAT(eval<std::string>("err"), HasSubstr("\n\tunable to open file '/mods/m/not_there.lua'"));
}

TEST_F(LuaScriptLoading, SafeRunScriptLogsLoadAndRunFailures)
{
    // 'local = 1' is a syntax error, so this checks the load-failure branch rather than the
    // run-failure branch.
    m_dir.write("broken.lua", "local = 1\n");
    EXPECT_FALSE(g_lua.safeRunScript("/broken.lua"));
    EXPECT_THAT(lastLogText(), StartsWith("Failed to load script '/broken.lua': LUA ERROR: "));
    EXPECT_THAT(lastLogText(), HasSubstr("stack traceback:"));

    m_dir.write("raises.lua", "\nerror('boom')\n");
    EXPECT_FALSE(g_lua.safeRunScript("/raises.lua"));
    EXPECT_THAT(lastLogText(), HasSubstr("/raises.lua:2: boom"));

    // A file that does not exist is reported through the same log, and none of the three failures
    // may leave values on the stack.
    EXPECT_FALSE(g_lua.safeRunScript("/absent.lua"));
    EXPECT_THAT(lastLogText(), HasSubstr("unable to open file '/absent.lua'"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaScriptLoading, LoadFunctionWrapsBodiesAndLeavesNoGlobals)
{
    // A bare body receives its first argument as self, so 21 becomes 42.
    g_lua.loadFunction("return self * 2");
    g_lua.pushInteger(21);
    g_lua.safeCall(1, 1);
    EXPECT_EQ(g_lua.popInteger(), 42);

    // A full function expression is used as it stands and is called with the two pushed strings.
    g_lua.loadFunction("function(a, b) return a .. b end");
    g_lua.pushString("x");
    g_lua.pushString("y");
    g_lua.safeCall(2, 1);
    EXPECT_EQ(g_lua.popString(), "xy");

    // An empty body pushes nil instead of a function, and the caller must pop it.
    g_lua.loadFunction("");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();

    // Even when compilation throws, neither __func nor __exp may be left defined as globals.
    EXPECT_THROW(g_lua.loadFunction("return ("), LuaException);
    EXPECT_TRUE(eval<bool>("__func == nil and __exp == nil"));
}

TEST_F(LuaScriptLoading, EvaluateExpression)
{
    EXPECT_EQ(eval<int>("1+2"), 3);
    // An empty expression pushes nil, which must be popped by hand.
    g_lua.evaluateExpression("");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();

    try {
        // A malformed expression must throw with the LUA ERROR prefix and a traceback, and must
        // leave __exp unset.
        g_lua.evaluateExpression("1 +");
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_THAT(e.what(), StartsWith("LUA ERROR: "));
        EXPECT_THAT(e.what(), HasSubstr("stack traceback:"));
    }
    EXPECT_TRUE(eval<bool>("__exp == nil"));
}

TEST_F(LuaSourcePath, FunctionSourcePathIsTheChunkDirectory)
{
    // Only chunk names starting with '@' give a path, and the directory part of that path is kept.
    // A file at the root gives an empty string, and a name with no slash is returned whole:
    // "@/m/x.lua" gives "/m", while "@bare.lua" gives "bare.lua".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain chunk", ""},
        {"=named", ""},
        {"@/init.lua", ""},
        {"@/m/x.lua", "/m"},
        {"@/modules/game/main.lua", "/modules/game"},
        {"@bare.lua", "bare.lua"},
    };
    for (const auto& [chunk, expected] : cases) {
        // loadBuffer leaves the function on the stack, and getFunctionSourcePath consumes it,
        // since the stack is empty after the loop with no pops.
        g_lua.loadBuffer("return 1", chunk);
        EXPECT_EQ(g_lua.getFunctionSourcePath(), expected) << chunk;
    }
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaSourcePath, CurrentSourcePathSkipsNativeFunctions)
{
    // Both helpers are native functions, so the path they report is that of the nearest Lua
    // caller, main.lua.
    g_lua.bindGlobalFunction("whereAmI", [] { return g_lua.getCurrentSourcePath(); });
    g_lua.bindGlobalFunction("source", [] { return g_lua.getSource(1); });
    m_dir.write("modules/game/main.lua", "dir = whereAmI()\n\nsrc = source()\n");

    // With no script running, the current path is empty.
    EXPECT_EQ(g_lua.getCurrentSourcePath(), "");
    ASSERT_TRUE(g_lua.safeRunScript("/modules/game/main.lua"));
    EXPECT_EQ(eval<std::string>("dir"), "/modules/game");
    EXPECT_EQ(eval<std::string>("src"), "/modules/game/main.lua:3");
    EXPECT_EQ(g_lua.getSource(50), ":0");
}

TEST_F(LuaSourcePath, RefusedOffTheLuaThread)
{
    // Marking the test thread as the Lua thread makes the spawned thread a foreign one.
    g_luaThreadId = static_cast<uint16_t>(stdext::threadNumber());
    std::string path = "unset";
    // Called off the Lua thread, the lookup returns an empty string and logs a message instead of
    // reading the state.
    std::thread([&] { path = g_lua.getCurrentSourcePath(); }).join();
    EXPECT_EQ(path, "");
    EXPECT_EQ(lastLogText(), "GetCurrentSourcePath is being called outside the context of the lua call.");
}

TEST_F(LuaSourcePath, ResourceManagerResolvesRelativeToTheRunningScript)
{
    // Inside the script a relative name resolves against /a/b; outside any script it resolves
    // against the root.
    g_lua.bindGlobalFunction("resolve", [](const std::string& path) { return g_resources.resolvePath(path); });
    m_dir.write("a/b/script.lua", "resolved = resolve('file.png')\n");

    ASSERT_TRUE(g_lua.safeRunScript("/a/b/script.lua"));
    EXPECT_EQ(eval<std::string>("resolved"), "/a/b/file.png");
    EXPECT_EQ(g_resources.resolvePath("file.png"), "/file.png");
}

TEST_F(LuaSandbox, KeepsItsOwnGlobalsAndReadsTheRealOnes)
{
    run("shared = 'real'");
    // The returned reference is what rawGeti later uses to push the sandbox table.
    const int sandbox = g_lua.newSandbox();
    g_lua.setGlobalEnvironment(sandbox);
    // Reads such as print and shared fall through to the real globals, but the writes to shared
    // and own stay in the sandbox.
    run("seenPrint = print ~= nil; seenShared = shared; shared = 'sandboxed'; own = 1");
    // Passing the saved global environment back restores the real globals for the checks below.
    g_lua.setGlobalEnvironment(g_lua.getGlobalEnvironment());

    EXPECT_EQ(eval<std::string>("shared"), "real");
    EXPECT_TRUE(eval<bool>("own == nil"));

    // Pushing the sandbox table shows the values the script saw while it ran inside it.
    g_lua.rawGeti(sandbox);
    g_lua.getField("seenShared");
    EXPECT_EQ(g_lua.popString(), "real");
    g_lua.getField("seenPrint");
    EXPECT_TRUE(g_lua.popBoolean());

    // After clearTable, a next loop starting from nil must find no keys. Each turn pops the value
    // and keeps the key for the following next call.
    g_lua.clearTable(-1);
    std::vector<std::string> keysLeft;
    g_lua.pushNil();
    while (g_lua.next(-2)) {
        g_lua.pop();
        keysLeft.push_back(g_lua.toString(-1));
    }
    EXPECT_TRUE(keysLeft.empty());
    // The metatable stays: globals still read through.
    g_lua.getField("print");
    EXPECT_TRUE(g_lua.isFunction());
    // Pops the print value and the sandbox table.
    g_lua.pop(2);
}

TEST_F(LuaStack, GlobalFieldOfAValueThatCannotBeIndexedIsNil)
{
    run("number = 5; text = 'abc'; tab = {f = 1}");
    for (const char* global : {"number", "text", "missing"}) {
        // Asking for a field of a number, a string or a missing global must yield nil rather than
        // raise an error.
        g_lua.getGlobalField(global, "f");
        EXPECT_TRUE(g_lua.isNil()) << global;
        g_lua.pop();
    }
    g_lua.getGlobalField("tab", "f");
    EXPECT_EQ(g_lua.popInteger(), 1);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// Handler look-ups read plain tables raw; a metatable on the globals or on the global still answers.
TEST_F(LuaStack, GlobalFieldReadsThroughMetatablesOfTheGlobalsAndOfTheGlobal)
{
    run("plain = {}; proxy = setmetatable({}, {__index = function(_, key) return key .. '?' end})");
    // plain has no field f and no metatable, so nil comes back; proxy's __index answers 'f?'.
    g_lua.getGlobalField("plain", "f");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    g_lua.getGlobalField("proxy", "f");
    EXPECT_EQ(g_lua.popString(), "f?");

    // lazy exists only through __index on _G's metatable, and getGlobalField must still find it,
    // while plain is still read normally.
    run("setmetatable(_G, {__index = function(_, key) if key == 'lazy' then return {f = 7} end end})");
    g_lua.getGlobalField("lazy", "f");
    EXPECT_EQ(g_lua.popInteger(), 7);
    g_lua.getGlobalField("plain", "f");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    run("setmetatable(_G, nil)");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaStack, FieldAccessHonoursMetamethods)
{
    run("t = setmetatable({present = 'raw'}, {__index = function(_, key) return key .. '!' end,"
        "                                      __newindex = function(t, key, value) rawset(t, key, value * 2) end})");
    // present is a raw field, so __index is not consulted; absent goes through __index and returns
    // 'absent!'.
    g_lua.getGlobal("t");
    g_lua.getField("present");
    EXPECT_EQ(g_lua.popString(), "raw");
    g_lua.getField("absent");
    EXPECT_EQ(g_lua.popString(), "absent!");
    // The first write of 3 goes through __newindex, which stores 6. The second write finds doubled
    // present and stores 5 raw, so rawget reads 5.
    g_lua.pushInteger(3);
    g_lua.setField("doubled");
    g_lua.pushInteger(5);
    g_lua.setField("doubled"); // present now: a raw write
    // Pops t.
    g_lua.pop();
    EXPECT_EQ(eval<int>("rawget(t, 'doubled')"), 5);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// Native code reads and walks tables with no Lua call below it: errors there must come back as exceptions.
TEST_F(LuaStack, LuaErrorsOfFieldAccessAndTraversalBecomeExceptions)
{
    // Both __index and __newindex raise, so reading or writing any field of strict fails inside
    // Lua.
    run("strict = setmetatable({}, {__index = function(_, key) error('no field ' .. key) end,"
        "                          __newindex = function(_, key) error('read-only ' .. key) end})");
    // Each access runs above a sentinel string, and after the exception the stack must be empty.
    const auto expectLuaException = [](const std::function<void()>& access, const std::string& text) {
        g_lua.pushString("below");
        try {
            access();
            ADD_FAILURE() << "no exception for " << text;
        } catch (const LuaException& e) {
            EXPECT_THAT(e.what(), HasSubstr(text));
            EXPECT_THAT(e.what(), HasSubstr("stack traceback:"));
        }
        EXPECT_EQ(g_lua.stackSize(), 0) << text;
    };
    expectLuaException([] { g_lua.getGlobalField("strict", "colour"); }, "no field colour");
    expectLuaException([] {
        g_lua.getGlobal("strict");
        g_lua.pushInteger(1);
        g_lua.setField("colour");
    }, "read-only colour");
    expectLuaException([] {
        // Indexing nil raises the standard Lua error text.
        g_lua.pushNil();
        g_lua.getField("anything");
    }, "attempt to index a nil value");

    // The key the traversal stands on is removed and the table rehashed meanwhile.
    run("changing = {first = 1}");
    expectLuaException([] {
        g_lua.getGlobal("changing");
        g_lua.pushNil();
        ASSERT_TRUE(g_lua.next(-2));
        g_lua.pop();
        // The function returns nothing, but evaluateExpression still pushes one value, which is
        // popped next. This leaves the table and the stale key for next.
        g_lua.evaluateExpression("(function() changing.first = nil; "
                                 "for i = 1, 64 do changing['k' .. i] = i end end)()");
        g_lua.pop();
        g_lua.next(-2);
    }, "invalid key to 'next'");
}

TEST_F(LuaStack, ClearTableRemovesEveryKey)
{
    // Array entries, string keys and a boolean key must all be removed, while the metatable with
    // its tag field stays on the table.
    run("t = setmetatable({1, 2, 3, a = 1, b = 2, [true] = 3}, {tag = 'kept'})");
    g_lua.getGlobal("t");
    g_lua.clearTable(-1);
    g_lua.pop();
    EXPECT_TRUE(eval<bool>("next(t) == nil and getmetatable(t).tag == 'kept'"));
}

} // namespace
