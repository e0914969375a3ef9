// A fresh Lua state over a temporary work directory for each test, plus a small bound class tree.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/logger.h"
#include "core/resource_manager.h"
#include "lua/lua_interface.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

// Bound test classes live at namespace scope: their Lua names are their plain C++ names.
class LuaTestShape : public LuaObject
{
public:
    int getSize() const { return m_size; }
    void setSize(int size) { m_size = size; }
    bool isEmpty() const { return m_size == 0; }
    std::string describe() const { return "shape " + std::to_string(m_size); }
    // Reads its own arguments: returns the first one and its double.
    int twice(LuaInterface* lua)
    {
        const int64_t value = lua->toInteger(1);
        lua->pushInteger(value);
        lua->pushInteger(value * 2);
        return 2;
    }

private:
    int m_size = 0;
};

class LuaTestBox : public LuaTestShape
{
public:
    int open() { return ++m_opened; }

private:
    int m_opened = 0;
};

class LuaTestUnrelated : public LuaObject
{
};

class LuaTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string(), true));
        g_lua.init();
    }

    void TearDown() override
    {
        g_lua.closeLuaState();
        g_resources.removeSearchPath(m_dir.path().string());
        g_resources.terminate();
        g_luaThreadId = 0xFFFF;
    }

    void registerTestClasses()
    {
        g_lua.registerClass<LuaTestShape>();
        g_lua.bindClassMemberFunction<LuaTestShape>("getSize", &LuaTestShape::getSize);
        g_lua.bindClassMemberFunction<LuaTestShape>("setSize", &LuaTestShape::setSize);
        g_lua.bindClassMemberFunction<LuaTestShape>("describe", &LuaTestShape::describe);
        g_lua.bindClassMemberFunction<LuaTestShape>("isEmpty", &LuaTestShape::isEmpty);
        g_lua.bindClassMemberFunction<LuaTestShape>("twice", &LuaTestShape::twice);
        g_lua.registerClass<LuaTestBox, LuaTestShape>();
        g_lua.bindClassMemberFunction<LuaTestBox>("open", &LuaTestBox::open);
        g_lua.registerClass<LuaTestUnrelated>();
    }

    // Runs a chunk; script errors throw LuaException.
    void run(std::string_view code, const std::string& chunkName = "=test")
    {
        g_lua.loadBuffer(code, chunkName);
        g_lua.safeCall(0, 0);
    }

    template<typename T>
    T eval(std::string_view expression)
    {
        g_lua.evaluateExpression(expression);
        return luavalue_pop<T>();
    }

    void setGlobal(std::string_view name, const auto& value)
    {
        push_luavalue(value);
        g_lua.setGlobal(name);
    }

    // The texts of the newest log messages, oldest first.
    static std::vector<std::string> recentLogs(size_t count = 10)
    {
        const auto history = g_logger.getHistory();
        std::vector<std::string> texts;
        for (size_t i = history.size() > count ? history.size() - count : 0; i < history.size(); ++i)
            texts.push_back(history[i].text);
        return texts;
    }

    TempDir m_dir;
};
