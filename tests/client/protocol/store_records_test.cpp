// Store category lists too long for the case tables' byte-by-byte cuts: every top-level category repeats its
// children, so repeated top-level names multiply the list the scripts get.
#include <gtest/gtest.h>

#include "world_records_fixture.h"

#include "client/world/game.h"

namespace {

constexpr uint16_t SubOfferLayoutVersion = 1291;

// `tops` categories named "A" and `children` categories with parent "A" (no icons, no state).
Bytes repeatedTops(uint16_t tops, uint16_t children)
{
    Bytes bytes;
    bytes.u8(0xFB).u16(static_cast<uint16_t>(tops + children));
    for (uint16_t i = 0; i < tops; ++i)
        bytes.str("A").u8(0).str("");
    for (uint16_t i = 0; i < children; ++i)
        bytes.str("C").u8(0).str("A");
    return bytes;
}

} // namespace

class StoreRecordsTest : public WorldRecordsTest
{
protected:
    void SetUp() override
    {
        WorldRecordsTest::SetUp();
        g_game.setClientVersion(SubOfferLayoutVersion);
        g_game.setProtocolVersion(SubOfferLayoutVersion);
        runLua("listSizes = {} g_game = { onParseStoreGetCategories = function(list) "
               "table.insert(listSizes, #list) end }");
    }

    void TearDown() override
    {
        g_game.processDisconnect();
        g_game.setProtocolVersion(0);
        WorldRecordsTest::TearDown();
    }
};

TEST_F(StoreRecordsTest, RepeatedTopLevelNamesRepeatTheirChildren)
{
    feed(repeatedTops(2, 1));
    EXPECT_EQ(evalLua<std::string>("table.concat(listSizes, ' ')"), "4");
}

TEST_F(StoreRecordsTest, AListThatWouldPass65535EntriesIsRefused)
{
    // 182 tops with 182 children each, nested and repeated: 182 * (1 + 2 * 182) = 66430 entries.
    feed(repeatedTops(182, 182));
    EXPECT_EQ(loggedCount("ProtocolGame parse message exception"), 1);
    EXPECT_TRUE(logged("ProtocolGame::parseStoreCategories: 364 categories make 66430 entries"));
    // 179 tops with 182 children make 179 * (1 + 2 * 182) = 65335 entries and pass.
    feed(repeatedTops(179, 182));
    EXPECT_EQ(evalLua<std::string>("table.concat(listSizes, ' ')"), std::to_string(179 * (1 + 182)));
}
