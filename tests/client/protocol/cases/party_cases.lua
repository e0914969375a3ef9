-- Party actions, the party analyzer, the kill and impact trackers, the supply stash and the trapper list.
-- "0300 416263" is the string "Abc". Party analyzer reports within 1000 ms of the last delivered one are
-- dropped: "beforeMillis" and "millis" pin the clock for the records before the case and for its record.

-- Values 1, 2, 3; member 5 (highlight 1) with loot 2^40, supply 2, damage 3, healing 4; names: 5 "Abc".
local Analyzer = '2B 01000000 02000000 03  01 05000000 01 0000000000010000 0200000000000000 '
    .. '0300000000000000 0400000000000000  01 01 05000000 0300 416263'
local Member = { memberID = 5, highlight = 1, loot = 1099511627776, supply = 2, damage = 3, healing = 4 }
local Delivered = { 'onPartyAnalyzer', 1, 2, 3, { Member }, { { memberID = 5, memberName = 'Abc' } } }
local NineTrappers = '09' .. string.rep(' 05000000', 9)

return {
    server = {
        { name = 'PartyAnalyzer', protocol = 1098, bytes = Analyzer, left = '9A', events = { Delivered } },
        { name = 'FirstReportInTheClocksFirstSecond', protocol = 1098, millis = 5, bytes = Analyzer, left = '9A',
          events = { Delivered } },
        { name = 'PartyAnalyzerLargeValues', protocol = 1098,
          bytes = '2B FFFFFFFF 00000080 FF 00 00', events = { { 'onPartyAnalyzer', 4294967295, 2147483648, 255, {}, {} } } },
        { name = 'PartyAnalyzerWithoutNames', protocol = 1098, bytes = '2B 01000000 02000000 03 00 00', left = '9A',
          events = { { 'onPartyAnalyzer', 1, 2, 3, {}, {} } } },
        { name = 'PartyAnalyzer100msAfterADeliveredOneIsDropped', protocol = 1098, before = Analyzer,
          beforeMillis = 10000, millis = 10100, bytes = Analyzer, left = '9A', events = { Delivered } },
        { name = 'PartyAnalyzer999msAfterADeliveredOneIsDropped', protocol = 1098, before = Analyzer,
          beforeMillis = 10000, millis = 10999, bytes = Analyzer, events = { Delivered } },
        { name = 'PartyAnalyzer1000msAfterADeliveredOneIsDelivered', protocol = 1098, before = Analyzer,
          beforeMillis = 10000, millis = 11000, bytes = Analyzer, events = { Delivered, Delivered } },
        { name = 'PartyAnalyzer2sAfterADeliveredOneIsDelivered', protocol = 1098, before = Analyzer,
          beforeMillis = 10000, millis = 12000, bytes = Analyzer, events = { Delivered, Delivered } },
        { name = 'PartyAnalyzerMemberCountThatCannotFit', protocol = 1098, bytes = '2B 01000000 02000000 03 FF 00 00',
          fails = true },

        { name = 'KillTracker', protocol = 1098, bytes = 'D1 0300 416263  01 01 02 03 04  02 6400 6500', left = '9A',
          events = { { 'onKillTracker', 'Abc', { type = 1, auxType = 0, head = 1, body = 2, legs = 3, feet = 4 },
                       { Item(100), Item(101) } } } },
        { name = 'KillTrackerItemCountThatCannotFit', protocol = 1098, bytes = 'D1 0000 01 01 02 03 04 FF 6400',
          fails = true },

        { name = 'ImpactTrackerKind1', protocol = 1098, bytes = 'CC 01 0A000000 04', left = '9A',
          events = { { 'onImpactTracker', 1, 10, 4, '' } } },
        { name = 'ImpactTrackerKind2', protocol = 1098, bytes = 'CC 02 0A000000 04 0300 416263', left = '9A',
          events = { { 'onImpactTracker', 2, 10, 4, 'Abc' } } },
        { name = 'ImpactTrackerKind3', protocol = 1098, bytes = 'CC 03 0A000000', left = '9A',
          events = { { 'onImpactTracker', 3, 10, 0, '' } } },
        { name = 'ImpactTrackerKind0', protocol = 1098, bytes = 'CC 00 FFFFFFFF', left = '9A',
          events = { { 'onImpactTracker', 0, 4294967295, 0, '' } } },

        { name = 'SupplyStashBefore1410', protocol = 1409, bytes = '29 0200 6400 05000000 6500 FFFFFFFF 0700',
          left = '9A', events = { { 'onSupplyStashEnter', { { 100, 5 }, { 101, 4294967295 } } } } },
        { name = 'SupplyStashFrom1410', protocol = 1410, bytes = '29 0200 6400 05000000 6500 FFFFFFFF',
          left = '9A', events = { { 'onSupplyStashEnter', { { 100, 5 }, { 101, 4294967295 } } } } },
        { name = 'EmptySupplyStashFrom1410', protocol = 1410, bytes = '29 0000', left = '9A',
          events = { { 'onSupplyStashEnter', {} } } },
        { name = 'SupplyStashCountThatCannotFit', protocol = 1410, bytes = '29 FFFF 6400 05000000', fails = true },

        { name = 'TrappersBefore1281', protocol = 1280, bytes = '87 02 01000040 05000000', left = '9A' },
        { name = 'NineTrappersAreAllRead', protocol = 1280, bytes = '87 ' .. NineTrappers, left = '9A',
          logs = { 'ProtocolGame::parseTrappers: too many trappers' } },
        -- From 1281 the opcode is the forge window's: no trapper list is read.
        { name = 'TrappersFrom1281AreNotRead', protocol = 1281, bytes = '87 0000 0000 00 00 0000', left = '9A',
          events = { { 'onOpenForge', { fusionItems = {}, convergenceFusion = {}, transfers = {},
                                        convergenceTransfers = {}, dustLevel = 0 } } } },
    },
    client = {
        { name = 'InviteToParty', protocol = 1098, call = 'g_game.partyInvite(0x10203040)', sent = { 'A3 40302010' } },
        { name = 'JoinParty', protocol = 1098, call = 'g_game.partyJoin(5)', sent = { 'A4 05000000' } },
        { name = 'RevokeInvitation', protocol = 1098, call = 'g_game.partyRevokeInvitation(4294967295)',
          sent = { 'A5 FFFFFFFF' } },
        { name = 'PassLeadership', protocol = 1098, call = 'g_game.partyPassLeadership(7)', sent = { 'A6 07000000' } },
        { name = 'LeaveParty', protocol = 1098, call = 'g_game.partyLeave()', sent = { 'A7' } },
        { name = 'ShareExperienceBefore910', protocol = 909, call = 'g_game.partyShareExperience(true)',
          sent = { 'A8 01 00' } },
        { name = 'ShareExperienceFrom910', protocol = 910, call = 'g_game.partyShareExperience(true)',
          sent = { 'A8 01' } },
        { name = 'ShareExperienceOff', protocol = 1098, call = 'g_game.partyShareExperience(false)',
          sent = { 'A8 00' } },
        { name = 'PartyAnalyzerActions', protocol = 1098,
          call = 'g_game.sendPartyAnalyzerReset() g_game.sendPartyAnalyzerPriceType() g_game.sendPartyAnalyzerPriceValue()',
          sent = { '2B 00', '2B 01', '2B 02' } },
    },
}
