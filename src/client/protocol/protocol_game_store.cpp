// The store: coin balances (0xDF), the category tree (0xFB), pages of offers (0xFC), the transaction history
// (0xFD) and purchase results (0xFE), and the client messages that open and browse the store, buy and
// transfer coins.
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "client/map/local_player.h"
#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "client/world/store_records.h"
#include "core/exception.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Feature ids for store fields present only on some servers.
constexpr Vtr::GameFeature GameIngameStoreHighlights = 74;
constexpr Vtr::GameFeature GameIngameStoreServiceType = 75;

// Up to this version the category message starts with a whole coin balance.
constexpr uint16_t CategoriesWithBalanceVersion = 1100;
// From this version offers carry sub-offers, and categories no description.
constexpr uint16_t SubOfferLayoutVersion = 1291;
constexpr uint16_t CategoryTrailerVersion = 1332;
constexpr uint16_t ReservedCoinsVersion = 1281;
// Disable reasons are u16 indices from here, texts before.
constexpr uint16_t ReasonIndexVersion = 1300;
constexpr uint16_t DisableReasonListVersion = 1310;
// Above this version an offer's collection is a u16, up to it a text.
constexpr uint16_t TextCollectionVersion = 1310;
constexpr uint16_t StoreStateDatesVersion = 1097;
// Up to this version the history pages are a u16 and a u8, dropped.
constexpr uint16_t ShortHistoryVersion = 1096;

// Client opcodes. RequestStore is always followed by a StoreRequestKind byte.
enum StoreOpcode : uint8_t
{
    TransferCoins = 0xEF,
    OpenStore = 0xFA,
    RequestStore = 0xFB,
    BuyStoreOffer = 0xFC,
    OpenTransactionHistory = 0xFD,
    RequestTransactionHistory = 0xFE,
};

enum StoreRequestKind : uint8_t
{
    StoreRequestHome = 0,
    StoreRequestPremiumBoost = 1,
    StoreRequestOffers = 2,
    StoreRequestOfferById = 4,
    StoreRequestSearch = 5,
};

enum CoinResource : Vtr::ResourceTypes_t
{
    CoinsBalance = 90,
    CoinsTransferable = 91,
    CoinsReserved = 92,
    TournamentCoins = 93,
};

// An offer or sub-offer in this state carries two extra u32 fields: a date and a base price.
constexpr uint8_t StoreStateTimed = 2;
// The categories and their copies the delivered list may hold: as many as one message can name.
constexpr uint64_t MaxCategoryListEntries = 65535;

// Smallest wire sizes of list entries: a string is at least its u16 length.
constexpr uint64_t MinStringSize = 2;
constexpr uint64_t MinHomeOfferSize = 29;
constexpr uint64_t MinBannerSize = 9;
constexpr uint64_t MinOfferSize = 16;
constexpr uint64_t MinSubOfferSize = 13;
constexpr uint64_t MinCapacityEntrySize = 5;
constexpr uint64_t MinLegacyOfferSize = 17;
constexpr uint64_t MinLegacySubOfferSize = 7;
constexpr uint64_t MinLegacyHistoryEntrySize = 11;
constexpr uint64_t MinStoreHistoryEntrySize = 17;

using StoreTransaction = std::tuple<uint32_t, uint8_t, int32_t, uint8_t, std::string>;

std::vector<std::string> readStrings(const InputMessagePtr& msg, uint64_t count)
{
    // The count is checked at two bytes per string before reserving. For example, 100 strings need
    // at least 200 unread bytes.
    requireEntries(*msg, count, MinStringSize);
    std::vector<std::string> texts;
    texts.reserve(count);
    for (uint64_t i = 0; i < count; ++i)
        texts.push_back(msg->getString());
    return texts;
}

uint64_t minCategorySize(uint16_t version)
{
    // Name, icon count and parent; the description and the state by layout.
    uint64_t size = MinStringSize + 1 + MinStringSize;
    if (version < SubOfferLayoutVersion)
        size += MinStringSize;
    if (g_game.getFeature(GameIngameStoreHighlights))
        ++size;
    return size;
}

// Each top-level category with its direct children, then those children; deeper levels and orphans drop.
// Without `keep` only the size check is made and the list is empty.
std::vector<StoreCategory> categoryList(const std::vector<StoreCategory>& parsed, bool keep)
{
    // Children are grouped by their parent's name. The string_view keys and the pointers both
    // refer into parsed, which outlives the map.
    std::unordered_map<std::string_view, std::vector<const StoreCategory*>> children;
    for (const StoreCategory& category : parsed) {
        if (!category.parent.empty())
            children[category.parent].push_back(&category);
    }
    // Every top-level category repeats its children, so repeated top-level names multiply the list: a
    // server could make it outgrow memory from one message.
    uint64_t entries = 0;
    for (const StoreCategory& category : parsed) {
        if (!category.parent.empty())
            continue;
        const auto it = children.find(category.name);
        // A top-level category with 3 children counts 1 + 6, because each child appears once
        // inside it and once after it. Two top-level entries with the same name each count those
        // children again.
        entries += 1 + (it == children.end() ? 0 : 2 * uint64_t{it->second.size()});
    }
    if (entries > MaxCategoryListEntries)
        throw stdext::exception(fmt::format("ProtocolGame::parseStoreCategories: {} categories make {} entries with "
                                            "their repeated children, more than {}",
                                            parsed.size(), entries, MaxCategoryListEntries));
    // The size check runs before this test, so an oversized message throws whether or not a
    // handler listens.
    if (!keep)
        return {};

    std::vector<StoreCategory> list;
    list.reserve(entries);
    for (const StoreCategory& category : parsed) {
        if (!category.parent.empty())
            continue;
        const auto it = children.find(category.name);
        // The copy of the top-level entry receives its children as subCategories, and then the
        // same children are added after it. Grandchildren belong to no top-level entry, so they
        // never appear.
        StoreCategory top = category;
        if (it != children.end()) {
            for (const StoreCategory* child : it->second)
                top.subCategories.push_back(*child);
        }
        list.push_back(std::move(top));
        if (it != children.end()) {
            for (const StoreCategory* child : it->second)
                list.push_back(*child);
        }
    }
    return list;
}

StoreHomeOffer readHomeOffer(const InputMessagePtr& msg, uint16_t version)
{
    StoreHomeOffer offer;
    offer.name = msg->getString();
    offer.unknownByte = msg->getU8();
    offer.id = msg->getU32();
    offer.unknownU16 = msg->getU16();
    offer.price = msg->getU32();
    offer.coinType = msg->getU8();
    // Only the value 1 marks the offer disabled. One byte is dropped, then the reason is read as a
    // u16 index from version 1300, or as a text that is dropped before that.
    if (msg->getU8() == 1) {
        msg->getU8();
        if (version >= ReasonIndexVersion)
            offer.disabledReasonIndex = msg->getU16();
        else
            msg->getString();
    }
    offer.unknownByte2 = msg->getU8();
    offer.type = msg->getU8();
    // The type picks the extra fields. Types not listed here read nothing.
    switch (offer.type) {
    case StoreOfferIcon: offer.icon = msg->getString(); break;
    case StoreOfferMount: offer.mountClientId = msg->getU16(); break;
    case StoreOfferItem: offer.itemType = msg->getU16(); break;
    case StoreOfferOutfit:
        offer.sexId = msg->getU16();
        offer.lookHead = msg->getU8();
        offer.lookBody = msg->getU8();
        offer.lookLegs = msg->getU8();
        offer.lookFeet = msg->getU8();
        break;
    default: break;
    }
    offer.tryOnType = msg->getU8();
    offer.collection = msg->getU16();
    offer.popularityScore = msg->getU16();
    offer.stateNewUntil = msg->getU32();
    offer.userConfiguration = msg->getU8();
    offer.productsCapacity = msg->getU16();
    return offer;
}

StoreBanner readBanner(const InputMessagePtr& msg)
{
    StoreBanner banner;
    banner.image = msg->getString();
    banner.bannerType = msg->getU8();
    banner.offerId = msg->getU32();
    banner.unknownByte1 = msg->getU8();
    banner.unknownByte2 = msg->getU8();
    return banner;
}

StoreSubOffer readSubOffer(const InputMessagePtr& msg, uint16_t version)
{
    StoreSubOffer subOffer;
    subOffer.id = msg->getU32();
    subOffer.count = msg->getU16();
    subOffer.price = msg->getU32();
    subOffer.coinType = msg->getU8();
    // Only the value 1 counts as disabled. A disabled sub-offer then lists its reasons.
    subOffer.disabled = msg->getU8() == 1;
    if (subOffer.disabled) {
        const uint8_t reasonCount = msg->getU8();
        requireEntries(*msg, reasonCount, MinStringSize);
        for (uint8_t i = 0; i < reasonCount; ++i) {
            // Each reason index overwrites the one before, so the field holds the last one read.
            // Before version 1300 the texts are dropped.
            if (version >= ReasonIndexVersion)
                subOffer.reasonIdDisable = msg->getU16();
            else
                msg->getString();
        }
    }
    subOffer.state = msg->getU8();
    // Only the timed state carries the validity date and the base price.
    if (subOffer.state == StoreStateTimed) {
        subOffer.validUntil = msg->getU32();
        subOffer.basePrice = msg->getU32();
    }
    return subOffer;
}

// The type-specific fields of a product offer.
void readOfferKind(const InputMessagePtr& msg, StoreOffer& offer)
{
    // Shared by outfits and hirelings, and read after their outfit ids.
    const auto readColours = [&] {
        offer.outfitHead = msg->getU8();
        offer.outfitBody = msg->getU8();
        offer.outfitLegs = msg->getU8();
        offer.outfitFeet = msg->getU8();
    };
    switch (offer.type) {
    case StoreOfferIcon: offer.icon = msg->getString(); break;
    case StoreOfferMount: offer.mountId = msg->getU16(); break;
    case StoreOfferItem: offer.itemId = msg->getU16(); break;
    case StoreOfferOutfit:
        offer.outfitId = msg->getU16();
        readColours();
        break;
    case StoreOfferHireling:
        offer.sex = msg->getU8();
        offer.maleOutfitId = msg->getU16();
        offer.femaleOutfitId = msg->getU16();
        readColours();
        break;
    default: break;
    }
}

StoreOffer readOffer(const InputMessagePtr& msg, uint16_t version)
{
    StoreOffer offer;
    offer.name = msg->getString();
    const uint8_t subOfferCount = msg->getU8();
    requireEntries(*msg, subOfferCount, MinSubOfferSize);
    offer.subOffers.reserve(subOfferCount);
    for (uint8_t i = 0; i < subOfferCount; ++i)
        offer.subOffers.push_back(readSubOffer(msg, version));
    offer.type = msg->getU8();
    readOfferKind(msg, offer);
    offer.tryOnType = msg->getU8();
    // The test is strictly greater: version 1310 still reads a text, and 1311 reads a u16.
    if (version > TextCollectionVersion)
        offer.collection = msg->getU16();
    else
        msg->getString();
    offer.popularityScore = msg->getU16();
    offer.stateNewUntil = msg->getU32();
    offer.configurable = msg->getU8() == 1;
    offer.productsCapacity = msg->getU16();
    // Capacity entries are read and dropped. Each takes at least 5 bytes: an empty string, a u8
    // and a u16.
    requireEntries(*msg, offer.productsCapacity, MinCapacityEntrySize);
    for (uint16_t i = 0; i < offer.productsCapacity; ++i) {
        msg->getString();
        msg->getU8();
        msg->getU16();
    }
    return offer;
}

StoreOffer readLegacyOffer(const InputMessagePtr& msg, uint16_t version)
{
    const bool highlights = g_game.getFeature(GameIngameStoreHighlights);
    StoreOffer offer;
    offer.id = msg->getU32();
    offer.name = msg->getString();
    offer.description = msg->getString();
    offer.price = msg->getU32();
    offer.state = msg->getU8();
    // The date and base price appear only when all three conditions hold. Any other state reads
    // nothing here.
    if (offer.state == StoreStateTimed && highlights && version >= StoreStateDatesVersion) {
        offer.stateNewUntil = msg->getU32();
        offer.basePrice = msg->getU32();
    }
    offer.disabled = msg->getU8() == 1;
    if (highlights && offer.disabled)
        offer.reasonIdDisable = msg->getString();
    // A legacy offer always counts as an icon offer, using the last icon listed. With no icons,
    // the icon field is left unset.
    const std::vector<std::string> icons = readStrings(msg, msg->getU8());
    offer.type = StoreOfferIcon;
    if (!icons.empty())
        offer.icon = icons.back();
    const uint16_t subOfferCount = msg->getU16();
    requireEntries(*msg, subOfferCount, MinLegacySubOfferSize);
    offer.subOffers.reserve(subOfferCount);
    for (uint16_t i = 0; i < subOfferCount; ++i) {
        StoreSubOffer subOffer;
        subOffer.name = msg->getString();
        subOffer.description = msg->getString();
        subOffer.icons = readStrings(msg, msg->getU8());
        subOffer.parent = msg->getString();
        offer.subOffers.push_back(std::move(subOffer));
    }
    return offer;
}

} // namespace

// Reading and applying are separate steps, so parseStoreCategories can read a balance and apply it
// later.
void ProtocolGame::parseCoinBalance(const InputMessagePtr& msg) { applyCoinBalance(readCoinBalance(msg)); }

ProtocolGame::CoinBalances ProtocolGame::readCoinBalance(const InputMessagePtr& msg)
{
    CoinBalances balances;
    // A zero first byte means no balances follow. The empty result makes applyCoinBalance do
    // nothing.
    if (msg->getU8() == 0)
        return balances;
    // The order is fixed: balance, transferable, reserved from 1281, then tournament coins with
    // GameExtendedCoinBalance. For example, version 1281 with that feature reads four u32 values.
    balances.emplace_back(CoinsBalance, msg->getU32());
    balances.emplace_back(CoinsTransferable, msg->getU32());
    if (g_game.getClientVersion() >= ReservedCoinsVersion)
        balances.emplace_back(CoinsReserved, msg->getU32());
    if (g_game.getFeature(GameExtendedCoinBalance))
        balances.emplace_back(TournamentCoins, msg->getU32());
    return balances;
}

void ProtocolGame::applyCoinBalance(const CoinBalances& balances)
{
    if (balances.empty())
        return;
    // The player is looked up only when there is a balance to set.
    LocalPlayer& player = sessionPlayer();
    for (const auto& [type, amount] : balances)
        player.setResourceBalance(type, amount);
}

void ProtocolGame::parseStoreCategories(const InputMessagePtr& msg)
{
    const uint16_t version = g_game.getClientVersion();
    // The leading balance is stored only once the categories have been read whole.
    CoinBalances balances;
    // Version 1100 itself still carries the balance.
    if (version <= CategoriesWithBalanceVersion)
        balances = readCoinBalance(msg);

    const uint16_t count = msg->getU16();
    // The minimum entry size depends on the layout. See minCategorySize.
    requireEntries(*msg, count, minCategorySize(version));
    std::vector<StoreCategory> parsed(count);
    for (StoreCategory& category : parsed) {
        category.name = msg->getString();
        if (version < SubOfferLayoutVersion)
            msg->getString();
        if (g_game.getFeature(GameIngameStoreHighlights))
            category.state = msg->getU8();
        category.icons = readStrings(msg, msg->getU8());
        category.parent = msg->getString();
    }
    // From this version two trailing bytes follow the list. They are read and dropped.
    if (version >= CategoryTrailerVersion) {
        msg->getU8();
        msg->getU8();
    }

    // The balance is applied before categoryList runs. If categoryList then throws on an oversized
    // list, the balance is already stored.
    applyCoinBalance(balances);
    tellGameScripts("onParseStoreGetCategories", categoryList(parsed, gameScriptsListen("onParseStoreGetCategories")));
}

void ProtocolGame::parseStoreOffers(const InputMessagePtr& msg)
{
    const uint16_t version = g_game.getClientVersion();
    StoreOffers page;
    page.categoryName = msg->getString();
    // Before version 1291 the page is a flat list of legacy offers, with no home layout, banners
    // or header fields.
    if (version < SubOfferLayoutVersion) {
        const uint16_t count = msg->getU16();
        requireEntries(*msg, count, MinLegacyOfferSize);
        page.offers.reserve(count);
        for (uint16_t i = 0; i < count; ++i)
            page.offers.push_back(readLegacyOffer(msg, version));
        tellGameScripts("onParseStoreCreateProducts", page);
        return;
    }

    // Newer header: a redirect id, one dropped byte and the filter strings. Then comes a block
    // sized by a u16 and skipped, and, from version 1310, the disable reasons.
    page.redirectId = msg->getU32();
    msg->getU8();
    page.menuFilter = readStrings(msg, msg->getU8());
    // Skipped bytes count as read: a skip past the end is the end-of-data error.
    const uint16_t skipped = msg->getU16();
    requireEntries(*msg, skipped, 1);
    msg->skipBytes(skipped);
    if (version >= DisableReasonListVersion)
        page.disableReasons = readStrings(msg, msg->getU16());
    const uint16_t count = msg->getU16();
    // The page name alone chooses the home layout. The offer count read above is used by either
    // branch.
    page.homeLayout = page.categoryName == StoreHomeCategory;
    if (page.homeLayout) {
        requireEntries(*msg, count, MinHomeOfferSize);
        page.homeOffers.reserve(count);
        for (uint16_t i = 0; i < count; ++i)
            page.homeOffers.push_back(readHomeOffer(msg, version));
        const uint8_t bannerCount = msg->getU8();
        requireEntries(*msg, bannerCount, MinBannerSize);
        page.banners.reserve(bannerCount);
        for (uint8_t i = 0; i < bannerCount; ++i)
            page.banners.push_back(readBanner(msg));
        // A single byte ends the home page. Product pages have no banners.
        page.bannerDelay = msg->getU8();
        tellGameScripts("onParseStoreCreateHome", page);
        return;
    }

    requireEntries(*msg, count, MinOfferSize);
    page.offers.reserve(count);
    for (uint16_t i = 0; i < count; ++i)
        page.offers.push_back(readOffer(msg, version));
    // Only the search page carries this byte.
    if (page.categoryName == StoreSearchCategory)
        page.tooManyResults = msg->getU8() == 1;
    tellGameScripts("onParseStoreCreateProducts", page);
}

void ProtocolGame::parseStoreTransactionHistory(const InputMessagePtr& msg)
{
    const uint16_t version = g_game.getClientVersion();
    uint32_t currentPage = 0;
    uint32_t pageCount = 0;
    // Above version 1096 the page fields are two u32 values. Up to 1096 they are dropped, so the
    // scripts get 0 and 0.
    if (version > ShortHistoryVersion) {
        currentPage = msg->getU32();
        pageCount = msg->getU32();
    } else {
        msg->getU16();
        msg->getU8();
    }
    const bool legacy = version < SubOfferLayoutVersion;
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, legacy ? MinLegacyHistoryEntrySize : MinStoreHistoryEntrySize);
    std::vector<StoreTransaction> entries;
    entries.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        if (legacy) {
            const uint32_t time = msg->getU32();
            const uint8_t mode = msg->getU8();
            // The u32 is reinterpreted as signed, so 0xFFFFFFF6 becomes -10.
            const auto amount = static_cast<int32_t>(msg->getU32());
            // Legacy rows carry no coin type, so 1 is filled in.
            entries.emplace_back(time, mode, amount, 1, msg->getString());
            continue;
        }
        // Newer rows open with a u32 and close with a u8. Both are dropped.
        msg->getU32();
        const uint32_t time = msg->getU32();
        const uint8_t mode = msg->getU8();
        const auto amount = static_cast<int32_t>(msg->getU32());
        const uint8_t coinType = msg->getU8();
        entries.emplace_back(time, mode, amount, coinType, msg->getString());
        msg->getU8();
    }
    tellGameScripts("onParseStoreGetHistory", currentPage, pageCount, entries);
}

void ProtocolGame::parseStorePurchaseStatus(const InputMessagePtr& msg)
{
    msg->getU8();
    const std::string message = msg->getString();
    // Before version 1291 two u32 values follow the text. They go to a separate event, sent before
    // the status message.
    if (g_game.getClientVersion() < SubOfferLayoutVersion) {
        const uint32_t first = msg->getU32();
        const uint32_t second = msg->getU32();
        tellGameScripts("onParseStoreGetCoin", first, second);
    }
    tellGameScripts("onParseStoreGetPurchaseStatus", message);
}

void ProtocolGame::sendOpenStore(uint8_t serviceType, const std::string& category)
{
    auto msg = OutputMessage::create();
    msg->addU8(OpenStore);
    // Without the feature only the opcode is sent, and both arguments are ignored.
    if (g_game.getFeature(GameIngameStoreServiceType)) {
        msg->addU8(serviceType);
        msg->addString(category);
    }
    send(msg);
}

void ProtocolGame::sendRequestStoreHome()
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestStore);
    msg->addU8(StoreRequestHome);
    send(msg);
}

void ProtocolGame::sendRequestStorePremiumBoost()
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestStore);
    msg->addU8(StoreRequestPremiumBoost);
    // The Premium Boost request always sends a fixed 1 after the kind byte.
    msg->addU8(1);
    send(msg);
}

void ProtocolGame::sendRequestStoreOffers(const std::string& category, const std::string& subCategory,
                                          uint8_t first, uint8_t second)
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestStore);
    msg->addU8(StoreRequestOffers);
    msg->addString(category);
    msg->addString(subCategory);
    msg->addU8(first);
    msg->addU8(second);
    send(msg);
}

void ProtocolGame::sendRequestStoreOfferById(uint32_t offerId, uint8_t first, uint8_t second)
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestStore);
    msg->addU8(StoreRequestOfferById);
    msg->addU32(offerId);
    msg->addU8(first);
    msg->addU8(second);
    send(msg);
}

void ProtocolGame::sendRequestStoreSearch(const std::string& text, uint8_t first, uint8_t second)
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestStore);
    msg->addU8(StoreRequestSearch);
    msg->addString(text);
    msg->addU8(first);
    msg->addU8(second);
    send(msg);
}

void ProtocolGame::sendBuyStoreOffer(uint32_t offerId, uint8_t productType, const std::string& name,
                                     uint8_t extraByte, const std::string& extraText)
{
    auto msg = OutputMessage::create();
    msg->addU8(BuyStoreOffer);
    msg->addU32(offerId);
    msg->addU8(productType);
    // Which fields are sent depends on productType. Types 1 to 5 add the name, 3 and 5 add
    // extraByte, and 5 adds extraText. For example, type 3 sends the name then the byte, and types
    // 0 or 6 send only the id and type.
    if (productType >= 1 && productType <= 5)
        msg->addString(name);
    if (productType == 3 || productType == 5)
        msg->addU8(extraByte);
    if (productType == 5)
        msg->addString(extraText);
    send(msg);
}

void ProtocolGame::sendOpenTransactionHistory(uint8_t entriesPerPage)
{
    auto msg = OutputMessage::create();
    msg->addU8(OpenTransactionHistory);
    msg->addU8(entriesPerPage);
    send(msg);
}

void ProtocolGame::sendRequestTransactionHistory(uint32_t page, uint32_t entriesPerPage)
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestTransactionHistory);
    // The version picks the field widths. Above 1096 the page is a u32 and the count is cut to a
    // u8, so 300 becomes 44. Up to 1096 the page is cut to a u16 and the count is a u32.
    if (g_game.getClientVersion() > ShortHistoryVersion) {
        msg->addU32(page);
        msg->addU8(static_cast<uint8_t>(entriesPerPage));
    } else {
        msg->addU16(static_cast<uint16_t>(page));
        msg->addU32(entriesPerPage);
    }
    send(msg);
}

void ProtocolGame::sendTransferCoins(const std::string& recipient, uint32_t amount)
{
    auto msg = OutputMessage::create();
    msg->addU8(TransferCoins);
    msg->addString(recipient);
    msg->addU32(amount);
    send(msg);
}
