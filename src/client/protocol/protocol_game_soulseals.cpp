// Soulseals: the creature races with their soulseal points, marked done as the server lists them, and the
// request to fight one.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "client/world/soulseal_records.h"
#include "lua/lua_value_casts.h"
#include "net/input_message.h"
#include "net/output_message.h"

namespace {

constexpr uint8_t SoulsealFight = 0xBA;
constexpr Vtr::GameFeature GameSoulseals = 134;
// Size of one race id in the newer layout.
constexpr uint64_t SoulsealRaceIdSize = 2;
// The older layout's entries: a u16 and a u8; then a u8, a u8 and four u16.
constexpr uint64_t OldRaceEntrySize = 3;
constexpr uint64_t OldSecondEntrySize = 10;
// Points grow by 10 per category step: category 0 gives 10, and category 2 gives 30.
constexpr uint32_t SoulsealPointsPerCategory = 10;
// Race ids outside 1 to 65535 do not fit the u16 sent back to the server, so those races are left
// out.
constexpr uint32_t MaxRaceId = 0xFFFF;

} // namespace

void ProtocolGame::parseSoulsealsData(const InputMessagePtr& msg)
{
    if (!g_game.getFeature(GameSoulseals)) {
        // Older layout: both lists are skipped by their fixed sizes. For example, 4 entries skip
        // 12 bytes and 2 second entries skip 20.
        const uint16_t count = msg->getU16();
        requireEntries(*msg, count, OldRaceEntrySize);
        msg->skipBytes(static_cast<uint32_t>(count * OldRaceEntrySize));
        const uint8_t secondCount = msg->getU8();
        requireEntries(*msg, secondCount, OldSecondEntrySize);
        msg->skipBytes(static_cast<uint32_t>(secondCount * OldSecondEntrySize));
        return;
    }
    const uint16_t count = msg->getU16();
    requireEntries(*msg, count, SoulsealRaceIdSize);
    // The race list is built only for a handler.
    if (!gameScriptsListen("onSoulsealsData")) {
        msg->skipBytes(static_cast<uint32_t>(count * SoulsealRaceIdSize));
        // Even without a handler, tellGameScripts is called, with an empty list.
        tellGameScripts("onSoulsealsData", std::vector<SoulsealEntry>{});
        return;
    }
    std::set<uint16_t> doneRaces;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t raceId = msg->getU16();
        // Id 0 is not recorded, and the set drops duplicate ids.
        if (raceId != 0)
            doneRaces.insert(raceId);
    }
    tellGameScripts("onSoulsealsData", getSoulsealRaces(std::move(doneRaces)));
}

std::vector<SoulsealEntry> ProtocolGame::getSoulsealRaces(std::set<uint16_t> doneRaces) const
{
    std::vector<SoulsealEntry> entries;
    // Races from g_things come first, in their stored order. erase both tests whether a race is
    // done and removes it, so the second loop sees only listed ids that matched no eligible race.
    for (const RaceType& race : g_things.getRaces()) {
        if (!race.hasCategory || race.boss || race.raceId < 1 || race.raceId > MaxRaceId)
            continue;
        const auto raceId = static_cast<uint16_t>(race.raceId);
        entries.push_back(makeSoulsealRace(race, raceId, doneRaces.erase(raceId) > 0));
    }
    // Listed races that are not eligible (bosses, races without category or record) still count as done.
    for (const uint16_t raceId : doneRaces)
        entries.push_back(makeSoulsealRace(g_things.getRaceData(raceId), raceId, true));
    return entries;
}

SoulsealEntry ProtocolGame::makeSoulsealRace(const RaceType& race, uint16_t raceId, bool done) const
{
    SoulsealEntry entry;
    // A race without a name shows its id as text.
    entry.name = race.name.empty() ? std::to_string(raceId) : race.name;
    entry.raceId = raceId;
    if (race.hasCategory) {
        // The sum is computed in 64 bits and then clamped. Category 6553 gives 65540, which is
        // stored as 65535. The category itself is clamped to 255.
        const uint64_t points = (static_cast<uint64_t>(race.category) + 1) * SoulsealPointsPerCategory;
        entry.soulsealPoints = static_cast<uint16_t>(std::min<uint64_t>(points, 0xFFFF));
        entry.category = static_cast<uint8_t>(std::min<uint32_t>(race.category, 0xFF));
    }
    entry.done = done;
    entry.outfit = race.outfit;
    return entry;
}

void ProtocolGame::sendSoulsealFightAction(uint16_t raceId)
{
    // Race id 0 is never sent.
    if (raceId == 0)
        return;
    auto msg = OutputMessage::create();
    msg->addU8(SoulsealFight);
    msg->addU16(raceId);
    send(msg);
}
