-- The imbuing window (0xEB), the imbuement tracker (0x5D) and the imbuing actions. From client version 1510
-- the window has a kind byte and the imbuement record a tier index instead of its group string, premium flag,
-- success rate and protection cost. The fixture's items 101 and 104 are unclassified and do not stack, so
-- their Item objects count 1 whatever count the record gives.

local Record1509 = le(7, 4) .. str('Abc') .. str('D') .. str('G') .. le(5, 2) .. le(3600, 4) .. '01 '
    .. '01 ' .. le(101, 2) .. str('S') .. le(3, 2) .. le(4294967295, 4) .. '5A ' .. le(200, 4)
local Info1509 = { id = 7, name = 'Abc', description = 'D', group = 'G', imageId = 5, duration = 3600,
                   premiumOnly = true, sources = { { item = Item(101), description = 'S' } },
                   cost = 4294967295, successRate = 90, protectionCost = 200 }

local function record1510(tier)
    return le(8, 4) .. str('Xy') .. str('') .. tier .. ' ' .. le(6, 2) .. le(60, 4) .. '00 ' .. le(1000, 4)
end
local function info1510(group)
    return { id = 8, name = 'Xy', description = '', group = group, imageId = 6, duration = 60, premiumOnly = false,
             sources = {}, cost = 1000, successRate = 100, protectionCost = 0 }
end

return {
    server = {
        -- Three slots, only the second imbued: the slots table has the single key 1.
        { name = 'ItemWindowBefore1510', protocol = 1509,
          bytes = 'EB ' .. le(104, 2) .. '03 00 01 ' .. Record1509 .. le(1, 4) .. le(2, 4) .. '00 '
              .. le(1, 2) .. Record1509 .. le(1, 4) .. le(101, 2) .. le(5, 2),
          left = '9A',
          events = { { 'onImbuementItem', 104, 0, 3, { [1] = { Info1509, 1, 2 } }, { Info1509 },
                       { Item(101) } } } },
        { name = 'ItemWindowFrom1510', protocol = 1510,
          bytes = 'EB 01 00 ' .. le(104, 2) .. '01 01 ' .. record1510('00') .. le(9, 4) .. le(8, 4)
              .. le(2, 2) .. record1510('01') .. record1510('02') .. le(0, 4),
          left = '9A',
          events = { { 'onImbuementItem', 104, 0, 1, { [0] = { info1510('Basic'), 9, 8 } },
                       { info1510('Intricate'), info1510('Powerful') }, {} } } },
        { name = 'TierIndex3IsUnknown', protocol = 1510,
          bytes = 'EB 02 01 02 03 ' .. le(1, 2) .. record1510('03') .. le(1, 4) .. le(101, 2) .. le(2, 2),
          left = '9A', events = { { 'onImbuementScroll', { info1510('Unknown') }, { Item(101) } } } },
        { name = 'OpenWindowFrom1510', protocol = 1510, bytes = 'EB 00 05 6400 0A000000', left = '9A',
          events = { { 'onOpenImbuementWindow', 100, 10 } } },
        { name = 'UnexpectedWindowKind', protocol = 1510, bytes = 'EB 03',
          logs = { 'ProtocolGame::parseImbuementWindow: unexpected windowType 3' } },
        { name = 'ItemWithoutThingTypeFrom1510', protocol = 1510, bytes = 'EB 01 00 ' .. le(999, 2) .. '00 0000 00000000',
          fails = true, logs = { 'unable to resolve thing type for item id 999' } },
        { name = 'ItemWithoutThingTypeBefore1510', protocol = 1509, bytes = 'EB ' .. le(999, 2) .. '00 0000 00000000',
          left = '9A', events = { { 'onImbuementItem', 999, 0, 0, {}, {}, {} } } },
        { name = 'ImbuementCountThatCannotFit', protocol = 1510, bytes = 'EB 02 01 02 03 FFFF 00', fails = true },
        { name = 'NeededItemCountThatCannotFit', protocol = 1509, bytes = 'EB ' .. le(104, 2) .. '00 0000 FFFFFFFF 00',
          fails = true },

        -- Entry 3 has no slots; entry 5 has slots 0 and 2 filled, so keys 1 and 3.
        { name = 'Tracker', protocol = 1098,
          bytes = '5D 02 03 ' .. le(104, 2) .. '00 05 ' .. le(104, 2) .. '03 01 ' .. str('A') .. le(7, 2)
              .. le(60, 4) .. '01 00 02 ' .. str('B') .. le(8, 2) .. le(4294967295, 4) .. '00',
          left = '9A',
          events = { { 'onUpdateImbuementTracker', {
              { slot = 3, totalSlots = 0, item = Item(104), slots = {} },
              { slot = 5, totalSlots = 3, item = Item(104), slots = {
                  [1] = { id = 0, name = 'A', iconId = 7, duration = 60, state = true },
                  [3] = { id = 2, name = 'B', iconId = 8, duration = 4294967295, state = false } } } } } } },
        { name = 'TrackerCountThatCannotFit', protocol = 1098, bytes = '5D FF 03', fails = true },
    },
    client = {
        { name = 'ApplyImbuementBefore1510', protocol = 1509, call = 'g_game.applyImbuement(1, 0x01020304, true)',
          sent = { 'D5 01 04030201 01' } },
        { name = 'ApplyImbuementFrom1510', protocol = 1510, call = 'g_game.applyImbuement(1, 0x01020304, true)',
          sent = { 'D5 01 04030201' } },
        { name = 'ClearAndClose', protocol = 1098, call = 'g_game.clearImbuement(2) g_game.closeImbuingWindow()',
          sent = { 'D6 02', 'D7' } },
        { name = 'ImbuementDurations', protocol = 1098,
          call = 'g_game.imbuementDurations(true) g_game.imbuementDurations(false)', sent = { '60 01', '60 00' } },
        { name = 'SelectImbuementItem', protocol = 1098,
          call = 'g_game.selectImbuementItem(0x0102, { x = 100, y = 200, z = 7 }, 3)',
          sent = { 'B2 01 6400 C800 07 0201 03' } },
        { name = 'SelectImbuementScroll', protocol = 1098, call = 'g_game.selectImbuementScroll()', sent = { 'B2 02' } },
    },
}
