// The market: entering it with 300 sellable items, an item's 23 description fields with two statistics lists
// of 200 entries, and browses of an item, of the own offers and of the history with 200 to 400 offers each.
// The bench world's items are not classified, so no tier byte follows an item id.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "record_stream/record_stream.h"
#include "support/reference_scripts.h"

namespace {

// Writes a market message stream and reads the bytes back as the reference: entering the market
// (F6), one item's description and statistics (F8), and three browses (F9) covering an item, the
// own offers and the history. The three browse kinds share one offer layout. They differ only in
// whether the item id comes per offer or in the header, and in what trails each offer; writeOffers
// and readOffers carry that switch on both sides. Each browse holds two offer lists in a row, and
// readOffers calls referenceScriptsHandle once per offer it reads.
constexpr Vtr::GameFeature MarketDescriptionField16 = 110;

constexpr int EnterItems = 100;
constexpr int DescriptionFields = 23;
constexpr int StatisticsEntries = 30;
constexpr uint16_t BrowsedItem = 3031;

enum BrowseKind : uint8_t
{
    History = 1,
    OwnOffers = 2,
    Item = 3,
};

struct MarketItem
{
    uint16_t itemId;
    uint16_t count;
};

struct MarketEntry
{
    uint32_t timestamp;
    uint16_t counter;
    uint16_t itemId;
    uint16_t amount;
    uint64_t price;
    uint8_t state;
    std::string playerName;
};

struct Statistic
{
    uint32_t transactions;
    uint64_t total;
    uint64_t highest;
    uint64_t lowest;
};

// Appends a 64-bit value as two u32 halves, low half first, which reference takes back with a
// single reader.u64.
Bytes& u64(Bytes& bytes, uint64_t value)
{
    return bytes.u32(static_cast<uint32_t>(value)).u32(static_cast<uint32_t>(value >> 32));
}

void writeOffers(Bytes& bytes, BrowseKind kind, uint32_t count)
{
    bytes.u32(count);
    for (uint32_t i = 0; i < count; ++i) {
        bytes.u32(1700000000 + i).u16(static_cast<uint16_t>(i));
        // An item browse names its item once in the header, so its offers carry no item id of
        // their own.
        if (kind != Item)
            bytes.u16(static_cast<uint16_t>(3000 + i % 50));
        bytes.u16(static_cast<uint16_t>(1 + i % 100));
        u64(bytes, 5000000000ull + i);
        // History offers end in a state byte and item offers in the trader's name; own offers end
        // right after the price.
        if (kind == History)
            bytes.u8(i % 4);
        else if (kind == Item)
            bytes.str("Trader " + std::to_string(i));
    }
}

void write(Bytes& bytes)
{
    bytes.u8(0xF6).u8(12).u16(EnterItems);
    for (int i = 0; i < EnterItems; ++i)
        bytes.u16(static_cast<uint16_t>(3000 + i)).u16(static_cast<uint16_t>(1 + i % 100));

    bytes.u8(0xF8).u16(BrowsedItem);
    for (int field = 1; field <= DescriptionFields; ++field)
        bytes.str(field % 4 == 0 ? std::string() : "Description field " + std::to_string(field));
    for (int list = 0; list < 2; ++list) {
        bytes.u8(StatisticsEntries);
        for (int i = 0; i < StatisticsEntries; ++i) {
            bytes.u32(static_cast<uint32_t>(10 + i));
            u64(bytes, 1000000ull * i);
            u64(bytes, 90000ull + i);
            u64(bytes, 100ull + i);
        }
    }

    bytes.u8(0xF9).u8(Item).u16(BrowsedItem);
    writeOffers(bytes, Item, 100);
    writeOffers(bytes, Item, 100);
    bytes.u8(0xF9).u8(OwnOffers);
    writeOffers(bytes, OwnOffers, 50);
    writeOffers(bytes, OwnOffers, 50);
    bytes.u8(0xF9).u8(History);
    writeOffers(bytes, History, 50);
    writeOffers(bytes, History, 50);
}

void readOffers(ReferenceReader& reader, BrowseKind kind, uint16_t itemId, std::vector<MarketEntry>& offers)
{
    for (uint32_t count = reader.u32(), i = 0; i < count; ++i) {
        // Offers from all three browses are appended to the one vector passed in.
        MarketEntry& offer = offers.emplace_back();
        offer.timestamp = reader.u32();
        offer.counter = reader.u16();
        offer.itemId = kind == Item ? itemId : reader.u16();
        offer.amount = reader.u16();
        offer.price = reader.u64();
        if (kind == History)
            offer.state = reader.u8();
        else if (kind == Item)
            offer.playerName = reader.str();
        // Each offer is told to the scripts on its own.
        benchmark::DoNotOptimize(referenceScriptsHandle("onMarketReadOffer"));
    }
}

size_t reference(ReferenceReader& reader)
{
    static std::vector<MarketItem> items;
    static std::vector<std::string> descriptions;
    static std::vector<Statistic> statistics;
    static std::vector<MarketEntry> offers;
    items.clear();
    descriptions.clear();
    statistics.clear();
    offers.clear();

    reader.u8();
    reader.u8();
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint16_t itemId = reader.u16();
        items.push_back({itemId, reader.u16()});
    }

    reader.u8();
    reader.u16();
    for (int field = 1; field <= DescriptionFields; ++field) {
        std::string text = reader.str();
        if (!text.empty())
            descriptions.push_back(std::move(text));
    }
    for (int list = 0; list < 2; ++list) {
        for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
            const uint32_t transactions = reader.u32();
            const uint64_t total = reader.u64();
            const uint64_t highest = reader.u64();
            statistics.push_back({transactions, total, highest, reader.u64()});
        }
    }

    for (int browse = 0; browse < 3; ++browse) {
        reader.u8();
        const auto kind = static_cast<BrowseKind>(reader.u8());
        // Only an item browse carries an item id after its kind. For the other kinds 0 is passed,
        // and readOffers reads the id from each offer instead.
        const uint16_t itemId = kind == Item ? reader.u16() : 0;
        readOffers(reader, kind, itemId, offers);
        readOffers(reader, kind, itemId, offers);
    }
    // The call returns 100 items + 18 descriptions + 60 statistics + 400 offers (two lists each of
    // 100, 50 and 50) = 578.
    return items.size() + descriptions.size() + statistics.size() + offers.size();
}

} // namespace

RecordStreamSegment marketRecordSegment()
{
    return {"F6 F8 F9 F9 F9", {MarketDescriptionField16}, write, reference};
}
