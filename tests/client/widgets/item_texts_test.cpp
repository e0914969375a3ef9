// The texts written over an item: counts and remaining durations.
#include <gtest/gtest.h>

#include "client/widgets/item_texts.h"

TEST(ItemTexts, CountsGroupThousandsThenShortenToK)
{
    // Four-digit counts get a comma. From 10000 up the count is cut to whole thousands, so 12999
    // gives 12K and not 13K.
    const std::pair<int, const char*> cases[] = {{1, "1"},           {999, "999"},     {1000, "1,000"}, {1500, "1,500"},
                                                 {9999, "9,999"},    {10000, "10K"},   {12999, "12K"},  {1005, "1,005"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(itemtexts::formatCount(count), text) << count;
}

TEST(ItemTexts, DurationsShowTheTwoLargestUnits)
{
    // Under a minute shows seconds only. Below an hour it shows minutes and padded seconds; from
    // an hour up, hours and padded minutes, so 7325 gives 2h02m.
    const std::pair<uint32_t, const char*> cases[] = {
        {59, "59s"}, {60, "1m00"}, {61, "1m01"}, {3599, "59m59"}, {3600, "1h00m"}, {7325, "2h02m"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(itemtexts::formatDuration(seconds), text) << seconds;
}
