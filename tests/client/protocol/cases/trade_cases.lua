-- Player and NPC trade: the merchant's list (0x7A), the two offers (0x7D, 0x7E) and the client's trade
-- messages (0x79-0x80). "0300 416263" is the string "Abc"; item 104 ("6800") is a plain item in both
-- fixtures; in the client cases 101 is stackable and 102 a fluid container.

-- One entry: item 104 with count byte 5, "Abc", values 10, 4294967295, 4294967295.
local Entry = '6800 05 0300 416263 0A000000 FFFFFFFF FFFFFFFF'
local EntryEvent = { Item(104), 'Abc', 10, 0, 0 }
-- Partner "abc def" offering items 104 and 105.
local Offer = '0700 61626320646566 02 6800 6900'

-- The client cases' items lie alone on squares next to the centre, where monster 0x40000001 stands: 101 with
-- count 7 on (101, 100, 7), 102 with fluid 3 on (102, 100, 7), 104 on (100, 101, 7).
local StackableAt, FluidAt, CommonAt = ' 6500 6400 07 ', ' 6600 6400 07 ', ' 6400 6500 07 '
local Stackable7 = '6A' .. StackableAt .. '6500 07'
local Fluid3 = '6A' .. FluidAt .. '6600 03'
local Common = '6A' .. CommonAt .. '6800'
local function thingAt(x, y) return string.format('g_map.getThing({ x = %d, y = %d, z = 7 }, 0)', x, y) end
local StackableThing, FluidThing, CommonThing = thingAt(101, 100), thingAt(102, 100), thingAt(100, 101)
local TheMonster = 'g_map.getCreatureById(0x40000001)'

return {
    server = {
        { name = 'NpcTradeCountIsOneByteAt899', protocol = 899, bytes = '7A 01 ' .. Entry, left = '9A',
          events = { { 'onOpenNpcTrade', { EntryEvent } } } },
        { name = 'NpcTradeCountIsTwoBytesAt900', protocol = 900, bytes = '7A 0100 ' .. Entry, left = '9A',
          events = { { 'onOpenNpcTrade', { EntryEvent } } } },
        { name = 'NpcTradeMissingSecondAndThirdValuesArriveAs0AFirstOneStays', protocol = 1098,
          bytes = '7A 0200 6800 01 0000 FFFFFFFF FFFFFFFF 07000000  6900 01 0000 FEFFFFFF 08000000 FFFFFFFF',
          left = '9A',
          events = { { 'onOpenNpcTrade', { { Item(104), '', 4294967295, 0, 7 },
                                           { Item(105), '', 4294967294, 8, 0 } } } } },
        { name = 'NpcTradeWithTheMerchantsName', protocol = 1098, features = { 5 },
          bytes = '7A 0300 4E7063 0100 ' .. Entry, left = '9A', events = { { 'onOpenNpcTrade', { EntryEvent } } } },
        { name = 'NpcTradeAt1280HasNoCurrency', protocol = 1280, bytes = '7A 0100 ' .. Entry, left = '9A',
          events = { { 'onOpenNpcTrade', { EntryEvent } } } },
        { name = 'NpcTradeFrom1281DropsTheCurrency', protocol = 1281, bytes = '7A 0B00 0300 476F6C 0100 ' .. Entry,
          left = '9A', events = { { 'onOpenNpcTrade', { EntryEvent } } } },
        { name = 'NpcTradeUnknownItemIsDeliveredAsItem0', protocol = 1098,
          bytes = '7A 0100 E703 01 0300 416263 01000000 02000000 03000000', left = '9A',
          events = { { 'onOpenNpcTrade', { { Item(0), 'Abc', 1, 2, 3 } } } } },
        { name = 'EmptyNpcTrade', protocol = 1098, bytes = '7A 0000', left = '9A',
          events = { { 'onOpenNpcTrade', {} } } },
        { name = 'NpcTradeCountThatCannotFit', protocol = 1098, bytes = '7A FFFF ' .. Entry, fails = true },

        { name = 'OwnTrade', protocol = 1098, bytes = '7D ' .. Offer, left = '9A',
          events = { { 'onOwnTrade', 'abc def', { Item(104), Item(105) } } } },
        { name = 'CounterTradeSharesTheLayout', protocol = 1098, bytes = '7E ' .. Offer, left = '9A',
          events = { { 'onCounterTrade', 'abc def', { Item(104), Item(105) } } } },
        { name = 'TradePartnerNameFormattedWithFeature22', protocol = 1098, features = { 22 },
          bytes = '7E ' .. Offer, left = '9A', events = { { 'onCounterTrade', 'Abc Def', { Item(104), Item(105) } } } },
        { name = 'EmptyOwnTrade', protocol = 1098, bytes = '7D 0300 416263 00', left = '9A',
          events = { { 'onOwnTrade', 'Abc', {} } } },
        { name = 'TradeItemCountThatCannotFit', protocol = 1098, bytes = '7D 0300 416263 FF 6800', fails = true },
        { name = 'TradeUnknownItemFails', protocol = 1098, bytes = '7E 0300 416263 01 E703', fails = true },
    },
    client = {
        { name = 'InspectNpcTradeStackableSendsItsCount', protocol = 1098, before = Stackable7,
          call = 'g_game.inspectNpcTrade(' .. StackableThing .. ')', sent = { '79 6500 07' } },
        { name = 'InspectNpcTradeOtherItemSendsCount1', protocol = 1098, before = Common,
          call = 'g_game.inspectNpcTrade(' .. CommonThing .. ')', sent = { '79 6800 01' } },
        { name = 'InspectNpcTradeTwoByteCountWith104', protocol = 1098, features = { 104 },
          before = '6A' .. StackableAt .. '6500 2C01', call = 'g_game.inspectNpcTrade(' .. StackableThing .. ')',
          sent = { '79 6500 2C01' } },
        { name = 'InspectNpcTradeWithoutItemSendsNothing', protocol = 1098, call = 'g_game.inspectNpcTrade(nil)',
          sent = {} },

        { name = 'BuyItemSendsTheFluid', protocol = 1098, before = Fluid3,
          call = 'g_game.buyItem(' .. FluidThing .. ', 5, true, false)', sent = { '7A 6600 03 05 01 00' } },
        { name = 'BuyItemTwoByteAmountWith39', protocol = 1098, features = { 39 }, before = Stackable7,
          call = 'g_game.buyItem(' .. StackableThing .. ', 300, false, true)', sent = { '7A 6500 07 2C01 00 01' } },
        { name = 'BuyItemOneByteAmountStopsAt255', protocol = 1098, before = Common,
          call = 'g_game.buyItem(' .. CommonThing .. ', 300, false, false)', sent = { '7A 6800 00 FF 00 00' } },
        { name = 'BuyItemWithoutItemSendsNothing', protocol = 1098, call = 'g_game.buyItem(nil, 1, false, false)',
          sent = {} },

        { name = 'SellItemSendsTheFluid', protocol = 1098, before = Fluid3,
          call = 'g_game.sellItem(' .. FluidThing .. ', 2, true)', sent = { '7B 6600 03 02 01' } },
        { name = 'SellItemSubType0From863', protocol = 1098, before = Stackable7,
          call = 'g_game.sellItem(' .. StackableThing .. ', 4, false)', sent = { '7B 6500 00 04 00' } },
        { name = 'SellItemSubType1UpTo862', protocol = 862, before = Stackable7,
          call = 'g_game.sellItem(' .. StackableThing .. ', 4, false)', sent = { '7B 6500 01 04 00' } },
        { name = 'SellItemTwoByteAmountWith39', protocol = 1098, features = { 39 }, before = Common,
          call = 'g_game.sellItem(' .. CommonThing .. ', 258, true)', sent = { '7B 6800 00 0201 01' } },
        { name = 'SellItemWithoutItemSendsNothing', protocol = 1098, call = 'g_game.sellItem(nil, 1, false)',
          sent = {} },

        { name = 'CloseNpcTrade', protocol = 1098, call = 'g_game.closeNpcTrade()', sent = { '7C' } },

        { name = 'RequestTrade', protocol = 1098, before = Common,
          call = 'g_game.requestTrade(' .. CommonThing .. ', ' .. TheMonster .. ')',
          sent = { '7D 6400 6500 07 6800 00 01000040' } },
        { name = 'RequestTradeWithoutCreatureSendsNothing', protocol = 1098, before = Common,
          call = 'g_game.requestTrade(' .. CommonThing .. ', nil)', sent = {} },
        { name = 'RequestTradeWithoutItemSendsNothing', protocol = 1098,
          call = 'g_game.requestTrade(nil, ' .. TheMonster .. ')', sent = {} },

        { name = 'InspectTrade', protocol = 1098, call = 'g_game.inspectTrade(true, 3) g_game.inspectTrade(false, 255)',
          sent = { '7E 01 03', '7E 00 FF' } },
        { name = 'AcceptTrade', protocol = 1098, call = 'g_game.acceptTrade()', sent = { '7F' } },
        { name = 'RejectTrade', protocol = 1098, call = 'g_game.rejectTrade()', sent = { '80' } },
    },
}
