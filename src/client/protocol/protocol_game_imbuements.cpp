// The imbuing window (0xEB) and the imbuement tracker (0x5D), and the client messages that apply, clear and
// select imbuements.
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/map/item.h"
#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "client/world/imbuement_records.h"
#include "core/logger.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Opcodes of the client messages written by this file's send methods.
enum ImbuementOpcode : uint8_t
{
    ImbuementDurations = 0x60,
    SelectImbuement = 0xB2,
    ApplyImbuement = 0xD5,
    ClearImbuement = 0xD6,
    CloseImbuingWindow = 0xD7,
};

// Only from TieredImbuementVersion does the window begin with this byte. Older windows carry no
// kind byte and are parsed as WindowItem.
enum ImbuementWindowKind : uint8_t
{
    WindowOpen = 0,
    WindowItem = 1,
    WindowScroll = 2,
};

// sendSelectImbuement writes a position, item id and stack position only for SelectItem. Any other
// kind sends just the kind byte.
enum SelectImbuementKind : uint8_t
{
    SelectItem = 1,
    SelectScroll = 2,
};

// From this version the window names its kind, groups are tier indices and the premium flag, success rate
// and protection cost leave the record.
constexpr uint16_t TieredImbuementVersion = 1510;
// A slot byte equal to this is followed by an imbuement record and two u32s. Any other value
// leaves the slot empty and reads nothing more.
constexpr uint8_t ImbuedSlotMarker = 1;

// The tier byte indexes this array: tiers 0 to 2 get a name, and 3 or more becomes "Unknown".
const std::array<const char*, 3> GroupNames = {"Basic", "Intricate", "Powerful"};

// Smallest wire sizes of list entries: a string is at least its u16 length.
constexpr uint64_t MinImbuementSize = 20;
// Worked number for the older 27-byte record: u32 4, three empty strings 6, u16 2, u32 4, premium
// u8 1, source count 1, cost 4, success rate 1 and protection cost 4. The tiered 20 drops one
// string, the premium byte and the last two fields, and adds the tier byte.
constexpr uint64_t MinImbuementSizeBefore1510 = 27;
// A source is a u16 item id, an empty description string of 2 bytes and a u16 count.
constexpr uint64_t MinSourceSize = 6;
constexpr uint64_t MinNeededItemSize = 4;
constexpr uint64_t MinSlotSize = 1;
constexpr uint64_t MinTrackerEntrySize = 4;

// The version is checked on every call, so each read follows the version current at that moment.
bool tieredImbuements() { return g_game.getClientVersion() >= TieredImbuementVersion; }

ItemPtr makeItem(uint16_t id, uint16_t count)
{
    ItemPtr item = Item::create(id);
    item->setCount(count);
    return item;
}

// Reads one imbuement record in the layout of the current version. The fields absent from tiered
// records keep ImbuementInfo's defaults, except successRate, which is set to 100.
ImbuementInfo readImbuement(const InputMessagePtr& msg)
{
    const bool tiered = tieredImbuements();
    ImbuementInfo info;
    info.id = msg->getU32();
    info.name = msg->getString();
    info.description = msg->getString();
    // Tiered records carry a tier byte that is mapped through GroupNames. Older ones carry the
    // group as a string.
    if (tiered) {
        const uint8_t tier = msg->getU8();
        info.group = tier < GroupNames.size() ? GroupNames[tier] : "Unknown";
    } else {
        info.group = msg->getString();
    }
    info.imageId = msg->getU16();
    info.duration = msg->getU32();
    if (!tiered)
        info.premiumOnly = msg->getU8() != 0;
    const uint8_t sourceCount = msg->getU8();
    requireEntries(*msg, sourceCount, MinSourceSize);
    info.sources.reserve(sourceCount);
    // The item id is read before the description and count, in wire order. The Item is then built
    // from the id and the count.
    for (uint8_t i = 0; i < sourceCount; ++i) {
        const uint16_t itemId = msg->getU16();
        std::string description = msg->getString();
        const uint16_t count = msg->getU16();
        info.sources.push_back({makeItem(itemId, count), std::move(description)});
    }
    info.cost = msg->getU32();
    // Tiered records report a fixed 100 success rate and leave protectionCost at its default,
    // since neither is on the wire.
    if (tiered) {
        info.successRate = 100;
    } else {
        info.successRate = msg->getU8();
        info.protectionCost = msg->getU32();
    }
    return info;
}

// Picks the minimum record size that readImbuements checks against: 20 or 27 bytes.
uint64_t minImbuementSize() { return tieredImbuements() ? MinImbuementSize : MinImbuementSizeBefore1510; }

std::vector<ImbuementInfo> readImbuements(const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    requireEntries(*msg, count, minImbuementSize());
    std::vector<ImbuementInfo> imbuements;
    imbuements.reserve(count);
    for (uint16_t i = 0; i < count; ++i)
        imbuements.push_back(readImbuement(msg));
    return imbuements;
}

std::vector<ItemPtr> readNeededItems(const InputMessagePtr& msg)
{
    // The needed-item count is a u32. Each entry is at least a u16 id and a u16 count, which is
    // the 4 bytes checked.
    const uint32_t count = msg->getU32();
    requireEntries(*msg, count, MinNeededItemSize);
    std::vector<ItemPtr> items;
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        // The id is already read, so getU16 as an argument here can only take the count.
        items.push_back(makeItem(itemId, msg->getU16()));
    }
    return items;
}

} // namespace

void ProtocolGame::parseImbuementWindow(const InputMessagePtr& msg)
{
    const bool tiered = tieredImbuements();
    // Versions before tiering have no kind byte, so an item window is assumed.
    const uint8_t kind = tiered ? msg->getU8() : static_cast<uint8_t>(WindowItem);
    // For an unknown kind, the warning is logged and all unread bytes are skipped, so nothing
    // after it is misread.
    if (kind > WindowScroll) {
        g_logger.warning("ProtocolGame::parseImbuementWindow: unexpected windowType {}", kind);
        msg->skipBytes(msg->getUnreadSize());
        return;
    }
    // The open window is a dropped byte, an item id and a u32, which go to onOpenImbuementWindow.
    if (kind == WindowOpen) {
        msg->getU8();
        const uint16_t itemId = msg->getU16();
        const uint32_t value = msg->getU32();
        tellGameScripts("onOpenImbuementWindow", itemId, value);
        return;
    }
    // The scroll window drops three bytes, then reads the imbuement list and the needed items.
    if (kind == WindowScroll) {
        msg->getU8();
        msg->getU8();
        msg->getU8();
        const std::vector<ImbuementInfo> imbuements = readImbuements(msg);
        const std::vector<ItemPtr> neededItems = readNeededItems(msg);
        tellGameScripts("onImbuementScroll", imbuements, neededItems);
        return;
    }

    if (tiered)
        msg->getU8();
    const uint16_t itemId = msg->getU16();
    // The item's thing type decides whether a tier byte follows: a known type with a nonzero
    // classification reads one, and anything else gives tier 0. In the tiered layout an
    // unresolvable id throws, since the following bytes could not be placed.
    const ThingType* type = g_things.getRawThingType(itemId, ThingCategoryItem);
    const bool known = type && !type->isNull();
    if (tiered && !known)
        throw stdext::exception(
            fmt::format("ProtocolGame::parseImbuementWindow: unable to resolve thing type for item id {}", itemId));
    const uint8_t tier = known && type->getClassification() != 0 ? msg->getU8() : 0;

    const uint8_t slotCount = msg->getU8();
    requireEntries(*msg, slotCount, MinSlotSize);
    ImbuedSlots slots;
    // The index counts empty slots too, so map keys are wire positions. For example, slot bytes 0
    // then 1 give one entry, under key 1.
    for (uint8_t index = 0; index < slotCount; ++index) {
        if (msg->getU8() != ImbuedSlotMarker)
            continue;
        ImbuementInfo info = readImbuement(msg);
        // Two u32s follow each imbued record and are stored with it in ImbuedSlot in this order.
        const uint32_t first = msg->getU32();
        const uint32_t second = msg->getU32();
        slots.emplace(index, ImbuedSlot{std::move(info), first, second});
    }
    const std::vector<ImbuementInfo> imbuements = readImbuements(msg);
    const std::vector<ItemPtr> neededItems = readNeededItems(msg);
    // slotCount is passed beside the map so scripts also learn how many slots are empty.
    tellGameScripts("onImbuementItem", itemId, tier, slotCount, slots, imbuements, neededItems);
}

void ProtocolGame::parseImbuementTracker(const InputMessagePtr& msg)
{
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, MinTrackerEntrySize);
    std::vector<ImbuementTrackerItem> entries;
    entries.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        ImbuementTrackerItem entry;
        entry.slot = msg->getU8();
        // getItem reads the item in the protocol's item layout, so its size is not fixed here.
        entry.item = getItem(msg);
        entry.totalSlots = msg->getU8();
        // Each entry's slot count is checked against the bytes left before its slots are read.
        requireEntries(*msg, entry.totalSlots, MinSlotSize);
        for (uint8_t j = 0; j < entry.totalSlots; ++j) {
            // Unlike the window's marker, any nonzero byte here means an imbued slot, followed by
            // a name, an icon, a duration and a state byte.
            if (msg->getU8() == 0)
                continue;
            ImbuementTrackerSlot slot;
            slot.name = msg->getString();
            slot.iconId = msg->getU16();
            slot.duration = msg->getU32();
            slot.state = msg->getU8() != 0;
            entry.slots.emplace(j, std::move(slot));
        }
        entries.push_back(std::move(entry));
    }
    tellGameScripts("onUpdateImbuementTracker", entries);
}

void ProtocolGame::sendApplyImbuement(uint8_t slot, uint32_t imbuementId, bool protection)
{
    const auto msg = OutputMessage::create();
    msg->addU8(ApplyImbuement);
    msg->addU8(slot);
    msg->addU32(imbuementId);
    // The protection byte is written only before TieredImbuementVersion. Tiered servers get just
    // the slot and the id.
    if (!tieredImbuements())
        msg->addU8(protection ? 1 : 0);
    send(msg);
}

void ProtocolGame::sendClearImbuement(uint8_t slot)
{
    const auto msg = OutputMessage::create();
    msg->addU8(ClearImbuement);
    msg->addU8(slot);
    send(msg);
}

void ProtocolGame::sendCloseImbuingWindow()
{
    const auto msg = OutputMessage::create();
    msg->addU8(CloseImbuingWindow);
    send(msg);
}

void ProtocolGame::sendImbuementDurations(uint8_t value)
{
    const auto msg = OutputMessage::create();
    msg->addU8(ImbuementDurations);
    msg->addU8(value);
    send(msg);
}

void ProtocolGame::sendSelectImbuement(uint8_t kind, uint16_t itemId, const Position& position, uint8_t stackPos)
{
    const auto msg = OutputMessage::create();
    msg->addU8(SelectImbuement);
    msg->addU8(kind);
    // The position's x and y are cast to u16 and z to u8 to match the wire widths, followed by the
    // item id and the stack position.
    if (kind == SelectItem) {
        msg->addU16(static_cast<uint16_t>(position.x));
        msg->addU16(static_cast<uint16_t>(position.y));
        msg->addU8(static_cast<uint8_t>(position.z));
        msg->addU16(itemId);
        msg->addU8(stackPos);
    }
    send(msg);
}
