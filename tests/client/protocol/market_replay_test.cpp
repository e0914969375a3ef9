// A replayed session that enters the market: the scripts' handlers hear the offers of a browse answer, and a
// browse whose offer count cannot fit goes to "packet.log" without costing the messages after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session_test_fixture.h"

using testing::ElementsAre;
using testing::HasSubstr;

class MarketReplayTest : public SessionTest
{
};

TEST_F(MarketReplayTest, HandlersHearTheOffersAndABrokenBrowseCostsOnlyItself)
{
    runLua(R"(
        events = {}
        g_game = {
            onMarketReadOffer = function(action, amount, counter, itemId, name, price)
                table.insert(events, string.format('offer %d %d %d %s %d', action, amount, itemId, name, price))
            end,
            onMarketBrowse = function(offers, names)
                table.insert(events, string.format('browse %d %s', #offers, names[1]))
            end,
            onGameEnd = function() table.insert(events, 'end') end,
        }
    )");
    // Login answer and enter game; a browse of item 100 whose buy count cannot fit; one that reads.
    writeRecord("market.rec", "< 0 17010000103200010000\n< 10 0f\n"
                              "< 20 F96400FFFFFFFF01000000\n"
                              "< 30 F9640001000000010000000200030004000000030041626300000000\n");
    g_game.playRecord("market.rec");
    ASSERT_TRUE(pumpUntil([] {
        advance(10);
        return events().size() >= 3;
    }));
    EXPECT_THAT(events(), ElementsAre("offer 0 3 100 Abc 4", "browse 1 Abc", "end"));
    EXPECT_THAT(readFile("packet.log"), HasSubstr("InputMessage eof reached"));
}
