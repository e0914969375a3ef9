// Talk (0xAA) and text-message (0xB4) records fed through the dispatcher: the fields each mode carries, the
// features and versions that add fields, the unknown modes, and the damage numbers over the map. The
// scripts' g_game.onTalk and onTextMessage calls are collected as lines in the Lua list `events`.
#include "world_records_fixture.h"

#include "client/world/message_modes.h"

namespace {

constexpr Vtr::GameFeature GameMessageStatements = 45;
constexpr Vtr::GameFeature GameMessageLevel = 46;

} // namespace

class TalkRecordsTest : public WorldRecordsTest
{
protected:
    void SetUp() override
    {
        WorldRecordsTest::SetUp();
        buildMessageModeTable(1098);
        runLua(R"(
            events = {}
            local function record(name)
                return function(...)
                    local line = name
                    local values = {...}
                    for i = 1, select('#', ...) do
                        local value = values[i]
                        if type(value) == 'table' then value = value.x .. ',' .. value.y .. ',' .. value.z end
                        line = line .. ' ' .. tostring(value)
                    end
                    table.insert(events, line)
                end
            end
            g_game = { onTalk = record('onTalk'), onTextMessage = record('onTextMessage') })");
    }

    void TearDown() override
    {
        buildMessageModeTable(0);
        WorldRecordsTest::TearDown();
    }

    std::string events() { return evalLua<std::string>("table.concat(events, ';')"); }

    std::vector<std::string> animatedTexts()
    {
        g_mapTextDispatcher.poll();
        std::vector<std::string> texts;
        for (const auto& text : g_map.getAnimatedTexts())
            texts.push_back(text->getText());
        return texts;
    }

    static inline const Position Square{101, 100, 7};
};

TEST_F(TalkRecordsTest, TalkReadsTheFieldsOfItsMode)
{
    Bytes bytes;
    // Say (1, wire 1) at a square; channel yell (7, wire 7) on channel 9; private from (4, wire 4) alone.
    position(bytes.u8(0xAA).str("Ann").u8(1), Square).str("hello");
    bytes.u8(0xAA).str("Bob").u8(7).u16(9).str("guild");
    bytes.u8(0xAA).str("Cid").u8(4).str("psst");
    // Mode 51 (wire 10) carries a position too.
    position(bytes.u8(0xAA).str("Dan").u8(10), Square).str("npc");
    feedAndExpectInStep(bytes);
    EXPECT_EQ(events(), "onTalk Ann 0 1 hello 0 101,100,7;"
                        "onTalk Bob 0 7 guild 9 nil;"
                        "onTalk Cid 0 4 psst 0 nil;"
                        "onTalk Dan 0 51 npc 0 101,100,7");
}

TEST_F(TalkRecordsTest, OlderProtocolsTranslateTheirOwnBytes)
{
    buildMessageModeTable(860);
    Bytes bytes;
    // Wire 6 is shared by modes 4 and 5 and reads as 4; wire 9 is mode 47, which carries a discarded u32.
    bytes.u8(0xAA).str("Ann").u8(6).str("a");
    bytes.u8(0xAA).str("Bob").u8(9).u32(123).str("b");
    feedAndExpectInStep(bytes);
    EXPECT_EQ(events(), "onTalk Ann 0 4 a 0 nil;onTalk Bob 0 47 b 0 nil");
}

TEST_F(TalkRecordsTest, StatementIdAndLevelWithTheirFeatures)
{
    g_game.enableFeature(GameMessageStatements);
    g_game.enableFeature(GameMessageLevel);
    Bytes bytes;
    bytes.u8(0xAA).u32(77).str("Ann").u16(300).u8(4).str("a");
    bytes.u8(0xAA).u32(0).str("Bob").u16(8).u8(4).str("b");
    feedAndExpectInStep(bytes);
    // The statement id and the level are not passed on; an unset position reaches the scripts as nil.
    EXPECT_EQ(events(), "onTalk Ann 300 4 a 0 nil;onTalk Bob 8 4 b 0 nil");
}

TEST_F(TalkRecordsTest, ANonZeroStatementIdIsFollowedByAByteFrom1281)
{
    const ClientVersionGuard version{1281};
    g_game.enableFeature(GameMessageStatements);
    g_game.enableFeature(GameMessageLevel);
    Bytes bytes;
    bytes.u8(0xAA).u32(77).str("Cid").u8(1).u16(5).u8(4).str("c");
    bytes.u8(0xAA).u32(0).str("Dan").u16(6).u8(4).str("d");
    feedAndExpectInStep(bytes);
    EXPECT_EQ(events(), "onTalk Cid 5 4 c 0 nil;onTalk Dan 6 4 d 0 nil");
    // The records started the game; the version goes back only offline.
    g_game.processDisconnect();
}

TEST_F(TalkRecordsTest, AWireByteWithoutAModeEndsTheMessage)
{
    buildMessageModeTable(1040);
    Bytes talk;
    talk.u8(0xAA).str("Ann").u8(11).str("lost");
    feed(talk);
    EXPECT_TRUE(logged("ProtocolGame::parseTalk: unknown message mode 11"));

    Bytes text;
    text.u8(0xB4).u8(200).str("lost");
    feed(text);
    EXPECT_TRUE(logged("ProtocolGame::parseTextMessage: unknown message mode 200"));
    EXPECT_EQ(events(), "");
}

TEST_F(TalkRecordsTest, AModeWithoutATalkLayoutEndsTheMessage)
{
    // Mode 20 (wire 22 at 1098) has a byte but no talk layout.
    Bytes talk;
    talk.u8(0xAA).str("Ann").u8(22).str("lost");
    feed(talk);
    EXPECT_TRUE(logged("ProtocolGame::parseTalk: unknown message mode 22"));
    EXPECT_EQ(events(), "");
}

TEST_F(TalkRecordsTest, TextMessagesReadTheFieldsOfTheirMode)
{
    Bytes bytes;
    bytes.u8(0xB4).u8(6).u16(3).str("channel");       // mode 6
    bytes.u8(0xB4).u8(33).u16(1).str("market");       // mode 31
    bytes.u8(0xB4).u8(19).str("look");                // mode 18
    feedAndExpectInStep(bytes);
    EXPECT_EQ(events(), "onTextMessage 6 channel;onTextMessage 31 market;onTextMessage 18 look");
    EXPECT_THAT(animatedTexts(), testing::IsEmpty());
}

TEST_F(TalkRecordsTest, DamageNumbersRiseOverTheMap)
{
    Bytes bytes;
    // Mode 22 (wire 24): first value 0, second 150; only the second shows.
    position(bytes.u8(0xB4).u8(24), Square).u32(0).u8(180).u32(150).u8(5).str("hit");
    // Mode 23 (wire 25): one value. Elsewhere: numbers on one square add up.
    position(bytes.u8(0xB4).u8(25), Position(102, 100, 7)).u32(40).u8(30).str("heal");
    // Mode 24 (wire 26): a 32-bit value below 1332.
    position(bytes.u8(0xB4).u8(26), Position(103, 100, 7)).u32(12).u8(30).str("exp");
    feedAndExpectInStep(bytes);
    EXPECT_EQ(events(), "onTextMessage 22 hit;onTextMessage 23 heal;onTextMessage 24 exp");
    EXPECT_THAT(animatedTexts(), testing::ElementsAre("150", "40", "12"));
    EXPECT_EQ(g_map.getAnimatedTexts().front()->getColor(), Color::fromCube216(5));
}

TEST_F(TalkRecordsTest, ExperienceIs64BitFrom1332)
{
    const ClientVersionGuard version{1332};
    Bytes bytes;
    // Mode 27 (wire 29): 5000000000 as two 32-bit halves.
    position(bytes.u8(0xB4).u8(29), Square).u32(705032704).u32(1).u8(30).str("exp");
    feedAndExpectInStep(bytes);
    EXPECT_THAT(animatedTexts(), testing::ElementsAre("5000000000"));
    EXPECT_EQ(events(), "onTextMessage 27 exp");
    g_game.processDisconnect();
}
