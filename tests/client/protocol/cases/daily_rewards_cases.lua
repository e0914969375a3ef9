-- The reward wall, the daily rewards, the reward history and the client's reward messages. S('Abc') is the
-- wire string "0300 416263".

local function S(text)
    local bytes = text:gsub('.', function(c) return string.format('%02X', c:byte()) end)
    return string.format(' %02X%02X %s ', #text % 256, math.floor(#text / 256), bytes)
end

local function bundle(mode, fields)
    local result = { redeemMode = mode, itemsToSelect = 0, selectableItems = {}, bundleItems = {} }
    for k, v in pairs(fields or {}) do result[k] = v end
    return result
end

-- Day 1: a fixed bundle (an item, prey wildcards, an XP boost, an unknown type) and a choice of one of one item;
-- day 2: redeem mode 0 and an unknown mode 5. One bonus, four dragons.
local TwoDays = 'E4 02'
    .. ' 02 04  01 6400' .. S('Abc') .. '05  02 07  03 2C01  09'
    .. ' 01 01 01  6500' .. S('B') .. '0A000000'
    .. ' 00  05'
    .. ' 01' .. S('Bo') .. '03  04'
local TwoDaysData = {
    days = 2,
    freeRewards = {
        bundle(2, { bundleItems = {
            { bundleType = 1, itemId = 100, name = 'Abc', count = 5 },
            { bundleType = 2, itemId = 0, name = 'Prey Wildcards', count = 7 },
            { bundleType = 3, itemId = 300, name = 'XP Boost', count = 0 },
            { bundleType = 9, itemId = 0, name = '', count = 0 } } }),
        bundle(0),
    },
    premiumRewards = {
        bundle(1, { itemsToSelect = 1, selectableItems = { { itemId = 101, name = 'B', weight = 10 } } }),
        bundle(5),
    },
    bonuses = { { name = 'Bo', id = 3 } },
    maxUnlockableDragons = 4,
}

-- A claim of 256 items 1..256: the 255 lowest ids go out.
local Claim255 = 'DA 01 FF'
for id = 1, 255 do Claim255 = Claim255 .. string.format(' %02X%02X 01', id % 256, math.floor(id / 256)) end

return {
    server = {
        { name = 'RewardWallWithoutString', protocol = 1098, bytes = 'E2 01 02000000 03 00  04 05000000 0600  0700',
          left = '9A', events = { { 'onOpenRewardWall', 1, 2, 3, 0, '', 6, 5, 7, 4 } } },
        { name = 'RewardWallWithStringAndNoValue', protocol = 1098, bytes = 'E2 01 FFFFFFFF 03 01' .. S('Abc') .. '00 0700',
          left = '9A', events = { { 'onOpenRewardWall', 1, 4294967295, 3, 1, 'Abc', 0, 0, 7, 0 } } },
        { name = 'RewardWallWithStringAndValue', protocol = 1098, bytes = 'E2 01 02000000 03 02' .. S('Abc') .. '01 0900 FFFF',
          left = '9A', events = { { 'onOpenRewardWall', 1, 2, 3, 2, 'Abc', 9, 0, 65535, 0 } } },

        { name = 'DailyRewardsInterleaveFreeAndPremium', protocol = 1098, bytes = TwoDays, left = '9A',
          events = { { 'onDailyReward', TwoDaysData } } },
        { name = 'NoDays', protocol = 1098, bytes = 'E4 00 00 00',
          events = { { 'onDailyReward', { days = 0, freeRewards = {}, premiumRewards = {}, bonuses = {},
            maxUnlockableDragons = 0 } } } },
        { name = 'DayCountThatCannotFit', protocol = 1098, bytes = 'E4 FF 00 00 00', fails = true },
        { name = 'SelectableCountThatCannotFit', protocol = 1098, bytes = 'E4 01 01 01 FF 6500 0000 00', fails = true },
        { name = 'BonusCountThatCannotFit', protocol = 1098, bytes = 'E4 00 FF' .. S('Bo') .. '03 00', fails = true },

        { name = 'RewardHistory', protocol = 1098,
          bytes = 'E5 02  01000000 02' .. S('a') .. '0500  FFFFFFFF 00' .. S('') .. 'FFFF', left = '9A',
          events = { { 'onRewardHistory', { { 1, true, 'a', 5 }, { 4294967295, false, '', 65535 } } } } },
        { name = 'RewardHistoryCountThatCannotFit', protocol = 1098, bytes = 'E5 FF 01000000 00' .. S('a') .. '0500',
          fails = true },
    },
    client = {
        { name = 'OpenRewardWall', protocol = 1098, call = 'g_game.sendOpenRewardWall()', sent = { 'D8' } },
        { name = 'OpenRewardHistory', protocol = 1098, call = 'g_game.requestOpenRewardHistory()', sent = { 'D9' } },
        { name = 'ClaimGoesByAscendingItemId', protocol = 1098,
          call = 'g_game.requestGetRewardDaily(0, { [3031] = 2, [100] = 1 })', sent = { 'DA 00 02 6400 01 D70B 02' } },
        { name = 'EmptyClaim', protocol = 1098, call = 'g_game.requestGetRewardDaily(3, {})', sent = { 'DA 03 00' } },
        { name = 'ClaimOfMoreThan255ItemsSendsTheFirst255', protocol = 1098,
          call = 'local items = {} for id = 1, 256 do items[id] = 1 end g_game.requestGetRewardDaily(1, items)',
          sent = { Claim255 },
          logs = { 'ProtocolGame::sendGetRewardDaily: 256 items claimed; only the 255 lowest item ids are sent' } },
    },
}
