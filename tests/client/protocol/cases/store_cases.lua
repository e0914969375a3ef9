-- The store: coin balances, the category tree, pages of offers, the transaction history, purchase results and
-- the client's store messages. str('Abc') is the wire string "0300 416263".

local function balance(amount, kind) return { 'onResourcesBalanceChange', amount, 0, kind } end

-- Category "A" (description "desc" below 1291, no state without feature 74, one icon, no parent).
local OneCategoryWithDescription = '0100' .. str('A') .. str('desc') .. '01' .. str('i') .. str('')
local OneCategory = { { name = 'A', state = 0, icons = { 'i' }, subCategories = {} } }

-- A{B, C} and D (parent B), with feature 74's state bytes.
local Tree = '0400' .. str('A') .. '01 00' .. str('') .. str('B') .. '00 00' .. str('A') .. str('C') .. '00 01' .. str('c')
    .. str('A') .. str('D') .. '00 00' .. str('B')
local B = { name = 'B', parent = 'A', state = 0, icons = {}, subCategories = {} }
local C = { name = 'C', parent = 'A', state = 0, icons = { 'c' }, subCategories = {} }
local TreeList = { { name = 'A', state = 1, icons = {}, subCategories = { B, C } }, B, C }

-- Page header from 1310: redirect 7, a dropped byte, menu filter {"m"}, two skipped bytes, disable reasons {"r"}.
local function header(name) return 'FC' .. str(name) .. '07000000 00 01' .. str('m') .. '0200 AABB 0100' .. str('r') end
-- Before 1310 there is no disable-reason list.
local function header1309(name) return 'FC' .. str(name) .. '07000000 00 01' .. str('m') .. '0200 AABB' end

-- A disabled outfit home offer (reason index 3 from 1300), id 4294967295.
local HomeOutfit = str('Pack') .. '01 FFFFFFFF 0200 64000000 00 01 00 0300 04 02 0100 01020304 00 0500 0600 07000000 08 0900'
local HomeOutfitTable = { name = 'Pack', unknownByte = 1, id = 4294967295, unknownU16 = 2, price = 100, coinType = 0,
    disabledReasonIndex = 3, unknownByte2 = 4, type = 2, sexId = 1,
    outfit = { lookHead = 1, lookBody = 2, lookLegs = 3, lookFeet = 4 }, tryOnType = 0, collection = 5,
    popularityScore = 6, stateNewUntil = 7, userConfiguration = 8, productsCapacity = 9 }
-- Below 1300 the disabled reason is a text, read and dropped; kind 5 has no kind fields.
local HomeKind5Before1300 = str('Pack') .. '01 01000000 0200 64000000 00 01 00' .. str('why')
    .. '04 05 00 0500 0600 07000000 08 0900'
local function homeOffer(fields)
    local offer = { name = 'P', unknownByte = 0, id = 1, unknownU16 = 0, price = 2, coinType = 1, disabledReasonIndex = 0,
        unknownByte2 = 0, tryOnType = 0, collection = 0, popularityScore = 0, stateNewUntil = 0, userConfiguration = 0,
        productsCapacity = 0 }
    for k, v in pairs(fields) do offer[k] = v end
    return offer
end
local function homeOfferBytes(kindBytes)
    return str('P') .. '00 01000000 0000 02000000 01 00 00' .. kindBytes .. '00 0000 0000 00000000 00 0000'
end
local Banner = '01' .. str('b') .. '02 09000000 03 04  05'
local BannerTables = { { image = 'b', bannerType = 2, offerId = 9, unknownByte1 = 3, unknownByte2 = 4 } }

-- A product offer with one disabled sub-offer (three reasons, state 2), an item kind and one capacity entry.
local function sword(reasons, collection)
    return str('Sword') .. '01 01000000 0100 0A000000 00 01 03 ' .. reasons .. ' 02 0B000000 0C000000  03 6400  00 '
        .. collection .. ' 0300 04000000 01 0100' .. str('x') .. '01 0200'
end
local U16Reasons = '0100 0200 0300'
local SubOffer = { id = 1, count = 1, price = 10, coinType = 0, disabled = true, disabledReason = 0,
    reasonIdDisable = 3, state = 2, validUntil = 11, basePrice = 12 }
local function swordTable(collection)
    return { name = 'Sword', subOffers = { SubOffer }, configurable = true, type = 3, itemId = 100, tryOnType = 0,
        collection = collection, popularityScore = 3, stateNewUntil = 4, productsCapacity = 1 }
end
-- Below 1310 the tables carry the older layout's keys (left empty by this layout) instead of "configurable".
local function swordBefore1310(reasonId)
    local subOffer = { id = 1, count = 1, price = 10, coinType = 0, disabled = true, disabledReason = 0,
        reasonIdDisable = reasonId, state = 2, validUntil = 11, basePrice = 12, name = '', description = '', icons = {},
        parent = '' }
    return { name = 'Sword', subOffers = { subOffer }, description = '', id = 0, price = 0, state = 0,
        stateNewUntil = 4, basePrice = 0, disabled = false, type = 3, itemId = 100, tryOnType = 0, collection = 0,
        popularityScore = 3, productsCapacity = 1 }
end

local function offerTail() return '00 0000 0000 00000000 00 0000' end
local function kindTable(fields)
    local offer = { subOffers = {}, configurable = false, tryOnType = 0, collection = 0, popularityScore = 0,
        stateNewUntil = 0, productsCapacity = 0 }
    for k, v in pairs(fields) do offer[k] = v end
    return offer
end
local OfferKinds = '0500'
    .. str('I') .. '00 00' .. str('ic') .. offerTail()
    .. str('M') .. '00 01 0800' .. offerTail()
    .. str('O') .. '01 02000000 0100 05000000 01 00 01  02 0C00 01020304' .. offerTail()
    .. str('H') .. '00 04 01 0A00 0B00 01020304' .. offerTail()
    .. str('T') .. '00 07' .. offerTail()
local OfferKindTables = {
    kindTable({ name = 'I', type = 0, icon = 'ic' }),
    kindTable({ name = 'M', type = 1, mountId = 8 }),
    kindTable({ name = 'O', type = 2, outfitId = 12, outfitHead = 1, outfitBody = 2, outfitLegs = 3, outfitFeet = 4,
        subOffers = { { id = 2, count = 1, price = 5, coinType = 1, disabled = false, state = 1 } } }),
    kindTable({ name = 'H', type = 4, sex = 1, maleOutfitId = 10, femaleOutfitId = 11, outfitHead = 1, outfitBody = 2,
        outfitLegs = 3, outfitFeet = 4 }),
    kindTable({ name = 'T', type = 7 }),
}

local function page(name, offers, extra)
    local result = { categoryName = name, redirectId = 7, menuFilter = { 'm' }, disableReasons = { 'r' },
        offers = offers }
    for k, v in pairs(extra or {}) do result[k] = v end
    return result
end

-- The older layout: offer 5 "Axe" in state 2, disabled, two icons (the last is the offer's), one sub-offer.
local LegacyAxe74 = '05000000' .. str('Axe') .. str('Sharp') .. '0A000000 02 01000000 02000000 01' .. str('why') .. '02'
    .. str('a') .. str('b') .. '0100' .. str('n') .. str('d') .. '01' .. str('i') .. str('p')
local LegacyAxe74Table = { name = 'Axe', subOffers = { { id = 0, count = 0, price = 0, coinType = 0, disabled = false,
        state = 0, name = 'n', description = 'd', icons = { 'i' }, parent = 'p' } },
    description = 'Sharp', id = 5, price = 10, state = 2, stateNewUntil = 1, basePrice = 2, disabled = true,
    reasonIdDisable = 'why', type = 0, icon = 'b', tryOnType = 0, collection = 0, popularityScore = 0,
    productsCapacity = 0 }
local function legacyAxe(fields)
    local offer = { name = 'Axe', subOffers = {}, description = 'Sharp', id = 5, price = 10, state = 2,
        stateNewUntil = 0, basePrice = 0, disabled = false, type = 0, icon = '', tryOnType = 0, collection = 0,
        popularityScore = 0, productsCapacity = 0 }
    for k, v in pairs(fields) do offer[k] = v end
    return offer
end
local function legacyPage(name, offers)
    return { categoryName = name, redirectId = 0, menuFilter = {}, disableReasons = {}, offers = offers }
end

return {
    server = {
        { name = 'CoinBalanceFlag0ReadsOneByte', protocol = 1098, bytes = 'DF 00', left = '9A' },
        { name = 'CoinBalanceBefore1281', protocol = 1280, bytes = 'DF 01 0A000000 05000000', left = '9A',
          events = { balance(10, 90), balance(5, 91) } },
        { name = 'CoinBalanceFrom1281', protocol = 1281, bytes = 'DF 01 0A000000 05000000 03000000', left = '9A',
          events = { balance(10, 90), balance(5, 91), balance(3, 92) } },
        { name = 'CoinBalanceWith92', protocol = 1281, features = { 92 },
          bytes = 'DF 01 0A000000 FFFFFFFF 03000000 04000000', left = '9A',
          events = { balance(10, 90), balance(4294967295, 91), balance(3, 92), balance(4, 93) } },

        { name = 'CategoriesAt1100StartWithABalance', protocol = 1100,
          bytes = 'FB 01 0A000000 05000000 ' .. OneCategoryWithDescription, left = '9A',
          events = { balance(10, 90), balance(5, 91), { 'onParseStoreGetCategories', OneCategory } } },
        { name = 'CategoriesAt1100WithAnEmptyBalance', protocol = 1100, bytes = 'FB 00 ' .. OneCategoryWithDescription,
          events = { { 'onParseStoreGetCategories', OneCategory } } },
        { name = 'CategoriesAt1101StartWithTheCount', protocol = 1101, bytes = 'FB ' .. OneCategoryWithDescription,
          left = '9A', events = { { 'onParseStoreGetCategories', OneCategory } } },
        { name = 'CategoriesFrom1291HaveNoDescription', protocol = 1291, bytes = 'FB 0100' .. str('A') .. '01' .. str('i') .. str(''),
          left = '9A', events = { { 'onParseStoreGetCategories', OneCategory } } },
        { name = 'CategoryTreeBefore1332', protocol = 1331, features = { 74 }, bytes = 'FB ' .. Tree, left = '9A',
          events = { { 'onParseStoreGetCategories', TreeList } } },
        { name = 'CategoryTreeFrom1332EndsWithTwoBytes', protocol = 1332, features = { 74 }, bytes = 'FB ' .. Tree .. '05 06',
          left = '9A', events = { { 'onParseStoreGetCategories', TreeList } } },
        { name = 'CategoryWhoseParentIsMissing', protocol = 1291, bytes = 'FB 0100' .. str('A') .. '00' .. str('Z'),
          events = { { 'onParseStoreGetCategories', {} } } },
        { name = 'CategoryCountThatCannotFit', protocol = 1291, bytes = 'FB FFFF' .. str('A') .. '00' .. str(''),
          fails = true },

        { name = 'HomePageFrom1310', protocol = 1310, bytes = header('Home') .. '0100' .. HomeOutfit .. Banner,
          left = '9A', events = { { 'onParseStoreCreateHome',
            page('Home', { HomeOutfitTable }, { banners = BannerTables, bannerDelay = 5 }) } } },
        { name = 'HomePageBefore1300', protocol = 1299, bytes = header1309('Home') .. '0100' .. HomeKind5Before1300 .. '00 05',
          left = '9A', events = { { 'onParseStoreCreateHome', page('Home', { homeOffer({ name = 'Pack', unknownByte = 1,
            unknownU16 = 2, price = 100, coinType = 0, unknownByte2 = 4, type = 5, collection = 5, popularityScore = 6,
            stateNewUntil = 7, userConfiguration = 8, productsCapacity = 9 }) },
            { disableReasons = {}, banners = {}, bannerDelay = 5 }) } } },
        { name = 'HomeOfferKinds', protocol = 1311,
          bytes = header('Home') .. '0300' .. homeOfferBytes('00' .. str('ic')) .. homeOfferBytes('01 0800')
            .. homeOfferBytes('03 6400') .. '00 00', left = '9A',
          events = { { 'onParseStoreCreateHome', page('Home', {
            homeOffer({ type = 0, icon = 'ic' }), homeOffer({ type = 1, mountClientId = 8 }),
            homeOffer({ type = 3, itemType = 100 }) }, { banners = {}, bannerDelay = 0 }) } } },
        { name = 'LowerCaseHomeIsAProductPage', protocol = 1311, bytes = header('home') .. '0000', left = '9A',
          events = { { 'onParseStoreCreateProducts', page('home', {}) } } },
        { name = 'SearchPageCarriesTooManyResults', protocol = 1311, bytes = header('Search') .. '0000 01', left = '9A',
          events = { { 'onParseStoreCreateProducts', page('Search', {}, { tooManyResults = true }) } } },
        { name = 'SearchPageWithoutTooManyResults', protocol = 1311, bytes = header('Search') .. '0000 00',
          events = { { 'onParseStoreCreateProducts', page('Search', {}, { tooManyResults = false }) } } },
        { name = 'SearchResultsIsAPlainPage', protocol = 1311, bytes = header('Search results') .. '0000', left = '9A',
          events = { { 'onParseStoreCreateProducts', page('Search results', {}) } } },
        { name = 'OfferFrom1311ReadsTheCollection', protocol = 1311,
          bytes = header('Gear') .. '0100' .. sword(U16Reasons, '0200'), left = '9A',
          events = { { 'onParseStoreCreateProducts', page('Gear', { swordTable(2) }) } } },
        { name = 'OfferAt1310ReadsACollectionText', protocol = 1310,
          bytes = header('Gear') .. '0100' .. sword(U16Reasons, str('c')), left = '9A',
          events = { { 'onParseStoreCreateProducts', page('Gear', { swordTable(0) }) } } },
        { name = 'OfferAt1309HasNoDisableReasonList', protocol = 1309,
          bytes = header1309('Gear') .. '0100' .. sword(U16Reasons, str('c')), left = '9A',
          events = { { 'onParseStoreCreateProducts', page('Gear', { swordBefore1310(3) }, { disableReasons = {} }) } } },
        { name = 'SubOfferReasonsBefore1300AreTexts', protocol = 1299,
          bytes = header1309('Gear') .. '0100' .. sword(str('a') .. str('b') .. str('c'), str('c')), left = '9A',
          events = { { 'onParseStoreCreateProducts', page('Gear', { swordBefore1310(0) }, { disableReasons = {} }) } } },
        { name = 'OfferKinds', protocol = 1311, bytes = header('Gear') .. OfferKinds, left = '9A',
          events = { { 'onParseStoreCreateProducts', page('Gear', OfferKindTables) } } },
        { name = 'OfferCountThatCannotFit', protocol = 1311, bytes = header('Gear') .. 'FFFF' .. sword(U16Reasons, '0200'),
          fails = true },
        { name = 'SubOfferCountThatCannotFit', protocol = 1311, bytes = header('Gear') .. '0100' .. str('S') .. 'FF 00',
          fails = true },
        { name = 'SkippedBytesPastTheEnd', protocol = 1311, bytes = 'FC' .. str('Gear') .. '07000000 00 00 0500 AABB',
          fails = true },

        { name = 'OlderLayoutWith74', protocol = 1290, features = { 74 }, bytes = 'FC' .. str('Gear') .. '0100' .. LegacyAxe74,
          left = '9A', events = { { 'onParseStoreCreateProducts', legacyPage('Gear', { LegacyAxe74Table }) } } },
        { name = 'OlderLayoutWithout74', protocol = 1290,
          bytes = 'FC' .. str('Gear') .. '0100 05000000' .. str('Axe') .. str('Sharp') .. '0A000000 02 01 00 0000', left = '9A',
          events = { { 'onParseStoreCreateProducts',
            legacyPage('Gear', { legacyAxe({ disabled = true, reasonIdDisable = '' }) }) } } },
        { name = 'OlderLayoutAt1096HasNoStateDates', protocol = 1096, features = { 74 },
          bytes = 'FC' .. str('Gear') .. '0100 05000000' .. str('Axe') .. str('Sharp') .. '0A000000 02 00 00 0000', left = '9A',
          events = { { 'onParseStoreCreateProducts', legacyPage('Gear', { legacyAxe({}) }) } } },
        { name = 'OlderLayoutHomeIsAProductPage', protocol = 1290,
          bytes = 'FC' .. str('Home') .. '0100 05000000' .. str('Axe') .. str('Sharp') .. '0A000000 02 00 00 0000',
          events = { { 'onParseStoreCreateProducts', legacyPage('Home', { legacyAxe({}) }) } } },
        { name = 'OlderLayoutSubOfferCountThatCannotFit', protocol = 1290,
          bytes = 'FC' .. str('Gear') .. '0100 05000000' .. str('Axe') .. str('Sharp') .. '0A000000 02 00 00 FFFF', fails = true },

        { name = 'HistoryUpTo1096', protocol = 1096, bytes = 'FD 0100 02 01 01000000 02 F6FFFFFF' .. str('d'), left = '9A',
          events = { { 'onParseStoreGetHistory', 0, 0, { { 1, 2, -10, 1, 'd' } } } } },
        { name = 'HistoryAbove1096', protocol = 1097, bytes = 'FD FFFFFFFF 03000000 01 01000000 02 F6FFFFFF' .. str('d'),
          left = '9A', events = { { 'onParseStoreGetHistory', 4294967295, 3, { { 1, 2, -10, 1, 'd' } } } } },
        { name = 'HistoryFrom1291', protocol = 1291,
          bytes = 'FD 01000000 02000000 02  09000000 01000000 02 F6FFFFFF 03' .. str('d') .. '00'
            .. ' 09000000 FFFFFFFF 00 0A000000 00' .. str('') .. '00', left = '9A',
          events = { { 'onParseStoreGetHistory', 1, 2, { { 1, 2, -10, 3, 'd' }, { 4294967295, 0, 10, 0, '' } } } } },
        { name = 'HistoryCountThatCannotFit', protocol = 1291, bytes = 'FD 01000000 02000000 FF 09000000', fails = true },

        { name = 'PurchaseStatusBefore1291', protocol = 1290, bytes = 'FE 00' .. str('ok') .. '0A000000 FFFFFFFF',
          left = '9A', events = { { 'onParseStoreGetCoin', 10, 4294967295 }, { 'onParseStoreGetPurchaseStatus', 'ok' } } },
        { name = 'PurchaseStatusFrom1291', protocol = 1291, bytes = 'FE 00' .. str('ok'), left = '9A',
          events = { { 'onParseStoreGetPurchaseStatus', 'ok' } } },
    },
    client = {
        { name = 'OpenStoreWith75', protocol = 1098, features = { 75 }, call = 'g_game.openStore(1, "Home")',
          sent = { 'FA 01' .. str('Home') } },
        { name = 'OpenStoreWithout75', protocol = 1098, call = 'g_game.openStore(1, "Home")', sent = { 'FA' } },
        { name = 'StoreRequests', protocol = 1098,
          call = 'g_game.sendRequestStoreHome() g_game.sendRequestStorePremiumBoost() '
              .. 'g_game.requestStoreOffers("A", "B", 1, 2) g_game.sendRequestStoreOfferById(4294967295, 3, 4) '
              .. 'g_game.sendRequestStoreSearch("Abc", 5, 6)',
          sent = { 'FB 00', 'FB 01 01', 'FB 02' .. str('A') .. str('B') .. '01 02', 'FB 04 FFFFFFFF 03 04',
                   'FB 05' .. str('Abc') .. '05 06' } },
        { name = 'BuyStoreOfferByProductType', protocol = 1098,
          call = 'for kind = 0, 6 do g_game.buyStoreOffer(5, kind, "N", 9, "T") end',
          sent = { 'FC 05000000 00', 'FC 05000000 01' .. str('N'), 'FC 05000000 02' .. str('N'),
                   'FC 05000000 03' .. str('N') .. '09', 'FC 05000000 04' .. str('N'),
                   'FC 05000000 05' .. str('N') .. '09' .. str('T'), 'FC 05000000 06' } },
        { name = 'OpenTransactionHistory', protocol = 1098, call = 'g_game.openTransactionHistory(10)', sent = { 'FD 0A' } },
        { name = 'RequestTransactionHistoryUpTo1096', protocol = 1096, call = 'g_game.requestTransactionHistory(2, 10)',
          sent = { 'FE 0200 0A000000' } },
        { name = 'RequestTransactionHistoryAbove1096', protocol = 1097, call = 'g_game.requestTransactionHistory(2, 10)',
          sent = { 'FE 02000000 0A' } },
        { name = 'TransferCoinsAsU32', protocol = 1098,
          call = 'g_game.transferCoins("Abc", 70000) g_game.transferCoins("Abc", 4294967295)',
          sent = { 'EF' .. str('Abc') .. '70110100', 'EF' .. str('Abc') .. 'FFFFFFFF' } },
        { name = 'TransferCoinsOutsideU32SendsNothing', protocol = 1098,
          call = 'g_game.transferCoins("Abc", -1) g_game.transferCoins("Abc", 4294967296)', sent = {},
          logs = { "Game::transferCoins: amount -1 to 'Abc' is outside 0..4294967295; nothing sent",
                   "Game::transferCoins: amount 4294967296 to 'Abc' is outside 0..4294967295; nothing sent" } },
    },
}
