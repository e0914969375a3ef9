// The market's records as the protocol reads them: one offer of a browse answer, an item's description
// texts and its price statistics. Plain values; the scripts get them as arrays and tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct MarketOffer
{
    uint32_t timestamp{0};
    uint16_t counter{0};
    // 0 buy offer, 1 sell offer.
    uint8_t action{0};
    uint16_t itemId{0};
    uint16_t amount{0};
    uint64_t price{0};
    std::string playerName;
    uint8_t state{0};
    uint16_t browseId{0};
    uint8_t tier{0};
};

// The non-empty description texts of an item's detail view by field number.
using MarketDescriptions = std::map<int32_t, std::string>;
// Entries of {time, kind, transactions, first value, second value, third value}.
using MarketStatistics = std::vector<std::vector<uint64_t>>;
