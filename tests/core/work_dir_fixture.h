// A temporary work directory for one test, mounted through g_resources as the search path and the write
// directory, with a fresh Lua state. Never the developer's files.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "lua/lua_interface.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

class WorkDirTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.setWriteDir(dir.path().string(), false));
        g_lua.init();
    }

    void TearDown() override
    {
        g_lua.closeLuaState();
        g_resources.removeSearchPath(dir.path().string());
        g_resources.terminate();
        g_luaThreadId = 0xFFFF;
    }

    // A file of the work directory as it is on disk.
    std::string fileOnDisk(const std::string& name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Messages of the given level logged since the test began.
    std::vector<std::string> logged(Fw::LogLevel level) const { return logMark.texts(level); }

    // Runs a chunk; script errors throw LuaException.
    void runLua(std::string_view code, const std::string& chunkName = "=test")
    {
        g_lua.loadBuffer(code, chunkName);
        g_lua.safeCall(0, 0);
    }

    template<typename T>
    T evalLua(std::string_view expression)
    {
        g_lua.evaluateExpression(expression);
        return luavalue_pop<T>();
    }

    // Runs the logic loop's dispatcher, as the logic thread would, until the Lua expression is true; false
    // after 30 s. For results that other threads post as events.
    bool pollDispatcherUntil(const std::string& luaCondition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            g_dispatcher.poll();
            if (evalLua<bool>(luaCondition))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    TempDir dir;
    LogMark logMark;
};
