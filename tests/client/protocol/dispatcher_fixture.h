// A game protocol fed messages directly through parseMessage at a chosen client version and feature set,
// with a Lua state for the "onOpcode" hook, a temporary current directory (for "packet.log") and a log mark.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "core/event_dispatcher.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/version_guard.h"
#include "support/log_history.h"
#include "support/temp_dir.h"

// Every test gets a new ProtocolGame, published to Lua as the global "protocol", so scripts can
// set protocol.onOpcode on it.
class DispatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_previousDir = std::filesystem::current_path();
        // parseMessage writes "packet.log" into the current directory, so this points it at the
        // temporary directory that packetLog reads from.
        std::filesystem::current_path(m_dir.path());
        // A game start schedules the session's events.
        g_dispatcher.init(1);
        g_lua.init();
        g_lua.registerClass<Protocol>();
        g_lua.registerClass<ProtocolGame, Protocol>();
        g_lua.registerClass<InputMessage>();
        m_protocol = ProtocolGame::create();
        push_luavalue(m_protocol);
        g_lua.setGlobal("protocol");
    }

    void TearDown() override
    {
        m_protocol.reset();
        g_game.processDisconnect();
        g_lua.closeLuaState();
        // Feature records in the tests turn features on in the global game, so all of them are
        // turned off for the next test.
        for (int feature = 0; feature < static_cast<int>(Vtr::LastGameFeature); ++feature)
            g_game.disableFeature(static_cast<Vtr::GameFeature>(feature));
        std::filesystem::current_path(m_previousDir);
    }

    // Each int is cut to one byte, and the whole vector is handed to parseMessage as one message,
    // which is parsed before feed returns.
    void feed(const std::vector<int>& bytes)
    {
        std::string raw;
        for (const int value : bytes)
            raw.push_back(static_cast<char>(value));
        auto msg = InputMessage::create();
        msg->setBuffer(raw);
        m_protocol->parseMessage(msg);
    }

    void runLua(const std::string& code)
    {
        g_lua.loadBuffer(code, "=test");
        g_lua.safeCall(0, 0);
    }

    // Pops the result as a string, so the expression should give one (the tests use tostring and
    // table.concat).
    std::string evaluate(const std::string& expression)
    {
        g_lua.evaluateExpression(expression);
        return luavalue_pop<std::string>();
    }

    std::vector<std::string> logTexts() const { return m_logMark.texts(); }

    // Matches a substring in any line logged since the fixture's mark was made.
    bool logged(const std::string& text) const
    {
        const auto texts = m_logMark.texts();
        return std::ranges::any_of(texts, [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // When no entry was written, the stream copy reads nothing and the result is an empty string.
    std::string packetLog() const
    {
        std::ifstream file(m_dir.path() / "packet.log", std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    // Every dispatcher test runs at 1098 unless it sets a nested guard.
    const ClientVersionGuard m_version{1098};
    TempDir m_dir;
    std::filesystem::path m_previousDir;
    // Made along with the fixture, so logged() sees everything logged during the test; a check
    // that needs a narrower span makes its own LogMark.
    LogMark m_logMark;
    ProtocolGamePtr m_protocol;
};
