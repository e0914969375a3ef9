// Channels and dialogs: a list of 100 channels, two opened channels, an NPC chat window with 50 NPCs and 100
// buttons, a text to edit and a modal dialog with 100 buttons and 100 choices.
#include <string>
#include <vector>

#include "record_stream/record_stream.h"

namespace {

constexpr uint16_t PlainItemId = 100;

struct Channel
{
    uint16_t id;
    std::string name;
};

struct Option
{
    uint8_t id;
    std::string text;
};

struct EditText
{
    uint32_t id;
    uint16_t itemId;
    uint16_t maxLength;
    std::string text;
    std::string writer;
};

struct ModalDialog
{
    uint32_t id;
    std::string title;
    std::string message;
    uint8_t enterButton;
    uint8_t escapeButton;
    bool priority;
};

// Each option is written as text then id, the reverse of the NPC buttons in write.
void writeOptions(Bytes& bytes, const std::string& prefix)
{
    bytes.u8(100);
    for (int i = 0; i < 100; ++i)
        bytes.str(prefix + std::to_string(i)).u8(static_cast<uint8_t>(i));
}

void write(Bytes& bytes)
{
    // 100 channels of u16 id and name follow.
    bytes.u8(0xAB).u8(100);
    for (int i = 0; i < 100; ++i)
        bytes.u16(static_cast<uint16_t>(i)).str("Channel " + std::to_string(i));
    // Two single-channel records follow, each a type byte, u16 id and name; reference reads them
    // in one loop of two.
    bytes.u8(0xAC).u16(7).str("Trade");
    bytes.u8(0xB2).u16(300).str("Bench's channel");
    // The byte 0 after 0x1C is read and ignored; then 50 NPC ids from 0x80000000 upward.
    bytes.u8(0x1C).u8(0).u8(50);
    for (int i = 0; i < 50; ++i)
        bytes.u32(0x80000000u + static_cast<uint32_t>(i));
    bytes.u8(100);
    // NPC buttons put the id before the text, so reference reads them inline instead of through
    // readOptions.
    for (int i = 0; i < 100; ++i)
        bytes.u8(static_cast<uint8_t>(i)).str("Button " + std::to_string(i));
    bytes.u8(0x96).u32(12).u16(PlainItemId).u16(1000).str("Dear diary, the bench ran again today.").str("Bench").u8(0);
    bytes.u8(0xFA).u32(99).str("Choose").str("Pick one of the many choices below.");
    writeOptions(bytes, "Button ");
    writeOptions(bytes, "Choice ");
    // Escape button 1, enter button 2, then the priority flag.
    bytes.u8(1).u8(2).u8(1);
}

// Appends to the caller's list, so both dialog lists land in the same vector as the NPC buttons.
void readOptions(ReferenceReader& reader, std::vector<Option>& options)
{
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        std::string text = reader.str();
        options.push_back({reader.u8(), std::move(text)});
    }
}

// Returns 102 channels + 50 NPC ids + 300 options (100 NPC buttons plus two dialog lists of 100) +
// 2, where the 2 counts the single edit text and dialog.
size_t reference(ReferenceReader& reader)
{
    static std::vector<Channel> channels;
    static std::vector<uint32_t> npcIds;
    static std::vector<Option> options;
    static EditText editText;
    static ModalDialog dialog;
    channels.clear();
    npcIds.clear();
    options.clear();

    reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint16_t id = reader.u16();
        channels.push_back({id, reader.str()});
    }
    for (int opened = 0; opened < 2; ++opened) {
        reader.u8();
        // The id goes into a local so it is read before the name.
        const uint16_t id = reader.u16();
        channels.push_back({id, reader.str()});
    }

    reader.u8();
    reader.u8();
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i)
        npcIds.push_back(reader.u32());
    for (uint8_t count = reader.u8(), i = 0; i < count; ++i) {
        const uint8_t id = reader.u8();
        options.push_back({id, reader.str()});
    }

    reader.u8();
    editText.id = reader.u32();
    editText.itemId = reader.u16();
    editText.maxLength = reader.u16();
    editText.text = reader.str();
    editText.writer = reader.str();
    // Drops the trailing byte 0 of the edit text record.
    reader.u8();

    reader.u8();
    dialog.id = reader.u32();
    dialog.title = reader.str();
    dialog.message = reader.str();
    readOptions(reader, options);
    readOptions(reader, options);
    // The escape button comes first on the wire, before the enter button.
    dialog.escapeButton = reader.u8();
    dialog.enterButton = reader.u8();
    dialog.priority = reader.boolean();
    return channels.size() + npcIds.size() + options.size() + 2;
}

} // namespace

RecordStreamSegment channelRecordSegment()
{
    return {"AB AC B2 1C 96 FA", {}, write, reference};
}
