-- The highscores page (0xB1 from client version 1310; below it the rule-violation lock) and its request.

-- Worlds: 3 on the wire, the first of them not listed; categories: 5 "C"; pages 1 of 10; one entry with
-- points 2^40; the time stamp 2^32 - 1.
local Page = 'B1 00 00 0100 41 0100 42 03 04  03 01000000 0100 57 02000000 0100 58 03000000 0100 59  FFFFFFFF 01 05 0100 43 '
    .. ' 00 0100 0A00  01 01000000 0100 4E 0100 54 02 0100 57 6400 01 0000000000010000  00 00 00 FFFFFFFF'

return {
    server = {
        { name = 'Page', protocol = 1310, bytes = Page, left = '9A',
          events = { { 'onProcessHighscores', 'A', 'B', 3, 4, { { 2, 'X' }, { 3, 'Y' } }, { { 5, 'C' } }, 1, 10,
                       { { 1, 'N', 'T', 2, 'W', 100, 1, 1099511627776 } }, 4294967295 } } },
        { name = 'WorldCount0StillReadsTheFirstWorld', protocol = 1310,
          bytes = 'B1 00 00 0000 0000 00 00  00 07000000 0100 57  00000000 00  00 0000 0000  00  00 00 00 00000000',
          left = '9A', events = { { 'onProcessHighscores', '', '', 0, 0, {}, {}, 0, 0, {}, 0 } } },
        { name = 'WorldCount1ListsNoWorld', protocol = 1310,
          bytes = 'B1 00 00 0000 0000 00 00  01 07000000 0100 57  00000000 00  00 0000 0000  00  00 00 00 00000000',
          left = '9A', events = { { 'onProcessHighscores', '', '', 0, 0, {}, {}, 0, 0, {}, 0 } } },
        { name = 'ErrorCodeReadsOneByte', protocol = 1310, bytes = 'B1 01', left = '9A' },
        { name = 'EntryCountThatCannotFit', protocol = 1310,
          bytes = 'B1 00 00 0000 0000 00 00  00 07000000 0000  00000000 00  00 0000 0000  FF 00 00 00 00000000',
          fails = true },
        { name = 'RuleViolationLockBefore1310', protocol = 1309, bytes = 'B1', left = '9A',
          events = { { 'onRuleViolationLock' } } },
    },
    client = {
        { name = 'RequestHighscore', call = 'g_game.requestHighscore(1, 2, 0xFFFFFFFF, "W", 4, 5, 0x0607, 8)',
          sent = { 'B1 01 02 FFFFFFFF 0100 57 04 05 0706 08' } },
        { name = 'RequestHighscoreEmptyWorld', call = 'g_game.requestHighscore(1, 2, 3, "", 4, 5, 6, 7)',
          sent = { 'B1 01 02 03000000 0000 04 05 0600 07' } },
    },
}
