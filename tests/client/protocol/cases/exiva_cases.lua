-- Exiva options, weapon proficiency and soulseals. "0300 416263" is the string "Abc". The soulseal list
-- against loaded races is in soulseals_session_test; here no race is loaded. Exiva options go out only
-- after a login answer (from client version 1281) allowed them.

-- Login answers at 1281: player id, beat, bug flag, two bytes, the exiva flag.
local LoginAllowingExiva = '17 05000010 3200 00 00 00 01'
local LoginRefusingExiva = '17 05000010 3200 00 00 00 00'
local ExivaCall = "g_game.sendExivaOptions(false, true, false, false, false, true, {'Abc'}, {}, {'De', 'F'}, {})"
local ExivaSent = 'CA 00 01 00 00 00 01  0100 0300 416263  0000  0200 0200 4465 0100 46  0000'

local function perksOf(count)
    local first, bytes = {}, {}
    for i = 1, count do
        first[i] = i % 256
        bytes[i] = string.format('%02X %02X', i % 256, i % 256)
    end
    return first, table.concat(bytes, ' ')
end
local _, FirstPairs = perksOf(255)

local NoOutfit = { type = 0, auxType = 0, head = 0, body = 0, legs = 0, feet = 0 }

return {
    server = {
        { name = 'ExivaOptions', protocol = 1098,
          bytes = 'CA 00 01 02 00 00 FF  0100 0300 416263  0000  0200 0300 446566 0000  0000', left = '9A',
          events = { { 'onReceiveExivaOptions', false, true, true, false, false, true, { 'Abc' }, {}, { 'Def', '' }, {} } } },
        { name = 'ExivaNameCountThatCannotFit', protocol = 1098, bytes = 'CA 000000000000 FFFF 0000 0000 0000',
          fails = true },

        { name = 'WeaponProficiencyOfItemZero', protocol = 1098, bytes = 'C4 0000 05000000 02 0102 0304', left = '9A',
          events = { { 'onWeaponProficiency', 0, 5, { { 1, 2 }, { 3, 4 } }, 32 } } },
        -- Item 100 has no market name; 0xFFFF has no type.
        { name = 'WeaponProficiencyOfAnItemWithoutMarketName', protocol = 1098, bytes = 'C4 6400 FFFFFFFF 00',
          left = '9A', events = { { 'onWeaponProficiency', 100, 4294967295, {}, 32 } } },
        { name = 'WeaponProficiencyOfAnItemWithoutType', protocol = 1098, bytes = 'C4 FFFF 00000000 00', left = '9A',
          events = { { 'onWeaponProficiency', 65535, 0, {}, 32 } } },
        { name = 'PerkCountThatCannotFit', protocol = 1098, bytes = 'C4 6400 00000000 FF 0102', fails = true },
        { name = 'ProficiencyExperience', protocol = 1098, bytes = '5C 6400 FFFFFFFF 02', left = '9A',
          events = { { 'onWeaponProficiencyExperience', 100, 4294967295, true } } },

        -- 2 + 2 * 3 + 1 + 1 * 10 bytes, no event.
        { name = 'SoulsealsWithoutFeature134AreDropped', protocol = 1098,
          bytes = 'BA 0200 0100 01 0200 02  01 01 02 0300 0400 0500 0600', left = '9A' },
        -- Race 0 is ignored and race 5, listed twice, counts once; with no races loaded it names itself.
        { name = 'SoulsealsOfUnknownRaces', protocol = 1098, features = { 134 }, bytes = 'BA 0300 0000 0500 0500',
          left = '9A', events = { { 'onSoulsealsData', { { name = '5', raceId = 5, soulsealPoints = 0, category = 0,
                                                           done = true, outfit = NoOutfit } } } } },
        { name = 'NoSoulseals', protocol = 1098, features = { 134 }, bytes = 'BA 0000', left = '9A',
          events = { { 'onSoulsealsData', {} } } },
        { name = 'SoulsealCountThatCannotFit', protocol = 1098, features = { 134 }, bytes = 'BA FFFF 0500', fails = true },
        { name = 'OldSoulsealCountThatCannotFit', protocol = 1098, bytes = 'BA 0000 FF 01 01 0200', fails = true },
    },
    client = {
        { name = 'ExivaOptionsAfterTheLoginAllowedThem', protocol = 1281, before = LoginAllowingExiva, call = ExivaCall,
          sent = { ExivaSent } },
        { name = 'ExivaOptionsRefusedByTheLogin', protocol = 1281, before = LoginRefusingExiva, call = ExivaCall,
          sent = {} },
        { name = 'ExivaOptionsBefore1281', protocol = 1280, before = '17 05000010 3200 00 00 00', call = ExivaCall,
          sent = {} },
        -- 65536 names would need a u16 count of 65536: the list is cut to 65535, whose empty names alone overflow
        -- the message, so nothing goes out.
        { name = 'ExivaListTooLongForItsCount', protocol = 1281, before = LoginAllowingExiva,
          call = "local names = {} for i = 1, 65536 do names[i] = '' end "
              .. "exivaSent = pcall(g_game.sendExivaOptions, true, true, true, true, true, true, names, {}, {}, {}) "
              .. "assert(not exivaSent)",
          sent = {}, logs = { 'sendExivaOptions: a list of 65536 names is cut to 65535' } },

        { name = 'ProficiencyActionWithoutItem', protocol = 1098, call = 'g_game.sendWeaponProficiencyAction(1, 300)',
          sent = { 'B3 01' } },
        { name = 'ProficiencyActionsWithItem', protocol = 1098,
          call = 'g_game.sendWeaponProficiencyAction(2, 300) g_game.sendWeaponProficiencyAction(0, 5)',
          sent = { 'B3 02 2C01', 'B3 00 0500' } },
        { name = 'ProficiencyApplyPairsTheShorterLength', protocol = 1098,
          call = 'g_game.sendWeaponProficiencyApply(7, {1, 2, 3}, {4, 5})', sent = { 'B3 03 0700 02 01 04 02 05' } },
        { name = 'ProficiencyApplyWithoutPairs', protocol = 1098, call = 'g_game.sendWeaponProficiencyApply(7, {}, {9})',
          sent = { 'B3 03 0700 00' } },
        { name = 'ProficiencyApplyCutTo255Pairs', protocol = 1098,
          call = 'local b = {} for i = 1, 300 do b[i] = i % 256 end g_game.sendWeaponProficiencyApply(7, b, b)',
          sent = { 'B3 03 0700 FF ' .. FirstPairs },
          logs = { 'sendWeaponProficiencyApply: 300 pairs for item 7 are cut to 255' } },
        { name = 'SoulsealFight', protocol = 1098, call = 'g_game.soulsealFightAction(5)', sent = { 'BA 0500' } },
        { name = 'SoulsealFightForRaceZeroSendsNothing', protocol = 1098, call = 'g_game.soulsealFightAction(0)',
          sent = {} },
    },
}
