-- The bosstiary: boss kills, boss slots, boss cooldowns and the window's requests.

-- Points 1000 of 2000, bonus 5, next 6.
local SlotsHead = 'E8030000 D0070000 0500 0600'
-- Boss race 2, 10 kills, loot bonus 25, kill bonus 3, repeat 4, remove price 2^32 - 1, inactive.
local SlotData = '02 0A000000 1900 03 04 FFFFFFFF 01'
local SlotTable = { bossRace = 2, killCount = 10, lootBonus = 25, killBonus = 3, bossRaceRepeat = 4,
                    removePrice = 4294967295, inactive = 1 }

local function slots(fields)
    local record = { playerPoints = 1000, totalPointsNextBonus = 2000, currentBonus = 5, nextBonus = 6,
                     isSlotOneUnlocked = false, bossIdSlotOne = 0, isSlotTwoUnlocked = false, bossIdSlotTwo = 0,
                     isTodaySlotUnlocked = false, boostedBossId = 0, bossesUnlocked = false, bossesUnlockedData = {} }
    for key, value in pairs(fields) do record[key] = value end
    return record
end

return {
    server = {
        { name = 'BosstiaryBefore1320', protocol = 1319,
          bytes = '73 0200  05000000 01 0A000000 00  FFFFFFFF 02 00000080 09', left = '9A',
          events = { { 'onParseSendBosstiary', {
              { raceId = 5, category = 1, kills = 10, isTrackerActived = 0 },
              { raceId = 4294967295, category = 2, kills = 2147483648, isTrackerActived = 0 } } } } },
        { name = 'BosstiaryFrom1320', protocol = 1320, bytes = '73 0100  05000000 01 0A000000 00 01', left = '9A',
          events = { { 'onParseSendBosstiary', { { raceId = 5, category = 1, kills = 10, isTrackerActived = 1 } } } } },
        { name = 'BosstiaryCountThatCannotFit', protocol = 1320, bytes = '73 FFFF 05000000 01 0A000000 00 01',
          fails = true },

        -- Slot one holds boss 7; slot two is unlocked without a boss; today's slot is locked with boss 9.
        { name = 'SlotsWithUnlockedBosses', protocol = 1320,
          bytes = '62 ' .. SlotsHead .. '  01 07000000 ' .. SlotData .. '  01 00000000  00 09000000'
              .. '  01 0200 07000000 02 08000000 03', left = '9A',
          events = { { 'onParseBosstiarySlots', slots({
              isSlotOneUnlocked = true, bossIdSlotOne = 7, slotOneData = SlotTable, isSlotTwoUnlocked = true,
              boostedBossId = 9, bossesUnlocked = true,
              bossesUnlockedData = { { bossId = 7, bossRace = 2 }, { bossId = 8, bossRace = 3 } } }) } } },
        -- Slot one is unlocked with boss 0: no data; slots two and today's hold bosses.
        { name = 'SlotOneUnlockedWithoutABoss', protocol = 1320,
          bytes = '62 ' .. SlotsHead .. '  01 00000000  01 08000000 ' .. SlotData .. '  01 09000000 ' .. SlotData
              .. '  00', left = '9A',
          events = { { 'onParseBosstiarySlots', slots({
              isSlotOneUnlocked = true, isSlotTwoUnlocked = true, bossIdSlotTwo = 8, slotTwoData = SlotTable,
              isTodaySlotUnlocked = true, boostedBossId = 9, todaySlotData = SlotTable }) } } },
        { name = 'AllSlotsLocked', protocol = 1320,
          bytes = '62 ' .. SlotsHead .. '  00 00000000  00 00000000  00 00000000  00',
          events = { { 'onParseBosstiarySlots', slots({}) } } },
        { name = 'UnlockedBossCountThatCannotFit', protocol = 1320,
          bytes = '62 ' .. SlotsHead .. '  00 00000000  00 00000000  00 00000000  01 FFFF 07000000 02', fails = true },

        -- A cooldown of 2^32 + 5 arrives whole.
        { name = 'BossCooldowns', protocol = 1320,
          bytes = 'BD 0200  05000000 0500000001000000  06000000 0000000000000000', left = '9A',
          events = { { 'onBossCooldown', { { bossRaceId = 5, cooldownTime = 4294967301 },
                                           { bossRaceId = 6, cooldownTime = 0 } } } } },
        { name = 'NoBossCooldowns', protocol = 1320, bytes = 'BD 0000', left = '9A',
          events = { { 'onBossCooldown', {} } } },
        { name = 'BossCooldownCountThatCannotFit', protocol = 1320, bytes = 'BD FFFF 05000000 0500000001000000',
          fails = true },
    },
    client = {
        { name = 'RequestBosstiaryInfo', protocol = 1098, call = 'g_game.requestBosstiaryInfo()', sent = { 'AE' } },
        { name = 'RequestBossSlotInfo', protocol = 1098, call = 'g_game.requestBossSlootInfo()', sent = { 'AF' } },
        { name = 'RequestBossSlotAction', protocol = 1098, call = 'g_game.requestBossSlotAction(1, 0x01020304)',
          sent = { 'B0 01 04030201' } },
    },
}
