-- The destiny wheel window and the wheel requests. The window takes every byte left in its message, so its
-- cases leave nothing for a next record; the bytes after it and the optional last byte from protocol 1510
-- are in wheel_session_test.

-- Slot i holds the value i.
local SlotBytes, Slots = {}, {}
for i = 1, 36 do
    SlotBytes[i] = string.format('%02X00', i)
    Slots[i] = i
end
SlotBytes = table.concat(SlotBytes, ' ')

-- Player 0x01020304, can view, change state 2, vocation 3, points 5, extra points 6, the slots.
local Head = '5F 04030201 01 02 03 0500 0600 ' .. SlotBytes
-- Active gems 1 and 2; gems of types 0, 1 and 2; basic upgrade 3 given twice (the second stays), supreme 4.
local Tail = ' 02 0100 0200  0300 0500 00 01 00 03  0600 01 02 01 04 05  0700 00 03 02 06 07 08'
    .. '  02 0301 0302  01 0409'
local Gems = {
    { gemID = 5, locked = 0, gemDomain = 1, gemType = 0, lesserBonus = 3, regularBonus = 0, supremeBonus = 0 },
    { gemID = 6, locked = 1, gemDomain = 2, gemType = 1, lesserBonus = 4, regularBonus = 5, supremeBonus = 0 },
    { gemID = 7, locked = 0, gemDomain = 3, gemType = 2, lesserBonus = 6, regularBonus = 7, supremeBonus = 8 },
}
local function wheel(scrolls)
    return { { 'onDestinyWheel', 16909060, 1, 2, 3, 5, 6, Slots, scrolls, { 1, 2 }, Gems, { [3] = 2 }, { [4] = 9 }, 0 } }
end

-- Ten points and no gems: 1 + 72 + 4 + 1 bytes.
local TenPoints = '62 0100 0200 0300 0400 0500 0600 0700 0800 0900 0A00' .. string.rep(' 0000', 26) .. ' 00 00 00 00 00'

return {
    server = {
        -- Five bytes; what follows is the next record's.
        { name = 'CannotView', protocol = 1510, bytes = '5F 04030201 00', left = '9A',
          events = { { 'onDestinyWheel', 16909060, 0, 0, 0, 0, 0, {}, {}, {}, {}, {}, {}, 0 } } },
        { name = 'ScrollsBefore1500', protocol = 1499, bytes = Head .. ' 0200 0A00 0B00' .. Tail,
          events = wheel({ 10, 11 }) },
        { name = 'ScrollsFrom1500', protocol = 1500, bytes = Head .. ' 0200 0A00 01 0B00 02' .. Tail,
          events = wheel({ 10, 11 }) },
        { name = 'Feature130Byte', protocol = 1499, features = { 130 }, bytes = Head .. ' 0100 0A00 07' .. Tail,
          events = wheel({ 10 }) },
        { name = 'Feature134Word', protocol = 1499, features = { 134 }, bytes = Head .. ' 0100 0A00 0700' .. Tail,
          events = wheel({ 10 }) },
        { name = 'EndsAfterTheUpgradesAt1510', protocol = 1510, bytes = Head .. ' 0000' .. Tail,
          events = wheel({}) },
        { name = 'EmptyWheel', protocol = 1098, bytes = Head .. ' 0000 00 0000 00 00',
          events = { { 'onDestinyWheel', 16909060, 1, 2, 3, 5, 6, Slots, {}, {}, {}, {}, {}, 0 } } },
        { name = 'GemCountThatCannotFit', protocol = 1098, bytes = Head .. ' 0000 00 FFFF 0500 00 01 00 03',
          fails = true },
    },
    client = {
        { name = 'OpenWheel', protocol = 1098, call = 'g_game.openWheel(0x01020304)', sent = { '61 04030201' } },
        { name = 'ApplyTenPointsWithoutGems', protocol = 1098,
          call = 'g_game.sendApplyWheelPoints({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF)',
          sent = { TenPoints } },
        { name = 'ApplyWithGems', protocol = 1098,
          call = 'g_game.sendApplyWheelPoints({}, 1, 0xFFFF, 3, 0x0400)',
          sent = { '62' .. string.rep(' 0000', 36) .. ' 01 0100 00 01 0300 01 0004 00' } },
        { name = 'ApplyTakesThirtySixSlots', protocol = 1098,
          call = 'local p = {} for i = 1, 40 do p[i] = 7 end g_game.sendApplyWheelPoints(p, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF)',
          sent = { '62' .. string.rep(' 0700', 36) .. ' 00 00 00 00 00' } },
        { name = 'GemActionWordParameter', protocol = 1098, call = 'g_game.gemAction(2, 300, 0) g_game.gemAction(0, 300, 9)',
          sent = { 'E7 02 2C01', 'E7 00 2C01' } },
        { name = 'GemActionWithPosition', protocol = 1098, call = 'g_game.gemAction(4, 7, 2)', sent = { 'E7 04 07 02' } },
        { name = 'GemActionByteParameter', protocol = 1098, call = 'g_game.gemAction(1, 300, 9) g_game.gemAction(5, 7, 9)',
          sent = { 'E7 01 2C', 'E7 05 07' } },
    },
}
