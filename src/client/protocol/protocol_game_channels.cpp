// Chat channels on the wire: the channel list, opened channels, the NPC chat window, and the client's channel
// requests.
#include <string>
#include <tuple>
#include <vector>

#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/channel_records.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// The game feature that adds two member name lists after each opened channel's name.
constexpr Vtr::GameFeature GameChannelPlayerList = 11;

// Opcode bytes for the channel requests sent below.
enum ChannelOpcode : uint8_t
{
    RequestChannels = 0x97,
    JoinChannel = 0x98,
    LeaveChannel = 0x99,
    OpenPrivateChannel = 0x9A,
    CloseNpcChannel = 0x9E,
    OpenOwnChannel = 0xAA,
    InviteToOwnChannel = 0xAB,
    ExcludeFromOwnChannel = 0xAC,
};

// The first byte of the NPC chat window message. Any other value means the window closes.
constexpr uint8_t NpcChatWindowOpen = 0;

// u16 id and an empty name.
constexpr uint64_t MinChannelSize = 4;
// An empty name.
constexpr uint64_t MinNameSize = 2;
// 4 bytes, one u32 per NPC id.
constexpr uint64_t NpcIdSize = 4;
// u8 id and an empty text.
constexpr uint64_t MinNpcButtonSize = 3;

// The channel's id and name; with feature 11 the two member lists that follow are read and dropped.
std::tuple<uint16_t, std::string> readOpenedChannel(InputMessage& msg)
{
    const uint16_t channelId = msg.getU16();
    std::string name = msg.getString();
    if (g_game.getFeature(GameChannelPlayerList)) {
        // Two lists, each a u16 count followed by names. They are read only to move the reader
        // past them. For example, lists of 2 and 0 names consume 2+2×(2+len)+2 bytes.
        for (int list = 0; list < 2; ++list) {
            const uint16_t count = msg.getU16();
            // Each name is at least its 2-byte length.
            requireEntries(msg, count, MinNameSize);
            for (uint16_t i = 0; i < count; ++i)
                msg.getString();
        }
    }
    return {channelId, std::move(name)};
}

// A one-byte message carrying only the opcode.
void sendBare(ProtocolGame& protocol, uint8_t opcode)
{
    auto msg = OutputMessage::create();
    msg->addU8(opcode);
    protocol.send(msg);
}

// The opcode followed by one length-prefixed string.
void sendWithText(ProtocolGame& protocol, uint8_t opcode, const std::string& text)
{
    auto msg = OutputMessage::create();
    msg->addU8(opcode);
    msg->addString(text);
    protocol.send(msg);
}

// Three bytes: the opcode and a u16 channel id.
void sendWithChannel(ProtocolGame& protocol, uint8_t opcode, uint16_t channelId)
{
    auto msg = OutputMessage::create();
    msg->addU8(opcode);
    msg->addU16(channelId);
    protocol.send(msg);
}

} // namespace

void ProtocolGame::parseChannelList(const InputMessagePtr& msg)
{
    // The count is one byte, so at most 255 channels are listed.
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, MinChannelSize);
    Game::ChannelList channels;
    channels.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        // The id is read into a local before the name because argument evaluation order is
        // unspecified; reading both inside emplace_back could take the name first.
        const uint16_t channelId = msg->getU16();
        channels.emplace_back(channelId, msg->getString());
    }
    g_game.processChannelList(channels);
}

void ProtocolGame::parseOpenChannel(const InputMessagePtr& msg)
{
    // Both open messages share one layout, so the same reader serves this method and the next.
    const auto [channelId, name] = readOpenedChannel(*msg);
    g_game.processOpenChannel(channelId, name);
}

void ProtocolGame::parseOpenOwnPrivateChannel(const InputMessagePtr& msg)
{
    const auto [channelId, name] = readOpenedChannel(*msg);
    g_game.processOpenOwnPrivateChannel(channelId, name);
}

void ProtocolGame::parseNpcChatWindow(const InputMessagePtr& msg)
{
    // A nonzero first byte reads nothing more and only tells scripts to close the window.
    if (msg->getU8() != NpcChatWindowOpen) {
        tellGameScripts("onNpcChatWindowClose");
        return;
    }
    NpcChatWindowData data;
    // The NPC ids come first with a one-byte count, and then the buttons.
    const uint8_t npcCount = msg->getU8();
    requireEntries(*msg, npcCount, NpcIdSize);
    data.npcIds.reserve(npcCount);
    for (uint8_t i = 0; i < npcCount; ++i)
        data.npcIds.push_back(msg->getU32());
    const uint8_t buttonCount = msg->getU8();
    requireEntries(*msg, buttonCount, MinNpcButtonSize);
    data.buttons.reserve(buttonCount);
    for (uint8_t i = 0; i < buttonCount; ++i) {
        // The button id is read before its text so the two reads follow wire order.
        const uint8_t id = msg->getU8();
        data.buttons.push_back({id, msg->getString()});
    }
    // The window data goes to scripts, not to the game object.
    tellGameScripts("onNpcChatWindow", data);
}

void ProtocolGame::sendRequestChannels() { sendBare(*this, RequestChannels); }

void ProtocolGame::sendJoinChannel(uint16_t channelId) { sendWithChannel(*this, JoinChannel, channelId); }

void ProtocolGame::sendLeaveChannel(uint16_t channelId) { sendWithChannel(*this, LeaveChannel, channelId); }

void ProtocolGame::sendOpenPrivateChannel(const std::string& receiver)
{
    sendWithText(*this, OpenPrivateChannel, receiver);
}

void ProtocolGame::sendOpenOwnChannel() { sendBare(*this, OpenOwnChannel); }

void ProtocolGame::sendInviteToOwnChannel(const std::string& name) { sendWithText(*this, InviteToOwnChannel, name); }

void ProtocolGame::sendExcludeFromOwnChannel(const std::string& name)
{
    sendWithText(*this, ExcludeFromOwnChannel, name);
}

void ProtocolGame::sendCloseNpcChannel() { sendBare(*this, CloseNpcChannel); }
