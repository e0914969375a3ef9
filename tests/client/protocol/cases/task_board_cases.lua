-- The task board: bounty tasks, weekly tasks and the hunting shop (server 0x5B with a sub-type) and the
-- task-board actions (client 0x5F). "0300 416263" is the string "Abc".

-- Four talisman paths: level, a dropped byte, the active-upgrade byte, the upgrade cost.
local Talismans = '1A 00 01 0A00  A6 00 00 0500  00 00 00 0000  14 00 00 0100'
local TalismanValues = {
    { currentValue = 1500, nextValue = 1525, upgradeCost = 10, isActiveUpgrade = 1 },
    -- The path's last level has no next value.
    { currentValue = 5000, nextValue = 0, upgradeCost = 5, isActiveUpgrade = 0 },
    { currentValue = 0, nextValue = 0, upgradeCost = 0, isActiveUpgrade = 0 },
    { currentValue = 2000, nextValue = 2050, upgradeCost = 1, isActiveUpgrade = 0 },
}
-- No task, no talisman level, no preferred slot.
local function bountyWithDifficulty(byte)
    return '5B 00 00 00 00 ' .. byte .. ' 00 00 00 0000 00 00 00 0000 00 00 00 0000 00 00 00 0000 00'
end
local function bountyEvents(difficulty)
    local talisman = { currentValue = 0, nextValue = 0, upgradeCost = 0, isActiveUpgrade = 0 }
    return {
        { 'onBountyTaskData', { rerollPoints = 0, claimDaily = 1, difficulty = difficulty }, {},
          { talisman, talisman, talisman, talisman } },
        { 'onBountyPreferredData', {}, 0, {} },
    }
end

-- The weekly summary's trailer: difficulty byte, maximum experience 1000, maximum delivery experience 2000,
-- completed kill tasks 3, completed delivery tasks 4, the progress-finished byte, unlocked difficulty byte 1,
-- the end time, the extra-slot byte, points 5 and soulseals 6.
local function weeklyTrailer(difficulty, progressFinished, endTime, extraSlot)
    return string.format('%s E8030000 D0070000 03 04 %s 01 %s %s 05000000 06000000', difficulty, progressFinished,
                         le(endTime, 4), extraSlot)
end
local function summary(values)
    local result = { difficulty = 0, currentPlayerLevel = 0, remainingDays = 0, totalTaskSlots = 6,
                     maxExperience = 1000, maxDeliveryExperience = 2000, completedKillTasks = 3,
                     completedDeliveryTasks = 4, pointsEarned = 5, soulsealsEarned = 6, extraSlot = 0,
                     unlockedDifficulty = 2, weeklyProgressFinished = 0 }
    for key, value in pairs(values) do result[key] = value end
    return result
end
-- Three days ahead less a little: whatever second the parser reads, it rounds up to 3 days.
local ThreeDaysAhead = os.time() + 3 * 86400 - 100

local ShopOfferDefaults = { title = '', description = '', lookType = '0', lookAddons = '0', itemId = '0',
                            maxPurchases = '0', currentPurchases = '0', nextCost = '0' }
local function shopOffer(values)
    local offer = {}
    for key, value in pairs(ShopOfferDefaults) do offer[key] = value end
    for key, value in pairs(values) do offer[key] = value end
    return offer
end

local server = {
    { name = 'BountyTasks', protocol = 1340,
      bytes = '5B 00  01 01 2A00 6400 10270000 05 0700 02 07  03 00 FF  ' .. Talismans
          .. '  02 00 0500 0600 01 0000 0000',
      left = '9A',
      events = {
          { 'onBountyTaskData', { rerollPoints = 3, claimDaily = 1, difficulty = 1 },
            { { taskIndex = 1, raceId = 42, currentKills = 7, totalKills = 100, rewardXp = 10000, rewardPoints = 5,
                rewardReroll = 1, rarity = 2, isActive = 1, isCompleted = 0 } },
            TalismanValues },
          { 'onBountyPreferredData',
            { { slot = 1, locked = 1, preferred = 5, unwanted = 6, price = 0 },
              { slot = 2, locked = 0, preferred = 0, unwanted = 0, price = 0 } },
            0, {} },
      } },
    { name = 'BountyTaskStates', protocol = 1340,
      bytes = '5B 00  03 00 0100 0100 00000000 00 0000 03 01  01 0200 0200 FFFFFFFF FF FFFF 01 00  '
          .. '02 0300 0300 00000000 00 0000 00 02  00 01 00  ' .. Talismans .. '  00',
      left = '9A',
      events = {
          { 'onBountyTaskData', { rerollPoints = 0, claimDaily = 0, difficulty = 1 },
            { { taskIndex = 0, raceId = 1, currentKills = 0, totalKills = 1, rewardXp = 0, rewardPoints = 0,
                rewardReroll = 1, rarity = 1, isActive = 0, isCompleted = 1 },
              { taskIndex = 1, raceId = 2, currentKills = 65535, totalKills = 2, rewardXp = 4294967295,
                rewardPoints = 255, rewardReroll = 1, rarity = 0, isActive = 1, isCompleted = 0 },
              { taskIndex = 2, raceId = 3, currentKills = 0, totalKills = 3, rewardXp = 0, rewardPoints = 0,
                rewardReroll = 1, rarity = 2, isActive = 0, isCompleted = 0 } },
            TalismanValues },
          { 'onBountyPreferredData', {}, 0, {} },
      } },
    { name = 'BountyDifficulty255Is1', protocol = 1340, bytes = bountyWithDifficulty('FF'), events = bountyEvents(1) },
    { name = 'BountyDifficulty3Is4', protocol = 1340, bytes = bountyWithDifficulty('03'), events = bountyEvents(4) },
    { name = 'BountyDifficulty10Is4', protocol = 1340, bytes = bountyWithDifficulty('0A'), events = bountyEvents(4) },
    { name = 'BountyTaskCountThatCannotFit', protocol = 1340, bytes = '5B 00 FF 01 2A00 6400', fails = true },
    { name = 'BountySlotCountThatCannotFit', protocol = 1340,
      bytes = '5B 00 00 00 00 00 ' .. Talismans .. ' FF 00 0500 0600', fails = true },

    { name = 'WeeklyTasksThatCarryNothing', protocol = 1340,
      bytes = '5B 01 0000 0000 00 00 ' .. weeklyTrailer('02', '00', 0, '00'), left = '9A',
      events = { { 'onWeeklyTaskData', summary({}), {}, {} } } },
    { name = 'WeeklyTasks', protocol = 1340,
      bytes = '5B 01 0000 0500 01 2A00 0A00 0A00  03 01 6400 07 08 00000000 03000000 00  '
          .. '02 6500 00 00 05000000 05000000 00  03 6400 00 00 00000000 00000000 07  '
          .. weeklyTrailer('01', '00', ThreeDaysAhead, '01'),
      left = '9A',
      events = { { 'onWeeklyTaskData',
                   summary({ difficulty = 2, remainingDays = 3, totalTaskSlots = 9, extraSlot = 1 }),
                   { { raceId = 0, current = 5, total = 0, state = 0 },
                     { raceId = 42, current = 10, total = 10, state = 1 } },
                   { { slotIndex = 1, itemId = 100, current = 3, total = 0, claimed = 0, state = 0 },
                     { slotIndex = 2, itemId = 101, current = 5, total = 5, claimed = 0, state = 1 },
                     { slotIndex = 3, itemId = 100, current = 0, total = 0, claimed = 7, state = 1 } } } } },
    -- The progress-finished byte alone makes the message carry something; a past end time leaves no days.
    { name = 'WeeklyTasksFinished', protocol = 1340,
      bytes = '5B 01 0000 0000 00 00 ' .. weeklyTrailer('02', '01', os.time() - 10, '00'), left = '9A',
      events = { { 'onWeeklyTaskData', summary({ difficulty = 3, weeklyProgressFinished = 1 }), {}, {} } } },
    { name = 'WeeklyAnyCreatureGoalWithoutCount', protocol = 1340,
      bytes = '5B 01 0300 0000 00 00 ' .. weeklyTrailer('FF', '00', 0, '00'), left = '9A',
      events = { { 'onWeeklyTaskData', summary({ difficulty = 1 }),
                   { { raceId = 0, current = 0, total = 3, state = 0 } }, {} } } },
    { name = 'WeeklyKillTaskCountThatCannotFit', protocol = 1340, bytes = '5B 01 0000 0000 FF 2A00 0A00 0A00',
      fails = true },
    { name = 'WeeklyRewardSlotCountThatCannotFit', protocol = 1340, bytes = '5B 01 0000 0000 00 FF 01 6400 00 00',
      fails = true },

    { name = 'HuntingShop', protocol = 1340,
      bytes = '5B 02 03  04 0300 0A000000 00  02 0300 416263 0000 80000000 03 14000000 04  '
          .. '03 0000 0000 6400 0000 FFFFFFFF 05000000 00',
      left = '9A',
      events = { { 'onTaskHuntingShopData', {
          shopOffer({ id = '0', offerType = '4', price = '10', bought = '0', currentPurchases = '2',
                      nextCost = '10' }),
          shopOffer({ id = '1', offerType = '2', title = 'Abc', price = '20', bought = '1', lookType = '128',
                      lookAddons = '3' }),
          shopOffer({ id = '2', offerType = '3', price = '5', bought = '0', itemId = '100' }),
      } } } },
    { name = 'HuntingShopOtherTypes', protocol = 1340,
      bytes = '5B 02 04  04 0000 00000000 00  01 0000 0300 416263 81000000 01000000 04  '
          .. '00 0000 0000 6400 0000 02000000 00  07 0000 0000 6500 0000 03000000 04',
      left = '9A',
      events = { { 'onTaskHuntingShopData', {
          -- A free purchase counter counts as bought.
          shopOffer({ id = '0', offerType = '4', price = '0', bought = '1' }),
          shopOffer({ id = '1', offerType = '1', description = 'Abc', price = '1', bought = '1', lookType = '129' }),
          shopOffer({ id = '2', offerType = '0', price = '2', bought = '0', itemId = '100' }),
          shopOffer({ id = '3', offerType = '7', price = '3', bought = '1', itemId = '101' }),
      } } } },
    { name = 'HuntingShopCountThatCannotFit', protocol = 1340, bytes = '5B 02 FF 04 0300 0A000000 00', fails = true },

    { name = 'UnknownSubtype', protocol = 1340, bytes = '5B 03', fails = true,
      logs = { '[ProtocolGame::parseTaskBoardData] Unknown subtype 3' } },
}

return {
    server = server,
    client = {
        { name = 'BountyTaskActions', protocol = 1098,
          call = 'for type = 0, 5 do g_game.bountyTaskAction(type, 7) end',
          sent = { '5F 03', '5F 05 07', '5F 06', '5F 02 03', '5F 00', '5F 04' } },
        { name = 'BountyTaskDifficulties', protocol = 1098,
          call = 'for value = 0, 5 do g_game.bountyTaskAction(3, value) end',
          sent = { '5F 02 01', '5F 02 00', '5F 02 01', '5F 02 02', '5F 02 03', '5F 02 03' },
          logs = { 'ToServerDifficulty received invalid UI difficulty 0' } },
        { name = 'ByteValuesAbove255GoOutAs255', protocol = 1098, call = 'g_game.bountyTaskAction(1, 300)',
          sent = { '5F 05 FF' } },
        { name = 'UnknownBountyTaskAction', protocol = 1098, call = 'g_game.bountyTaskAction(6, 1)', sent = {},
          logs = { 'Unknown bounty task action type 6' } },
        { name = 'WeeklyTaskActions', protocol = 1098,
          call = 'g_game.weeklyTaskAction(0, 1) g_game.weeklyTaskAction(0, 9) g_game.weeklyTaskAction(1, 2) '
              .. 'g_game.weeklyTaskAction(2, 5) g_game.weeklyTaskAction(3, 1)',
          sent = { '5F 09 00', '5F 09 03', '5F 08 02', '5F 01' }, logs = { 'Unknown weekly task action type 3' } },
        { name = 'HuntingShop', protocol = 1098,
          call = 'g_game.taskHuntingShopRequest() g_game.taskHuntingShopPurchase(3)',
          sent = { '5F 0A', '5F 0B 03 00' } },
        { name = 'TalismanUpgrade', protocol = 1098,
          call = 'g_game.bountyTalismanUpgrade(3) g_game.bountyTalismanUpgrade(4)', sent = { '5F 07 03' },
          logs = { 'BountyTalismanUpgrade: invalid pathIndex 4' } },
        { name = 'BountyPreferredActions', protocol = 1098,
          call = 'g_game.bountyPreferredAction(0, 0, 0) g_game.bountyPreferredAction(1, 258, 0) '
              .. 'g_game.bountyPreferredAction(2, 7, 8) g_game.bountyPreferredAction(3, 7, 8) '
              .. 'g_game.bountyPreferredAction(4, 9, 0) g_game.bountyPreferredAction(5, 9, 0) '
              .. 'g_game.bountyPreferredAction(6, 1, 1)',
          sent = { '5F 00', '5F 0C 0201', '5F 0F 0700 0800', '5F 10 0700 0800', '5F 0D 0900', '5F 0E 0900' },
          logs = { 'Unknown bounty preferred action type 6' } },
        -- A value the action needs that is 0 sends nothing and logs nothing.
        { name = 'BountyPreferredActionsWithoutTheirValues', protocol = 1098,
          call = 'g_game.bountyPreferredAction(1, 0, 5) g_game.bountyPreferredAction(2, 7, 0) '
              .. 'g_game.bountyPreferredAction(3, 0, 7) g_game.bountyPreferredAction(4, 0, 0) '
              .. 'g_game.bountyPreferredAction(5, 0, 1)',
          sent = {} },
    },
}
