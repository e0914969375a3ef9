#include <functional>
#include <thread>

#include "core/thread_number.h"
#include "lua_test_fixture.h"

using testing::HasSubstr;
using testing::StartsWith;

namespace {

class LuaCallOuts : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        registerTestClasses();
        m_box = std::make_shared<LuaTestBox>();
        setGlobal("box", m_box);
        g_lua.bindGlobalFunction("count", [this] { ++m_calls; });
    }

    std::shared_ptr<LuaTestBox> m_box;
    int m_calls = 0;
};

TEST_F(LuaCallOuts, GlobalFieldsReceiveTheirArguments)
{
    run("g_app = {}; function g_app.onFps(fps, name, shape, none, list) "
        "got = fps .. name .. shape:getClassName() .. tostring(none) .. #list end");
    g_lua.callGlobalField("g_app", "onFps", 60, std::string(" fps "), m_box, static_cast<const char*>(nullptr),
                          std::vector<int>{1, 2});
    EXPECT_EQ(eval<std::string>("got"), "60 fps LuaTestBoxnil2");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaCallOuts, BooleanResultsFollowLuaTruth)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"function() end", false},
        {"function() return nil end", false},
        {"function() return false end", false},
        {"function() return 0 end", true},
        {"function() return false, 'last counts' end", true},
        {"{function() return false end, function() return true end}", true},
    };
    run("g_app = {}");
    for (const auto& [handler, expected] : cases) {
        run("g_app.onClose = " + handler);
        EXPECT_EQ(g_lua.callGlobalField<bool>("g_app", "onClose"), expected) << handler;
        EXPECT_EQ(g_lua.stackSize(), 0) << handler;
    }

    // The result type may equal an argument's type.
    run("function g_app.onExit(force) return force end; function box.onAsk(self, answer) return answer end");
    EXPECT_TRUE(g_lua.callGlobalField<bool>("g_app", "onExit", true));
    EXPECT_FALSE(g_lua.callGlobalField<bool>("g_app", "onExit", false));
    EXPECT_TRUE(m_box->callLuaField<bool>("onAsk", true));
}

TEST_F(LuaCallOuts, MissingGlobalsAndFieldsAreNotCalled)
{
    g_lua.pushString("kept");
    g_lua.callGlobalField("g_app", "onRun");
    EXPECT_FALSE(g_lua.callGlobalField<bool>("g_app", "onClose"));
    run("g_app = {}; g_number = 5");
    g_lua.callGlobalField("g_app", "onRun", 1, 2);
    EXPECT_EQ(g_lua.luaCallGlobalField("g_app", "onRun"), 0);
    g_lua.callGlobalField("g_number", "onRun");
    EXPECT_EQ(g_lua.stackSize(), 1);
    EXPECT_EQ(g_lua.popString(), "kept");
}

TEST_F(LuaCallOuts, ObjectResultsAreCastToTheRequestedClass)
{
    run("Factory = {}");
    using ShapePtr = std::shared_ptr<LuaTestShape>;

    run("function Factory.create() return box end");
    EXPECT_EQ(g_lua.callGlobalField<ShapePtr>("Factory", "create"), m_box);
    run("function Factory.create() return nil end");
    EXPECT_EQ(g_lua.callGlobalField<ShapePtr>("Factory", "create"), nullptr);
    setGlobal("unrelated", std::make_shared<LuaTestUnrelated>());
    run("function Factory.create() return unrelated end");
    EXPECT_EQ(g_lua.callGlobalField<ShapePtr>("Factory", "create"), nullptr);

    run("function Factory.create() return 'text' end");
    try {
        g_lua.callGlobalField<ShapePtr>("Factory", "create");
        FAIL() << "no exception";
    } catch (const LuaBadValueCastException& e) {
        EXPECT_THAT(e.what(),
                    StartsWith("LUA ERROR: attempt to cast a 'string' lua value to 'std::shared_ptr<LuaTestShape>'"));
    }
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaCallOuts, HandlerErrorsAreLoggedNotRaised)
{
    run("g_app = {onRun = function() error('handler failed') end}");
    g_lua.callGlobalField("g_app", "onRun");
    EXPECT_THAT(lastLogText(), StartsWith("Protected lua call failed: LUA ERROR:"));
    EXPECT_THAT(lastLogText(), HasSubstr("handler failed"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// Strict tables raise on unknown keys; before, such an error had no protected call below it and ended the
// process.
TEST_F(LuaCallOuts, ErrorsWhileLookingUpHandlersAreLoggedNotRaised)
{
    const char* const strict = "setmetatable({}, {__index = function(_, key) error('no key ' .. key) end})";
    run(std::string("g_app = ") + strict);
    g_lua.callGlobalField("g_app", "onRun");
    EXPECT_THAT(lastLogText(), StartsWith("Protected lua call failed: LUA ERROR:"));
    EXPECT_THAT(lastLogText(), HasSubstr("no key onRun"));
    EXPECT_THAT(lastLogText(), HasSubstr("stack traceback:"));
    EXPECT_FALSE(g_lua.callGlobalField<bool>("g_app", "onClose"));
    EXPECT_THAT(lastLogText(), HasSubstr("no key onClose"));

    // A strict class table: the object's field is looked up there after its own fields.
    run(std::string("setmetatable(LuaTestBox, getmetatable(") + strict + "))");
    EXPECT_EQ(m_box->luaCallLuaField("onPoke"), 0);
    EXPECT_THAT(lastLogText(), HasSubstr("no key onPoke"));
    EXPECT_FALSE(m_box->callLuaField<bool>("onPoke"));
    run("box.onPoke = count");
    m_box->callLuaField("onPoke");
    EXPECT_EQ(m_calls, 1);

    run(std::string("setmetatable(_G, getmetatable(") + strict + "))");
    g_lua.callGlobalField("g_missing", "onRun");
    EXPECT_THAT(lastLogText(), HasSubstr("no key g_missing"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// Handlers are read raw where that gives what a Lua read gives: a value a table holds is found without its
// metatable, and only an absent one is asked of __index.
TEST_F(LuaCallOuts, HandlersAreFoundAsAScriptWouldReadThem)
{
    const char* const strict = "{__index = function(_, key) error('no key ' .. key) end}";
    const std::vector<std::string> setups = {
        // Present in a table whose metatable would raise for absent keys.
        std::string("g_app = setmetatable({onRun = count}, ") + strict + ")",
        // Supplied by the table's __index.
        "g_app = setmetatable({}, {__index = {onRun = count}})",
        // The table itself supplied by the globals' __index, or present in globals that raise for absent keys.
        "setmetatable(_G, {__index = {g_app = {onRun = count}}})",
        std::string("g_app = {onRun = count}; setmetatable(_G, ") + strict + ")",
    };
    for (const std::string& setup : setups) {
        run("g_app = nil; setmetatable(_G, nil)");
        run(setup);
        const int before = m_calls;
        g_lua.callGlobalField("g_app", "onRun");
        EXPECT_EQ(m_calls, before + 1) << setup;
        EXPECT_EQ(g_lua.stackSize(), 0) << setup;
    }
    run("setmetatable(_G, nil)");
}

// Names are pushed from strings kept by the address of the caller's text; a buffer reused for another name
// of the same length must reach that name.
TEST_F(LuaCallOuts, AReusedNameBufferReachesTheNewName)
{
    run("g_app = {onAaa = function() got = 'a' end, onBbb = function() got = 'b' end}");
    std::string name = "onAaa";
    g_lua.callGlobalField("g_app", name);
    EXPECT_EQ(eval<std::string>("got"), "a");
    name.replace(0, name.size(), "onBbb");
    g_lua.callGlobalField("g_app", name);
    EXPECT_EQ(eval<std::string>("got"), "b");
    g_lua.callGlobalField("g_app", std::string_view(name).substr(0, 4));
    EXPECT_EQ(eval<std::string>("got"), "b");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaCallOuts, AHandlerTableChangedDuringItsCallIsLoggedNotRaised)
{
    // The first handler removes itself and makes the table grow, so the traversal loses its place.
    run("g_app = {onFps = {}}; function g_app.onFps.first() count(); g_app.onFps.first = nil; "
        "for i = 1, 64 do g_app.onFps['later' .. i] = count end end");
    g_lua.callGlobalField("g_app", "onFps");
    EXPECT_EQ(m_calls, 1);
    EXPECT_THAT(lastLogText(), StartsWith("Protected lua call failed: LUA ERROR:"));
    EXPECT_THAT(lastLogText(), HasSubstr("invalid key to 'next'"));
    EXPECT_EQ(g_lua.stackSize(), 0);

    g_lua.callGlobalField("g_app", "onFps");
    EXPECT_EQ(m_calls, 1 + 64);
}

TEST_F(LuaCallOuts, RefusedOffTheLuaThreadWhileOneIsRegistered)
{
    run("g_app = {}; function g_app.onFps() count() end; function box.onTick() count() end");

    // Not registered: any thread may call.
    std::thread([&] { g_lua.callGlobalField("g_app", "onFps"); }).join();
    EXPECT_EQ(m_calls, 1);

    g_luaThreadId = static_cast<uint16_t>(stdext::threadNumber());
    g_lua.pushString("kept");
    bool closeAnswer = true;
    int objectResults = -5;
    std::thread([&] {
        g_lua.callGlobalField("g_app", "onFps", 60);
        closeAnswer = g_lua.callGlobalField<bool>("g_app", "onFps");
    }).join();
    EXPECT_EQ(lastLogText(), "CallGlobalField(g_app, onFps) is being called outside the context of the lua call.");
    std::thread([&] {
        m_box->callLuaField("onTick");
        objectResults = m_box->luaCallLuaField("onTick");
    }).join();
    EXPECT_EQ(lastLogText(), "LuaCallLuaField(onTick) is being called outside the context of the lua call.");

    EXPECT_EQ(m_calls, 1);
    EXPECT_FALSE(closeAnswer);
    EXPECT_EQ(objectResults, 0);
    EXPECT_EQ(g_lua.stackSize(), 1);
    g_lua.pop();

    // The registered thread itself goes through.
    g_lua.callGlobalField("g_app", "onFps");
    m_box->callLuaField("onTick");
    EXPECT_EQ(m_calls, 3);
}

TEST_F(LuaCallOuts, ObjectFieldsAreCalledWithTheObjectFirst)
{
    run("function box.onMove(self, x, y) moved = (self == box) and (x + y) end");
    m_box->callLuaField("onMove", 2, 3);
    EXPECT_EQ(eval<int>("moved"), 5);

    // A handler of the whole class is found after the object's own fields.
    run("function LuaTestShape:onResize(w) resized = self:getClassName() .. w; return true end");
    EXPECT_TRUE(m_box->callLuaField<bool>("onResize", 4));
    EXPECT_EQ(eval<std::string>("resized"), "LuaTestBox4");
    EXPECT_EQ(m_box->luaCallLuaField("onMissing"), -1);
    EXPECT_FALSE(m_box->callLuaField<bool>("onMissing"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaCallOuts, MissingObjectFieldsAreSkippedUntilAScriptAssignsThem)
{
    // Lua lookups are observed through a getter that counts; it answers nil.
    run("reads = 0; function LuaTestBox_fieldmethods.get_onPoke(self) reads = reads + 1 end");
    m_box->callLuaField("onPoke");
    m_box->callLuaField("onPoke");
    EXPECT_EQ(eval<int>("reads"), 1);

    run("LuaTestBox_fieldmethods.get_onPoke = nil; box.onPoke = count");
    m_box->callLuaField("onPoke");
    EXPECT_EQ(m_calls, 1);

    // Present and then set to nil: looked up every time, nothing called.
    run("box.onPoke = nil; function LuaTestBox_fieldmethods.get_onPoke(self) reads = reads + 1 end");
    m_box->callLuaField("onPoke");
    m_box->callLuaField("onPoke");
    EXPECT_EQ(eval<int>("reads"), 3);
    EXPECT_EQ(m_calls, 1);
}

TEST_F(LuaCallOuts, EventKeysSkipMissingFieldsUntilAScriptAssignsThem)
{
    static const LuaEventKey poke("onPoke");
    run("reads = 0; function LuaTestBox_fieldmethods.get_onPoke(self) reads = reads + 1 end");
    m_box->callLuaField(poke);
    m_box->callLuaField(poke);
    EXPECT_EQ(eval<int>("reads"), 1);
    // The name alone still looks the field up.
    m_box->callLuaField("onPoke");
    EXPECT_EQ(eval<int>("reads"), 2);
    m_box->callLuaField(poke);
    EXPECT_EQ(eval<int>("reads"), 2);

    run("LuaTestBox_fieldmethods.get_onPoke = nil; function box.onPoke(self, n) for i = 1, n do count() end end");
    m_box->callLuaField(poke, 2);
    m_box->callLuaField(poke, 1);
    EXPECT_EQ(m_calls, 3);
    EXPECT_EQ(g_lua.stackSize(), 0);

    // Another object keeps a cache of its own.
    run("function LuaTestBox_fieldmethods.get_onPoke(self) reads = reads + 1 end");
    const auto other = std::make_shared<LuaTestBox>();
    other->callLuaField(poke);
    other->callLuaField(poke);
    EXPECT_EQ(eval<int>("reads"), 3);
}

// Objects that never reached Lua have no fields of their own: their handlers come from the class tables.
// A class remembers which fields it lacks, so each case first makes a fresh object miss.
TEST_F(LuaCallOuts, FreshObjectsFindTheHandlersOfTheirClass)
{
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"onBase", [&] { run("function LuaTestShape:onBase() count() end"); }},
        {"onOwn", [&] { run("function LuaTestBox:onOwn() count() end"); }},
        {"onRoot", [&] { run("function LuaObject:onRoot() count() end"); }},
        {"onGot", [&] { run("function LuaTestBox_fieldmethods.get_onGot() return count end"); }},
        // An object gaining fields sends the class's look-ups through the full __index first.
        {"onLate", [&] { run("box.anything = 1; function LuaTestShape_fieldmethods.get_onLate() return count end"); }},
        {"onBound", [&] { g_lua.bindClassStaticFunction<LuaTestShape>("onBound", [this] { ++m_calls; }); }},
    };
    for (const auto& [field, define] : cases) {
        std::make_shared<LuaTestBox>()->callLuaField(field);
        EXPECT_EQ(m_calls, 0) << field;
        define();
        std::make_shared<LuaTestBox>()->callLuaField(field);
        EXPECT_EQ(m_calls, 1) << field;
        EXPECT_EQ(g_lua.stackSize(), 0) << field;
        m_calls = 0;
    }
}

TEST_F(LuaCallOuts, FailingObjectHandlersStayCached)
{
    run("function box.onFail() count(); error('object handler failed') end");
    m_box->callLuaField("onFail");
    m_box->callLuaField("onFail");
    EXPECT_EQ(m_calls, 2);
    EXPECT_THAT(lastLogText(), HasSubstr("object handler failed"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaCallOuts, ObjectsWithoutOwnerAreNotCalled)
{
    LuaTestBox unowned;
    EXPECT_EQ(unowned.luaCallLuaField("onCreate"), -1);
    EXPECT_EQ(lastLogText(), "(LuaTestBox):luaCallLuaField: Calling lua during object construction is not allowed.");
    unowned.callLuaField("onCreate");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaCallOuts, AHandlerMayDropTheLastReference)
{
    std::weak_ptr<LuaTestBox> watched = m_box;
    run("function box.onClose(self) box = nil; collectgarbage(); collectgarbage() end");
    LuaTestBox* raw = m_box.get();
    m_box.reset();
    raw->callLuaField("onClose");
    g_lua.collectGarbage();
    EXPECT_TRUE(watched.expired());
}

} // namespace
