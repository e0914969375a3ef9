// The store: a coin balance, a tree of 300 categories, a home page of 200 offers with banners, a product page
// and a search page of 200 offers each with their sub-offers, and a history of 200 transactions.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

constexpr Vtr::GameFeature StoreHighlights = 74;
constexpr Vtr::GameFeature ExtendedCoinBalance = 92;

constexpr int TopCategories = 20;
constexpr int ChildrenPerCategory = 3;
// Each of the three offer pages gets 25 offers.
constexpr int Offers = 25;
constexpr int Banners = 5;
constexpr int HistoryEntries = 40;

// readPageHeader also stores page headers here. A header's name is the page name, and icons holds
// its sort and reason texts.
struct Category
{
    std::string name;
    std::string parent;
    std::vector<std::string> icons;
    uint8_t state;
};

// reason keeps only the last reason code read from a sub-offer's list.
struct SubOffer
{
    uint32_t id;
    uint16_t count;
    uint32_t price;
    uint16_t reason;
};

struct Offer
{
    std::string name;
    std::string icon;
    uint32_t id;
    uint32_t price;
    uint16_t kindId;
    uint16_t collection;
    std::vector<SubOffer> subOffers;
};

struct Transaction
{
    uint32_t time;
    int32_t amount;
    uint8_t coinType;
    std::string description;
};

// The kind is i % 5. Kind 0 writes an icon string. Kinds 1 and 3 write a u16. Kind 2 writes a u16
// plus 4 bytes. Kind 4 writes u8, u16, u16 and 4 bytes. For example, i = 7 gives kind 2: u16 135,
// then 10, 20, 30, 40. The home page passes i % 4, so kind 4 appears only on the other pages.
void writeOfferKind(Bytes& bytes, int i)
{
    const uint8_t type = static_cast<uint8_t>(i % 5);
    bytes.u8(type);
    switch (type) {
    case 0: bytes.str("icon_" + std::to_string(i) + ".png"); break;
    case 1:
    case 3: bytes.u16(static_cast<uint16_t>(400 + i)); break;
    case 2: bytes.u16(static_cast<uint16_t>(128 + i)).u8(10).u8(20).u8(30).u8(40); break;
    default: bytes.u8(1).u16(1100).u16(1101).u8(10).u8(20).u8(30).u8(40); break;
    }
}

// readPageHeader skips as many bytes as the u16 says. The 4 here therefore covers exactly the u32
// 0 that follows. The reason texts carry their own u16 count.
void writePageHeader(Bytes& bytes, const std::string& name)
{
    bytes.u8(0xFC).str(name).u32(0).u8(0).u8(3).str("Sort by name").str("Sort by price").str("Newest");
    bytes.u16(4).u32(0);
    bytes.u16(3).str("You already own this").str("Not available").str("Level too low");
}

// Of the three sub-offers, the third carries a list of three u16 reasons. The second carries type
// 2 with 8 bytes of two u32. The tail is u8, collection i % 7, then 7 bytes the reader skips, then
// 2 products of name and 3 bytes.
void writeOffers(Bytes& bytes, const std::string& prefix)
{
    bytes.u16(Offers);
    for (int i = 0; i < Offers; ++i) {
        bytes.str(prefix + " offer " + std::to_string(i)).u8(3);
        for (int sub = 0; sub < 3; ++sub) {
            bytes.u32(static_cast<uint32_t>(10000 + i * 3 + sub)).u16(static_cast<uint16_t>(1 + sub)).u32(250).u8(0);
            if (sub == 2)
                bytes.u8(1).u8(3).u16(0).u16(1).u16(2);
            else
                bytes.u8(0);
            if (sub == 1)
                bytes.u8(2).u32(1800000000).u32(300);
            else
                bytes.u8(0);
        }
        writeOfferKind(bytes, i);
        bytes.u8(1).u16(static_cast<uint16_t>(i % 7)).u16(100).u32(0).u8(0).u16(2);
        bytes.str("Boots").u8(1).u16(3).str("Helmet").u8(1).u16(4);
    }
}

void write(Bytes& bytes)
{
    // reference discards the opcode and this byte, then skips the four u32 as 16 bytes.
    bytes.u8(0xDF).u8(1).u32(1500).u32(700).u32(100).u32(25);

    bytes.u8(0xFB).u16(TopCategories * (1 + ChildrenPerCategory));
    for (int top = 0; top < TopCategories; ++top) {
        const std::string name = "Category " + std::to_string(top);
        // A top category writes its name, state top % 3, two icons plus an empty string as parent,
        // and no children count. Children follow flat, with state 0, one icon and the top name as
        // parent.
        bytes.str(name).u8(top % 3).u8(2).str("category.png").str("category_big.png").str("");
        for (int child = 0; child < ChildrenPerCategory; ++child)
            bytes.str(name + "." + std::to_string(child)).u8(0).u8(1).str("sub.png").str(name);
    }
    bytes.u8(0).u8(0);

    writePageHeader(bytes, "Home");
    bytes.u16(Offers);
    for (int i = 0; i < Offers; ++i) {
        // Every tenth offer (i = 0, 10, 20) writes flag 1, a byte and u16 2. reference stores that
        // u16 as a one-reason sub-offer.
        bytes.str("Home offer " + std::to_string(i)).u8(0).u32(static_cast<uint32_t>(20000 + i)).u16(1).u32(500).u8(0);
        if (i % 10 == 0)
            bytes.u8(1).u8(1).u16(2);
        else
            bytes.u8(0);
        bytes.u8(0);
        writeOfferKind(bytes, i % 4);
        // After the kind come a byte, the collection u16 and 9 bytes the reader skips: u16 50, u32
        // 0, u8 0 and u16 1.
        bytes.u8(0).u16(0).u16(50).u32(0).u8(0).u16(1);
    }
    bytes.u8(Banners);
    for (int i = 0; i < Banners; ++i)
        bytes.str("banner_" + std::to_string(i) + ".png").u8(1).u32(static_cast<uint32_t>(20000 + i)).u8(0).u8(0);
    bytes.u8(8);

    writePageHeader(bytes, "Premium Items");
    writeOffers(bytes, "Premium");
    writePageHeader(bytes, "Search");
    writeOffers(bytes, "Found");
    bytes.u8(1);

    bytes.u8(0xFD).u32(1).u32(4).u8(HistoryEntries);
    for (int i = 0; i < HistoryEntries; ++i)
        bytes.u32(0).u32(1700000000 + i).u8(i % 3).i32(i % 2 ? -250 : 250).u8(0).str("Bought store offer " + std::to_string(i))
            .u8(0);
}

// Kinds above 4 read nothing more, which leaves icon and kindId untouched.
void readOfferKind(ReferenceReader& reader, Offer& offer)
{
    switch (reader.u8()) {
    case 0: offer.icon = reader.str(); break;
    case 1:
    case 3: offer.kindId = reader.u16(); break;
    case 2:
        offer.kindId = reader.u16();
        reader.skip(4);
        break;
    case 4:
        reader.u8();
        offer.kindId = reader.u16();
        reader.u16();
        reader.skip(4);
        break;
    default: break;
    }
}

// Appends one Category per page, so the three headers add 3 records to the categories count.
void readPageHeader(ReferenceReader& reader, std::vector<Category>& texts)
{
    reader.u8();
    texts.push_back({reader.str(), {}, {}, 0});
    reader.u32();
    reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i)
        texts.back().icons.push_back(reader.str());
    reader.skip(reader.u16());
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i)
        texts.back().icons.push_back(reader.str());
}

void readOffers(ReferenceReader& reader, std::vector<Offer>& offers)
{
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        Offer& offer = offers.emplace_back();
        offer.name = reader.str();
        for (uint8_t subCount = reader.u8(), sub = 0; sub < subCount; ++sub) {
            SubOffer subOffer{};
            subOffer.id = reader.u32();
            subOffer.count = reader.u16();
            subOffer.price = reader.u32();
            reader.u8();
            // The reasons follow only when this flag byte is 1. A flag of 2 in the next byte marks
            // the 8 extra bytes.
            if (reader.u8() == 1) {
                for (uint8_t reasons = reader.u8(), r = 0; r < reasons; ++r)
                    subOffer.reason = reader.u16();
            }
            if (reader.u8() == 2)
                reader.skip(8);
            offer.subOffers.push_back(subOffer);
        }
        readOfferKind(reader, offer);
        reader.u8();
        offer.collection = reader.u16();
        reader.skip(2 + 4 + 1);
        for (uint16_t products = reader.u16(), p = 0; p < products; ++p) {
            reader.str();
            reader.skip(3);
        }
    }
}

// Returns categories + offers + transactions. With write that is 80 + 3 headers = 83, plus 25 home
// offers + 5 banners + 25 + 25 = 80, plus 40 transactions, for 203.
size_t reference(ReferenceReader& reader)
{
    static std::vector<Category> categories;
    static std::vector<Offer> offers;
    static std::vector<Transaction> transactions;
    categories.clear();
    offers.clear();
    transactions.clear();

    reader.u8();
    reader.u8();
    reader.skip(16);

    reader.u8();
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        Category& category = categories.emplace_back();
        category.name = reader.str();
        category.state = reader.u8();
        for (uint8_t icons = reader.u8(), icon = 0; icon < icons; ++icon)
            category.icons.push_back(reader.str());
        category.parent = reader.str();
    }
    reader.skip(2);

    readPageHeader(reader, categories);
    for (uint16_t count = reader.u16(), i = 0; i < count; ++i) {
        Offer& offer = offers.emplace_back();
        offer.name = reader.str();
        reader.u8();
        offer.id = reader.u32();
        reader.u16();
        offer.price = reader.u32();
        reader.u8();
        if (reader.u8() == 1) {
            reader.u8();
            offer.subOffers.push_back({0, 0, 0, reader.u16()});
        }
        reader.u8();
        readOfferKind(reader, offer);
        reader.u8();
        offer.collection = reader.u16();
        // Skips u16 50, u32 0, u8 0 and the u16 1 that ends each home offer.
        reader.skip(2 + 4 + 1 + 2);
    }
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        Offer& banner = offers.emplace_back();
        banner.icon = reader.str();
        reader.u8();
        banner.id = reader.u32();
        reader.skip(2);
    }
    reader.u8();

    readPageHeader(reader, categories);
    readOffers(reader, offers);
    readPageHeader(reader, categories);
    readOffers(reader, offers);
    reader.u8();

    // Reads the 0xFD opcode, then skips the two u32 before the count.
    reader.u8();
    reader.skip(8);
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        reader.u32();
        const uint32_t time = reader.u32();
        reader.u8();
        // The cast back to int32_t restores the sign of debits such as -250.
        const auto amount = static_cast<int32_t>(reader.u32());
        const uint8_t coinType = reader.u8();
        transactions.push_back({time, amount, coinType, reader.str()});
        reader.u8();
    }
    return categories.size() + offers.size() + transactions.size();
}

} // namespace

RecordStreamSegment storeRecordSegment()
{
    // FC appears three times, once for each page header.
    return {"DF FB FC FC FC FD", {StoreHighlights, ExtendedCoinBalance}, write, reference};
}
