// The quest log, quest lines and the quest tracker on the wire.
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

// Decodes the quest log, quest line and quest tracker records and builds the three quest requests.
// The Game methods at the end pass parsed lists to the scripts and send a request only when
// canPerformGameAction allows it. Layouts change at client version 1200, when quest line missions
// gain a u16 id, and at 1410, when tracker entries gain a second id and the tracker request gains
// three trailing bytes. Each minimum entry size below must match the smallest encoding read by the
// loop that uses it.
constexpr uint16_t QuestLineIdVersion = 1200;
constexpr uint16_t TrackerSecondIdVersion = 1410;
// The count is one byte: longer lists are cut.
constexpr size_t MaxTrackedQuests = 255;

enum QuestOpcode : uint8_t
{
    QuestTracker = 0xD0,
    QuestLog = 0xF0,
    QuestLine = 0xF1,
};

enum TrackerKind : uint8_t
{
    TrackerUpdate = 0,
    TrackerWhole = 1,
};

// The smallest quest entry: u16 id, an empty string, a bool.
constexpr uint64_t MinQuestSize = 5;
// The smallest quest line entry: two empty strings.
constexpr uint64_t MinQuestLineEntrySize = 4;
// The smallest tracked mission: u16 id and three empty strings.
constexpr uint64_t MinTrackedMissionSize = 8;

} // namespace

void ProtocolGame::parseQuestLog(const InputMessagePtr& msg)
{
    const uint16_t count = msg->getU16();
    requireEntries(*msg, count, MinQuestSize);
    std::vector<std::tuple<uint16_t, std::string, bool>> quests;
    quests.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t id = msg->getU16();
        std::string name = msg->getString();
        // Any nonzero byte marks the quest as completed.
        const bool completed = msg->getU8() != 0;
        quests.emplace_back(id, std::move(name), completed);
    }
    g_game.processQuestLog(quests);
}

void ProtocolGame::parseQuestLine(const InputMessagePtr& msg)
{
    const uint16_t questId = msg->getU16();
    const uint8_t count = msg->getU8();
    const bool withIds = g_game.getClientVersion() >= QuestLineIdVersion;
    // The minimum entry is two empty strings, plus the 2-byte id from version 1200.
    requireEntries(*msg, count, MinQuestLineEntrySize + (withIds ? 2 : 0));
    std::vector<std::tuple<std::string, std::string, uint16_t>> missions;
    missions.reserve(count);
    for (uint8_t i = 0; i < count; ++i) {
        // Before 1200 every mission gets id 0.
        const uint16_t id = withIds ? msg->getU16() : 0;
        std::string first = msg->getString();
        std::string second = msg->getString();
        // The tuple puts the id last, after both strings, even though it comes first on the wire.
        missions.emplace_back(std::move(first), std::move(second), id);
    }
    g_game.processQuestLine(questId, missions);
}

void ProtocolGame::parseQuestTracker(const InputMessagePtr& msg)
{
    const bool newer = g_game.getClientVersion() >= TrackerSecondIdVersion;
    const uint8_t kind = msg->getU8();
    if (kind == TrackerWhole) {
        const uint8_t value = msg->getU8();
        const uint8_t count = msg->getU8();
        // The minimum tracked entry grows by the extra u16 id from 1410.
        requireEntries(*msg, count, MinTrackedMissionSize + (newer ? 2 : 0));
        std::vector<std::tuple<uint16_t, uint16_t, std::string, std::string, std::string>> missions;
        missions.reserve(count);
        for (uint8_t i = 0; i < count; ++i) {
            // The wire sends the second id first and then, from 1410, the first id. The tuple
            // stores the first id first, and before 1410 that id is 0.
            const uint16_t secondId = msg->getU16();
            const uint16_t firstId = newer ? msg->getU16() : 0;
            std::string a = msg->getString();
            std::string b = msg->getString();
            std::string c = msg->getString();
            missions.emplace_back(firstId, secondId, std::move(a), std::move(b), std::move(c));
        }
        tellGameScripts("onQuestTracker", value, missions);
    } else if (kind == TrackerUpdate) {
        // From 1410 the update carries a leading id and an extra string; older versions pass 0 and
        // an empty string. Kinds other than 0 and 1 read nothing more.
        const uint16_t first = newer ? msg->getU16() : 0;
        const uint16_t second = msg->getU16();
        const std::string third = newer ? msg->getString() : std::string();
        const std::string fourth = msg->getString();
        const std::string fifth = msg->getString();
        tellGameScripts("onUpdateQuestTracker", first, second, third, fourth, fifth);
    }
}

void ProtocolGame::sendRequestQuestLog()
{
    auto msg = OutputMessage::create();
    msg->addU8(QuestLog);
    send(msg);
}

void ProtocolGame::sendRequestQuestLine(uint16_t questId)
{
    auto msg = OutputMessage::create();
    msg->addU8(QuestLine);
    msg->addU16(questId);
    send(msg);
}

void ProtocolGame::sendRequestTrackerQuestLog(const std::vector<uint16_t>& questIds, uint8_t first, uint8_t second,
                                              uint8_t third)
{
    auto msg = OutputMessage::create();
    msg->addU8(QuestTracker);
    // A list of more than 255 ids sends only the first 255, and the count byte matches.
    const size_t count = std::min(questIds.size(), MaxTrackedQuests);
    msg->addU8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i)
        msg->addU16(questIds[i]);
    // The three trailing bytes are sent only from 1410; older servers do not receive them.
    if (g_game.getClientVersion() >= TrackerSecondIdVersion) {
        msg->addU8(first);
        msg->addU8(second);
        msg->addU8(third);
    }
    send(msg);
}

void Game::processQuestLog(const std::vector<std::tuple<uint16_t, std::string, bool>>& quests)
{
    tellGameScripts("onQuestLog", quests);
}

void Game::processQuestLine(uint16_t questId,
                            const std::vector<std::tuple<std::string, std::string, uint16_t>>& missions)
{
    tellGameScripts("onQuestLine", questId, missions);
}

void Game::requestQuestLog()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestQuestLog();
}

void Game::requestQuestLine(uint16_t questId)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestQuestLine(questId);
}

void Game::sendRequestTrackerQuestLog(const std::vector<uint16_t>& questIds, bool first, bool second, uint8_t third)
{
    if (!canPerformGameAction())
        return;
    // The two flags go out as 1 or 0.
    m_protocolGame->sendRequestTrackerQuestLog(questIds, first ? 1 : 0, second ? 1 : 0, third);
}
