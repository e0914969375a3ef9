// The highscores window: one page of a ranking with its filter lists, and the page request.
#include <string>
#include <tuple>
#include <vector>

#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

constexpr uint8_t RequestHighscoreOpcode = 0xB1;

// u32 id and an empty name; u8 id and an empty name.
constexpr uint64_t MinWorldSize = 6;
constexpr uint64_t MinCategorySize = 3;
// u32, three empty strings, u8, u16, u8, u64.
constexpr uint64_t MinHighscoreEntrySize = 22;

} // namespace

void ProtocolGame::parseHighscores(const InputMessagePtr& msg)
{
    // A nonzero first byte makes the parser return at once, with the rest of the record left
    // unread.
    if (msg->getU8() != 0)
        return;
    // This byte is read and dropped. Every read advances the message, so discarded reads like this
    // must stay or all later fields shift.
    msg->getU8();
    const std::string first = msg->getString();
    const std::string second = msg->getString();
    const uint8_t firstByte = msg->getU8();
    const uint8_t secondByte = msg->getU8();

    // The first world is always on the wire, even with a count of 0, and is not listed.
    const uint8_t worldCount = msg->getU8();
    msg->getU32();
    msg->getString();
    // Worked number: a count of 3 is the unlisted first world plus 2 listed ones. Counts of 0 and
    // 1 both list no world, because the first world was already read above.
    const uint8_t listedWorlds = worldCount > 1 ? worldCount - 1 : 0;
    // The count and the smallest world size go to requireEntries before reserve is called, so the
    // check comes ahead of any allocation for the list.
    requireEntries(*msg, listedWorlds, MinWorldSize);
    std::vector<std::tuple<uint32_t, std::string>> worlds;
    worlds.reserve(listedWorlds);
    // The id is read into a local before emplace_back. The order in which C++ evaluates function
    // arguments is unspecified, so reading both inside the call could take the name before the id.
    for (uint8_t i = 0; i < listedWorlds; ++i) {
        const uint32_t id = msg->getU32();
        worlds.emplace_back(id, msg->getString());
    }

    // This u32 between the world list and the category count is dropped.
    msg->getU32();
    const uint8_t categoryCount = msg->getU8();
    requireEntries(*msg, categoryCount, MinCategorySize);
    std::vector<std::tuple<uint8_t, std::string>> categories;
    categories.reserve(categoryCount);
    for (uint8_t i = 0; i < categoryCount; ++i) {
        const uint8_t id = msg->getU8();
        categories.emplace_back(id, msg->getString());
    }

    // This byte before the two page numbers is dropped.
    msg->getU8();
    const uint16_t firstPage = msg->getU16();
    const uint16_t secondPage = msg->getU16();

    const uint8_t entryCount = msg->getU8();
    // Worked number for the 22-byte minimum: u32 4, three empty strings 2 each for 6, u8 1, u16 2,
    // u8 1 and u64 8.
    requireEntries(*msg, entryCount, MinHighscoreEntrySize);
    std::vector<Game::HighscoreEntry> entries;
    entries.reserve(entryCount);
    for (uint8_t i = 0; i < entryCount; ++i) {
        // Each field is read into its own local, in wire order, for the same argument-order reason
        // as the world list.
        const uint32_t place = msg->getU32();
        std::string name = msg->getString();
        std::string title = msg->getString();
        const uint8_t vocation = msg->getU8();
        std::string world = msg->getString();
        const uint16_t level = msg->getU16();
        const uint8_t highlight = msg->getU8();
        const uint64_t points = msg->getU64();
        entries.emplace_back(place, std::move(name), std::move(title), vocation, std::move(world), level, highlight,
                             points);
    }

    // These three bytes before the timestamp are read and dropped.
    msg->getU8();
    msg->getU8();
    msg->getU8();
    const uint32_t timestamp = msg->getU32();
    g_game.processHighscores(first, second, firstByte, secondByte, worlds, categories, firstPage, secondPage, entries,
                             timestamp);
}

// Writes the opcode and then the parameters in declared order: a and b as u8, c as u32, world as a
// string, d and e as u8, f as u16 and g as u8.
void ProtocolGame::sendRequestHighscore(uint8_t a, uint8_t b, uint32_t c, const std::string& world, uint8_t d,
                                        uint8_t e, uint16_t f, uint8_t g)
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestHighscoreOpcode);
    msg->addU8(a);
    msg->addU8(b);
    msg->addU32(c);
    msg->addString(world);
    msg->addU8(d);
    msg->addU8(e);
    msg->addU16(f);
    msg->addU8(g);
    send(msg);
}

void Game::processHighscores(const std::string& first, const std::string& second, uint8_t firstByte,
                             uint8_t secondByte, const std::vector<std::tuple<uint32_t, std::string>>& worlds,
                             const std::vector<std::tuple<uint8_t, std::string>>& categories, uint16_t firstPage,
                             uint16_t secondPage, const std::vector<HighscoreEntry>& entries, uint32_t timestamp)
{
    // Passes every parsed field unchanged to the game scripts' onProcessHighscores.
    tellGameScripts("onProcessHighscores", first, second, firstByte, secondByte, worlds, categories, firstPage,
                    secondPage, entries, timestamp);
}

void Game::requestHighscore(uint8_t a, uint8_t b, uint32_t c, const std::string& world, uint8_t d, uint8_t e,
                            uint16_t f, uint8_t g)
{
    // When canPerformGameAction refuses, nothing is sent and nothing is queued.
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestHighscore(a, b, c, world, d, e, f, g);
}
