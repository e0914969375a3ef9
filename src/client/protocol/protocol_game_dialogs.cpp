// The server's dialogs on the wire (text editing, modal dialogs) and the client's answers to them, the typing
// flag, and rule-violation, bug and debug reports.
#include <string>
#include <tuple>
#include <vector>

#include "client/map/item.h"
#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

// Gates the trailing date string read by parseEditText.
constexpr Vtr::GameFeature GameWritableDate = 51;

// Client opcodes except EditText, EditList and AnswerModalDialog carry no id; the two
// rule-violation ones carry one string.
enum DialogOpcode : uint8_t
{
    Typing = 0x38,
    EditText = 0x89,
    EditList = 0x8A,
    OpenRuleViolation = 0x9B,
    CloseRuleViolation = 0x9C,
    CancelRuleViolation = 0x9D,
    BugReport = 0xE6,
    RuleViolation = 0xE7,
    DebugReport = 0xE8,
    AnswerModalDialog = 0xF9,
};

// Edit text carries a whole item record from here (or with feature 101) instead of a bare id.
constexpr uint16_t EditTextItemRecordVersion = 1010;
// From this version a byte after the writer is consumed and ignored.
constexpr uint16_t EditTextTrailingByteVersion = 1281;
// The first button id names the escape button from here; before, the enter button.
constexpr uint16_t ModalEscapeFirstVersion = 971;
// The bug report carries its kind from the next protocol version.
constexpr uint16_t BugReportPlainVersion = 1000;
// Sent before the comment when the protocol version allows a kind byte.
constexpr uint8_t BugReportKindComment = 3;

// An empty text and the u8 id.
constexpr uint64_t MinDialogOptionSize = 3;

// Each option is the text then its id on the wire, stored as an id and text pair; the list is
// preceded by its one-byte count.
Game::DialogOptions readDialogOptions(InputMessage& msg)
{
    const uint8_t count = msg.getU8();
    requireEntries(msg, count, MinDialogOptionSize);
    Game::DialogOptions options;
    options.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        std::string text = msg.getString();
        const uint8_t id = msg.getU8();
        options.emplace_back(id, std::move(text));
    }
    return options;
}

// Writes the opcode and one string; used by the rule-violation messages that carry only a name.
void sendDialogText(ProtocolGame& protocol, uint8_t opcode, const std::string& text)
{
    auto msg = OutputMessage::create();
    msg->addU8(opcode);
    msg->addString(text);
    protocol.send(msg);
}

} // namespace

void ProtocolGame::parseEditText(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    uint16_t itemId = 0;
    // A null item from getItem leaves itemId 0 instead of failing.
    if (g_game.getClientVersion() >= EditTextItemRecordVersion || g_game.getFeature(GameItemShader)) {
        if (const ItemPtr item = getItem(msg))
            itemId = item->getId();
    } else {
        itemId = msg->getU16();
    }
    const uint16_t maxLength = msg->getU16();
    const std::string text = msg->getString();
    const std::string writer = msg->getString();
    if (g_game.getClientVersion() >= EditTextTrailingByteVersion)
        msg->getU8();
    // Without the feature no date is read and an empty string is passed on.
    const std::string date = g_game.getFeature(GameWritableDate) ? msg->getString() : std::string();
    g_game.processEditText(id, itemId, maxLength, text, writer, date);
}

void ProtocolGame::parseModalDialog(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const std::string title = msg->getString();
    const std::string message = msg->getString();
    const Game::DialogOptions buttons = readDialogOptions(*msg);
    const Game::DialogOptions choices = readDialogOptions(*msg);
    // The two button ids arrive before the priority byte; their meaning flips at
    // ModalEscapeFirstVersion, e.g. at version 1000 first is the escape button and second the
    // enter button.
    const uint8_t first = msg->getU8();
    const uint8_t second = msg->getU8();
    const bool escapeFirst = g_game.getClientVersion() >= ModalEscapeFirstVersion;
    const uint8_t enterButton = escapeFirst ? second : first;
    const uint8_t escapeButton = escapeFirst ? first : second;
    // Any non-zero byte marks the dialog as priority.
    const bool priority = msg->getU8() != 0;
    g_game.processModalDialog(id, title, message, buttons, enterButton, escapeButton, choices, priority);
}

void ProtocolGame::sendEditText(uint32_t id, const std::string& text)
{
    auto msg = OutputMessage::create();
    msg->addU8(EditText);
    msg->addU32(id);
    msg->addString(text);
    send(msg);
}

void ProtocolGame::sendEditList(uint8_t listType, uint32_t id, const std::string& text)
{
    auto msg = OutputMessage::create();
    msg->addU8(EditList);
    msg->addU8(listType);
    msg->addU32(id);
    msg->addString(text);
    send(msg);
}

void ProtocolGame::sendAnswerModalDialog(uint32_t dialogId, uint8_t button, uint8_t choice)
{
    auto msg = OutputMessage::create();
    msg->addU8(AnswerModalDialog);
    msg->addU32(dialogId);
    msg->addU8(button);
    msg->addU8(choice);
    send(msg);
}

void ProtocolGame::sendTyping(bool typing)
{
    auto msg = OutputMessage::create();
    msg->addU8(Typing);
    // The flag goes out as a full byte, 1 or 0.
    msg->addU8(typing ? 1 : 0);
    send(msg);
}

void ProtocolGame::sendOpenRuleViolation(const std::string& reporter)
{
    sendDialogText(*this, OpenRuleViolation, reporter);
}

void ProtocolGame::sendCloseRuleViolation(const std::string& reporter)
{
    sendDialogText(*this, CloseRuleViolation, reporter);
}

void ProtocolGame::sendCancelRuleViolation()
{
    auto msg = OutputMessage::create();
    msg->addU8(CancelRuleViolation);
    send(msg);
}

void ProtocolGame::sendRuleViolation(const std::string& target, uint8_t reason, uint8_t action,
                                     const std::string& comment, const std::string& statement, uint16_t statementId,
                                     bool ipBanishment)
{
    auto msg = OutputMessage::create();
    msg->addU8(RuleViolation);
    msg->addString(target);
    msg->addU8(reason);
    msg->addU8(action);
    msg->addString(comment);
    msg->addString(statement);
    msg->addU16(statementId);
    msg->addU8(ipBanishment ? 1 : 0);
    send(msg);
}

void ProtocolGame::sendBugReport(const std::string& comment)
{
    auto msg = OutputMessage::create();
    msg->addU8(BugReport);
    // Uses the protocol version, not the client version, and a strict comparison, so at exactly
    // 1000 the comment is sent without a kind byte.
    if (g_game.getProtocolVersion() > BugReportPlainVersion)
        msg->addU8(BugReportKindComment);
    msg->addString(comment);
    send(msg);
}

void ProtocolGame::sendDebugReport(const std::string& first, const std::string& second, const std::string& third,
                                   const std::string& fourth)
{
    // Four strings in argument order after the opcode, with no count.
    auto msg = OutputMessage::create();
    msg->addU8(DebugReport);
    msg->addString(first);
    msg->addString(second);
    msg->addString(third);
    msg->addString(fourth);
    send(msg);
}
