// The game session as `g_game` runs it against a scripted game server on 127.0.0.1: login and its refusals,
// pending and enter game, the game start, pings both ways, the connection check, death, logout and the end
// of the session, and a replayed recording. Scripts' events are collected as lines in the Lua list `events`.
// The shared clock is pinned: the ping and connection-check events and the ping's round trip follow it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "session_test_fixture.h"

#include "client/map/local_player.h"
#include "client/protocol/protocol_game.h"
#include "core/exception.h"
#include "net/reference_framing.h"
#include "support/log_history.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Bytes from a literal, zeros included.
template<size_t N>
std::string message(const char (&text)[N])
{
    return std::string(text, N - 1);
}

// At 1098 without features: player id, server beat, bug-report flag, and the two bytes of 1054 and 1058.
const std::string LoginAnswer = message("\x17") + reference::u32(0x10000001) + reference::u16(50) + message("\x01\x00\x00");

} // namespace

class GameSessionTest : public SessionTest
{
protected:
    void installScripts() override
    {
        // Each named callback appends its name and arguments as one line to the Lua list `events`,
        // and every test compares that list against exact lines such as "onPingBack 42".
        recordGameEvents({"onLogin", "onLoginError", "onPendingGame", "onEnterGame", "onGameStart", "onGameEnd",
                          "onDeath", "onPing", "onPingBack", "onConnectionError", "onConnectionFailing"});
        // The local player is created when a login starts, so "onCreate" shows whether a session
        // made a new player; a replay makes none.
        runLua("LocalPlayer.onCreate = function() table.insert(events, 'onCreate') end");
    }

    void afterSessionEnd() override
    {
        // Five polls let a closed connection's pending handlers finish before the next test starts
        // a connection of its own.
        for (int i = 0; i < 5; ++i)
            Connection::poll();
    }

    void TearDown() override
    {
        SessionTest::TearDown();
        // Several tests change the ping delay; the ping tests that don't set it rely on 1000 ms,
        // so it is restored after each test.
        g_game.setPingDelay(1000);
        // Features are global to `g_game`, so every feature is switched off again to keep one
        // test's protocol shape out of the next.
        for (int feature = 0; feature < static_cast<int>(Vtr::LastGameFeature); ++feature)
            g_game.disableFeature(static_cast<Vtr::GameFeature>(feature));
    }

    // The match is exact and on a whole line, so "onPingBack 42" does not match "onPingBack 420".
    static bool hasEvent(const std::string& line)
    {
        const auto all = events();
        return std::ranges::find(all, line) != all.end();
    }

    static void clearEvents() { runLua("events = {}"); }

    void login()
    {
        // The empty last argument means no record file, unlike the recording test.
        g_game.loginWorld("1", "pw", "World", "127.0.0.1", m_server.port(), "Knight", "", "", "");
        // The login packet itself is not checked here, only that one arrives.
        ASSERT_TRUE(m_server.accept());
        ASSERT_FALSE(receiveBody().empty()) << "no login packet";
    }

    // Logs in and starts the game with the login answer and an enter-game record.
    void startGame()
    {
        login();
        // One frame carries both records, the login answer and then the enter-game record 0x0F, so
        // the game goes online within a single message.
        m_server.send(reference::frame(LoginAnswer + "\x0F", reference::Mode{}));
        ASSERT_TRUE(pumpUntil([] { return g_game.isOnline(); }));
        // The fight modes the game start sends.
        ASSERT_EQ(receiveBody(), message("\xA0\x02\x00\x01"));
        // Events from the login are dropped so each test sees only what its own steps cause.
        clearEvents();
    }

    // The body of the client's next frame (no checksum, no encryption); empty when none comes in time.
    std::string receiveBody(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        // The size word is little-endian: the bytes 04 00 give a body of 4 bytes.
        const std::string size = m_server.receive(2, timeout);
        // A timeout or a closed stream gives fewer than two bytes, which the callers treat as
        // "nothing sent".
        if (size.size() != 2)
            return {};
        return m_server.receive(static_cast<uint8_t>(size[0]) | (static_cast<uint8_t>(size[1]) << 8));
    }

    void serverSends(const std::string& body) { m_server.send(reference::frame(body, reference::Mode{})); }
    template<size_t N>
    void serverSends(const char (&body)[N])
    {
        serverSends(message(body));
    }

    LogMark m_logMark;
    // The server fixture polls the client's connections while it waits, so the client can send
    // while a test blocks on a receive.
    GameServerFixture m_server{[] { Connection::poll(); }};
};

TEST_F(GameSessionTest, LoginIsRefusedWithoutAProtocolVersionAndWhileASessionExists)
{
    // Returns the exception's text, or "no refusal" when the call goes through, so one EXPECT_EQ
    // reports which case happened.
    const auto refusal = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const stdext::exception& e) {
            return std::string(e.what());
        }
        return std::string("no refusal");
    };
    // Version 0 makes both the live login and the replay refuse before any protocol or player
    // exists.
    g_game.setProtocolVersion(0);
    EXPECT_EQ(refusal([this] { g_game.loginWorld("1", "pw", "W", "127.0.0.1", m_server.port(), "K", "", "", ""); }),
              "Must set a valid game protocol version before logging.");
    EXPECT_EQ(refusal([] { g_game.playRecord("any"); }), "Must set a valid game protocol version before logging.");
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    EXPECT_EQ(g_game.getLocalPlayer(), nullptr);

    g_game.setProtocolVersion(1098);
    login();
    // These pointers are kept to prove that the refused second login did not replace the running
    // session's protocol or player.
    const ProtocolGamePtr first = g_game.getProtocolGame();
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    EXPECT_TRUE(g_game.isLogging());
    // The port is 1, which no server listens on, so any connection attempt would fail instead of
    // passing unnoticed.
    EXPECT_EQ(refusal([] { g_game.loginWorld("2", "x", "Other", "127.0.0.1", 1, "Other", "", "", ""); }),
              "Unable to login into a world while already online or logging.");
    EXPECT_EQ(refusal([] { g_game.playRecord("any"); }),
              "Unable to login into a world while already online or logging.");
    EXPECT_EQ(g_game.getProtocolGame(), first);
    EXPECT_EQ(g_game.getLocalPlayer(), player);
    EXPECT_EQ(g_game.getWorldName(), "World");
    EXPECT_EQ(player->getName(), "Knight");
    // Only the player's creation has happened; no server record has been answered yet.
    EXPECT_THAT(events(), ElementsAre("onCreate"));
}

TEST_F(GameSessionTest, LoginAnswerAndEnterGameStartTheGame)
{
    login();
    // The login answer without the enter-game record sets the player id and the bug-report flag
    // but leaves the game offline.
    serverSends(LoginAnswer);
    ASSERT_TRUE(pumpUntil([] { return hasEvent("onLogin"); }));
    EXPECT_EQ(g_game.getLocalPlayer()->getId(), 0x10000001u);
    EXPECT_TRUE(g_game.canReportBugs());
    EXPECT_FALSE(g_game.isOnline());

    serverSends("\x0F");
    ASSERT_TRUE(pumpUntil([] { return g_game.isOnline(); }));
    EXPECT_FALSE(g_game.isLogging());
    EXPECT_EQ(receiveBody(), message("\xA0\x02\x00\x01"));
    EXPECT_THAT(events(), ElementsAre("onCreate", "onLogin", "onEnterGame", "onGameStart"));
    // The login answer and the enter-game record arrived in two frames, so two packets are
    // counted.
    EXPECT_EQ(g_game.getRecivedPacketsCount(), 2);
}

TEST_F(GameSessionTest, ARecordFileRecordsTheSession)
{
    // The last argument names a record file, which is written under the directory `records`.
    g_game.loginWorld("1", "pw", "World", "127.0.0.1", m_server.port(), "Knight", "", "", "session.rec");
    ASSERT_TRUE(m_server.accept());
    receiveBody();
    serverSends(LoginAnswer);
    ASSERT_TRUE(pumpUntil([] { return hasEvent("onLogin"); }));
    // Cancelling ends the session; the file is only complete once the protocol that writes it is
    // released.
    g_game.cancelLogin();
    // The file is complete once the closed connection's handlers and Lua let go of the protocol.
    ASSERT_TRUE(pumpUntil([] {
        g_lua.collectGarbage();
        std::error_code error;
        return std::filesystem::file_size("records/session.rec", error) > 0;
    }));
    std::ifstream file("records/session.rec");
    std::string direction;
    int64_t time = 0;
    std::string bytes;
    // Each line holds a direction, a time and the bytes in hex; "<" marks bytes from the server.
    ASSERT_TRUE(file >> direction >> time >> bytes);
    EXPECT_EQ(direction, "<");
    // This is `LoginAnswer` in hex: 17, then 0x10000001 little-endian as 01000010, then 50 as
    // 3200, then 010000.
    EXPECT_EQ(bytes, "17010000103200010000");
}

TEST_F(GameSessionTest, PendingGameAnswersWithEnterGameAndThePendingFlagClearsAfterTheMessage)
{
    // With feature 35 the server's 0x0A puts the player into pending state, and the client answers
    // with the enter-game byte 0x0F.
    g_game.enableFeature(35);
    login();
    serverSends("\x0A");
    EXPECT_EQ(receiveBody(), message("\x0F"));
    const LocalPlayerPtr player = g_game.getLocalPlayer();
    EXPECT_TRUE(player->isPending());
    EXPECT_TRUE(hasEvent("onPendingGame"));

    serverSends("\x0F");
    ASSERT_TRUE(pumpUntil([] { return g_game.isOnline(); }));
    // The pending flag is not cleared while the message is parsed but by a task on `g_dispatcher`,
    // so it stays set until that task is polled.
    EXPECT_TRUE(player->isPending());
    g_dispatcher.poll();
    EXPECT_FALSE(player->isPending());
}

TEST_F(GameSessionTest, FightModesFollowFeatures136And50)
{
    startGame();
    const auto protocol = g_game.getProtocolGame();
    protocol->sendChangeFightModes(Vtr::FightOffensive, Vtr::ChaseOpponent, true, Vtr::YellowHand);
    // Without features 50 and 136 the fight-mode message has four bytes.
    EXPECT_EQ(receiveBody(), message("\xA0\x01\x01\x01"));
    g_game.enableFeature(50);
    protocol->sendChangeFightModes(Vtr::FightOffensive, Vtr::ChaseOpponent, true, Vtr::YellowHand);
    // Feature 50 appends a fifth byte for the hand mode.
    EXPECT_EQ(receiveBody(), message("\xA0\x01\x01\x01\x02"));
    g_game.enableFeature(136);
    protocol->sendChangeFightModes(Vtr::FightOffensive, Vtr::ChaseOpponent, true, Vtr::YellowHand);
    // With 136 also on, the message is four bytes again and its third byte differs, so 136 takes
    // precedence over 50.
    EXPECT_EQ(receiveBody(), message("\xA0\x01\x01\x02"));
}

TEST_F(GameSessionTest, PingsWithFeature24)
{
    g_game.enableFeature(24);
    startGame();
    // The ping delay is 1000 ms from TearDown, so at 999 ms of the pinned clock no ping has gone
    // out yet.
    advance(999);
    EXPECT_EQ(m_server.receiveAvailable(std::chrono::milliseconds(20)), "");
    advance(1);
    EXPECT_EQ(receiveBody(), message("\x1D"));

    // With 24 the answer is 0x1E and 0x1D is the server's own ping.
    advance(42);
    serverSends("\x1E");
    // The round trip is read from the pinned clock: 42 ms between the ping and the answer, so
    // `getPing` returns exactly 42.
    ASSERT_TRUE(pumpUntil([] { return hasEvent("onPingBack 42"); }));
    EXPECT_EQ(g_game.getPing(), 42);
    serverSends("\x1D");
    EXPECT_EQ(receiveBody(), message("\x1E"));
    EXPECT_TRUE(hasEvent("onPing"));

    // The next ping comes the ping delay after the answer.
    advance(1000);
    EXPECT_EQ(receiveBody(), message("\x1D"));
}

TEST_F(GameSessionTest, PingsWithFeature25UseTheExtendedOpcode)
{
    g_game.enableFeature(25);
    // A 200 ms delay keeps the extended-opcode test short and shows that the delay, not a fixed
    // second, times the ping.
    g_game.setPingDelay(200);
    startGame();
    // This 0x32 record with opcode 0 turns on extended opcodes, which the extended ping needs
    // before it can be sent.
    serverSends(std::string("\x32\x00\x00\x00", 4));
    ASSERT_TRUE(pumpUntil([] { return g_game.getProtocolGame()->isExtendedOpcodesEnabled(); }));
    advance(200);
    // The ping goes out as extended opcode 2 with an empty payload.
    EXPECT_EQ(receiveBody(), std::string("\x32\x02\x00\x00", 4));

    advance(7);
    serverSends(std::string("\x32\x02\x00\x00", 4));
    ASSERT_TRUE(pumpUntil([] { return hasEvent("onPingBack 7"); }));
    // Without 24, 0x1E is the server's ping.
    serverSends("\x1E");
    EXPECT_EQ(receiveBody(), message("\x1E"));
}

TEST_F(GameSessionTest, AnExtendedPingThatCouldNotGoOutIsTriedAgain)
{
    g_game.enableFeature(25);
    g_game.setPingDelay(200);
    startGame();
    // At 200 ms extended opcodes are still off, so the ping cannot be sent and nothing arrives.
    advance(200);
    EXPECT_EQ(m_server.receiveAvailable(std::chrono::milliseconds(20)), "");
    serverSends(std::string("\x32\x00\x00\x00", 4));
    ASSERT_TRUE(pumpUntil([] { return g_game.getProtocolGame()->isExtendedOpcodesEnabled(); }));
    // Once extended opcodes are on, the next 200 ms period sends the ping that failed before.
    advance(200);
    EXPECT_EQ(receiveBody(), std::string("\x32\x02\x00\x00", 4));
}

TEST_F(GameSessionTest, TwoPongsForOnePingStopThePinging)
{
    // Without 24 and 25 no automatic ping; a manual one answered starts the chain.
    startGame();
    // With neither feature 24 nor 25, five seconds pass without any automatic ping.
    advance(5000);
    EXPECT_EQ(m_server.receiveAvailable(std::chrono::milliseconds(20)), "");
    g_game.ping();
    EXPECT_EQ(receiveBody(), message("\x1D"));
    // A second manual ping while the first is unanswered sends nothing.
    g_game.ping();
    EXPECT_EQ(m_server.receiveAvailable(std::chrono::milliseconds(20)), "") << "one ping outstanding at most";

    advance(30);
    // Both pongs come in one frame: the first one answers the ping and sets the round trip to 30
    // ms, and the second one has no ping left to answer and is logged as invalid.
    serverSends("\x1D\x1D");
    ASSERT_TRUE(pumpUntil([this] {
        return std::ranges::any_of(m_logMark.texts(),
                                   [](const std::string& t) { return t == "Got an invalid ping from server"; });
    }));
    EXPECT_EQ(g_game.getPing(), 30);
    // After the invalid pong even a manual ping a second later sends nothing, so the chain has
    // stopped.
    advance(1000);
    g_game.ping();
    EXPECT_EQ(m_server.receiveAvailable(std::chrono::milliseconds(20)), "");
}

TEST_F(GameSessionTest, SameRoundTripTwiceTellsTheScriptsOnce)
{
    startGame();
    for (int i = 0; i < 2; ++i) {
        g_game.ping();
        EXPECT_EQ(receiveBody(), message("\x1D"));
        advance(15);
        // Two equal round trips give no second event, so the test waits on the received-packet
        // counter to know that the second pong was handled.
        const int received = g_game.getRecivedPacketsCount();
        serverSends("\x1D");
        ASSERT_TRUE(pumpUntil([received] { return g_game.getRecivedPacketsCount() > received; }));
    }
    // Two round trips of 15 ms each produce one event, because the scripts are only told when the
    // value changes.
    EXPECT_THAT(events(), ElementsAre("onPingBack 15"));
}

TEST_F(GameSessionTest, ConnectionFailsAfter5000MsWithoutDataAndRecovers)
{
    startGame();
    EXPECT_TRUE(g_game.isConnectionOk());
    // The check runs once a second of the pinned clock; the silence is measured in real time.
    ASSERT_TRUE(pumpUntil(
        [] {
            // Each pump step moves the pinned clock one second so the check runs, while the five
            // seconds of silence it needs pass in real time.
            advance(1000);
            return hasEvent("onConnectionFailing true");
        },
        std::chrono::seconds(10)));
    EXPECT_FALSE(g_game.isConnectionOk());

    // Any data from the server counts for the check; this record also clears the bug-report flag,
    // which gives the test a visible sign that it arrived.
    serverSends("\x1A\x00");
    ASSERT_TRUE(pumpUntil([] { return !g_game.canReportBugs(); }));
    // One more tick of the check reports that the connection is fine again.
    advance(1000);
    EXPECT_THAT(events(), ElementsAre("onConnectionFailing true", "onConnectionFailing false"));
    EXPECT_TRUE(g_game.isConnectionOk());
}

TEST_F(GameSessionTest, DeathThenForcedLogoutEndsTheSession)
{
    startGame();
    serverSends("\x28");
    // Death does not end the session: the game stays online until the logout.
    ASSERT_TRUE(pumpUntil([] { return g_game.isDead(); }));
    EXPECT_TRUE(g_game.isOnline());
    EXPECT_THAT(events(), ElementsAre("onDeath 0 100"));

    g_game.forceLogout();
    // A forced logout sends 0x14 and then resets every piece of session state checked below,
    // including the received-packet counter.
    EXPECT_EQ(receiveBody(), message("\x14"));
    EXPECT_FALSE(g_game.isOnline());
    EXPECT_FALSE(g_game.isDead());
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    EXPECT_EQ(g_game.getLocalPlayer(), nullptr);
    EXPECT_EQ(g_game.getWorldName(), "");
    EXPECT_EQ(g_game.getCharacterName(), "");
    EXPECT_EQ(g_game.getRecivedPacketsCount(), 0);
    EXPECT_THAT(events(), ElementsAre("onDeath 0 100", "onGameEnd"));
}

TEST_F(GameSessionTest, LogoutsDependOnTheState)
{
    // Not online: safe and forced logouts send nothing; cancelling still drops the protocol.
    login();
    // While only logging in, neither logout sends anything and the login keeps running.
    g_game.safeLogout();
    g_game.forceLogout();
    EXPECT_EQ(m_server.receiveAvailable(std::chrono::milliseconds(20)), "");
    EXPECT_TRUE(g_game.isLogging());
    // Cancelling sends the logout byte 0x14 even before the game has started, and then drops the
    // protocol.
    g_game.cancelLogin();
    EXPECT_EQ(receiveBody(), message("\x14"));
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    EXPECT_FALSE(g_game.isLogging());
    // A session that never started keeps its local player until the next reset.
    EXPECT_NE(g_game.getLocalPlayer(), nullptr);
    EXPECT_THAT(events(), testing::Not(testing::Contains("onGameEnd")));
    g_game.cancelLogin();
}

TEST_F(GameSessionTest, SafeLogoutWaitsForTheServerToClose)
{
    startGame();
    g_game.safeLogout();
    // A safe logout only asks the server to end the session; the game stays online until the
    // server closes the stream.
    EXPECT_EQ(receiveBody(), message("\x14"));
    EXPECT_TRUE(g_game.isOnline());
    m_server.closeClient();
    ASSERT_TRUE(pumpUntil([] { return !g_game.isOnline(); }));
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
    // The server closing the stream is no error.
    EXPECT_THAT(events(), ElementsAre("onGameEnd"));
}

TEST_F(GameSessionTest, ConnectionErrorsReachTheScripts)
{
    startGame();
    // The server resets the connection instead of closing it, so an error carrying the code 104 is
    // reported before the game ends.
    m_server.resetClient();
    ASSERT_TRUE(pumpUntil([] { return !g_game.isOnline(); }));
    const auto all = events();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_THAT(all[0], HasSubstr("onConnectionError"));
    EXPECT_THAT(all[0], HasSubstr("104"));
    EXPECT_EQ(all[1], "onGameEnd");
}

TEST_F(GameSessionTest, ReplayPlaysARecordingAsPlayerInRecord)
{
    // The recorded times are in ms: the login answer at 0 and the enter-game record at 10.
    writeRecord("session.rec", "< 0 17010000103200010000\n< 10 0f\n");
    g_game.playRecord("session.rec");
    // A replay uses the fixed names "Player" and "Record", not names given by the caller.
    EXPECT_EQ(g_game.getLocalPlayer()->getName(), "Player");
    EXPECT_EQ(g_game.getCharacterName(), "Player");
    EXPECT_EQ(g_game.getWorldName(), "Record");
    ASSERT_TRUE(pumpUntil([] {
        // Each pump step moves the clock 10 ms so the recorded times come due; the end of the file
        // ends the session.
        advance(10);
        return hasEvent("onGameEnd");
    }));
    // No "onCreate" for a replay, and its end is no connection error.
    EXPECT_THAT(events(), ElementsAre("onLogin", "onEnterGame", "onGameStart", "onGameEnd"));
    EXPECT_EQ(g_game.getProtocolGame(), nullptr);
}

TEST_F(GameSessionTest, AReplayedCharacterPageReachesItsHandlerAsATable)
{
    // After the game start: the recent kills page with one kill (time stamp 2, "A", status 3).
    writeRecord("session.rec", "< 0 17010000103200010000\n< 10 0f\n< 20 da04000000000001000200000001004103\n");
    // The page arrives in Lua as a list of tables whose fields are read by name.
    runLua(R"(g_game.onCyclopediaCharacterRecentKills = function(kills)
        local kill = kills[1]
        table.insert(events, string.format('kills %d %d %s %d', #kills, kill.timestamp, kill.description, kill.status))
    end)");
    g_game.playRecord("session.rec");
    ASSERT_TRUE(pumpUntil([] {
        advance(10);
        return hasEvent("onGameEnd");
    }));
    EXPECT_TRUE(hasEvent("kills 1 2 A 3"));
}

TEST_F(GameSessionTest, ReplayOfAnUnreadableFileIsRefused)
{
    std::filesystem::create_directory("records");
    std::filesystem::create_directory("records/folder");
    // The names cover a file that does not exist, a directory, and a path that leads out of
    // `records`.
    for (const char* name : {"missing.rec", "folder", "../outside.rec"}) {
        SCOPED_TRACE(name);
        try {
            g_game.playRecord(name);
            ADD_FAILURE() << "no refusal";
        } catch (const stdext::exception& e) {
            EXPECT_STREQ(e.what(), "Invalid record file.");
        }
        EXPECT_EQ(g_game.getProtocolGame(), nullptr);
        // A refused replay leaves no protocol and no world name behind.
        EXPECT_EQ(g_game.getWorldName(), "");
    }
}

TEST_F(GameSessionTest, TalkSendsTheModesWireByteAndItsFields)
{
    // Before the game starts the talk sends nothing; otherwise the fight-mode check inside
    // `startGame` would receive the talk instead.
    g_game.talk("hi");
    startGame();
    g_game.talk("hi");
    // The talk message is 0x96, the mode byte, a little-endian text length, and then the text.
    EXPECT_EQ(receiveBody(), message("\x96\x01\x02\x00hi"));
    g_game.talkPrivate(5, "Bob", "x");
    // Private talk puts the receiver's name, with its own length, between the mode and the text.
    EXPECT_EQ(receiveBody(), message("\x96\x05\x03\x00") + "Bob" + message("\x01\x00x"));
    g_game.talkChannel(7, 0x1234, "x");
    // Channel talk puts the channel id as a little-endian u16 between the mode and the text:
    // 0x1234 is sent as 34 12.
    EXPECT_EQ(receiveBody(), message("\x96\x07\x34\x12\x01\x00x"));
    // At 1098 mode 41 goes out as 43 and mode 50 as 20, both without receiver or channel.
    g_game.talkChannel(41, 9, "x");
    EXPECT_EQ(receiveBody(), message("\x96\x2B\x01\x00x"));
    g_game.talkChannel(50, 9, "x");
    EXPECT_EQ(receiveBody(), message("\x96\x14\x01\x00x"));
}

TEST_F(GameSessionTest, RefusedTalksSendNothing)
{
    startGame();
    g_game.talk("");
    g_game.talkPrivate(5, "", "x");
    g_game.talkPrivate(5, "Bob", "");
    // 256 characters is one more than the largest talk that is sent, and it is the only refusal
    // logged as "message too large".
    g_game.talk(std::string(256, 'a'));
    // Mode 45 has no wire byte at 1098.
    g_game.talkChannel(45, 0, "x");
    // 255 characters is the largest talk accepted; its length goes out as FF 00.
    g_game.talk(std::string(255, 'b'));
    // The next message out is the last talk: the refused ones sent nothing.
    EXPECT_EQ(receiveBody(), message("\x96\x01\xFF\x00") + std::string(255, 'b'));
    // Only the log lines written since the test began are searched.
    const auto lines = m_logMark.texts();
    const auto tooLarge = [](const std::string& line) { return line.find("message too large") != std::string::npos; };
    EXPECT_EQ(std::ranges::count_if(lines, tooLarge), 1);
    EXPECT_THAT(lines, testing::Contains(HasSubstr("message mode 45 has no wire byte at protocol version 1098")));
}

TEST_F(GameSessionTest, TalkRoundTripReachesTheScripts)
{
    runLua(R"(g_game.onTalk = function(name, level, mode, text, channel)
                  table.insert(events, string.format('onTalk %s %d %d %s %d', name, level, mode, text, channel))
              end
              g_game.onTextMessage = function(mode, text)
                  table.insert(events, 'onTextMessage ' .. mode .. ' ' .. text)
              end)");
    startGame();
    g_game.talkChannel(7, 3, "hello");
    ASSERT_EQ(receiveBody(), message("\x96\x07\x03\x00\x05\x00hello"));
    // The server echoes it on the channel, then a status text (mode 19 is wire 21 at 1098).
    serverSends(message("\xAA\x06\x00Knight\x07\x03\x00\x05\x00hello\xB4\x15\x02\x00ok"));
    ASSERT_TRUE(pumpUntil([] { return hasEvent("onTextMessage 19 ok"); }));
    EXPECT_THAT(events(), ElementsAre("onTalk Knight 0 7 hello 3", "onTextMessage 19 ok"));
}

TEST_F(GameSessionTest, OpenPvpAndUnjustifiedPointsAreKeptOnlineAndToldWhenTheyChange)
{
    runLua(R"(g_game.onOpenPvpSituationsChange = function(count) table.insert(events, 'onOpenPvp ' .. count) end
              g_game.onUnjustifiedPointsChange = function(p)
                  table.insert(events, string.format('onUnjustified %d %d %d %d %d %d %d', p.killsDay,
                      p.killsDayRemaining, p.killsWeek, p.killsWeekRemaining, p.killsMonth,
                      p.killsMonthRemaining, p.skullTime))
              end
              g_game.onServerError = function(kind, text) table.insert(events, 'onServerError ' .. text) end)");
    // The unjustified-points record carries the seven values 1 to 7.
    const std::string points = message("\xB7\x01\x02\x03\x04\x05\x06\x07");
    // Offline: neither is kept.
    g_game.enableFeature(68);
    // While offline both setters have no effect, even with feature 68 on.
    g_game.setOpenPvpSituations(5);
    g_game.setUnjustifiedPoints(UnjustifiedPoints{1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(g_game.getOpenPvpSituations(), 0);
    EXPECT_EQ(g_game.getUnjustifiedPoints(), UnjustifiedPoints{});
    g_game.disableFeature(68);
    startGame();
    // Without feature 68 the points are not kept; the error record marks the end of the message.
    serverSends(points + message("\xB8\x02\xB8\x02\xED\x00\x01\x00" "a"));
    ASSERT_TRUE(pumpUntil([] { return hasEvent("onServerError a"); }));
    EXPECT_THAT(events(), ElementsAre("onOpenPvp 2", "onServerError a"));
    EXPECT_EQ(g_game.getUnjustifiedPoints(), UnjustifiedPoints{});
    EXPECT_EQ(g_game.getOpenPvpSituations(), 2);

    clearEvents();
    g_game.enableFeature(68);
    // The same points sent twice produce one event, because the scripts are only told of a change.
    serverSends(points + points + message("\xED\x00\x01\x00" "b"));
    ASSERT_TRUE(pumpUntil([] { return hasEvent("onServerError b"); }));
    EXPECT_THAT(events(), ElementsAre("onUnjustified 1 2 3 4 5 6 7", "onServerError b"));
    EXPECT_EQ(g_game.getUnjustifiedPoints(), (UnjustifiedPoints{1, 2, 3, 4, 5, 6, 7}));

    // The session's end clears the points and keeps the open PvP situations.
    g_game.forceLogout();
    EXPECT_EQ(g_game.getUnjustifiedPoints(), UnjustifiedPoints{});
    EXPECT_EQ(g_game.getOpenPvpSituations(), 2);
    // Back to the start value for the tests after this one (only a session can change it).
    startGame();
    // Sets the open PvP count back to 0 while a session is running, the only way this test can
    // change it.
    serverSends("\xB8\x00");
    ASSERT_TRUE(pumpUntil([] { return hasEvent("onOpenPvp 0"); }));
    g_game.processVipStateChange(9, 1);
    // After `resetGameStates` the VIP list is empty, including the state change just given.
    g_game.resetGameStates();
    EXPECT_TRUE(g_game.getVips().empty());
}
