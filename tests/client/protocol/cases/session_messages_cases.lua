-- Session messages of no other theme: the GM action list, the client event, item information, the blessings
-- dialog, the two records read only to be dropped, and the blessing, item-information and tutorial requests.
-- "0300 416263" is the string "Abc"; 106 is the cases' stackable item.

-- A GM action list of count flags 1, 2, 3...: its bytes and the event it raises.
local function gmActions(count)
    local hex, values = {}, {}
    for i = 1, count do
        hex[i] = string.format('%02X', i)
        values[i] = i
    end
    return '0B ' .. table.concat(hex, ' '), { { 'onGMActions', values } }
end

local Gm32, Gm32Event = gmActions(32)
local Gm23, Gm23Event = gmActions(23)
local Gm20, Gm20Event = gmActions(20)

local Screenshot = { 'onTakeScreenshot' }

local BlessDialog = '9B 02 0100 01 00  0200 00 01  01 02 03 04 05 06 07 08 09  01 FFFFFFFF 03 0300 416263'
local BlessRecord = {
    totalBless = 2,
    blesses = { { blessBitwise = 1, playerBlessCount = 1, store = 0 },
                { blessBitwise = 2, playerBlessCount = 0, store = 1 } },
    premium = 1, promotion = 2, pvpMinXpLoss = 3, pvpMaxXpLoss = 4, pveExpLoss = 5, equipPvpLoss = 6,
    equipPveLoss = 7, skull = 8, aol = 9,
    logs = { { timestamp = 4294967295, colorMessage = 3, historyMessage = 'Abc' } },
}

-- One entry of the skipped record list: u32 1, u8 2, then the kind and its fields.
local function listed(kindAndFields) return '01000000 02 ' .. kindAndFields end

return {
    server = {
        { name = 'GMActionsBefore840', protocol = 839, bytes = Gm32, left = '9A', events = Gm32Event },
        { name = 'GMActionsAt840', protocol = 840, bytes = Gm23, left = '9A', events = Gm23Event },
        { name = 'GMActionsAt849', protocol = 849, bytes = Gm23, left = '9A', events = Gm23Event },
        { name = 'GMActionsAt850', protocol = 850, bytes = Gm20, left = '9A', events = Gm20Event },
        { name = 'GMActionsAt1199', protocol = 1199, bytes = Gm20, left = '9A', events = Gm20Event },
        { name = 'GMActionsFrom1200AreATextReadAndDropped', protocol = 1200, bytes = '0B 0300 416263', left = '9A' },

        { name = 'ClientEventBefore1521IsAScreenshot', protocol = 1520, playerEvents = Screenshot, bytes = '75 0E',
          left = '9A', events = { { 'player.onTakeScreenshot', 14 } } },
        { name = 'ClientEventType1Value8IsAScreenshot', protocol = 1521, playerEvents = Screenshot,
          bytes = '75 01 08', left = '9A', events = { { 'player.onTakeScreenshot', 8 } } },
        { name = 'ClientEventType1Value9', protocol = 1521, playerEvents = Screenshot, bytes = '75 01 09',
          left = '9A', events = { { 'onClientEvent', 1, 9 } } },
        { name = 'ClientEventType2', protocol = 1521, bytes = '75 02 0300 416263', left = '9A',
          events = { { 'onClientEvent', 2, 'Abc' } } },
        { name = 'ClientEventType3', protocol = 1521, bytes = '75 03 0000', left = '9A',
          events = { { 'onClientEvent', 3, '' } } },
        { name = 'ClientEventType4', protocol = 1521, bytes = '75 04 FFFF', left = '9A',
          events = { { 'onClientEvent', 4, 65535 } } },
        { name = 'ClientEventType5', protocol = 1521, bytes = '75 05 07 0201', left = '9A',
          events = { { 'onClientEvent', 5, 7, 258 } } },
        { name = 'ClientEventType6', protocol = 1521, bytes = '75 06 0201 07', left = '9A',
          events = { { 'onClientEvent', 6, 258, 7 } } },
        { name = 'ClientEventType7', protocol = 1521, bytes = '75 07 0100 FF', left = '9A',
          events = { { 'onClientEvent', 7, 1, 255 } } },
        { name = 'ClientEventType8', protocol = 1521, bytes = '75 08 0300 416263 05', left = '9A',
          events = { { 'onClientEvent', 8, 'Abc', 5 } } },
        { name = 'ClientEventType9', protocol = 1521, bytes = '75 09 0201 0300 416263 05', left = '9A',
          events = { { 'onClientEvent', 9, 258, 'Abc', 5 } } },
        { name = 'ClientEventType10', protocol = 1521, bytes = '75 0A 0201 0300 416263', left = '9A',
          events = { { 'onClientEvent', 10, 258, 'Abc' } } },
        { name = 'ClientEventType11', protocol = 1521, bytes = '75 0B 0500', left = '9A',
          events = { { 'onClientEvent', 11, 5 } } },
        { name = 'ClientEventType12', protocol = 1521, bytes = '75 0C 0600', left = '9A',
          events = { { 'onClientEvent', 12, 6 } } },
        { name = 'ClientEventType13', protocol = 1521, bytes = '75 0D FFFFFFFF', left = '9A',
          events = { { 'onClientEvent', 13, 4294967295 } } },
        -- An unknown type ends the message: the tutorial hint after it is not read.
        { name = 'ClientEventType14EndsTheMessage', protocol = 1521, bytes = '75 0E', left = 'DC 05',
          endsMessage = true, logs = { '[ProtocolGame::parseClientEvent] Unknown event type 14' } },
        { name = 'ClientEventType0EndsTheMessage', protocol = 1521, bytes = '75 00', left = 'DC 05',
          endsMessage = true, logs = { '[ProtocolGame::parseClientEvent] Unknown event type 0' } },

        { name = 'ItemInfoCountsAsBytes', protocol = 1098,
          bytes = 'F4 02  6A00 05 0300 416263  6400 01 0000', left = '9A',
          events = { { 'onItemInfo', { { Item(106, 5), 'Abc' }, { Item(100), '' } } } } },
        { name = 'ItemInfoCountsAsU16WithFeature104', protocol = 1098, features = { 104 },
          bytes = 'F4 01  6A00 0501 0300 416263', left = '9A',
          events = { { 'onItemInfo', { { Item(106, 261), 'Abc' } } } } },
        { name = 'EmptyItemInfo', protocol = 1098, bytes = 'F4 00', left = '9A', events = { { 'onItemInfo', {} } } },
        { name = 'ItemInfoCountThatCannotFit', protocol = 1098, bytes = 'F4 FF 6A00 05 0000', fails = true },

        { name = 'BlessDialog', protocol = 1098, bytes = BlessDialog, left = '9A',
          events = { { 'onUpdateBlessDialog', BlessRecord } } },
        { name = 'EmptyBlessDialog', protocol = 1098, bytes = '9B 00 000000000000000000 00', left = '9A',
          events = { { 'onUpdateBlessDialog', { totalBless = 0, blesses = {}, premium = 0, promotion = 0,
              pvpMinXpLoss = 0, pvpMaxXpLoss = 0, pveExpLoss = 0, equipPvpLoss = 0, equipPveLoss = 0, skull = 0,
              aol = 0, logs = {} } } } },
        { name = 'BlessCountThatCannotFit', protocol = 1098, bytes = '9B FF 0100 01 00 000000000000000000 00',
          fails = true },
        { name = 'BlessLogCountThatCannotFit', protocol = 1098, bytes = '9B 00 000000000000000000 FF 01000000 00',
          fails = true },

        { name = 'SkippedRecordKind0WithEmptyText', protocol = 1098, bytes = 'C7 0100 ' .. listed('00 0000 01 02'),
          left = '9A' },
        { name = 'SkippedRecordKind0WithText', protocol = 1098,
          bytes = 'C7 0100 ' .. listed('00 0100 41 00 02 03000000 0400000000000000'), left = '9A' },
        { name = 'SkippedRecordKind0WithTextAndFlag', protocol = 1098,
          bytes = 'C7 0100 ' .. listed('00 0100 41 01 02 03000000 0400000000000000 0500000000000000'), left = '9A' },
        { name = 'SkippedRecordKind1', protocol = 1098, bytes = 'C7 0100 ' .. listed('01'), left = '9A' },
        { name = 'SkippedRecordKind2', protocol = 1098, bytes = 'C7 0100 ' .. listed('02 0100 41 03000000 00'),
          left = '9A' },
        { name = 'SkippedRecordKind2WithFlag', protocol = 1098,
          bytes = 'C7 0100 ' .. listed('02 0100 41 03000000 01 04 05'), left = '9A' },
        { name = 'SkippedRecordKind3', protocol = 1098,
          bytes = 'C7 0100 ' .. listed('03 0100 41 03000000 00  04000000 0100 42 05 0600000000000000 00'),
          left = '9A' },
        { name = 'SkippedRecordKind3WithBothFlags', protocol = 1098,
          bytes = 'C7 0100 ' .. listed('03 0100 41 03000000 01 01 02  04000000 0100 42 05 0600000000000000 01 07 08'
                                       .. '  09'),
          left = '9A' },
        { name = 'SkippedRecordKind4', protocol = 1098, bytes = 'C7 0100 ' .. listed('04 0100 41 03000000 00 04000000'),
          left = '9A' },
        { name = 'SkippedRecordKind4WithFlag', protocol = 1098,
          bytes = 'C7 0100 ' .. listed('04 0100 41 03000000 01 05 06 07000000 08'), left = '9A' },
        { name = 'SkippedRecordKind5', protocol = 1098, bytes = 'C7 0100 ' .. listed('05'), left = '9A' },
        { name = 'SkippedRecordListOfTwo', protocol = 1098,
          bytes = 'C7 0200 ' .. listed('01') .. ' ' .. listed('02 0000 03000000 00'), left = '9A' },
        { name = 'SkippedRecordCountThatCannotFit', protocol = 1098, bytes = 'C7 FFFF ' .. listed('01'), fails = true },

        { name = 'SkippedByteListAt1096', protocol = 1096, bytes = '9E 02 01 02 07', left = '9A' },
        { name = 'SkippedByteListAt1097', protocol = 1097, bytes = '9E 02 01 02', left = '9A' },
        { name = 'SkippedByteCountThatCannotFit', protocol = 1097, bytes = '9E FF 01', fails = true },
    },
    client = {
        { name = 'RequestBless', protocol = 1098, call = 'g_game.requestBless()', sent = { 'CF' } },
        -- Common item 104 has no sub-type: 0 above version 862, 1 up to it; a fluid's is its count.
        { name = 'RequestItemInfo', protocol = 1098, call = 'g_game.requestItemInfo(newItem(104, 1), 3)',
          sent = { 'F3 00 6800 03' } },
        { name = 'RequestItemInfoAt860', protocol = 860, call = 'g_game.requestItemInfo(newItem(104, 1), 3)',
          sent = { 'F3 01 6800 03' } },
        { name = 'RequestItemInfoOfAFluid', protocol = 1098,
          call = 'g_game.requestItemInfo(newItem(102, 5), 255)',
          sent = { 'F3 05 6600 FF' } },
        { name = 'RequestItemInfoWithoutItemSendsNothing', protocol = 1098, call = 'g_game.requestItemInfo(nil, 3)',
          sent = {} },
        { name = 'TutorialChangeVocation', protocol = 1098, call = 'g_game.sendTutorialChangeVocation(4)',
          sent = { '6E 04' } },
        { name = 'GMActionsAreKept', protocol = 1098, before = Gm20,
          call = 'local actions = g_game.getGMActions() assert(g_game.isGM() and #actions == 20 and actions[20] == 20)',
          sent = {} },
    },
}
