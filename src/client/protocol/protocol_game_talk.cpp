// Talk in both directions (server 0xAA, client 0x96) and the server's text messages (0xB4), whose message
// modes go through the version's wire-byte table.
#include <memory>
#include <string>

#include "client/map/animated_text.h"
#include "client/map/map.h"
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "client/world/message_modes.h"
#include "core/color.h"
#include "core/exception.h"
#include "core/logger.h"

namespace {

// When this feature is on, parseTalk reads a u32 statement id right after the opcode. When it is
// off, the id stays 0, and that also keeps the extra byte read at client version 1281 and later
// from happening.
constexpr Vtr::GameFeature GameMessageStatements = 45;
constexpr Vtr::GameFeature GameMessageLevel = 46;

constexpr uint8_t ClientTalk = 0x96;

// Modes 5, 15 and 48 carry a receiver name between the mode byte and the text. The channel modes
// 6, 7, 8 and 13 carry a u16 channel id instead, the same set that parseTalk reads a channel for.
bool namesReceiver(Vtr::MessageMode mode) { return mode == 5 || mode == 15 || mode == 48; }

bool namesChannel(Vtr::MessageMode mode) { return mode == 6 || mode == 7 || mode == 8 || mode == 13; }

// Draws the number as floating text at the position. The colour byte is taken as an index into the
// 216-colour cube.
void addValueText(uint64_t value, uint8_t color, const Position& position)
{
    g_map.addAnimatedText(std::make_shared<AnimatedText>(std::to_string(value), Color::fromCube216(color)), position);
}

} // namespace

void ProtocolGame::sendTalk(Vtr::MessageMode mode, uint16_t channelId, const std::string& receiver,
                            const std::string& message)
{
    // An empty message is dropped without any log entry.
    if (message.empty())
        return;
    // The check is >=, so a message of exactly MaxTalkLength characters is refused as well.
    if (message.size() >= MaxTalkLength) {
        g_logger.error("message too large");
        return;
    }
    const uint8_t wire = messageModeToWire(mode);
    // A 255 on the wire would be taken for some other mode, or drop the session.
    if (wire == NoMessageModeWire) {
        g_logger.error("ProtocolGame::sendTalk: message mode {} has no wire byte at protocol version {}", mode,
                       g_game.getProtocolVersion());
        return;
    }

    const auto msg = OutputMessage::create();
    msg->addU8(ClientTalk);
    msg->addU8(wire);
    // Modes that name neither a receiver nor a channel send only the mode byte and the text, so
    // receiver and channelId are ignored for them.
    if (namesReceiver(mode))
        msg->addString(receiver);
    else if (namesChannel(mode))
        msg->addU16(channelId);
    msg->addString(message);
    send(msg);
}

void ProtocolGame::parseTalk(const InputMessagePtr& msg)
{
    const uint32_t statementId = g_game.getFeature(GameMessageStatements) ? msg->getU32() : 0;
    const std::string name = g_game.formatCreatureNameText(msg->getString());
    // The extra byte exists only when a statement id was sent, it is non-zero, and the client
    // version is 1281 or later. Its value is discarded.
    if (statementId != 0 && g_game.getClientVersion() >= 1281)
        msg->getU8();
    const uint16_t level = g_game.getFeature(GameMessageLevel) ? msg->getU16() : 0;
    const uint8_t wire = msg->getU8();
    const Vtr::MessageMode mode = messageModeFromWire(wire);

    uint16_t channelId = 0;
    Position position;
    // The mode decides which field sits before the text: a position for spoken modes, a u16
    // channel, a discarded u32 for mode 47, or nothing. Any other mode throws with the raw wire
    // byte before the text is read.
    switch (mode) {
    case 1: case 2: case 3: case 9: case 11: case 34: case 35: case 43: case 44: case 51: case 56:
        position = getPosition(msg);
        break;
    case 6: case 7: case 8: case 13:
        channelId = msg->getU16();
        break;
    case 47:
        msg->getU32();
        break;
    case 4: case 5: case 10: case 12: case 14: case 48: case 49:
        break;
    default:
        throw stdext::exception("ProtocolGame::parseTalk: unknown message mode {}", wire);
    }
    const std::string text = msg->getString();
    // For modes that carry no position or channel, the default Position and a channel id of 0 are
    // passed on.
    g_game.processTalk(name, level, mode, text, channelId, position);
}

void ProtocolGame::parseTextMessage(const InputMessagePtr& msg)
{
    const uint8_t wire = msg->getU8();
    const Vtr::MessageMode mode = messageModeFromWire(wire);
    g_logger.debug("[ProtocolGame::parseTextMessage] code: {}, mode: {}", wire, mode);

    std::string text;
    switch (mode) {
    // Modes 6 and 31 to 33 carry a u16 ahead of the text, which is read and dropped.
    case 6:
    case 31: case 32: case 33:
        msg->getU16();
        text = msg->getString();
        break;
    // These modes carry two values, each with its own colour. A value of 0 is not shown. The text
    // is read before any animated text is added.
    case 21: case 22: case 25: {
        const Position position = getPosition(msg);
        const uint32_t first = msg->getU32();
        const uint8_t firstColor = msg->getU8();
        const uint32_t second = msg->getU32();
        const uint8_t secondColor = msg->getU8();
        text = msg->getString();
        if (first != 0)
            addValueText(first, firstColor, position);
        if (second != 0)
            addValueText(second, secondColor, position);
        break;
    }
    case 23: case 26: case 41: {
        const Position position = getPosition(msg);
        const uint32_t value = msg->getU32();
        const uint8_t color = msg->getU8();
        text = msg->getString();
        addValueText(value, color, position);
        break;
    }
    case 24: case 27: {
        const Position position = getPosition(msg);
        // The value is a u64 from client version 1332 on and a u32 before that, so the wire width
        // depends on the version.
        const uint64_t value = g_game.getClientVersion() >= 1332 ? msg->getU64() : msg->getU32();
        const uint8_t color = msg->getU8();
        text = msg->getString();
        addValueText(value, color, position);
        break;
    }
    // Unlike parseTalk, every other unlisted mode here is accepted and read as plain text. Only
    // the mode with no wire mapping throws.
    case NoMessageMode:
        throw stdext::exception("ProtocolGame::parseTextMessage: unknown message mode {}", wire);
    default:
        text = msg->getString();
        break;
    }
    g_game.processTextMessage(mode, text);
}
