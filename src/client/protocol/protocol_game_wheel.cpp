// The destiny wheel: the window's whole state from the server, and the requests to open it, apply a
// distribution of points with the placed gems, and act on one gem.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "client/world/wheel_records.h"
#include "core/logger.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// The first byte of each outgoing wheel message, written before any field by the three send
// functions below.
enum WheelOpcode : uint8_t
{
    OpenWheel = 0x61,
    ApplyWheelPoints = 0x62,
    WheelGemAction = 0xE7,
};

// Feature ids that change what parseOpenWheelWindow reads after the scrolls. With the first on,
// one byte is dropped if any bytes remain; with the second on, a 16-bit word is always read and
// dropped.
constexpr Vtr::GameFeature GameWheelAchievementByte = 130;
constexpr Vtr::GameFeature GameWheelExtraWord = 134;
// From this protocol version each scroll may carry an extra-points byte.
constexpr uint16_t WheelScrollExtraVersion = 1500;
// From this protocol version an achievement byte may close the message.
constexpr uint16_t WheelTrailingByteVersion = 1510;

// Slot values per message: parseOpenWheelWindow reads exactly this many 16-bit values with no
// count before them, and sendApplyWheelPoints always writes this many.
constexpr size_t WheelSlots = 36;
// sendApplyWheelPoints sends a gem index equal to this as a lone 0 byte instead of a 1 byte
// followed by the index.
constexpr uint16_t NoGem = 0xFFFF;
// The smallest wire size in bytes of one entry in each counted list, given to requireEntries
// before that list is reserved or looped.
constexpr uint64_t GemIndexSize = 2;
constexpr uint64_t ScrollSize = 2;
constexpr uint64_t MinGemSize = 6;
constexpr uint64_t UpgradeSize = 2;

// In sendWheelGemAction, type 1 and every type from 4 up send the parameter as one byte, and all
// others send it as two; only type 4 adds the position byte.
enum GemActionType : uint8_t
{
    GemActionByteParameter = 1,
    GemActionWithPosition = 4,
};

// The record is 6 bytes for gem type 0, 7 for type 1 (adds regularBonus) and 8 for type 2 or
// higher (adds supremeBonus); bonus fields that are not read keep GemInfo's defaults.
GemInfo readGem(const InputMessagePtr& msg)
{
    GemInfo gem;
    gem.gemID = msg->getU16();
    gem.locked = msg->getU8();
    gem.gemDomain = msg->getU8();
    gem.gemType = msg->getU8();
    gem.lesserBonus = msg->getU8();
    if (gem.gemType >= 1)
        gem.regularBonus = msg->getU8();
    if (gem.gemType >= 2)
        gem.supremeBonus = msg->getU8();
    return gem;
}

// A count byte, then that many position and value pairs; a position given twice keeps the later
// value, because each pair assigns through upgrades[position].
WheelUpgrades readUpgrades(const InputMessagePtr& msg)
{
    const uint8_t count = msg->getU8();
    requireEntries(*msg, count, UpgradeSize);
    WheelUpgrades upgrades;
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t position = msg->getU8();
        upgrades[position] = msg->getU8();
    }
    return upgrades;
}

bool hasUnread(const InputMessagePtr& msg) { return msg->getUnreadSize() > 0; }

} // namespace

// Reads the fields in wire order. When canView is 0, only the player id and the flag are read, and
// the scripts get zeros and empty lists for the rest.
void ProtocolGame::parseOpenWheelWindow(const InputMessagePtr& msg)
{
    const uint32_t playerId = msg->getU32();
    const uint8_t canView = msg->getU8();
    uint8_t changeState = 0;
    uint8_t vocationId = 0;
    uint16_t points = 0;
    uint16_t extraPoints = 0;
    std::vector<uint16_t> slotPoints;
    std::vector<uint16_t> scrollIds;
    std::vector<uint16_t> activeGems;
    std::vector<GemInfo> revealedGems;
    WheelUpgrades basicUpgrades;
    WheelUpgrades supremeUpgrades;
    if (canView != 0) {
        changeState = msg->getU8();
        vocationId = msg->getU8();
        points = msg->getU16();
        extraPoints = msg->getU16();
        slotPoints.resize(WheelSlots);
        for (uint16_t& value : slotPoints)
            value = msg->getU16();

        const uint16_t scrollCount = msg->getU16();
        // Checked before reserve, so a count the message cannot back throws instead of allocating;
        // the two counted lists below are handled the same way.
        requireEntries(*msg, scrollCount, ScrollSize);
        scrollIds.reserve(scrollCount);
        const bool scrollExtras = g_game.getProtocolVersion() >= WheelScrollExtraVersion;
        for (uint16_t i = 0; i < scrollCount; ++i) {
            scrollIds.push_back(msg->getU16());
            if (scrollExtras && hasUnread(msg))
                msg->getU8();
        }
        if (g_game.getFeature(GameWheelAchievementByte) && hasUnread(msg))
            msg->getU8();
        if (g_game.getFeature(GameWheelExtraWord))
            msg->getU16();

        const uint8_t activeCount = msg->getU8();
        requireEntries(*msg, activeCount, GemIndexSize);
        activeGems.reserve(activeCount);
        for (uint8_t i = 0; i < activeCount; ++i)
            activeGems.push_back(msg->getU16());

        const uint16_t revealedCount = msg->getU16();
        // Only a lower bound: gems with bonuses take up to 8 bytes, so a count that passes can
        // still reach the message's end inside readGem.
        requireEntries(*msg, revealedCount, MinGemSize);
        revealedGems.reserve(revealedCount);
        for (uint16_t i = 0; i < revealedCount; ++i)
            revealedGems.push_back(readGem(msg));

        basicUpgrades = readUpgrades(msg);
        supremeUpgrades = readUpgrades(msg);
        if (g_game.getProtocolVersion() >= WheelTrailingByteVersion && hasUnread(msg))
            msg->getU8();

        // The window's layout varies between servers: what is left belongs to it and is never read as
        // records.
        const int unread = std::max(msg->getUnreadSize(), 0);
        if (unread > 0) {
            // Copied before skipping so the bytes can be logged; the skip leaves the message fully
            // consumed.
            const std::vector<uint8_t> rest = msg->copyUnreadBytes(unread);
            msg->skipBytes(static_cast<uint32_t>(unread));
            std::string listed;
            listed.reserve(rest.size() * 3);
            for (const uint8_t byte : rest)
                fmt::format_to(std::back_inserter(listed), "{:02x} ", byte);
            g_logger.warning("parseOpenWheelWindow: {} bytes restantes após parseOpenWheelWindow foram descartados",
                             unread);
            g_logger.warning("parseOpenWheelWindow: bytes descartados: {}", listed);
        }
    }
    g_logger.debug("parseOpenWheelWindow: player {}, canView {}, {} scrolls, {} active gems, {} revealed gems",
                   playerId, canView, scrollIds.size(), activeGems.size(), revealedGems.size());
    // Scripts receive every parsed value in wire order, followed by a constant 0.
    tellGameScripts("onDestinyWheel", playerId, canView, changeState, vocationId, points, extraPoints, slotPoints,
                    scrollIds, activeGems, revealedGems, basicUpgrades, supremeUpgrades, 0);
}

void ProtocolGame::sendOpenWheel(uint32_t playerId)
{
    auto msg = OutputMessage::create();
    msg->addU8(OpenWheel);
    msg->addU32(playerId);
    send(msg);
}

// Always writes 36 slot values: a vector of 10 sends its 10 values and then 26 zeros, and entries
// past the 36th are dropped. Then come the four gems in the fixed order green, red, aqua, purple,
// and a closing 0 byte.
void ProtocolGame::sendApplyWheelPoints(const std::vector<uint16_t>& points, uint16_t greenGem, uint16_t redGem,
                                        uint16_t aquaGem, uint16_t purpleGem)
{
    auto msg = OutputMessage::create();
    msg->addU8(ApplyWheelPoints);
    for (size_t slot = 0; slot < WheelSlots; ++slot)
        msg->addU16(slot < points.size() ? points[slot] : 0);
    for (const uint16_t gem : std::array{greenGem, redGem, aquaGem, purpleGem}) {
        if (gem == NoGem) {
            msg->addU8(0);
        } else {
            msg->addU8(1);
            msg->addU16(gem);
        }
    }
    msg->addU8(0);
    g_logger.debug("sendApplyWheelPoints: {} slot values, gems {} {} {} {}", points.size(), greenGem, redGem, aquaGem,
                   purpleGem);
    send(msg);
}

void ProtocolGame::sendWheelGemAction(uint8_t actionType, uint16_t parameter, uint8_t position)
{
    auto msg = OutputMessage::create();
    msg->addU8(WheelGemAction);
    msg->addU8(actionType);
    // A one-byte parameter keeps only its low 8 bits: with type 4, parameter 300 goes out as 44,
    // while type 2 sends 300 as two bytes.
    if (actionType == GemActionByteParameter || actionType >= GemActionWithPosition)
        msg->addU8(static_cast<uint8_t>(parameter));
    else
        msg->addU16(parameter);
    if (actionType == GemActionWithPosition)
        msg->addU8(position);
    g_logger.debug("sendWheelGemAction: type {}, parameter {}, position {}", actionType, parameter, position);
    send(msg);
}
