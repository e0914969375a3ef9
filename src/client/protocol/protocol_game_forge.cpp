// The forge: its price and rule tables (0x86), its window (0x87), its history pages (0x88) and the result of
// an operation (0x8A), and the client messages that ask for operations and history pages.
#include <vector>

#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/forge_records.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Decodes the forge records and encodes the forge requests. Small helpers read the repeated
// structures: tier price lists, five-byte and four-byte item entries, and transfer lists. They run
// after a count check against each entry's smallest wire size. The fixed block at the end of the
// 0x86 record is described once in FixedForgeBlock. That one table drives both reading the block
// and computing its length for skipping, so the two cannot disagree. Each parser fills a record
// struct from forge_records.h and passes it to tellGameScripts.
enum ForgeOpcode : uint8_t
{
    ForgeRequest = 0xBF,
    ForgeBrowseHistoryRequest = 0xC0,
};

// Actions 0 (fusion) and 1 (transfer) carry their items; the others are the action byte alone.
constexpr uint8_t LastActionWithItems = 1;
// A result with this action type carries one ignored byte in place of the bonus fields.
constexpr uint8_t TransferAction = 1;
// With this bonus, a core count byte follows.
constexpr uint8_t CoreBonus = 2;
// For any bonus from this value to LastItemBonus, an item id and a tier follow and replace the
// left item.
constexpr uint8_t FirstItemBonus = 4;
constexpr uint8_t LastItemBonus = 8;

constexpr Vtr::GameFeature GameForgeFusionGrades = 93;
constexpr Vtr::GameFeature GameForgeConvergence = 119;
// From this version the dust level and cap of the fixed block are u16.
constexpr uint16_t WideDustVersion = 1316;

// Smallest wire sizes of list entries: a string is at least its u16 length.
constexpr uint64_t TierPriceSize = 9;
constexpr uint64_t MinClassSize = 2;
constexpr uint64_t FusionGradeSize = 2;
constexpr uint64_t ForgeItemSize = 5;
constexpr uint64_t ShortForgeItemSize = 4;
constexpr uint64_t FusionEntrySize = 1 + ForgeItemSize;
constexpr uint64_t MinConvergenceGroupSize = 1;
constexpr uint64_t MinTransferSize = 4;
constexpr uint64_t MinForgeHistoryEntrySize = 8;

// The fixed block after the lists of 0x86, in wire order. A dust field is u8 below WideDustVersion and u16
// from it; a convergence field is on the wire only with the convergence feature. Without the fusion-grade
// feature the block is skipped whole, so its length follows from this table too.
struct FixedForgeField
{
    // Exactly one of these member pointers is set per entry: narrow for a one-byte field, dust for
    // a field whose width depends on the version.
    uint8_t ForgeData::*narrow = nullptr;
    uint16_t ForgeData::*dust = nullptr;
    bool convergenceOnly = false;
};

// The order of the entries is the wire order, and reading and size computation both walk it front
// to back. There are 13 entries: 2 are dust fields and 2 are convergence-only.
const FixedForgeField FixedForgeBlock[] = {
    {&ForgeData::dustPercent},
    {&ForgeData::dustToSliver},
    {&ForgeData::sliverToCore},
    {&ForgeData::dustPercentUpgrade},
    {nullptr, &ForgeData::maxDustLevel},
    {nullptr, &ForgeData::maxDustCap},
    {&ForgeData::normalDustFusion},
    {&ForgeData::convergenceDustFusion, nullptr, true},
    {&ForgeData::normalDustTransfer},
    {&ForgeData::convergenceDustTransfer, nullptr, true},
    {&ForgeData::fusionChanceBase},
    {&ForgeData::fusionChanceImproved},
    {&ForgeData::fusionReduceTierLoss},
};

bool onWire(const FixedForgeField& field, bool convergence) { return !field.convergenceOnly || convergence; }

uint32_t fieldSize(const FixedForgeField& field)
{
    // Only dust fields widen, and only from WideDustVersion on.
    return field.dust && g_game.getClientVersion() >= WideDustVersion ? 2 : 1;
}

uint32_t fixedBlockSize(bool convergence)
{
    // For example, below version 1316 the size is 13 bytes with convergence and 11 without. From
    // 1316 the two dust fields add a byte each, giving 15 and 13.
    uint32_t size = 0;
    for (const FixedForgeField& field : FixedForgeBlock) {
        if (onWire(field, convergence))
            size += fieldSize(field);
    }
    return size;
}

void readFixedBlock(const InputMessagePtr& msg, ForgeData& data)
{
    for (const FixedForgeField& field : FixedForgeBlock) {
        // This depends on data.hasConvergence, so the caller must set it before the call.
        if (!onWire(field, data.hasConvergence))
            continue;
        if (field.dust)
            data.*field.dust = fieldSize(field) == 2 ? msg->getU16() : msg->getU8();
        else
            data.*field.narrow = msg->getU8();
    }
}

std::vector<ForgeTierPrice> readTierPrices(const InputMessagePtr& msg)
{
    // Each entry is 9 bytes: a u8 tier and a u64 price.
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, TierPriceSize);
    std::vector<ForgeTierPrice> prices(count);
    for (ForgeTierPrice& price : prices) {
        price.tier = msg->getU8();
        price.price = msg->getU64();
    }
    return prices;
}

ForgeItem readForgeItem(const InputMessagePtr& msg)
{
    ForgeItem item;
    // The entry is 5 bytes: a u16 id, a u8 tier and a u16 count.
    item.id = msg->getU16();
    item.tier = msg->getU8();
    item.count = msg->getU16();
    return item;
}

ForgeItem readShortForgeItem(const InputMessagePtr& msg)
{
    // The entry is 4 bytes with no tier byte, so tier keeps ForgeItem's default.
    ForgeItem item;
    item.id = msg->getU16();
    item.count = msg->getU16();
    return item;
}

std::vector<ForgeTransfer> readTransfers(const InputMessagePtr& msg)
{
    // The 4-byte minimum is a transfer whose donor and receiver lists are both empty, that is, two
    // u16 counts.
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, MinTransferSize);
    std::vector<ForgeTransfer> transfers(count);
    for (ForgeTransfer& transfer : transfers) {
        const uint16_t donorCount = msg->getU16();
        requireEntries(*msg, donorCount, ForgeItemSize);
        transfer.donors.reserve(donorCount);
        for (uint16_t i = 0; i < donorCount; ++i)
            transfer.donors.push_back(readForgeItem(msg));
        const uint16_t receiverCount = msg->getU16();
        requireEntries(*msg, receiverCount, ShortForgeItemSize);
        transfer.receivers.reserve(receiverCount);
        for (uint16_t i = 0; i < receiverCount; ++i)
            transfer.receivers.push_back(readShortForgeItem(msg));
    }
    return transfers;
}

} // namespace

void ProtocolGame::parseForgeData(const InputMessagePtr& msg)
{
    ForgeData data;
    // Set first, because readFixedBlock and fixedBlockSize both depend on it.
    data.hasConvergence = g_game.getFeature(GameForgeConvergence);
    const uint8_t classCount = msg->getU8();
    // The 2-byte minimum is a class id followed by an empty tier price list.
    requireEntries(*msg, classCount, MinClassSize);
    data.classPrices.resize(classCount);
    for (ForgeClassPrices& prices : data.classPrices) {
        prices.classId = msg->getU8();
        prices.tiers = readTierPrices(msg);
    }
    if (g_game.getFeature(GameForgeFusionGrades)) {
        const uint8_t gradeCount = msg->getU8();
        requireEntries(*msg, gradeCount, FusionGradeSize);
        data.fusionGrades.resize(gradeCount);
        for (ForgeFusionGrade& grade : data.fusionGrades) {
            grade.tier = msg->getU8();
            grade.exaltedCores = msg->getU8();
        }
        if (data.hasConvergence) {
            data.convergenceFusionPrices = readTierPrices(msg);
            data.convergenceTransferPrices = readTierPrices(msg);
        }
        readFixedBlock(msg, data);
    } else {
        const uint32_t size = fixedBlockSize(data.hasConvergence);
        // Without the fusion-grade feature, the grade and convergence price lists are not on the
        // wire, and the fixed block is skipped by its computed length.
        requireEntries(*msg, size, 1);
        msg->skipBytes(size);
    }
    tellGameScripts("forgeData", data);
}

void ProtocolGame::parseOpenForge(const InputMessagePtr& msg)
{
    ForgeOpenData data;
    const uint16_t fusionCount = msg->getU16();
    requireEntries(*msg, fusionCount, FusionEntrySize);
    data.fusionItems.reserve(fusionCount);
    for (uint16_t i = 0; i < fusionCount; ++i) {
        // Each fusion entry starts with one byte that is dropped, which makes FusionEntrySize 6.
        msg->getU8();
        data.fusionItems.push_back(readForgeItem(msg));
    }
    const uint16_t groupCount = msg->getU16();
    // The 1-byte minimum is an empty group, that is, its count byte alone.
    requireEntries(*msg, groupCount, MinConvergenceGroupSize);
    data.convergenceFusion.resize(groupCount);
    for (std::vector<ForgeItem>& group : data.convergenceFusion) {
        const uint8_t count = msg->getU8();
        requireEntries(*msg, count, ForgeItemSize);
        group.reserve(count);
        for (uint8_t i = 0; i < count; ++i)
            group.push_back(readForgeItem(msg));
    }
    data.transfers = readTransfers(msg);
    data.convergenceTransfers = readTransfers(msg);
    data.dustLevel = msg->getU16();
    tellGameScripts("onOpenForge", data);
}

void ProtocolGame::parseForgeBrowseHistory(const InputMessagePtr& msg)
{
    const uint16_t currentPage = msg->getU16();
    const uint16_t lastPage = msg->getU16();
    const uint8_t count = msg->getU8();
    // The 8-byte minimum is a u32 time, a u8 action, an empty string (its u16 length) and a u8
    // bonus. The count is also passed to the scripts alongside the entries.
    requireEntries(*msg, count, MinForgeHistoryEntrySize);
    std::vector<ForgeHistoryEntry> entries(count);
    for (ForgeHistoryEntry& entry : entries) {
        entry.createdAt = msg->getU32();
        entry.actionType = msg->getU8();
        entry.description = msg->getString();
        entry.bonus = msg->getU8();
    }
    tellGameScripts("onBrowseForgeHistory", currentPage, lastPage, count, entries);
}

void ProtocolGame::parseForgeResult(const InputMessagePtr& msg)
{
    ForgeResultData result;
    result.actionType = msg->getU8();
    // Only a byte equal to 1 counts as true, for this field and the next.
    result.convergence = msg->getU8() == 1;
    result.success = msg->getU8() == 1;
    result.leftItemId = msg->getU16();
    result.leftTier = msg->getU8();
    result.rightItemId = msg->getU16();
    result.rightTier = msg->getU8();
    if (result.actionType == TransferAction) {
        msg->getU8();
    } else {
        result.bonus = msg->getU8();
        // For example, bonus 6 replaces the left item id and tier read above with the pair that
        // follows.
        if (result.bonus == CoreBonus) {
            result.coreCount = msg->getU8();
        } else if (result.bonus >= FirstItemBonus && result.bonus <= LastItemBonus) {
            result.leftItemId = msg->getU16();
            result.leftTier = msg->getU8();
        }
    }
    tellGameScripts("forgeResultData", result);
}

void ProtocolGame::sendForgeRequest(uint8_t action, bool a, uint16_t b, uint8_t c, uint16_t d, bool e, bool f)
{
    const auto msg = OutputMessage::create();
    msg->addU8(ForgeRequest);
    msg->addU8(action);
    // Only actions 0 and 1 carry the nine bytes that follow; any other action is sent as the
    // action byte alone. Each bool is sent as 1 or 0.
    if (action <= LastActionWithItems) {
        msg->addU8(a ? 1 : 0);
        msg->addU16(b);
        msg->addU8(c);
        msg->addU16(d);
        msg->addU8(e ? 1 : 0);
        msg->addU8(f ? 1 : 0);
    }
    send(msg);
}

void ProtocolGame::sendForgeBrowseHistoryRequest(uint8_t page)
{
    const auto msg = OutputMessage::create();
    msg->addU8(ForgeBrowseHistoryRequest);
    // The page goes out as a single byte.
    msg->addU8(page);
    send(msg);
}
