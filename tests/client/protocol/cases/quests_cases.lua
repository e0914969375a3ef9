-- The quest log, quest lines and the quest tracker. "0300 416263" is the string "Abc". A case marked
-- fails is a record the parser must refuse.
return {
    server = {
        { name = 'QuestLog', protocol = 1098, bytes = 'F0 0200  0100 0300 416263 01  0700 0000 00',
          events = { { 'onQuestLog', { { 1, 'Abc', true }, { 7, '', false } } } } },
        { name = 'EmptyQuestLog', protocol = 1098, bytes = 'F0 0000', left = '9A', events = { { 'onQuestLog', {} } } },
        { name = 'QuestLineBefore1200', protocol = 1199, bytes = 'F1 0500 01  0100 41 0100 42',
          events = { { 'onQuestLine', 5, { { 'A', 'B', 0 } } } } },
        { name = 'QuestLineFrom1200', protocol = 1200, bytes = 'F1 0500 01  0900 0100 41 0100 42',
          events = { { 'onQuestLine', 5, { { 'A', 'B', 9 } } } } },
        { name = 'TrackerBefore1410', protocol = 1409, bytes = 'D0 01 04 01  0200 0100 41 0100 42 0100 43',
          events = { { 'onQuestTracker', 4, { { 0, 2, 'A', 'B', 'C' } } } } },
        { name = 'TrackerFrom1410', protocol = 1410, bytes = 'D0 01 04 01  0200 0300 0100 41 0100 42 0100 43',
          events = { { 'onQuestTracker', 4, { { 3, 2, 'A', 'B', 'C' } } } } },
        { name = 'TrackerUpdateBefore1410', protocol = 1409, bytes = 'D0 00 0200 0100 44 0100 45',
          events = { { 'onUpdateQuestTracker', 0, 2, '', 'D', 'E' } } },
        { name = 'TrackerUpdateFrom1410', protocol = 1410, bytes = 'D0 00 0100 0200 0100 43 0100 44 0100 45',
          events = { { 'onUpdateQuestTracker', 1, 2, 'C', 'D', 'E' } } },
        { name = 'TrackerOtherKindIsOneByte', protocol = 1410, bytes = 'D0 02', left = '9A' },
        { name = 'QuestLogCountThatCannotFit', protocol = 1098, bytes = 'F0 FFFF 0100', fails = true },
    },
}
