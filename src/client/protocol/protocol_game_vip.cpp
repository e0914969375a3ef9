// The VIP list on the wire: entries added by the server, its group data, and the client's add, remove and
// edit messages. The entries themselves are kept by Game (game_events.cpp).
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/output_message.h"

namespace {

// These features gate extra fields in parseVipAdd and sendEditVip, and the group layout of
// parseVipGroupData.
constexpr Vtr::GameFeature GameAdditionalVipInfo = 52;
constexpr Vtr::GameFeature GameVipGroups = 96;

// First byte of each client VIP message.
enum VipOpcode : uint8_t
{
    VipAdd = 0xDC,
    VipRemove = 0xDD,
    VipEdit = 0xDE,
    VipEditGroups = 0xDF,
};

// The action byte after VipEditGroups. Add sends a name, rename sends an id and a name, and remove
// sends only an id.
enum VipGroupAction : uint8_t
{
    VipGroupAdd = 1,
    VipGroupRename = 2,
    VipGroupRemove = 3,
};

// The smallest group entry: u8 id, an empty name, a bool.
constexpr uint64_t MinVipGroupSize = 4;

} // namespace

// Reads an id and a name, then optional description, icon and notify fields, then a status byte,
// then an optional list of group ids. All of it goes to processVipAdd.
void ProtocolGame::parseVipAdd(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const std::string name = g_game.formatCreatureNameText(msg->getString());
    std::string description;
    uint32_t icon = 0;
    bool notify = false;
    if (g_game.getFeature(GameAdditionalVipInfo)) {
        description = msg->getString();
        icon = msg->getU32();
        notify = msg->getU8() != 0;
    }
    const uint32_t status = msg->getU8();
    std::vector<uint8_t> groups;
    if (g_game.getFeature(GameVipGroups)) {
        const uint8_t count = msg->getU8();
        requireEntries(*msg, count, 1);
        groups.reserve(count);
        for (uint8_t i = 0; i < count; ++i)
            groups.push_back(msg->getU8());
    }
    g_game.processVipAdd(id, name, status, description, icon, notify, groups);
}

void ProtocolGame::parseVipGroupData(const InputMessagePtr& msg)
{
    // Here the opcode carries only a u32 id, reported as state 0.
    if (!g_game.getFeature(GameVipGroups)) {
        // Old servers use the opcode to report a VIP gone offline.
        g_game.processVipStateChange(msg->getU32(), 0);
        return;
    }
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, MinVipGroupSize);
    std::vector<std::tuple<uint8_t, std::string, bool>> groups;
    groups.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t groupId = msg->getU8();
        std::string name = msg->getString();
        const bool editable = msg->getU8() != 0;
        groups.emplace_back(groupId, std::move(name), editable);
    }
    // One byte after the group list is the number of groups left.
    const uint8_t groupsLeft = msg->getU8();
    g_game.processVipGroupChange(groups, groupsLeft);
}

void ProtocolGame::sendAddVip(const std::string& name)
{
    auto msg = OutputMessage::create();
    msg->addU8(VipAdd);
    msg->addString(name);
    send(msg);
}

void ProtocolGame::sendRemoveVip(uint32_t id)
{
    auto msg = OutputMessage::create();
    msg->addU8(VipRemove);
    msg->addU32(id);
    send(msg);
}

void ProtocolGame::sendEditVip(uint32_t id, const std::string& description, uint32_t icon, bool notify,
                               const std::vector<uint8_t>& groups)
{
    auto msg = OutputMessage::create();
    msg->addU8(VipEdit);
    msg->addU32(id);
    msg->addString(description);
    msg->addU32(icon);
    msg->addU8(notify ? 1 : 0);
    if (g_game.getFeature(GameVipGroups)) {
        // The count is one byte: longer lists are cut.
        const size_t count = std::min<size_t>(groups.size(), 255);
        msg->addU8(static_cast<uint8_t>(count));
        for (size_t i = 0; i < count; ++i)
            msg->addU8(groups[i]);
    }
    send(msg);
}

void ProtocolGame::sendEditVipGroups(uint8_t action, uint8_t groupId, const std::string& name)
{
    auto msg = OutputMessage::create();
    switch (action) {
    case VipGroupAdd:
        msg->addU8(VipEditGroups);
        msg->addU8(action);
        msg->addString(name);
        break;
    case VipGroupRename:
        msg->addU8(VipEditGroups);
        msg->addU8(action);
        msg->addU8(groupId);
        msg->addString(name);
        break;
    case VipGroupRemove:
        msg->addU8(VipEditGroups);
        msg->addU8(action);
        msg->addU8(groupId);
        break;
    // Any other action returns without sending anything.
    default:
        return;
    }
    send(msg);
}

void Game::processVipAdd(uint32_t id, const std::string& name, uint32_t status, const std::string& description,
                         uint32_t icon, bool notify, const std::vector<uint8_t>& groups)
{
    // An entry with the same id is replaced, then scripts get every field.
    m_vips[id] = Vip{name, status, description, icon, notify, groups};
    tellGameScripts("onAddVip", id, name, status, description, icon, notify, groups);
}

void Game::processVipGroupChange(const std::vector<std::tuple<uint8_t, std::string, bool>>& groups,
                                 uint8_t groupsLeft)
{
    // Nothing is stored, and the groups only reach scripts.
    tellGameScripts("onVipGroupChange", groups, groupsLeft);
}

void Game::addVip(const std::string& name)
{
    // An empty name is never sent. The entry is not stored here; it arrives later through
    // parseVipAdd.
    if (!canPerformGameAction() || name.empty())
        return;
    m_protocolGame->sendAddVip(name);
}

void Game::removeVip(uint32_t id)
{
    if (!canPerformGameAction())
        return;
    // Ids not in the list are ignored without a message. Known ones are erased locally before the
    // remove is sent.
    const auto it = m_vips.find(id);
    if (it == m_vips.end())
        return;
    m_vips.erase(it);
    m_protocolGame->sendRemoveVip(id);
}

void Game::editVip(uint32_t id, const std::string& description, uint32_t icon, bool notify,
                   const std::vector<uint8_t>& groups)
{
    if (!canPerformGameAction())
        return;
    const auto it = m_vips.find(id);
    if (it == m_vips.end())
        return;
    // The local entry always takes the new values. It is sent only with GameAdditionalVipInfo, and
    // without GameVipGroups the group list goes out empty.
    Vip& vip = it->second;
    vip.description = description;
    vip.icon = icon;
    vip.notify = notify;
    vip.groups = groups;
    if (!getFeature(GameAdditionalVipInfo))
        return;
    m_protocolGame->sendEditVip(id, description, icon, notify,
                                getFeature(GameVipGroups) ? groups : std::vector<uint8_t>());
}

void Game::editVipGroups(uint8_t action, uint8_t groupId, const std::string& name)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendEditVipGroups(action, groupId, name);
}
