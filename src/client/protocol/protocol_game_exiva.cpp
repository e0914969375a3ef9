// The exiva options: six switches and four name lists that the player keeps on the server.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "core/logger.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Decodes the server's exiva options record and encodes the client's update of the same settings.
// Both directions use the same layout: six one-byte switches, then four name lists, each a u16
// count followed by its strings.
constexpr uint8_t ExivaOptions = 0xCA;
// An empty name.
constexpr uint64_t MinExivaNameSize = 2;

// Without `keep` the names are only read past.
std::vector<std::string> readNames(const InputMessagePtr& msg, bool keep)
{
    // The count goes to requireEntries with the two-byte minimum name size before anything is
    // reserved.
    const uint16_t count = msg->getU16();
    requireEntries(*msg, count, MinExivaNameSize);
    std::vector<std::string> names;
    // When the names are only skipped, nothing is reserved and an empty vector is returned.
    names.reserve(keep ? count : 0);
    for (uint16_t i = 0; i < count; ++i) {
        if (keep)
            names.push_back(msg->getString());
        else
            msg->skipString();
    }
    return names;
}

} // namespace

void ProtocolGame::parseExivaOptions(const InputMessagePtr& msg)
{
    std::array<bool, 6> switches{};
    for (bool& value : switches)
        value = msg->getU8() != 0;
    // The names are copied only if a script listens for the event. Otherwise all four lists are
    // skipped and arrive empty.
    const bool keep = gameScriptsListen("onReceiveExivaOptions");
    const std::vector<std::string> firstList = readNames(msg, keep);
    const std::vector<std::string> secondList = readNames(msg, keep);
    const std::vector<std::string> thirdList = readNames(msg, keep);
    const std::vector<std::string> fourthList = readNames(msg, keep);
    tellGameScripts("onReceiveExivaOptions", switches[0], switches[1], switches[2], switches[3], switches[4],
                    switches[5], firstList, secondList, thirdList, fourthList);
}

void ProtocolGame::sendExivaOptions(bool first, bool second, bool third, bool fourth, bool fifth, bool sixth,
                                    const std::vector<std::string>& firstList,
                                    const std::vector<std::string>& secondList,
                                    const std::vector<std::string>& thirdList,
                                    const std::vector<std::string>& fourthList)
{
    // When g_game does not allow exiva options, nothing is sent.
    if (!g_game.canExivaOptions())
        return;
    auto msg = OutputMessage::create();
    msg->addU8(ExivaOptions);
    // Each switch goes out as 1 or 0.
    for (const bool value : {first, second, third, fourth, fifth, sixth})
        msg->addU8(value ? 1 : 0);
    for (const auto* names : {&firstList, &secondList, &thirdList, &fourthList}) {
        // The count is a u16: a longer list could not be read back by the server.
        const size_t count = std::min(names->size(), MaxExivaNames);
        if (count < names->size())
            g_logger.warning("sendExivaOptions: a list of {} names is cut to {}", names->size(), count);
        msg->addU16(static_cast<uint16_t>(count));
        for (size_t i = 0; i < count; ++i)
            msg->addString((*names)[i]);
    }
    send(msg);
}
