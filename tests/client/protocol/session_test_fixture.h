// The state a game session test runs in: a temporary work directory (where "records/" and "packet.log" go)
// that is also a resource search path, the pinned shared clock, a fresh Lua state with the session classes,
// and g_game at protocol 1098; all of it is put back after the test. Subclasses install their script
// handlers in installScripts(), which runs before the protocol version is set. Main thread only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session_lua.h"

#include "client/world/game.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/resource_manager.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/game_server_fixture.h"
#include "net/version_guard.h"
#include "support/temp_dir.h"

class SessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_previousDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        g_dispatcher.init(1);
        g_clock.setMicros(1'000'000'000);
        // A creature looks for its icon images in the work directory.
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string(), true));
        g_lua.init();
        registerSessionClasses();
        installScripts();
        g_game.setProtocolVersion(1098);
    }

    void TearDown() override
    {
        g_game.processDisconnect();
        g_game.resetGameStates();
        afterSessionEnd();
        g_lua.closeLuaState();
        g_game.setProtocolVersion(0);
        g_resources.removeSearchPath(m_dir.path().string());
        g_resources.terminate();
        std::filesystem::current_path(m_previousDir);
    }

    // The scripts' handlers, installed into the fresh Lua state.
    virtual void installScripts() {}
    // Runs once the session has ended, while the Lua state is still open.
    virtual void afterSessionEnd() {}

    static void runLua(const std::string& code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.safeCall(0, 0);
    }

    // The lines of the Lua list `events`.
    static std::vector<std::string> events()
    {
        g_lua.evaluateExpression("table.concat(events, '\\n')");
        std::istringstream text(luavalue_pop<std::string>());
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    // Moves the pinned clock on and runs what came due.
    static void advance(int64_t millis)
    {
        g_clock.setMicros(g_clock.micros() + millis * 1000);
        g_dispatcher.poll();
    }

    // Writes "records/<name>", the lines g_game.playRecord(name) replays.
    static void writeRecord(const std::string& name, const std::string& lines)
    {
        std::filesystem::create_directories("records");
        std::ofstream file("records/" + name);
        file << lines;
    }

    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    const ClientVersionGuard m_version{1098};
    TempDir m_dir;
    std::filesystem::path m_previousDir;
};
