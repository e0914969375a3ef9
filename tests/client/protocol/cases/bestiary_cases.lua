-- The bestiary: classes, the races of a class, monster pages, charms, the cyclopedia tracker and the window's
-- requests. "0300 416263" is the string "Abc"; the double "02 95000080" is 1.5 (150 at two decimals).

-- Monster 5 of class "Abc": 1000 kills, difficulties 10, 20, 30, difficulty 2, occurrence 3.
local MonsterHead = '0500 0300 416263'
local MonsterCounts = 'E8030000 0A00 1400 1E00 02 03'
-- Item 100 (difficulty 1, no event, "Abc", 5 pieces) and an entry without an item.
local TwoLoot = '02  6400 01 00 0300 416263 05  0000 02 01'
local LootItems = {
    { itemId = 100, diffculty = 1, specialEvent = 0, name = 'Abc', amount = 5 },
    { itemId = 0, diffculty = 2, specialEvent = 1, name = '', amount = 0 },
}
-- Charm value 25, attack mode 1, a dropped byte, health 100000, experience 2^32 - 1, speed 110, armor 20.
local Statistics = '1900 01 00 A0860100 FFFFFFFF 6E00 1400 02 95000080'
-- Elements 0..3 with 100..103 and the location "Abc".
local Combat = '04  00 6400 01 6500 02 6600 03 6700  0100 0300 416263'

local function monster(level, extra)
    local page = {
        id = 5, class = 'Abc', currentLevel = level, AnimusMasteryPoints = 0, AnimusMasteryBonus = 0,
        killCounter = 1000, thirdDifficulty = 10, secondUnlock = 20, lastProgressKillCount = 30, difficulty = 2,
        ocorrence = 3, loot = {},
    }
    for key, value in pairs(extra or {}) do page[key] = value end
    return page
end

local StatisticKeys = { charmValue = 25, attackMode = 1, maxHealth = 100000, experience = 4294967295, speed = 110,
                        armor = 20, mitigation = 1.5 }
local function withStatistics(extra)
    local keys = {}
    for key, value in pairs(StatisticKeys) do keys[key] = value end
    for key, value in pairs(extra or {}) do keys[key] = value end
    return keys
end

local function charm(fields)
    local entry = { id = 0, name = '', description = '', unlockPrice = 0, unlocked = false, asignedStatus = false,
                    raceId = 0, removeRuneCost = 0, availableCharmSlots = 0, tier = 0 }
    for key, value in pairs(fields) do entry[key] = value end
    return entry
end

return {
    server = {
        { name = 'Classes', protocol = 1098, bytes = 'D5 0200  0300 416263 0A00 0500  0100 42 0000 0000', left = '9A',
          events = { { 'onParseBestiaryRaces', { { race = 0, bestClass = 'Abc', count = 10, unlockedCount = 5 },
                                                 { race = 1, bestClass = 'B', count = 0, unlockedCount = 0 } } } } },
        { name = 'NoClasses', protocol = 1098, bytes = 'D5 0000', left = '9A',
          events = { { 'onParseBestiaryRaces', {} } } },
        { name = 'ClassCountThatCannotFit', protocol = 1098, bytes = 'D5 FFFF 0000 0000 0000', fails = true },

        -- A race at level 0 has no occurrence byte.
        { name = 'RacesBefore1340', protocol = 1339, bytes = 'D6 0300 416263 0200  0500 02 03  0600 00', left = '9A',
          events = { { 'onParseBestiaryOverview', 'Abc',
                       { { id = 5, currentLevel = 2, occurrence = 3, creatureAnimusMasteryBonus = 0 },
                         { id = 6, currentLevel = 0, occurrence = 0, creatureAnimusMasteryBonus = 0 } }, 0 } } },
        { name = 'RacesFrom1340', protocol = 1340,
          bytes = 'D6 0300 416263 0200  0500 02 03 0700  0600 00 0800  0900', left = '9A',
          events = { { 'onParseBestiaryOverview', 'Abc',
                       { { id = 5, currentLevel = 2, occurrence = 3, creatureAnimusMasteryBonus = 7 },
                         { id = 6, currentLevel = 0, occurrence = 0, creatureAnimusMasteryBonus = 8 } }, 9 } } },
        { name = 'RaceCountThatCannotFit', protocol = 1340, bytes = 'D6 0000 FFFF 0500 00', fails = true },

        { name = 'MonsterLevel1Before1340', protocol = 1339,
          bytes = 'D7 ' .. MonsterHead .. ' 01 ' .. MonsterCounts .. ' ' .. TwoLoot, left = '9A',
          events = { { 'onUpdateBestiaryMonsterData', monster(1, { loot = LootItems }) } } },
        { name = 'MonsterLevel1From1340', protocol = 1340,
          bytes = 'D7 ' .. MonsterHead .. ' 01 0700 0800 ' .. MonsterCounts .. ' 00', left = '9A',
          events = { { 'onUpdateBestiaryMonsterData',
                       monster(1, { AnimusMasteryBonus = 7, AnimusMasteryPoints = 8 }) } } },
        { name = 'MonsterLevel0', protocol = 1339, bytes = 'D7 ' .. MonsterHead .. ' 00 ' .. MonsterCounts .. ' 00',
          events = { { 'onUpdateBestiaryMonsterData', monster(0) } } },
        { name = 'MonsterLevel2', protocol = 1339,
          bytes = 'D7 ' .. MonsterHead .. ' 02 ' .. MonsterCounts .. ' 00 ' .. Statistics, left = '9A',
          events = { { 'onUpdateBestiaryMonsterData', monster(2, withStatistics()) } } },
        { name = 'MonsterLevel3', protocol = 1339,
          bytes = 'D7 ' .. MonsterHead .. ' 03 ' .. MonsterCounts .. ' 00 ' .. Statistics .. ' ' .. Combat, left = '9A',
          events = { { 'onUpdateBestiaryMonsterData',
                       monster(3, withStatistics({ combat = { 100, 101, 102, 103 }, location = 'Abc' })) } } },
        -- A later value of an element replaces the earlier one; missing elements leave holes; no location.
        { name = 'MonsterLevel3RepeatedElementAndNoLocation', protocol = 1339,
          bytes = 'D7 ' .. MonsterHead .. ' 03 ' .. MonsterCounts .. ' 00 ' .. Statistics
              .. ' 03  00 6400 00 0500 02 0700  0000', left = '9A',
          events = { { 'onUpdateBestiaryMonsterData',
                       monster(3, withStatistics({ combat = { [1] = 5, [3] = 7 }, location = '' })) } } },
        { name = 'MonsterLevel4Before1410ReadsTheFlagGroup', protocol = 1409,
          bytes = 'D7 ' .. MonsterHead .. ' 04 0000 0000 ' .. MonsterCounts .. ' 00 ' .. Statistics .. ' ' .. Combat
              .. ' 01 02 03000000', left = '9A',
          events = { { 'onUpdateBestiaryMonsterData',
                       monster(4, withStatistics({ combat = { 100, 101, 102, 103 }, location = 'Abc' })) } } },
        { name = 'MonsterLevel4Before1410WithAZeroFlag', protocol = 1409,
          bytes = 'D7 ' .. MonsterHead .. ' 04 0000 0000 ' .. MonsterCounts .. ' 00 ' .. Statistics .. ' ' .. Combat
              .. ' 00 05',
          left = '9A',
          events = { { 'onUpdateBestiaryMonsterData',
                       monster(4, withStatistics({ combat = { 100, 101, 102, 103 }, location = 'Abc' })) } } },
        { name = 'MonsterLevel4From1410HasNoFlagGroup', protocol = 1410,
          bytes = 'D7 ' .. MonsterHead .. ' 04 0000 0000 ' .. MonsterCounts .. ' 00 ' .. Statistics .. ' ' .. Combat,
          left = '9A',
          events = { { 'onUpdateBestiaryMonsterData',
                       monster(4, withStatistics({ combat = { 100, 101, 102, 103 }, location = 'Abc' })) } } },
        { name = 'MonsterLootCountThatCannotFit', protocol = 1339,
          bytes = 'D7 ' .. MonsterHead .. ' 01 ' .. MonsterCounts .. ' FF 6400 01 00', fails = true },

        -- Charm 1 unlocked and assigned to race 5, charm 2 unlocked without a race, charm 3 locked.
        { name = 'CharmsBefore1410', protocol = 1409,
          bytes = 'D8 E8030000 03  01 0300 416263 0100 42 09 6400 01 01 0500 E8030000'
              .. '  02 0000 0000 00 C800 01 00  03 0000 0000 00 2C01 00 07  00  0200 0500 0600', left = '9A',
          events = { { 'onUpdateBestiaryCharmsData', {
              points = 1000, resetAllCharmsCost = 0, availableCharmSlots = 0, finishedMonsters = { 5, 6 },
              charms = { charm({ id = 1, name = 'Abc', description = 'B', unlockPrice = 100, unlocked = true,
                                 asignedStatus = true, raceId = 5, removeRuneCost = 1000, tier = 1 }),
                         charm({ id = 2, unlockPrice = 200, unlocked = true, tier = 1 }),
                         charm({ id = 3, unlockPrice = 300 }) } } } } },
        -- An unlocked charm is id, tier, flag, race and cost; a reset cost above 2^32 arrives whole; a finished
        -- monster keeps the low 16 bits of its u32.
        { name = 'CharmsFrom1410', protocol = 1410,
          bytes = 'D8 05000000 01000000 02  01 02 01 0500 E8030000  02 00 00  03  0100 45230100', left = '9A',
          events = { { 'onUpdateBestiaryCharmsData', {
              points = 0, resetAllCharmsCost = 4294967301, availableCharmSlots = 3, finishedMonsters = { 0x2345 },
              charms = { charm({ id = 1, tier = 2, unlocked = true, asignedStatus = true, raceId = 5,
                                 removeRuneCost = 1000 }),
                         charm({ id = 2 }) } } } } },
        -- Only an unlocked byte of 1 unlocks.
        { name = 'CharmUnlockedByteOf2IsLocked', protocol = 1410, bytes = 'D8 0000000000000000 01 04 00 02 00 0000',
          left = '9A',
          events = { { 'onUpdateBestiaryCharmsData', {
              points = 0, resetAllCharmsCost = 0, availableCharmSlots = 0, finishedMonsters = {},
              charms = { charm({ id = 4 }) } } } } },
        { name = 'NoCharms', protocol = 1410, bytes = 'D8 0000000000000000 00 00 0000',
          events = { { 'onUpdateBestiaryCharmsData', {
              points = 0, resetAllCharmsCost = 0, availableCharmSlots = 0, charms = {}, finishedMonsters = {} } } } },
        { name = 'CharmCountThatCannotFit', protocol = 1410, bytes = 'D8 0000000000000000 FF 01 00 00', fails = true },
        { name = 'FinishedMonsterCountThatCannotFit', protocol = 1409, bytes = 'D8 00000000 00 00 FFFF 0500',
          fails = true },

        { name = 'TrackerBefore1320', protocol = 1319, bytes = 'B9 01  0500 FFFFFFFF 0100 0200 0300 01', left = '9A',
          events = { { 'onParseCyclopediaTracker', 0, { { 5, 4294967295, 1, 2, 3, 1 } } } } },
        { name = 'TrackerFrom1320', protocol = 1320, bytes = 'B9 02 01  0500 0A000000 0100 0200 0300 01', left = '9A',
          events = { { 'onParseCyclopediaTracker', 2, { { 5, 10, 1, 2, 3, 1 } } } } },
        { name = 'TrackerCountThatCannotFit', protocol = 1320, bytes = 'B9 00 FF 0500 0A000000', fails = true },
    },
    client = {
        { name = 'RequestBestiary', protocol = 1098, call = 'g_game.requestBestiary()', sent = { 'E1' } },
        { name = 'OverviewByName', protocol = 1098, call = 'g_game.requestBestiaryOverview("Abc", false, {5, 6})',
          sent = { 'E2 00 0300 416263' } },
        { name = 'OverviewByRaceIds', protocol = 1098, call = 'g_game.requestBestiaryOverview("Abc", true, {5, 258})',
          sent = { 'E2 01 0200 0500 0201' } },
        { name = 'Search', protocol = 1098, call = 'g_game.requestBestiarySearch(258)', sent = { 'E3 0201' } },
        { name = 'BuyCharmRune', protocol = 1098, call = 'g_game.BuyCharmRune(1, 2, 258)', sent = { 'E4 01 02 0201' } },
        { name = 'StatusTracker', protocol = 1098,
          call = 'g_game.sendStatusTrackerBestiary(258, true) g_game.sendStatusTrackerBestiary(5, false)',
          sent = { '2A 0201 01', '2A 0500 00' } },
    },
}
