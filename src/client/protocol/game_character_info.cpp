// The game's side of the cyclopedia character window and the inspection window: the pages told to the
// scripts, and the scripts' requests.
#include <string>
#include <tuple>
#include <vector>

#include "client/protocol/protocol_game.h"
#include "client/world/cyclopedia_character_records.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "client/world/world_lua_values.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"

// The general stats record, its skill rows and the byte/word pairs are handed to the scripts
// unchanged. Game keeps none of the character pages.
void Game::processCyclopediaCharacterGeneralStats(const CyclopediaCharacterGeneralStats& stats, const U16Rows& skills,
                                                  const std::vector<std::tuple<uint8_t, uint16_t>>& pairs)
{
    tellGameScripts("onParseCyclopediaCharacterGeneralStats", stats, skills, pairs);
}

// Seven arguments are forwarded positionally: the record, a double, two row tables, a value list,
// then the u8/u16 and the u16/u16 pair lists. Handlers depend on this order, so a signature change
// must be matched in the scripts.
void Game::processCyclopediaCharacterCombatStats(const CyclopediaCharacterCombatStats& stats, double value,
                                                 const U16Rows& skills, const U16Rows& moreSkills,
                                                 const std::vector<uint16_t>& values,
                                                 const std::vector<std::tuple<uint8_t, uint16_t>>& bytePairs,
                                                 const std::vector<std::tuple<uint16_t, uint16_t>>& wordPairs)
{
    tellGameScripts("onParseCyclopediaCharacterCombatStats", stats, value, skills, moreSkills, values, bytePairs,
                    wordPairs);
}

// Deaths and kills travel under separate events, so a page handler listens for only the one it
// shows.
void Game::processCyclopediaCharacterRecentDeaths(const std::vector<RecentDeathEntry>& deaths)
{
    tellGameScripts("onCyclopediaCharacterRecentDeaths", deaths);
}

void Game::processCyclopediaCharacterRecentKills(const std::vector<RecentKillEntry>& kills)
{
    tellGameScripts("onCyclopediaCharacterRecentKills", kills);
}

void Game::processCyclopediaCharacterItemSummary(const CyclopediaCharacterItemSummary& summary)
{
    tellGameScripts("onUpdateCyclopediaCharacterItemSummary", summary);
}

// The colors, outfit, mount and familiar lists go out in that order. The familiars reuse the plain
// outfit entry type.
void Game::processCyclopediaCharacterAppearances(const LookColors& colors, const std::vector<OutfitAddonEntry>& outfits,
                                                 const std::vector<MountEntry>& mounts,
                                                 const std::vector<OutfitEntry>& familiars)
{
    tellGameScripts("onParseCyclopediaCharacterAppearances", colors, outfits, mounts, familiars);
}

void Game::processCyclopediaCharacterInspection(const CharacterInspection& inspection)
{
    tellGameScripts("onParseCyclopediaCharacterInspection", inspection);
}

// The script event is "onParseCyclopediaCharacterBadges", which does not follow the method name.
// The three leading bytes and the text precede the id/name badge list.
void Game::processCyclopediaCharacterGeneralStatsBadge(uint8_t first, uint8_t second, uint8_t third,
                                                       const std::string& text,
                                                       const std::vector<std::tuple<uint32_t, std::string>>& badges)
{
    tellGameScripts("onParseCyclopediaCharacterBadges", first, second, third, text, badges);
}

void Game::processCyclopediaCharacterOffenceStats(const CyclopediaCharacterOffenceStats& stats)
{
    tellGameScripts("onCyclopediaCharacterOffenceStats", stats);
}

void Game::processCyclopediaCharacterDefenceStats(const CyclopediaCharacterDefenceStats& stats)
{
    tellGameScripts("onCyclopediaCharacterDefenceStats", stats);
}

void Game::processCyclopediaCharacterMiscStats(const CyclopediaCharacterMiscStats& stats)
{
    tellGameScripts("onCyclopediaCharacterMiscStats", stats);
}

// Item details use the same pattern: no state is stored, only the script event.
void Game::processItemDetail(const ItemDetail& detail) { tellGameScripts("onParseItemDetail", detail); }

// Inspection by map position goes through the action guard. The position is sent as given, without
// checking that anything lies there.
void Game::inspectionNormalObject(const Position& position)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendInspectionNormalObject(position);
}

// Kind, id and count are forwarded unchanged, with no checks.
void Game::inspectionObject(uint8_t kind, uint16_t id, uint8_t count)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendInspectionObject(kind, id, count);
}

void Game::inspectCharacter(uint32_t creatureId, uint8_t kind)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendInspectCharacter(creatureId, kind);
}

// The player id, info type, entries per page and page number reach the sender without range
// checks. A page past the end is left for the server to answer.
void Game::requestCharacterInfo(uint32_t playerId, uint8_t infoType, uint16_t entriesPerPage, uint16_t page)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestCharacterInfo(playerId, infoType, entriesPerPage, page);
}

// The house auction action and its two u32 values, u64 value and text go out as given. This sits
// here only because it shares the guard-then-send pattern.
void Game::sendCyclopediaHouseAuction(uint8_t action, uint32_t first, uint32_t second, uint64_t value,
                                      const std::string& text)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendCyclopediaHouseAuction(action, first, second, value, text);
}
