// A protocol subclass that records its events, a Lua state for the base class's script events, and the
// scripted game server, for the framing and connection tests.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/world/game.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "game_server_fixture.h"
#include "lua/lua_interface.h"
#include "net/protocol.h"
#include "reference_framing.h"
#include "support/log_history.h"
#include "support/temp_dir.h"
#include "version_guard.h"

class RecordingProtocol : public Protocol
{
public:
    std::vector<std::string> payloads;
    std::vector<std::error_code> errors;
    bool connected = false;

protected:
    void onConnect() override
    {
        Protocol::onConnect();
        connected = true;
        recv();
    }
    void onRecv(const InputMessagePtr& message) override
    {
        const std::string_view all = message->getBuffer();
        payloads.emplace_back(all.substr(static_cast<size_t>(message->getReadSize())));
        recv();
    }
    void onError(const std::error_code& error) override
    {
        errors.push_back(error);
        Protocol::onError(error);
    }
};

class ProtocolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path().string(), true));
        g_lua.init();
        // Script events push the objects: their classes must be known to Lua.
        g_lua.registerClass<Protocol>();
        g_lua.registerClass<RecordingProtocol, Protocol>();
        g_lua.registerClass<InputMessage>();
        markLog();
    }

    void TearDown() override
    {
        if (m_protocol)
            m_protocol->disconnect();
        m_protocol.reset();
        // Let the handlers of closed sockets run out before the next test.
        for (int i = 0; i < 5; ++i)
            Connection::poll();
        g_lua.closeLuaState();
        g_resources.removeSearchPath(m_dir.path().string());
        g_resources.terminate();
        g_game.setWorldName("");
    }

    // Connects a recording protocol to the server and waits until both ends see the connection.
    void connect()
    {
        m_protocol = std::make_shared<RecordingProtocol>();
        configure(*m_protocol);
        m_protocol->connect("127.0.0.1", m_server.port());
        ASSERT_TRUE(m_server.accept());
        ASSERT_TRUE(pumpUntil([&] { return m_protocol->connected; }));
    }

    // Applies the test's modes to the protocol before it connects.
    virtual void configure(RecordingProtocol&) {}

    // Later checks of the log look only at what came after this.
    void markLog() { m_logMark = LogMark(); }

    bool logged(const std::string& text) const
    {
        return std::ranges::any_of(m_logMark.texts(),
                                   [&](const std::string& logged) { return logged.find(text) != std::string::npos; });
    }

    static std::string bytes(std::initializer_list<int> values)
    {
        std::string text;
        for (const int value : values)
            text.push_back(static_cast<char>(value));
        return text;
    }

    TempDir m_dir;
    LogMark m_logMark;
    GameServerFixture m_server{[] { Connection::poll(); }};
    std::shared_ptr<RecordingProtocol> m_protocol;
};
