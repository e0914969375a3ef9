#include <thread>

#include "lua_test_fixture.h"

using testing::HasSubstr;

namespace {

class LuaObjects : public LuaTest
{
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        registerTestClasses();
        m_box = std::make_shared<LuaTestBox>();
        setGlobal("box", m_box);
    }

    std::shared_ptr<LuaTestBox> m_box;
};

TEST_F(LuaObjects, ClassTablesAreChainedToTheirBase)
{
    EXPECT_TRUE(eval<bool>("LuaTestBox.__name == 'LuaTestBox' and LuaTestBox.__baseName == 'LuaTestShape'"));
    EXPECT_TRUE(eval<bool>("LuaTestShape_mt.methods == LuaTestShape and LuaTestShape_mt.fieldmethods == LuaTestShape_fieldmethods"));
    EXPECT_TRUE(eval<bool>("LuaTestBox.getSize == LuaTestShape.getSize"));
    EXPECT_TRUE(eval<bool>("LuaTestBox.getClassName == LuaObject.getClassName"));
    EXPECT_TRUE(eval<bool>("getmetatable(LuaTestBox_mt) == nil"));
}

TEST_F(LuaObjects, MethodsOfEveryBaseClassAreCallable)
{
    run("box:setSize(5); opened = box:open(); opened = box:open()");
    EXPECT_EQ(m_box->getSize(), 5);
    EXPECT_EQ(eval<int>("opened"), 2);
    EXPECT_EQ(eval<std::string>("box:describe()"), "shape 5");
    EXPECT_EQ(eval<std::string>("box:getClassName()"), "LuaTestBox");
    EXPECT_EQ(eval<std::string>("box.__name"), "LuaTestBox");
}

TEST_F(LuaObjects, ScriptsSeeTheDynamicClassWhateverTheStaticType)
{
    const std::shared_ptr<LuaTestShape> asShape = m_box;
    setGlobal("shape", asShape);
    const LuaObjectPtr asObject = m_box;
    setGlobal("object", asObject);
    EXPECT_EQ(eval<std::string>("shape:getClassName()"), "LuaTestBox");
    EXPECT_EQ(eval<int>("object:open()"), 1);
}

TEST_F(LuaObjects, FieldsAreStoredPerObject)
{
    run("box.x = 1");
    EXPECT_EQ(eval<int>("box.x"), 1);
    EXPECT_TRUE(m_box->hasLuaField("x"));
    run("box.x = nil");
    EXPECT_FALSE(m_box->hasLuaField("x"));

    auto other = std::make_shared<LuaTestBox>();
    setGlobal("other", other);
    run("box.y = 'mine'; box[1] = 'one'");
    EXPECT_TRUE(eval<bool>("other.y == nil"));
    EXPECT_EQ(eval<std::string>("box['1']"), "one");
    EXPECT_EQ(eval<std::string>("box[1]"), "one");
}

TEST_F(LuaObjects, AFieldHidesAMethodForThatObjectOnly)
{
    auto other = std::make_shared<LuaTestBox>();
    setGlobal("other", other);
    run("box.describe = function() return 'own' end");
    EXPECT_EQ(eval<std::string>("box:describe()"), "own");
    EXPECT_EQ(eval<std::string>("other:describe()"), "shape 0");

    // A function added to a class table is a method of every object of that class and its subclasses.
    run("function LuaTestShape:twice() return self:getSize() * 2 end; other:setSize(4)");
    EXPECT_EQ(eval<int>("other:twice()"), 8);
}

TEST_F(LuaObjects, FieldMethodsComputeFields)
{
    run(R"(
        box.size = 'stored'
        function LuaTestShape_fieldmethods.get_size(self) return self:getSize() + 100 end
        function LuaTestShape_fieldmethods.set_size(self, v) self:setSize(v) end
        box.size = 7
    )");
    EXPECT_EQ(m_box->getSize(), 7);
    // The getter hides the stored field.
    EXPECT_EQ(eval<int>("box.size"), 107);
    run("LuaTestShape_fieldmethods.get_size = nil");
    EXPECT_EQ(eval<std::string>("box.size"), "stored");
}

TEST_F(LuaObjects, AFailingGetterGivesNilWithoutRaising)
{
    run("function LuaTestShape_fieldmethods.get_bad() error('getter broke') end");
    EXPECT_TRUE(eval<bool>("box.bad == nil"));
    EXPECT_THAT(lastLogText(), HasSubstr("Protected lua call failed: "));
}

TEST_F(LuaObjects, TwoPushesAreEqualButDistinctKeys)
{
    setGlobal("again", m_box);
    EXPECT_TRUE(eval<bool>("box == again"));
    EXPECT_TRUE(eval<bool>("rawequal(box, again) == false"));
    run("keys = {}; keys[box] = 1; keys[again] = 2");
    EXPECT_EQ(eval<int>("keys[box]"), 1);
    setGlobal("other", std::make_shared<LuaTestBox>());
    EXPECT_TRUE(eval<bool>("box ~= other"));
}

TEST_F(LuaObjects, OnKeysAssignedByScriptsMarkTheFieldPresent)
{
    int calls = 0;
    g_lua.bindGlobalFunction("count", [&calls] { ++calls; });
    for (const char* field : {"onLater", "o", "on", "onGone"})
        m_box->callLuaField(field); // each missing: cached as absent

    // Stored from native code: the cache is not told, the handler stays skipped.
    g_lua.getGlobal("count");
    m_box->setLuaField("onLater");
    m_box->callLuaField("onLater");
    EXPECT_EQ(calls, 0);

    // Stored by a script under a key of two or more characters beginning with "on".
    run("box.onLater = count; box.o = count; box.on = count");
    m_box->callLuaField("onLater");
    m_box->callLuaField("o");
    m_box->callLuaField("on");
    EXPECT_EQ(calls, 2);

    // Assigning nil marks the field present as well.
    run("box.onGone = nil");
    g_lua.getGlobal("count");
    m_box->setLuaField("onGone");
    m_box->callLuaField("onGone");
    EXPECT_EQ(calls, 3);
}

TEST_F(LuaObjects, AHandlerAddedOnOneSharerIsSeenByEveryOther)
{
    int calls = 0;
    g_lua.bindGlobalFunction("count", [&calls] { ++calls; });
    auto sibling = std::make_shared<LuaTestBox>();
    sibling->shareLuaFieldsTable(*m_box);
    setGlobal("sibling", sibling);

    // Both miss the handler first, so both remember it as absent.
    m_box->callLuaField("onPing");
    sibling->callLuaField("onPing");

    run("box.onPing = count");
    m_box->callLuaField("onPing");
    sibling->callLuaField("onPing");
    EXPECT_EQ(calls, 2);

    m_box->callLuaField("onPong");
    run("sibling.onPong = count");
    m_box->callLuaField("onPong");
    EXPECT_EQ(calls, 3);
}

TEST_F(LuaObjects, FieldsTableFromNativeCode)
{
    EXPECT_TRUE(eval<bool>("LuaObject.getFieldsTable(box) == nil"));
    EXPECT_TRUE(eval<bool>("LuaObject.getFieldsTable(nil) == nil"));
    EXPECT_TRUE(eval<bool>("LuaObject.getFieldsTable(42) == nil"));

    g_lua.pushString("native");
    m_box->setLuaField("fromC");
    EXPECT_EQ(eval<std::string>("box.fromC"), "native");
    EXPECT_EQ(eval<std::string>("LuaObject.getFieldsTable(box).fromC"), "native");

    m_box->clearLuaField("fromC");
    EXPECT_FALSE(m_box->hasLuaField("fromC"));

    run("box.x = 1");
    m_box->releaseLuaFieldsTable();
    EXPECT_EQ(m_box->getLuaFieldsTableRef(), LuaInterface::NoRef);
    EXPECT_TRUE(eval<bool>("box.x == nil"));
    run("box.y = 2");
    EXPECT_TRUE(eval<bool>("box.x == nil and box.y == 2"));
}

TEST_F(LuaObjects, GetClassNameOnNilWarnsAndOnOtherValuesRaises)
{
    EXPECT_EQ(eval<std::string>("LuaObject.getClassName(nil)"), "");
    EXPECT_EQ(lastLogText(), "Lua warning: member function call skipped because the passed object is nil");

    run("ok, err = pcall(LuaObject.getClassName, 12)");
    EXPECT_FALSE(eval<bool>("ok"));
    EXPECT_THAT(eval<std::string>("err"), HasSubstr("attempt to cast a 'number' lua value to"));
}

TEST_F(LuaObjects, UserdataOwnTheirObjectUntilCollected)
{
    const int before = g_lua.getLiveObjectCount();
    std::weak_ptr<LuaTestBox> watched = m_box;
    run("again = box; box2 = box");
    setGlobal("box3", m_box);
    EXPECT_EQ(g_lua.getLiveObjectCount(), before + 1);

    m_box.reset();
    EXPECT_FALSE(watched.expired());
    run("box = nil; again = nil; box2 = nil; box3 = nil");
    g_lua.collectGarbage();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(g_lua.getLiveObjectCount(), before - 1);
}

TEST_F(LuaObjects, ForeignUserdataAreNotObjects)
{
    run("ok, err = pcall(LuaTestShape.getSize, io.stdout)");
    // Read as no object at all: the call is skipped, never made on the file handle.
    EXPECT_TRUE(eval<bool>("ok"));
    EXPECT_EQ(lastLogText(), "Lua warning: member function call skipped because the passed object is nil");
    EXPECT_TRUE(eval<bool>("LuaObject_mt.__eq(io.stdout, io.stderr) == false"));
}

// Objects without fields of their own look methods up straight in the class tables; every rule of the
// full lookup still holds for userdata pushed before the rule applied.
TEST_F(LuaObjects, UserdataPushedWithoutFieldsSeeFieldsAndGettersAddedLater)
{
    auto plain = std::make_shared<LuaTestBox>();
    setGlobal("early", plain);
    EXPECT_EQ(eval<std::string>("early:describe()"), "shape 0");
    EXPECT_TRUE(eval<bool>("getmetatable(early) == LuaTestBox_mt"));

    // Fields given through another userdata, and from native code, reach the early one.
    setGlobal("later", plain);
    run("later.describe = function() return 'own' end");
    EXPECT_EQ(eval<std::string>("early:describe()"), "own");
    g_lua.pushString("native");
    plain->setLuaField("note");
    EXPECT_EQ(eval<std::string>("early.note"), "native");
    EXPECT_TRUE(eval<bool>("early == later and getmetatable(early) == getmetatable(later)"));

    // Another object of the class, pushed before a base class got a getter, sees the getter.
    auto other = std::make_shared<LuaTestBox>();
    setGlobal("other", other);
    EXPECT_EQ(eval<int>("other:getSize()"), 0);
    run("function LuaTestShape_fieldmethods.get_getSize(self) return function() return 41 end end");
    EXPECT_EQ(eval<int>("other:getSize()"), 41);
}

TEST_F(LuaObjects, AGetterOnTheRootClassReachesEveryClass)
{
    auto unrelated = std::make_shared<LuaTestUnrelated>();
    setGlobal("unrelated", unrelated);
    EXPECT_TRUE(eval<bool>("box.answer == nil and unrelated.answer == nil"));
    run("function LuaObject_fieldmethods.get_answer(self) return self:getClassName() end");
    EXPECT_EQ(eval<std::string>("box.answer"), "LuaTestBox");
    EXPECT_EQ(eval<std::string>("unrelated.answer"), "LuaTestUnrelated");
    // Stored like any other entry of the table.
    EXPECT_TRUE(eval<bool>("rawget(LuaObject_fieldmethods, 'get_answer') ~= nil"));
}

// Userdata pushed after the object got fields read them through the class metatable's own lookup.
TEST_F(LuaObjects, ObjectsPushedWithFieldsKeepEveryRuleOfTheLookup)
{
    auto described = std::make_shared<LuaTestBox>();
    g_lua.pushString("own");
    described->setLuaField("note");
    setGlobal("described", described);
    EXPECT_TRUE(eval<bool>("getmetatable(described) == LuaTestBox_mt"));
    EXPECT_EQ(eval<std::string>("described.note"), "own");
    EXPECT_EQ(eval<std::string>("described:describe()"), "shape 0");
    EXPECT_TRUE(eval<bool>("described.missing == nil"));
    run("described[2] = 'two'");
    EXPECT_EQ(eval<std::string>("described['2'] .. described[2]"), "twotwo");

    // A getter added to a base class hides the stored field from then on.
    run("function LuaTestShape_fieldmethods.get_note(self) return 'computed' end");
    EXPECT_EQ(eval<std::string>("described.note"), "computed");
}

// Scripts may call a class's __index themselves, with anything: values that are not objects of the class
// read no fields, and nothing crashes.
TEST_F(LuaObjects, TheClassLookupCalledByScriptsWithOtherValues)
{
    run("box.note = 'own'; index = LuaTestBox_mt.__index");
    const struct
    {
        const char* call;
        const char* expected;
    } cases[] = {
        {"index(box, 'note')", "string"},
        {"index(box, 'note', 'extra')", "string"},
        {"index(box)", "nil"},
        {"index(box, {})", "nil"},
        {"index(setmetatable({}, LuaTestBox_mt), 'note')", "nil"},
        {"index(setmetatable({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, LuaTestBox_mt), 'note')", "nil"},
        {"index(setmetatable({}, LuaTestBox_mt), 'describe')", "function"},
        {"index(io.stdout, 'note')", "nil"},
        {"index(5, 'note')", "nil"},
        {"index(nil, 'note')", "nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval<std::string>(std::string("type(") + c.call + ")"), c.expected) << c.call;
}

TEST_F(LuaObjects, ObjectsOutliveTheClosedState)
{
    run("box.x = 1");
    g_lua.closeLuaState();
    m_box->releaseLuaFieldsTable();
    EXPECT_EQ(m_box->getLuaFieldsTableRef(), LuaInterface::NoRef);
    m_box.reset();
    g_lua.init();
}

} // namespace

TEST_F(LuaObjects, AFieldsTableDroppedOffTheLuaThreadIsFreedOnIt)
{
    g_luaThreadId = static_cast<uint16_t>(stdext::threadNumber());
    auto box = std::make_shared<LuaTestBox>();
    setGlobal("kept", box);
    run("kept.x = 1; kept = nil");
    g_lua.collectGarbage();
    const int ref = box->getLuaFieldsTableRef();
    ASSERT_GE(ref, 0);
    ASSERT_EQ(box.use_count(), 1);
    // The last holder lets go on another thread: nothing of the state is touched there.
    std::thread([held = std::move(box)]() mutable { held.reset(); }).join();
    g_lua.rawGeti(ref);
    EXPECT_TRUE(g_lua.isTable()) << "the table is still held until the Lua thread frees it";
    g_lua.pop();
    // The next reference made on the Lua thread frees it first, and takes its slot.
    g_lua.newTable();
    EXPECT_EQ(g_lua.newObjectRef(), ref);
}
