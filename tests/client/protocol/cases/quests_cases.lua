-- The quest log, quest lines and the quest tracker. "0300 416263" is the string "Abc". A case marked
-- fails is a record the parser must refuse.
-- The first 255 ids of 1..300 as u16.
local FirstIds = '0100 0200 0300 0400 0500 0600 0700 0800 0900 0A00 0B00 0C00 0D00 0E00 0F00 1000 1100 1200 1300 1400 1500 1600 1700 1800 1900 1A00 1B00 1C00 1D00 1E00 1F00 2000 2100 2200 2300 2400 2500 2600 2700 2800 2900 2A00 2B00 2C00 2D00 2E00 2F00 3000 3100 3200 3300 3400 3500 3600 3700 3800 3900 3A00 3B00 3C00 3D00 3E00 3F00 4000 4100 4200 4300 4400 4500 4600 4700 4800 4900 4A00 4B00 4C00 4D00 4E00 4F00 5000 5100 5200 5300 5400 5500 5600 5700 5800 5900 5A00 5B00 5C00 5D00 5E00 5F00 6000 6100 6200 6300 6400 6500 6600 6700 6800 6900 6A00 6B00 6C00 6D00 6E00 6F00 7000 7100 7200 7300 7400 7500 7600 7700 7800 7900 7A00 7B00 7C00 7D00 7E00 7F00 8000 8100 8200 8300 8400 8500 8600 8700 8800 8900 8A00 8B00 8C00 8D00 8E00 8F00 9000 9100 9200 9300 9400 9500 9600 9700 9800 9900 9A00 9B00 9C00 9D00 9E00 9F00 A000 A100 A200 A300 A400 A500 A600 A700 A800 A900 AA00 AB00 AC00 AD00 AE00 AF00 B000 B100 B200 B300 B400 B500 B600 B700 B800 B900 BA00 BB00 BC00 BD00 BE00 BF00 C000 C100 C200 C300 C400 C500 C600 C700 C800 C900 CA00 CB00 CC00 CD00 CE00 CF00 D000 D100 D200 D300 D400 D500 D600 D700 D800 D900 DA00 DB00 DC00 DD00 DE00 DF00 E000 E100 E200 E300 E400 E500 E600 E700 E800 E900 EA00 EB00 EC00 ED00 EE00 EF00 F000 F100 F200 F300 F400 F500 F600 F700 F800 F900 FA00 FB00 FC00 FD00 FE00 FF00'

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
    client = {
        { name = 'RequestQuestLog', protocol = 1098, call = 'g_game.requestQuestLog()', sent = { 'F0' } },
        { name = 'RequestQuestLine', protocol = 1098, call = 'g_game.requestQuestLine(258)', sent = { 'F1 0201' } },
        { name = 'TrackerBefore1410', protocol = 1098, call = 'g_game.sendRequestTrackerQuestLog({5, 6}, true, false, 9)',
          sent = { 'D0 02 0500 0600' } },
        { name = 'TrackerAt1409', protocol = 1409, call = 'g_game.sendRequestTrackerQuestLog({5, 6}, true, false, 9)',
          sent = { 'D0 02 0500 0600' } },
        { name = 'TrackerFrom1410', protocol = 1410, call = 'g_game.sendRequestTrackerQuestLog({5, 6}, true, false, 9)',
          sent = { 'D0 02 0500 0600 01 00 09' } },
        { name = 'TrackerOf300IdsSends255', protocol = 1098,
          call = 'local ids = {} for i = 1, 300 do ids[i] = i end g_game.sendRequestTrackerQuestLog(ids, false, false, 0)',
          sent = { 'D0 FF ' .. FirstIds } },
    },
}

