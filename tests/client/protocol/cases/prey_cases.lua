-- The prey slot message in each state and the prey requests. "0300 416263" is the string "Abc"; the
-- outfit "01 01020304" is look type 1 with colours 1 2 3 4, "00 6400" the item look 100. The slot trailer
-- is a u16 reroll time below client version 1150, a u32 and a trailer byte from it.

local Abc = '0300 416263 01 01020304'
local Def = '0300 446566 00 6400'
local AbcOutfit = { type = 1, auxType = 0, head = 1, body = 2, legs = 3, feet = 4 }
local DefOutfit = { type = 0, auxType = 100, head = 0, body = 0, legs = 0, feet = 0 }

return {
    server = {
        { name = 'LockedBefore1150', protocol = 1149, bytes = 'E8 00 00 01 3412', left = '9A',
          events = { { 'onPreyLocked', 0, 1, 4660, 0 } } },
        { name = 'LockedFrom1150', protocol = 1150, bytes = 'E8 00 00 01 78563412 05', left = '9A',
          events = { { 'onPreyLocked', 0, 1, 305419896, 5 } } },
        { name = 'InactiveBefore1150', protocol = 1149, bytes = 'E8 01 01 1000', left = '9A',
          events = { { 'onPreyInactive', 1, 16, 0 } } },
        { name = 'InactiveFrom1150', protocol = 1150, bytes = 'E8 01 01 FFFFFFFF 07', left = '9A',
          events = { { 'onPreyInactive', 1, 4294967295, 7 } } },
        -- Ten arguments, the ninth always 0.
        { name = 'ActiveFrom1150', protocol = 1150, bytes = 'E8 02 02 ' .. Abc .. ' 05 0600 07 0800 0A000000 09',
          left = '9A', events = { { 'onPreyActive', 2, 'Abc', AbcOutfit, 5, 6, 7, 8, 10, 0, 9 } } },
        { name = 'ActiveBefore1150', protocol = 1149, bytes = 'E8 02 02 ' .. Abc .. ' FF FFFF FF FFFF 0A00',
          left = '9A', events = { { 'onPreyActive', 2, 'Abc', AbcOutfit, 255, 65535, 255, 65535, 10, 0, 0 } } },
        { name = 'Selection', protocol = 1150, bytes = 'E8 00 03 02 ' .. Abc .. ' ' .. Def .. ' 0A000000 01',
          left = '9A', events = { { 'onPreySelection', 0, { 'Abc', 'Def' }, { AbcOutfit, DefOutfit }, 10, 1 } } },
        { name = 'SelectionWithoutMonsters', protocol = 1149, bytes = 'E8 00 03 00 0A00', left = '9A',
          events = { { 'onPreySelection', 0, {}, {}, 10, 0 } } },
        { name = 'SelectionChangeMonster', protocol = 1150,
          bytes = 'E8 01 04 05 0600 07 01 ' .. Abc .. ' 0A000000 01', left = '9A',
          events = { { 'onPreySelectionChangeMonster', 1, { 'Abc' }, { AbcOutfit }, 5, 6, 7, 10, 1 } } },
        { name = 'ListSelection', protocol = 1150, bytes = 'E8 02 05 0200 0500 FFFF 0A000000 01', left = '9A',
          events = { { 'onPreyListSelection', 2, { 5, 65535 }, 10, 1 } } },
        { name = 'EmptyListSelection', protocol = 1149, bytes = 'E8 02 05 0000 0A00', left = '9A',
          events = { { 'onPreyListSelection', 2, {}, 10, 0 } } },
        -- Its first four bytes are read and dropped.
        { name = 'WildcardSelection', protocol = 1150, bytes = 'E8 02 06 01 0200 03 0100 0700 0A000000 01',
          left = '9A', events = { { 'onPreyWildcardSelection', 2, { 7 }, 10, 1 } } },
        -- A state of 7 or more is logged; what follows it in the message is skipped (prey_session_test).
        { name = 'UnknownState', protocol = 1150, bytes = 'E8 03 07',
          logs = { 'ProtocolGame::parsePreyData: unknown state 7 of prey slot 3; 0 bytes skipped' } },
        { name = 'MonsterCountThatCannotFit', protocol = 1150, bytes = 'E8 00 03 FF ' .. Abc, fails = true },
        { name = 'IdCountThatCannotFit', protocol = 1150, bytes = 'E8 00 05 FFFF 0100 0200', fails = true },
    },
    client = {
        { name = 'PreyRequest', protocol = 1098, call = 'g_game.preyRequest()', sent = { 'ED' } },
        { name = 'PortableForgeRequestIsThePreyRequest', protocol = 1098, call = 'g_game.openPortableForgeRequest()',
          sent = { 'ED' } },
        { name = 'ActionWithWordValue', protocol = 1098, call = 'g_game.preyAction(1, 4, 700)',
          sent = { 'EB 01 04 BC02' } },
        { name = 'ActionWithoutValue', protocol = 1098, call = 'g_game.preyAction(1, 3, 700)', sent = { 'EB 01 03' } },
        { name = 'ActionsWithByteValue', protocol = 1098, call = 'g_game.preyAction(1, 2, 511) g_game.preyAction(0, 5, 7)',
          sent = { 'EB 01 02 FF', 'EB 00 05 07' } },
        { name = 'ActionZeroHasNoValue', protocol = 1098, call = 'g_game.preyAction(2, 0, 7)', sent = { 'EB 02 00' } },
    },
}
