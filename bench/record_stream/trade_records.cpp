// Trade: a merchant's list of 200 entries and both offers of a player trade, 100 items each.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

// A plain item of the bench dat: its record is the id alone.
constexpr uint16_t PlainItemId = 100;

// A buy or sell price read as 0xFFFFFFFF is stored as 0.
struct NpcTradeEntry
{
    uint16_t itemId;
    uint8_t count;
    std::string name;
    uint32_t weight;
    uint32_t buyPrice;
    uint32_t sellPrice;
};

struct TradeOffer
{
    std::string name;
    std::vector<uint16_t> itemIds;
};

void writeOffer(Bytes& bytes, uint8_t opcode, const std::string& name)
{
    bytes.u8(opcode).str(name).u8(100);
    for (int i = 0; i < 100; ++i)
        bytes.u16(PlainItemId);
}

void write(Bytes& bytes)
{
    // After the opcode come a u16, a currency name and a u16 entry count of 200.
    bytes.u8(0x7A).u16(0).str("gold coin").u16(200);
    for (int i = 0; i < 200; ++i) {
        // Every third entry is not for sale: the servers' "no value".
        const uint32_t sell = i % 3 == 0 ? 0xFFFFFFFF : static_cast<uint32_t>(i);
        bytes.u16(PlainItemId).u8(1).str("Item " + std::to_string(i)).u32(1000).u32(static_cast<uint32_t>(i * 2)).u32(sell);
    }
    writeOffer(bytes, 0x7D, "Bench");
    writeOffer(bytes, 0x7E, "Partner");
}

// own and counter are static and reused, so the previous call's ids are cleared before reading.
void readOffer(ReferenceReader& reader, TradeOffer& offer)
{
    reader.u8();
    offer.name = reader.str();
    offer.itemIds.clear();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i)
        offer.itemIds.push_back(reader.u16());
}

// Returns 200 entries + 100 + 100 offer ids = 400. For example, i = 3 writes sell 0xFFFFFFFF and
// stores 0.
size_t reference(ReferenceReader& reader)
{
    static std::vector<NpcTradeEntry> entries;
    static TradeOffer own;
    static TradeOffer counter;
    entries.clear();
    reader.u8();
    reader.u16();
    reader.str();
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        const uint16_t itemId = reader.u16();
        const uint8_t itemCount = reader.u8();
        std::string name = reader.str();
        const uint32_t weight = reader.u32();
        const uint32_t buy = reader.u32();
        const uint32_t sell = reader.u32();
        entries.push_back({itemId, itemCount, std::move(name), weight, buy == 0xFFFFFFFF ? 0 : buy,
                           sell == 0xFFFFFFFF ? 0 : sell});
    }
    readOffer(reader, own);
    readOffer(reader, counter);
    return entries.size() + own.itemIds.size() + counter.itemIds.size();
}

} // namespace

RecordStreamSegment tradeRecordSegment()
{
    return {"7A 7D 7E", {}, write, reference};
}
