// Party actions, the party analyzer, the kill and impact trackers, the supply stash and the trapper list.
#include <optional>
#include <string>
#include <vector>

#include "client/map/creature.h"
#include "client/map/item.h"
#include "client/map/map.h"
#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "client/world/world_lua_values.h"
#include "core/clock.h"
#include "core/logger.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Opcodes of the client's party messages; sendPartyMessage and the two senders below write one as
// the first byte.
enum PartyOpcode : uint8_t
{
    PartyAnalyzerAction = 0x2B,
    InviteToParty = 0xA3,
    JoinParty = 0xA4,
    RevokeInvitation = 0xA5,
    PassLeadership = 0xA6,
    LeaveParty = 0xA7,
    ShareExperience = 0xA8,
};

// Action codes sent by the three Game::sendPartyAnalyzer methods.
enum PartyAnalyzerActionKind : uint8_t
{
    AnalyzerReset = 0,
    AnalyzerPriceType = 1,
    AnalyzerPriceValue = 2,
};

// Kind 1 adds an element byte after the value, kind 2 adds an element and a name; any other kind
// carries only the value.
enum ImpactKind : uint8_t
{
    ImpactWithElement = 1,
    ImpactWithElementAndName = 2,
};

// Minimum gap between analyzer updates handed to Lua.
constexpr int64_t PartyAnalyzerIntervalMillis = 1000;
// Before this version the share-experience message carries an extra zero byte.
constexpr uint16_t ShareExperienceSingleByteVersion = 910;
// Before this protocol version the stash list is followed by a u16 that is read and discarded.
constexpr uint16_t SupplyStashNoTrailerVersion = 1410;
// A count above this is logged, but the entries are still read.
constexpr uint8_t MaxTrappers = 8;

// u32 id, u8 highlight, four u64.
constexpr uint64_t PartyMemberSize = 37;
// u32 id and an empty name.
constexpr uint64_t MinPartyNameSize = 6;
// u16 item id, u32 count.
constexpr uint64_t SupplyStashEntrySize = 6;
// An item record is at least its u16 id.
constexpr uint64_t MinItemSize = 2;
// u32 creature id.
constexpr uint64_t TrapperSize = 4;

// One member's analyzer row, handed to Lua as a table with the same field names; 4 + 1 + 4 * 8 =
// 37 bytes on the wire.
struct PartyAnalyzerMember
{
    uint32_t memberID = 0;
    uint8_t highlight = 0;
    uint64_t loot = 0;
    uint64_t supply = 0;
    uint64_t damage = 0;
    uint64_t healing = 0;
};

struct PartyMemberName
{
    uint32_t memberID = 0;
    std::string memberName;
};

// Builds a Lua table with the six named fields and reports one value pushed.
int push_luavalue(const PartyAnalyzerMember& member)
{
    g_lua.createTable(0, 6);
    setTableField("memberID", member.memberID);
    setTableField("highlight", member.highlight);
    setTableField("loot", member.loot);
    setTableField("supply", member.supply);
    setTableField("damage", member.damage);
    setTableField("healing", member.healing);
    return 1;
}

int push_luavalue(const PartyMemberName& name)
{
    g_lua.createTable(0, 2);
    setTableField("memberID", name.memberID);
    setTableField("memberName", name.memberName);
    return 1;
}

} // namespace

// The whole message is always read so the message stays aligned, but Lua is told only when no
// update has been delivered yet or at least PartyAnalyzerIntervalMillis have passed; with updates
// at 0, 400 and 1100 ms, the first and third are delivered.
void ProtocolGame::parsePartyAnalyzer(const InputMessagePtr& msg)
{
    const int64_t now = g_clock.millis();
    const bool deliver = !m_lastPartyAnalyzerMillis || now - *m_lastPartyAnalyzerMillis >= PartyAnalyzerIntervalMillis;

    const uint32_t first = msg->getU32();
    const uint32_t second = msg->getU32();
    const uint8_t third = msg->getU8();
    const uint8_t memberCount = msg->getU8();
    requireEntries(*msg, memberCount, PartyMemberSize);
    std::vector<PartyAnalyzerMember> members(memberCount);
    for (PartyAnalyzerMember& member : members) {
        member.memberID = msg->getU32();
        member.highlight = msg->getU8();
        member.loot = msg->getU64();
        member.supply = msg->getU64();
        member.damage = msg->getU64();
        member.healing = msg->getU64();
    }
    std::vector<PartyMemberName> names;
    // A name list follows only when this flag byte is nonzero; otherwise the names stay empty.
    if (msg->getU8() != 0) {
        const uint8_t nameCount = msg->getU8();
        requireEntries(*msg, nameCount, MinPartyNameSize);
        names.resize(nameCount);
        for (PartyMemberName& name : names) {
            name.memberID = msg->getU32();
            name.memberName = msg->getString();
        }
    }
    if (!deliver)
        return;
    // Updated only on delivery, so dropped updates do not push back the next delivery.
    m_lastPartyAnalyzerMillis = now;
    // The two u32 values are passed to Lua as doubles.
    tellGameScripts("onPartyAnalyzer", static_cast<double>(first), static_cast<double>(second), third, members,
                    names);
}

void ProtocolGame::parseKillTracker(const InputMessagePtr& msg)
{
    const std::string name = msg->getString();
    const Outfit outfit = getOutfit(msg, false);
    const uint8_t count = msg->getU8();
    // Each item record is at least its u16 id; the items themselves are parsed by getItem.
    requireEntries(*msg, count, MinItemSize);
    std::vector<ItemPtr> items;
    items.reserve(count);
    for (uint8_t i = 0; i < count; ++i)
        items.push_back(getItem(msg));
    tellGameScripts("onKillTracker", name, outfit, items);
}

void ProtocolGame::parseImpactTracker(const InputMessagePtr& msg)
{
    const uint8_t kind = msg->getU8();
    const uint32_t value = msg->getU32();
    uint8_t element = 0;
    std::string name;
    // For example kind 1 reads only the element byte after the value, while kind 2 reads the
    // element and then the name.
    if (kind == ImpactWithElement || kind == ImpactWithElementAndName)
        element = msg->getU8();
    if (kind == ImpactWithElementAndName)
        name = msg->getString();
    tellGameScripts("onImpactTracker", kind, value, element, name);
}

void ProtocolGame::parseSupplyStashEnter(const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    requireEntries(*msg, count, SupplyStashEntrySize);
    // The list is built only for a handler.
    const bool keep = gameScriptsListen("onSupplyStashEnter");
    std::vector<std::vector<uint32_t>> entries;
    entries.reserve(keep ? count : 0);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t itemId = msg->getU16();
        const uint32_t itemCount = msg->getU32();
        // Each kept entry is {itemId, count}, with the id widened to u32.
        if (keep)
            entries.push_back({itemId, itemCount});
    }
    // Checked against the protocol version, unlike the client version used elsewhere in these
    // files.
    if (g_game.getProtocolVersion() < SupplyStashNoTrailerVersion)
        msg->getU16();
    tellGameScripts("onSupplyStashEnter", entries);
}

void ProtocolGame::parseTrappers(const InputMessagePtr& msg)
{
    // The ids are read and looked up only for logging; nothing is stored or passed to Lua.
    const uint8_t count = msg->getU8();
    if (count > MaxTrappers)
        g_logger.error("ProtocolGame::parseTrappers: too many trappers");
    requireEntries(*msg, count, TrapperSize);
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t creatureId = msg->getU32();
        if (!g_map.getCreatureById(creatureId))
            g_logger.debug("ProtocolGame::parseTrappers: could not get creature with id {}", creatureId);
    }
}

// The party senders differ only in opcode and whether a creature id follows.
namespace {

// Writes the opcode and, when given, a u32 creature id; sendLeaveParty passes none, so its message
// is the opcode alone.
void sendPartyMessage(ProtocolGame& protocol, uint8_t opcode, std::optional<uint32_t> creatureId)
{
    auto msg = OutputMessage::create();
    msg->addU8(opcode);
    if (creatureId)
        msg->addU32(*creatureId);
    protocol.send(msg);
}

} // namespace

void ProtocolGame::sendInviteToParty(uint32_t creatureId) { sendPartyMessage(*this, InviteToParty, creatureId); }

void ProtocolGame::sendJoinParty(uint32_t creatureId) { sendPartyMessage(*this, JoinParty, creatureId); }

void ProtocolGame::sendRevokeInvitation(uint32_t creatureId)
{
    sendPartyMessage(*this, RevokeInvitation, creatureId);
}

void ProtocolGame::sendPassLeadership(uint32_t creatureId) { sendPartyMessage(*this, PassLeadership, creatureId); }

void ProtocolGame::sendLeaveParty() { sendPartyMessage(*this, LeaveParty, std::nullopt); }

// Sends 1 or 0, plus a zero byte before ShareExperienceSingleByteVersion.
void ProtocolGame::sendShareExperience(bool active)
{
    auto msg = OutputMessage::create();
    msg->addU8(ShareExperience);
    msg->addU8(active ? 1 : 0);
    if (g_game.getClientVersion() < ShareExperienceSingleByteVersion)
        msg->addU8(0);
    send(msg);
}

void ProtocolGame::sendPartyAnalyzerAction(uint8_t action)
{
    auto msg = OutputMessage::create();
    msg->addU8(PartyAnalyzerAction);
    msg->addU8(action);
    send(msg);
}

// Like the other party wrappers, the request is dropped when canPerformGameAction is false.
void Game::partyInvite(uint32_t creatureId)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendInviteToParty(creatureId);
}

void Game::partyJoin(uint32_t creatureId)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendJoinParty(creatureId);
}

void Game::partyRevokeInvitation(uint32_t creatureId)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRevokeInvitation(creatureId);
}

void Game::partyPassLeadership(uint32_t creatureId)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendPassLeadership(creatureId);
}

void Game::partyLeave()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendLeaveParty();
}

void Game::partyShareExperience(bool active)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendShareExperience(active);
}

// Each of the three analyzer wrappers sends one action code through sendPartyAnalyzerAction.
void Game::sendPartyAnalyzerReset()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendPartyAnalyzerAction(AnalyzerReset);
}

void Game::sendPartyAnalyzerPriceType()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendPartyAnalyzerAction(AnalyzerPriceType);
}

void Game::sendPartyAnalyzerPriceValue()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendPartyAnalyzerAction(AnalyzerPriceValue);
}
