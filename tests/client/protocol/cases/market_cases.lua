-- The market: entering it, an item's details and statistics, offer lists, and the client's market messages.
-- Items 100 and 104 exist; cases list 104 under "classified" where it carries a tier. "0300 416263" is the
-- string "Abc".

-- Every statistics entry carries this time, computed from the calendar time in 32-bit arithmetic.
local T = (math.floor(os.time() / 1000) * 86400 - 86400) % 4294967296

-- The description strings of a detail at that version: field 1 is "A", the last field "Z", all others empty.
-- Returns the bytes and the descriptions table the scripts get.
local function descriptions(fields, withField16)
    local bytes, expected = {}, {}
    for field = 1, fields do
        if field ~= 16 or withField16 then
            if field == 1 then
                table.insert(bytes, '0100 41')
                expected[field] = 'A'
            elseif field == fields then
                table.insert(bytes, '0100 5A')
                expected[field] = 'Z'
            else
                table.insert(bytes, '0000')
            end
        end
    end
    return table.concat(bytes, ' '), expected
end

-- A detail of item 100 at a version with that many description fields: one purchase entry and no sales.
local function detailCase(version, fields, withField16)
    local bytes, expected = descriptions(fields, withField16)
    local prices = version >= 1281 and '0300000000000000 0400000000000000 0000000000010000'
        or '03000000 04000000 05000000'
    local third = version >= 1281 and 1099511627776 or 5
    return {
        name = string.format('Detail%d%sWith%dFields', version, withField16 and 'Feature110' or '', fields),
        protocol = version, features = withField16 and { 110 } or nil,
        bytes = 'F8 6400 ' .. bytes .. ' 01 02000000 ' .. prices .. ' 00', left = '9A',
        events = { { 'onMarketDetail', 100, expected, { { T, 0, 2, 3, 4, third } }, {}, 0 } },
    }
end

local server = {
    { name = 'EnterBefore950ReadsTheVocation', protocol = 949, before = '9F 01 04 0000',
      bytes = 'F6 0A000000 03 05 0200 6400 0100 6800 FFFF', left = '9A',
      events = { { 'onMarketEnter', { { 100, 1 }, { 104, 65535 } }, 5, 10, 3 } } },
    { name = 'EnterFrom950TakesThePlayersVocation', protocol = 950, before = '9F 01 04 0000',
      bytes = 'F6 FFFFFFFF 05 0100 6400 0100', left = '9A',
      events = { { 'onMarketEnter', { { 100, 1 } }, 5, 4294967295, 4 } } },
    { name = 'EnterBefore981HasAU32Balance', protocol = 980, bytes = 'F6 0A000000 05 0000', left = '9A',
      events = { { 'onMarketEnter', {}, 5, 10, 0 } } },
    { name = 'EnterFrom981HasAU64Balance', protocol = 981, bytes = 'F6 0000000001000000 05 0000', left = '9A',
      events = { { 'onMarketEnter', {}, 5, 4294967296, 0 } } },
    { name = 'EnterAt1280HasNoTiers', protocol = 1280, classified = { 104 },
      bytes = 'F6 0A00000000000000 05 0100 6800 0200', left = '9A',
      events = { { 'onMarketEnter', { { 104, 2 } }, 5, 10, 0 } } },
    { name = 'EnterFrom1281', protocol = 1281, classified = { 104 }, bytes = 'F6 05 0200 6400 0300 6800 02 0400',
      left = '9A', events = { { 'onMarketEnter', { { 100, 0, 3 }, { 104, 2, 4 } }, 5, -1, -1 } } },
    { name = 'EnterItemCountThatCannotFit', protocol = 1281, bytes = 'F6 05 FFFF 6400 0300', fails = true },

    { name = 'DetailTierAndU64PricesFrom1281', protocol = 1281, classified = { 104 },
      bytes = 'F8 6800 03 ' .. descriptions(22, false) .. ' 00 01 07000000 0100000000000000 0200000000000000 '
          .. 'FFFFFFFFFFFFFFFF',
      left = '9A',
      events = { { 'onMarketDetail', 104, { [1] = 'A', [22] = 'Z' }, {}, { { T, 1, 7, 1, 2, 2 ^ 64 } }, 3 } } },
    { name = 'DetailAt1280HasNoTier', protocol = 1280, classified = { 104 },
      bytes = 'F8 6800 ' .. descriptions(22, false) .. ' 00 01 07000000 01000000 02000000 FFFFFFFF', left = '9A',
      events = { { 'onMarketDetail', 104, { [1] = 'A', [22] = 'Z' }, {}, { { T, 1, 7, 1, 2, 4294967295 } }, 0 } } },
    { name = 'DetailStatisticsCountThatCannotFit', protocol = 1098,
      bytes = 'F8 6400 ' .. descriptions(15, false) .. ' FF 02000000', fails = true },

    { name = 'BrowseOwnOffersBefore1281', protocol = 1280, classified = { 104 },
      bytes = 'F9 FEFF  01000000 FFFFFFFF 0200 6800 0300 0A000000  00000000', left = '9A',
      events = {
          { 'onMarketReadOffer', 0, 3, 2, 104, '', 10, 0, 4294967295, 65534, 0 },
          { 'onMarketBrowse', { { 0, 3, 2, 104, 10, 0, 4294967295, 65534, 0 } }, { '' } },
      } },
    { name = 'BrowseHistoryBefore1281', protocol = 1280,
      bytes = 'F9 FFFF  00000000  01000000 01000000 0200 6400 0300 04000000 05', left = '9A',
      events = {
          { 'onMarketReadOffer', 1, 3, 2, 100, '', 4, 5, 1, 65535, 0 },
          { 'onMarketBrowse', { { 1, 3, 2, 100, 4, 5, 1, 65535, 0 } }, { '' } },
      } },
    { name = 'BrowseItemBefore1281', protocol = 1280,
      bytes = 'F9 6400  01000000 01000000 0200 0300 04000000 0300 416263  01000000 06000000 0700 0800 09000000 0000',
      left = '9A',
      events = {
          { 'onMarketReadOffer', 0, 3, 2, 100, 'Abc', 4, 0, 1, 100, 0 },
          { 'onMarketReadOffer', 1, 8, 7, 100, '', 9, 0, 6, 100, 0 },
          { 'onMarketBrowse', { { 0, 3, 2, 100, 4, 0, 1, 100, 0 }, { 1, 8, 7, 100, 9, 0, 6, 100, 0 } },
            { 'Abc', '' } },
      } },
    { name = 'BrowseHistoryFrom1281', protocol = 1281, classified = { 104 },
      bytes = 'F9 01  01000000 01000000 0200 6800 04 0300 0000000001000000 05  00000000', left = '9A',
      events = {
          { 'onMarketReadOffer', 0, 3, 2, 104, '', 4294967296, 5, 1, 1, 4 },
          { 'onMarketBrowse', { { 0, 3, 2, 104, 4294967296, 5, 1, 1, 4 } }, { '' } },
      } },
    { name = 'BrowseOwnOffersFrom1281', protocol = 1281, classified = { 104 },
      bytes = 'F9 02  00000000  02000000 01000000 0200 6400 0300 0400000000000000 '
          .. '01000000 0200 6800 01 0300 0400000000000000',
      left = '9A',
      events = {
          { 'onMarketReadOffer', 1, 3, 2, 100, '', 4, 0, 1, 2, 0 },
          { 'onMarketReadOffer', 1, 3, 2, 104, '', 4, 0, 1, 2, 1 },
          { 'onMarketBrowse', { { 1, 3, 2, 100, 4, 0, 1, 2, 0 }, { 1, 3, 2, 104, 4, 0, 1, 2, 1 } }, { '', '' } },
      } },
    { name = 'BrowseItemFrom1281DropsItsTier', protocol = 1281, classified = { 104 },
      bytes = 'F9 03 6800 02  01000000 01000000 0200 0300 0400000000000000 0300 416263  00000000', left = '9A',
      events = {
          { 'onMarketReadOffer', 0, 3, 2, 104, 'Abc', 4, 0, 1, 104, 0 },
          { 'onMarketBrowse', { { 0, 3, 2, 104, 4, 0, 1, 104, 0 } }, { 'Abc' } },
      } },
    { name = 'BrowseOtherRequestTypeFrom1281', protocol = 1281, bytes = 'F9 07  00000000 00000000', left = '9A',
      events = { { 'onMarketBrowse', {}, {} } } },
    -- Neither the offers before a count that cannot fit nor the list reach the scripts.
    { name = 'BrowseBuyCountThatCannotFit', protocol = 1280, bytes = 'F9 FEFF FFFFFFFF 01000000 0200 6400',
      fails = true },
    { name = 'BrowseSellCountThatCannotFit', protocol = 1280,
      bytes = 'F9 FEFF  01000000 FFFFFFFF 0200 6400 0300 0A000000  FFFFFFFF 01000000', fails = true },
}

-- A case on each side of every description-field bracket, and field 16 with and without feature 110.
for _, bracket in ipairs({
    { 1099, 15, false }, { 1100, 17, false }, { 1100, 17, true }, { 1269, 17, true }, { 1270, 22, true },
    { 1281, 22, true }, { 1282, 23, false }, { 1282, 23, true }, { 1499, 23, true }, { 1500, 25, true },
    { 1509, 25, true }, { 1510, 26, true }, { 1510, 26, false },
}) do
    table.insert(server, detailCase(bracket[1], bracket[2], bracket[3]))
end

return {
    server = server,
    client = {
        { name = 'LeaveTellsTheScriptsAfterSending', protocol = 1098,
          call = 'g_game.onMarketLeave = function() g_game.sendRequestUsefulThings(7) end g_game.leaveMarket()',
          sent = { 'F4', 'FB 03 07' } },
        { name = 'BrowseBefore1251SendsTheBrowseId', protocol = 1250, classified = { 104 },
          call = 'g_game.browseMarket(3, 104, 2) g_game.browseMarket(1, 0xFFFF, 0)', sent = { 'F5 6800', 'F5 FFFF' } },
        { name = 'BrowseFrom1251WithoutItem', protocol = 1251, call = 'g_game.browseMarket(1, 0, 0)',
          sent = { 'F5 01' } },
        { name = 'BrowseFrom1251TierOnlyForAClassifiedItemOfRequestType3', protocol = 1251, classified = { 104 },
          call = 'g_game.browseMarket(3, 104, 2) g_game.browseMarket(3, 100, 2) g_game.browseMarket(2, 104, 2)',
          sent = { 'F5 03 6800 02', 'F5 03 6400', 'F5 02 6800' } },
        { name = 'CreateOfferWithoutClassification', protocol = 1098,
          call = 'g_game.createMarketOffer(1, 100, 3, 5, 2^40, 1)', sent = { 'F6 01 6400 0500 0000000000010000 01' } },
        { name = 'CreateOfferOfAClassifiedItem', protocol = 1098, classified = { 104 },
          call = 'g_game.createMarketOffer(0, 104, 3, 5, 7, 0)', sent = { 'F6 00 6800 03 0500 0700000000000000 00' } },
        { name = 'CancelOffer', protocol = 1098, call = 'g_game.cancelMarketOffer(4294967295, 258)',
          sent = { 'F7 FFFFFFFF 0201' } },
        { name = 'AcceptOffer', protocol = 1098, call = 'g_game.acceptMarketOffer(1, 2, 3)',
          sent = { 'F8 01000000 0200 0300' } },
    },
}
