// Imbuing window records that the case tables cannot show: the counts of stackable items and a window kind
// whose message ends early.
#include <gtest/gtest.h>

#include "world_records_fixture.h"

#include "client/api/client_api_parts.h"
#include "client/world/game.h"

class ImbuementRecordsTest : public WorldRecordsTest
{
protected:
    void SetUp() override
    {
        WorldRecordsTest::SetUp();
        // These Lua classes must be registered before a parsed item can be handed to Lua and asked
        // for its count.
        clientapi::registerAttachableObjectClass();
        clientapi::registerThingClass();
        clientapi::registerItemClass();
    }

    void useVersion(uint16_t version)
    {
        // Both the client version and the protocol version are set, so that parsing and features
        // follow the same number.
        g_game.setClientVersion(version);
        g_game.setProtocolVersion(version);
    }

    void TearDown() override
    {
        // Disconnecting and then setting version 0 keeps one test's session out of the next.
        g_game.processDisconnect();
        g_game.setProtocolVersion(0);
        WorldRecordsTest::TearDown();
    }
};

TEST_F(ImbuementRecordsTest, SourcesAndNeededItemsKeepTheirCounts)
{
    useVersion(1509);
    // A stub `g_game` keeps only the two counts in Lua globals, so each one can be read back after
    // the message is parsed.
    runLua("g_game = { onImbuementItem = function(id, tier, count, slots, imbuements, needed) "
           "sourceCount = imbuements[1].sources[1].item:getCount() neededCount = needed[1]:getCount() end }");
    Bytes bytes;
    bytes.u8(0xEB).u16(Common).u8(0).u16(1);
    bytes.u32(7).str("Abc").str("").str("G").u16(5).u32(60).u8(0);
    // A stackable source item carries a count of 7 after its name.
    bytes.u8(1).u16(Stackable).str("S").u16(7);
    bytes.u32(1000).u8(90).u32(200);
    // The needed item is stackable too, with a count of 12.
    bytes.u32(1).u16(Stackable).u16(12);
    feedAndExpectInStep(bytes);
    EXPECT_EQ(evalLua<int>("sourceCount"), 7);
    EXPECT_EQ(evalLua<int>("neededCount"), 12);
}

TEST_F(ImbuementRecordsTest, AnUnexpectedWindowKindEndsTheMessageWithAWarning)
{
    useVersion(1510);
    Bytes bytes;
    bytes.u8(0xEB).u8(3).u8(1).u8(2);
    // The marker feature is turned off first, so it can only be on afterwards if the record
    // appended by `withMarker` was parsed.
    g_game.disableFeature(MarkerFeature);
    feed(withMarker(bytes));
    EXPECT_TRUE(logged("ProtocolGame::parseImbuementWindow: unexpected windowType 3"));
    // The unexpected kind is logged as a warning and ends the message without counting as a parse
    // exception.
    EXPECT_EQ(loggedCount("ProtocolGame parse message exception"), 0);
    // The record after it in the same message is not read.
    EXPECT_FALSE(g_game.getFeature(MarkerFeature));
}
