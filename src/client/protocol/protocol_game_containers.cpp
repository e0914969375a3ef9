// Container windows: the server opens (0x6E) and closes (0x6F) them and adds (0x70), updates (0x71) and
// removes (0x72) their items; the client closes (0x87), climbs (0x88) and refreshes (0xCA) them.
#include <string>
#include <vector>

#include "client/map/item.h"
#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game.h"

namespace {

// Client opcodes; each message below is the opcode followed by the container id byte.
constexpr uint8_t ClientCloseContainer = 0x87;
constexpr uint8_t ClientUpContainer = 0x88;
constexpr uint8_t ClientRefreshContainer = 0xCA;

// The smallest item record: its id.
constexpr uint64_t MinItemRecordSize = 2;
// The smallest filter entry: a byte and an empty string.
constexpr uint64_t MinFilterEntrySize = 3;

} // namespace

void ProtocolGame::sendCloseContainer(uint8_t containerId)
{
    const auto msg = OutputMessage::create();
    msg->addU8(ClientCloseContainer);
    msg->addU8(containerId);
    send(msg);
}

void ProtocolGame::sendOpenParentContainer(uint8_t containerId)
{
    const auto msg = OutputMessage::create();
    msg->addU8(ClientUpContainer);
    msg->addU8(containerId);
    send(msg);
}

void ProtocolGame::sendRefreshContainer(uint8_t containerId)
{
    const auto msg = OutputMessage::create();
    msg->addU8(ClientRefreshContainer);
    msg->addU8(containerId);
    send(msg);
}

// Reads a fixed order: id, container item, name, capacity, parent flag, then version- and
// feature-dependent blocks, the items, and trailing bytes. Every conditional read must match the
// server's layout, or all later fields shift.
void ProtocolGame::parseOpenContainer(const InputMessagePtr& msg)
{
    const uint8_t containerId = msg->getU8();
    const ItemPtr containerItem = getItem(msg);
    const std::string name = msg->getString();
    const uint8_t capacity = msg->getU8();
    const bool hasParent = msg->getU8() != 0;
    // From 1281 an extra byte follows the parent flag; it is consumed and ignored.
    if (g_game.getClientVersion() >= 1281)
        msg->getU8();

    bool isUnlocked = true;
    bool hasPages = false;
    uint16_t containerSize = 0;
    uint16_t firstIndex = 0;
    // Without pagination the window is treated as unlocked, unpaged, with size 0 and first index
    // 0.
    if (g_game.getFeature(GameContainerPagination)) {
        isUnlocked = msg->getU8() != 0;
        hasPages = msg->getU8() != 0;
        containerSize = msg->getU16();
        firstIndex = msg->getU16();
    }

    const uint8_t itemCount = msg->getU8();
    // Each item is at least its two-byte id, so the count is checked against that floor before the
    // items are read.
    requireEntries(*msg, itemCount, MinItemRecordSize);
    std::vector<ItemPtr> items;
    items.reserve(itemCount);
    for (int i = 0; i < itemCount; ++i)
        items.push_back(getItem(msg));

    // The filter block, a byte, a count and that many byte-plus-string entries, is consumed and
    // discarded.
    if (g_game.getFeature(GameContainerFilter)) {
        msg->getU8();
        const uint8_t filters = msg->getU8();
        requireEntries(*msg, filters, MinFilterEntrySize);
        for (int i = 0; i < filters; ++i) {
            msg->getU8();
            msg->getString();
        }
    }
    // From 1340 two more trailing bytes are read and ignored.
    if (g_game.getClientVersion() >= 1340) {
        msg->getU8();
        msg->getU8();
    }

    g_game.processOpenContainer(containerId, containerItem, name, capacity, hasParent, items, isUnlocked, hasPages,
                                containerSize, firstIndex);
}

void ProtocolGame::parseCloseContainer(const InputMessagePtr& msg) { g_game.processCloseContainer(msg->getU8()); }

void ProtocolGame::parseContainerAddItem(const InputMessagePtr& msg)
{
    const uint8_t containerId = msg->getU8();
    // Without pagination no slot is sent and the item is added at slot 0.
    const uint16_t slot = g_game.getFeature(GameContainerPagination) ? msg->getU16() : 0;
    const ItemPtr item = getItem(msg);
    g_game.processContainerAddItem(containerId, item, slot);
}

void ProtocolGame::parseContainerUpdateItem(const InputMessagePtr& msg)
{
    const uint8_t containerId = msg->getU8();
    // The slot width depends on pagination: u16 with it, one byte without.
    const uint16_t slot = g_game.getFeature(GameContainerPagination) ? msg->getU16() : msg->getU8();
    const ItemPtr item = getItem(msg);
    g_game.processContainerUpdateItem(containerId, slot, item);
}

void ProtocolGame::parseContainerRemoveItem(const InputMessagePtr& msg)
{
    const uint8_t containerId = msg->getU8();
    uint16_t slot = 0;
    ItemPtr lastItem;
    if (g_game.getFeature(GameContainerPagination)) {
        slot = msg->getU16();
        // An id of 0 means no item follows; otherwise the record after the id is read with the id
        // already taken, leaving lastItem null when absent.
        if (const uint16_t itemId = msg->getU16(); itemId != 0)
            lastItem = getItem(msg, itemId);
    } else {
        // The older layout has only a one-byte slot and never a last item.
        slot = msg->getU8();
    }
    g_game.processContainerRemoveItem(containerId, slot, lastItem);
}
