// Player and NPC trade on the wire: the merchant's list (0x7A), the two offers of a player trade (0x7D, 0x7E)
// and the client's inspect, buy, sell, close, request, accept and reject messages (0x79-0x80).
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "client/map/item.h"
#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

constexpr Vtr::GameFeature GameNameOnNpcTrade = 5;

// The merchant's list counts its entries in two bytes from this version.
constexpr uint16_t WideNpcTradeCountVersion = 900;
// From this version the merchant's list starts with a currency (u16 and a name) that is dropped.
constexpr uint16_t NpcTradeCurrencyVersion = 1281;

// The servers' "no value" for an entry's second and third values; scripts get 0 instead.
constexpr uint32_t NoTradeValue = std::numeric_limits<uint32_t>::max();

// u16 id, u8 count, an empty name, three u32.
constexpr uint64_t MinNpcTradeEntrySize = 17;
// An item record is at least its u16 id.
constexpr uint64_t MinTradeItemRecordSize = 2;

enum TradeOpcode : uint8_t
{
    InspectNpcTrade = 0x79,
    BuyItem = 0x7A,
    SellItem = 0x7B,
    CloseNpcTrade = 0x7C,
    RequestTrade = 0x7D,
    InspectTrade = 0x7E,
    AcceptTrade = 0x7F,
    RejectTrade = 0x80,
};

uint32_t storedTradeValue(uint32_t value) { return value == NoTradeValue ? 0 : value; }

OutputMessagePtr startTradeMessage(uint8_t opcode)
{
    auto msg = OutputMessage::create();
    msg->addU8(opcode);
    return msg;
}

// A count or amount in two bytes, or in one: there, more than 255 asks for 255 rather than wrapping to a
// smaller number the player never asked for.
void addTradeCount(const OutputMessagePtr& msg, uint16_t count, bool wide)
{
    if (wide)
        msg->addU16(count);
    else
        msg->addU8(static_cast<uint8_t>(std::min<uint16_t>(count, std::numeric_limits<uint8_t>::max())));
}

// Both offers of a player trade: the partner's name and the items.
struct TradeOffer
{
    std::string name;
    std::vector<ItemPtr> items;
};

TradeOffer readTradeOffer(ProtocolGame& protocol, const InputMessagePtr& msg)
{
    TradeOffer offer;
    offer.name = g_game.formatCreatureNameText(msg->getString());
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, MinTradeItemRecordSize);
    offer.items.reserve(count);
    for (int i = 0; i < count; ++i)
        offer.items.push_back(protocol.getItem(msg));
    return offer;
}

} // namespace

void ProtocolGame::parseOpenNpcTrade(const InputMessagePtr& msg)
{
    if (g_game.getFeature(GameNameOnNpcTrade))
        msg->getString();
    if (g_game.getClientVersion() >= NpcTradeCurrencyVersion) {
        msg->getU16();
        msg->getString();
    }

    const uint16_t count = g_game.getClientVersion() >= WideNpcTradeCountVersion ? msg->getU16() : msg->getU8();
    requireEntries(*msg, count, MinNpcTradeEntrySize);
    // The items and the list are made only for a handler.
    const bool keep = gameScriptsListen("onOpenNpcTrade");
    std::vector<Game::NpcTradeEntry> entries;
    entries.reserve(keep ? count : 0);
    for (int i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        const uint8_t itemCount = msg->getU8();
        if (!keep) {
            msg->skipString();
            msg->getU32();
            msg->getU32();
            msg->getU32();
            continue;
        }
        ItemPtr item = Item::create(itemId);
        item->setCount(itemCount);
        std::string name = msg->getString();
        const uint32_t first = msg->getU32();
        const uint32_t second = storedTradeValue(msg->getU32());
        const uint32_t third = storedTradeValue(msg->getU32());
        entries.emplace_back(std::move(item), std::move(name), first, second, third);
    }
    g_game.processOpenNpcTrade(entries);
}

void ProtocolGame::parseOwnTrade(const InputMessagePtr& msg)
{
    const TradeOffer offer = readTradeOffer(*this, msg);
    g_game.processOwnTrade(offer.name, offer.items);
}

void ProtocolGame::parseCounterTrade(const InputMessagePtr& msg)
{
    const TradeOffer offer = readTradeOffer(*this, msg);
    g_game.processCounterTrade(offer.name, offer.items);
}

void ProtocolGame::sendInspectNpcTrade(uint16_t itemId, uint16_t count)
{
    const auto msg = startTradeMessage(InspectNpcTrade);
    msg->addU16(itemId);
    addTradeCount(msg, count, g_game.getFeature(GameCountU16));
    send(msg);
}

void ProtocolGame::sendBuyItem(uint16_t itemId, uint8_t subType, uint16_t amount, bool ignoreCapacity,
                               bool buyWithBackpack)
{
    const auto msg = startTradeMessage(BuyItem);
    msg->addU16(itemId);
    msg->addU8(subType);
    addTradeCount(msg, amount, g_game.getFeature(GameDoubleShopSellAmount));
    msg->addU8(ignoreCapacity ? 1 : 0);
    msg->addU8(buyWithBackpack ? 1 : 0);
    send(msg);
}

void ProtocolGame::sendSellItem(uint16_t itemId, uint8_t subType, uint16_t amount, bool ignoreEquipped)
{
    const auto msg = startTradeMessage(SellItem);
    msg->addU16(itemId);
    msg->addU8(subType);
    addTradeCount(msg, amount, g_game.getFeature(GameDoubleShopSellAmount));
    msg->addU8(ignoreEquipped ? 1 : 0);
    send(msg);
}

void ProtocolGame::sendCloseNpcTrade() { send(startTradeMessage(CloseNpcTrade)); }

void ProtocolGame::sendRequestTrade(const Position& position, uint16_t itemId, uint8_t stackPos, uint32_t creatureId)
{
    const auto msg = startTradeMessage(RequestTrade);
    msg->addU16(static_cast<uint16_t>(position.x));
    msg->addU16(static_cast<uint16_t>(position.y));
    msg->addU8(position.z);
    msg->addU16(itemId);
    msg->addU8(stackPos);
    msg->addU32(creatureId);
    send(msg);
}

void ProtocolGame::sendInspectTrade(bool counterOffer, uint8_t index)
{
    const auto msg = startTradeMessage(InspectTrade);
    msg->addU8(counterOffer ? 1 : 0);
    msg->addU8(index);
    send(msg);
}

void ProtocolGame::sendAcceptTrade() { send(startTradeMessage(AcceptTrade)); }

void ProtocolGame::sendRejectTrade() { send(startTradeMessage(RejectTrade)); }
