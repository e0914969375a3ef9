// The market on the wire: entering it with the items the player can sell, an item's details and price
// statistics, offer lists, and the client's leave, browse, create, cancel and accept messages.
#include <string>
#include <utility>
#include <vector>

#include "client/map/local_player.h"
#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "core/time_utils.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Opcodes of the client's market requests; each sender below writes exactly one of them as the
// first byte of its message.
enum MarketOpcode : uint8_t
{
    MarketLeave = 0xF4,
    MarketBrowse = 0xF5,
    MarketCreateOffer = 0xF6,
    MarketCancelOffer = 0xF7,
    MarketAcceptOffer = 0xF8,
};

// Feature flag that decides whether description field 16 is on the wire; when it is off,
// getMarketItemDescriptions reads one string fewer.
constexpr Vtr::GameFeature GameMarketDescriptionField16 = 110;

// Tiers and 64-bit prices, and the typed browse answer.
constexpr uint16_t MarketTierVersion = 1281;
// The typed browse request.
constexpr uint16_t MarketBrowseRequestVersion = 1251;
// Below these the legacy market enter reads a u32 balance and a vocation byte.
constexpr uint16_t MarketU64BalanceVersion = 981;
// From this version the legacy enter no longer carries a vocation byte, and parseMarketEnterLegacy
// takes the vocation from the local player instead.
constexpr uint16_t MarketOwnVocationVersion = 950;

// Browse ids as the u16 answer before MarketTierVersion carries them; browseKindOf treats any
// other u16 value as an item id.
constexpr uint16_t HistoryBrowseLegacy = 0xFFFF;
constexpr uint16_t OwnOffersBrowseLegacy = 0xFFFE;
// Single-byte kinds of the typed answer; after ItemBrowse a u16 item id follows and replaces the
// kind as the browse id.
constexpr uint8_t HistoryBrowse = 1;
constexpr uint8_t OwnOffersBrowse = 2;
constexpr uint8_t ItemBrowse = 3;

// Action values stored in each offer; parseMarketBrowse reads the buy list before the sell list
// and tags every offer with one of these.
constexpr uint8_t BuyOffer = 0;
constexpr uint8_t SellOffer = 1;

// An entered item is at least its u16 id and u16 count.
constexpr uint64_t MarketItemSize = 4;
// Timestamp, counter and amount; the price follows.
constexpr uint64_t OfferFixedSize = 8;
// The field that the smallest entry of a statistics list has besides its three prices: u32 transactions.
constexpr uint64_t StatisticsFixedSize = 4;
// Description index that is skipped when the GameMarketDescriptionField16 feature is off.
constexpr int32_t DescriptionField16 = 16;

enum class BrowseKind
{
    History,
    OwnOffers,
    Item,
};

// Maps both encodings of the history and own-offer browses to one kind; any other id is an item
// browse.
BrowseKind browseKindOf(uint16_t browseId)
{
    if (browseId == HistoryBrowse || browseId == HistoryBrowseLegacy)
        return BrowseKind::History;
    if (browseId == OwnOffersBrowse || browseId == OwnOffersBrowseLegacy)
        return BrowseKind::OwnOffers;
    return BrowseKind::Item;
}

// Number of description strings for a client version, checked from the newest threshold down; for
// example 1285 is below 1500 but at least 1282, so 23 fields are read.
int descriptionFieldCount(uint16_t version)
{
    if (version >= 1510)
        return 26;
    if (version >= 1500)
        return 25;
    if (version >= 1282)
        return 23;
    if (version >= 1270)
        return 22;
    if (version >= 1100)
        return 17;
    return 15;
}

// The time that every statistics entry carries: (seconds / 1000) * 86400 - 86400 of the calendar time, wrapping
// in 32 bits.
uint32_t marketStatisticsTime()
{
    const auto seconds = static_cast<uint32_t>(stdext::time());
    return (seconds / 1000) * 86400 - 86400;
}

// Flattens an offer's numeric fields in a fixed order for onMarketBrowse; the player name travels
// in a parallel list at the same index.
std::vector<uint64_t> offerNumbers(const MarketOffer& offer)
{
    return {offer.action, offer.amount, offer.counter, offer.itemId,  offer.price,
            offer.state,  offer.timestamp, offer.browseId, offer.tier};
}

} // namespace

// Used both when reading a tier byte and when writing one, so the requests sent decide tier
// presence by the same catalog lookup as the answers read.
bool ProtocolGame::isClassifiedItem(uint16_t itemId)
{
    // A quiet lookup: an id the catalog lacks simply has no classification.
    const auto& itemTypes = g_things.getThingTypes(ThingCategoryItem);
    // The size check comes before indexing so an id past the end of the item list never reads out
    // of range, and an empty slot counts as unclassified.
    return itemId < itemTypes.size() && itemTypes[itemId] && itemTypes[itemId]->getClassification() != 0;
}

// Consumes a tier byte only when the client is at least MarketTierVersion and the item is
// classified; otherwise nothing is read and the tier is 0, so every later read in the message
// depends on this choice matching what the server wrote.
uint8_t ProtocolGame::getMarketItemTier(const InputMessagePtr& msg, uint16_t itemId)
{
    if (g_game.getClientVersion() >= MarketTierVersion && isClassifiedItem(itemId))
        return msg->getU8();
    return 0;
}

// Reads the version's fixed number of description strings in order, keyed by their 1-based field
// index; empty strings are read to advance the message but not stored, so a missing key means an
// empty field.
MarketDescriptions ProtocolGame::getMarketItemDescriptions(const InputMessagePtr& msg)
{
    MarketDescriptions descriptions;
    const int fields = descriptionFieldCount(g_game.getClientVersion());
    const bool hasField16 = g_game.getFeature(GameMarketDescriptionField16);
    // For example with 17 fields and the feature off, fields 1 to 15 and 17 are read, 16 strings
    // in all.
    for (int32_t field = 1; field <= fields; ++field) {
        if (field == DescriptionField16 && !hasField16)
            continue;
        std::string text = msg->getString();
        if (!text.empty())
            descriptions.emplace(field, std::move(text));
    }
    return descriptions;
}

MarketStatistics ProtocolGame::getMarketStatistics(const InputMessagePtr& msg, bool secondList, uint32_t time,
                                                   bool from1281)
{
    // A u8 count, so each list holds at most 255 entries.
    const uint8_t count = msg->getU8();
    const uint64_t priceSize = from1281 ? 8 : 4;
    // Checked against the smallest entry before reserving: 4 + 3 * 8 = 28 bytes each from 1281, 4
    // + 3 * 4 = 16 before.
    requireEntries(*msg, count, StatisticsFixedSize + 3 * priceSize);
    MarketStatistics statistics;
    statistics.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t transactions = msg->getU32();
        const uint64_t first = from1281 ? msg->getU64() : msg->getU32();
        const uint64_t second = from1281 ? msg->getU64() : msg->getU32();
        const uint64_t third = from1281 ? msg->getU64() : msg->getU32();
        // The list flag becomes 0 or 1 in each entry so Lua can tell the two lists apart, and
        // every entry of both lists carries the same time.
        statistics.push_back({time, secondList ? 1u : 0u, transactions, first, second, third});
    }
    return statistics;
}

// The layout depends on the browse kind: an item browse omits the item id, because the browse id
// is that id, and ends with the player name; history and own-offer entries carry an item id and
// possibly a tier, and only history adds a state byte.
MarketOffer ProtocolGame::readMarketOffer(const InputMessagePtr& msg, uint8_t action, uint16_t browseId)
{
    const BrowseKind kind = browseKindOf(browseId);
    MarketOffer offer;
    offer.action = action;
    offer.browseId = browseId;
    offer.timestamp = msg->getU32();
    offer.counter = msg->getU16();
    if (kind == BrowseKind::Item)
        offer.itemId = browseId;
    else {
        offer.itemId = msg->getU16();
        offer.tier = getMarketItemTier(msg, offer.itemId);
    }
    offer.amount = msg->getU16();
    // The price is a u64 from MarketTierVersion and a u32 before, widened to 64 bits either way.
    offer.price = g_game.getClientVersion() >= MarketTierVersion ? msg->getU64() : msg->getU32();
    if (kind == BrowseKind::History)
        offer.state = msg->getU8();
    else if (kind == BrowseKind::Item)
        offer.playerName = msg->getString();
    return offer;
}

// Reads the offer count, then a u16 item count and, per item, its id, optional tier and count.
void ProtocolGame::parseMarketEnter(const InputMessagePtr& msg)
{
    const uint8_t offers = msg->getU8();
    const uint16_t count = msg->getU16();
    requireEntries(*msg, count, MarketItemSize);
    std::vector<std::vector<uint16_t>> items;
    items.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        const uint8_t tier = getMarketItemTier(msg, itemId);
        const uint16_t itemCount = msg->getU16();
        // Each item becomes {id, tier, count}, with the tier widened to u16.
        items.push_back({itemId, tier, itemCount});
    }
    // -1 for balance and vocation marks that this format carries neither.
    tellGameScripts("onMarketEnter", items, offers, -1, -1);
}

// Older layout: a balance whose width depends on the version, then a vocation, then the same offer
// count and an item list without tiers.
void ProtocolGame::parseMarketEnterLegacy(const InputMessagePtr& msg)
{
    const uint16_t version = g_game.getClientVersion();
    const uint64_t balance = version >= MarketU64BalanceVersion ? msg->getU64() : msg->getU32();
    uint8_t vocation = 0;
    // For example version 940 reads the vocation byte, while 960 takes it from the local player,
    // or keeps 0 when there is none.
    if (version < MarketOwnVocationVersion)
        vocation = msg->getU8();
    else if (const LocalPlayerPtr& player = g_game.getLocalPlayer())
        vocation = player->getVocation();
    const uint8_t offers = msg->getU8();
    const uint16_t count = msg->getU16();
    requireEntries(*msg, count, MarketItemSize);
    std::vector<std::vector<uint16_t>> items;
    items.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        const uint16_t itemCount = msg->getU16();
        // Legacy entries have two elements, {id, count}, unlike the three of parseMarketEnter, so
        // handlers see a different shape for each format.
        items.push_back({itemId, itemCount});
    }
    tellGameScripts("onMarketEnter", items, offers, balance, vocation);
}

// Wire order is item id, tier, descriptions, then two statistics lists; each read relies on the
// previous one ending at the right byte.
void ProtocolGame::parseMarketDetail(const InputMessagePtr& msg)
{
    const uint16_t itemId = msg->getU16();
    const uint8_t tier = getMarketItemTier(msg, itemId);
    const MarketDescriptions descriptions = getMarketItemDescriptions(msg);
    // Computed once so that both lists carry the same time.
    const uint32_t time = marketStatisticsTime();
    const bool from1281 = g_game.getClientVersion() >= MarketTierVersion;
    const MarketStatistics firstList = getMarketStatistics(msg, false, time, from1281);
    const MarketStatistics secondList = getMarketStatistics(msg, true, time, from1281);
    tellGameScripts("onMarketDetail", itemId, descriptions, firstList, secondList, tier);
}

void ProtocolGame::parseMarketBrowse(const InputMessagePtr& msg)
{
    // Before 1281 the browse id is one u16, either a legacy marker or an item id; from 1281 it is
    // a kind byte, and only an item browse adds the u16 id and an optional tier.
    const bool from1281 = g_game.getClientVersion() >= MarketTierVersion;
    uint16_t browseId = 0;
    if (!from1281)
        browseId = msg->getU16();
    else {
        browseId = msg->getU8();
        if (browseId == ItemBrowse) {
            browseId = msg->getU16();
            // The tier is read only to move past it; the offers of an item browse carry no tier of
            // their own.
            getMarketItemTier(msg, browseId);
        }
    }

    // The smallest offer of this list kind: history adds an item id and a state, own offers an item id, an
    // item browse an empty name.
    const BrowseKind kind = browseKindOf(browseId);
    // For example a history list from 1281 needs at least 8 + 8 + 3 = 19 bytes per offer, an item
    // browse before 1281 at least 8 + 4 + 2 = 14.
    const uint64_t minOfferSize = OfferFixedSize + (from1281 ? 8 : 4) + (kind == BrowseKind::History ? 3 : 2);
    std::vector<MarketOffer> offers;
    for (const uint8_t action : {BuyOffer, SellOffer}) {
        // Each list has its own u32 count; both lists go into one vector, told apart by the action
        // stored in each offer.
        const uint32_t count = msg->getU32();
        requireEntries(*msg, count, minOfferSize);
        offers.reserve(offers.size() + count);
        for (uint32_t i = 0; i < count; ++i)
            offers.push_back(readMarketOffer(msg, action, browseId));
    }

    // The lists are built only for a handler; one of an offer may set it.
    const bool keep = gameScriptsListen("onMarketBrowse") || gameScriptsListen("onMarketReadOffer");
    std::vector<std::vector<uint64_t>> numbers;
    std::vector<std::string> names;
    numbers.reserve(keep ? offers.size() : 0);
    names.reserve(keep ? offers.size() : 0);
    // onMarketReadOffer fires for every offer whether or not the lists are kept; the name is moved
    // out only after that event has received it.
    for (MarketOffer& offer : offers) {
        tellGameScripts("onMarketReadOffer", offer.action, offer.amount, offer.counter, offer.itemId, offer.playerName,
                        offer.price, offer.state, offer.timestamp, offer.browseId, offer.tier);
        if (!keep)
            continue;
        numbers.push_back(offerNumbers(offer));
        names.push_back(std::move(offer.playerName));
    }
    // Fired even when nothing listens, in which case both lists are empty.
    tellGameScripts("onMarketBrowse", numbers, names);
}

void ProtocolGame::sendMarketLeave()
{
    auto msg = OutputMessage::create();
    msg->addU8(MarketLeave);
    send(msg);
}

// Before MarketBrowseRequestVersion only the u16 id is sent; from it a request type byte follows,
// then the item id only when it is nonzero, then a tier only for a classified item browse, the
// same rule getMarketItemTier reads by.
void ProtocolGame::sendMarketBrowse(uint8_t requestType, uint16_t itemId, uint8_t tier)
{
    auto msg = OutputMessage::create();
    msg->addU8(MarketBrowse);
    if (g_game.getClientVersion() < MarketBrowseRequestVersion)
        msg->addU16(itemId);
    else {
        msg->addU8(requestType);
        if (itemId != 0) {
            msg->addU16(itemId);
            if (requestType == ItemBrowse && isClassifiedItem(itemId))
                msg->addU8(tier);
        }
    }
    send(msg);
}

// The tier byte is sent only for classified items, and the price is always written as a u64
// whatever the version; finalByte is appended as given.
void ProtocolGame::sendMarketCreateOffer(uint8_t action, uint16_t itemId, uint8_t tier, uint16_t amount,
                                         uint64_t price, uint8_t finalByte)
{
    auto msg = OutputMessage::create();
    msg->addU8(MarketCreateOffer);
    msg->addU8(action);
    msg->addU16(itemId);
    if (isClassifiedItem(itemId))
        msg->addU8(tier);
    msg->addU16(amount);
    msg->addU64(price);
    msg->addU8(finalByte);
    send(msg);
}

// An offer is named by the timestamp and counter pair that readMarketOffer stored.
void ProtocolGame::sendMarketCancelOffer(uint32_t timestamp, uint16_t counter)
{
    auto msg = OutputMessage::create();
    msg->addU8(MarketCancelOffer);
    msg->addU32(timestamp);
    msg->addU16(counter);
    send(msg);
}

// The same timestamp and counter pair, plus the amount to take from that offer.
void ProtocolGame::sendMarketAcceptOffer(uint32_t timestamp, uint16_t counter, uint16_t amount)
{
    auto msg = OutputMessage::create();
    msg->addU8(MarketAcceptOffer);
    msg->addU32(timestamp);
    msg->addU16(counter);
    msg->addU16(amount);
    send(msg);
}
