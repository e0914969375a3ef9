-- The forge: its data (0x86) and window (0x87) from client version 1281, its history (0x88), its result
-- (0x8A, empty below 1281) and the forge actions. Feature 93 brings the fusion grades and the decoded fixed
-- block, feature 119 convergence; from 1316 the dust level and cap are u16.

local Grades, Convergence = 93, 119
-- Class 2 with tier 3 at 2^32 + 7.
local Classes = '01 02 01 03 ' .. le(4294967303, 8)
local ClassPrices = { { classId = 2, tiers = { { tier = 3, price = 4294967303 } } } }

local function undecoded(convergence)
    local data = { classPrices = {}, fusionGrades = {}, convergenceFusionPrices = {}, convergenceTransferPrices = {},
                   dustPercent = 0, dustToSliver = 0, sliverToCore = 0, dustPercentUpgrade = 0, maxDustLevel = 0,
                   maxDustCap = 0, normalDustFusion = 0, normalDustTransfer = 0, fusionChanceBase = 0,
                   fusionChanceImproved = 0, fusionReduceTierLoss = 0, hasConvergence = convergence }
    if convergence then
        data.convergenceDustFusion = 0
        data.convergenceDustTransfer = 0
    end
    return data
end

local function result(fields)
    local data = { actionType = 0, convergence = false, success = false, leftItemId = 0, leftTier = 0,
                   rightItemId = 0, rightTier = 0, bonus = 0, coreCount = 0 }
    for k, v in pairs(fields) do data[k] = v end
    return data
end

return {
    server = {
        -- The fixed block is 4 + 2 + 2 + 7 bytes.
        { name = 'DataFrom1316WithGradesAndConvergence', protocol = 1316, features = { Grades, Convergence },
          bytes = '86 ' .. Classes .. '01 04 05 01 02 ' .. le(9, 8) .. '00 0A 0B 0C 0D ' .. le(300, 2) .. le(400, 2)
              .. '0E 0F 10 11 12 13 14',
          left = '9A',
          events = { { 'forgeData', {
              classPrices = ClassPrices, fusionGrades = { { tier = 4, exaltedCores = 5 } },
              convergenceFusionPrices = { { tier = 2, price = 9 } }, convergenceTransferPrices = {},
              dustPercent = 10, dustToSliver = 11, sliverToCore = 12, dustPercentUpgrade = 13, maxDustLevel = 300,
              maxDustCap = 400, normalDustFusion = 14, convergenceDustFusion = 15, normalDustTransfer = 16,
              convergenceDustTransfer = 17, fusionChanceBase = 18, fusionChanceImproved = 19,
              fusionReduceTierLoss = 20, hasConvergence = true } } } },
        { name = 'DataBefore1316WithGradesWithoutConvergence', protocol = 1315, features = { Grades },
          bytes = '86 00 00 01 02 03 04 05 06 07 08 09 0A 0B', left = '9A',
          events = { { 'forgeData', {
              classPrices = {}, fusionGrades = {}, convergenceFusionPrices = {}, convergenceTransferPrices = {},
              dustPercent = 1, dustToSliver = 2, sliverToCore = 3, dustPercentUpgrade = 4, maxDustLevel = 5,
              maxDustCap = 6, normalDustFusion = 7, normalDustTransfer = 8, fusionChanceBase = 9,
              fusionChanceImproved = 10, fusionReduceTierLoss = 11, hasConvergence = false } } } },
        -- Without feature 93 the block is skipped: 13 bytes, plus 2 with 119, less 2 below 1316.
        { name = 'DataWithoutGradesBefore1316WithConvergence', protocol = 1315, features = { Convergence },
          bytes = '86 ' .. Classes .. string.rep('FF', 13), left = '9A',
          events = { { 'forgeData', (function() local d = undecoded(true) d.classPrices = ClassPrices return d end)() } } },
        { name = 'DataWithoutGradesFrom1316WithConvergence', protocol = 1316, features = { Convergence },
          bytes = '86 00 ' .. string.rep('FF', 15), left = '9A', events = { { 'forgeData', undecoded(true) } } },
        { name = 'DataWithoutGradesFrom1316', protocol = 1316, bytes = '86 00 ' .. string.rep('FF', 13), left = '9A',
          events = { { 'forgeData', undecoded(false) } } },
        { name = 'DataWithoutGradesBefore1316', protocol = 1315, bytes = '86 00 ' .. string.rep('FF', 11), left = '9A',
          events = { { 'forgeData', undecoded(false) } } },
        { name = 'DataClassCountThatCannotFit', protocol = 1316, bytes = '86 FF 02', fails = true },
        { name = 'CreatureMarkBefore1281', protocol = 1280, bytes = '86 05000000 0A', left = '9A' },

        { name = 'OpenForge', protocol = 1281,
          bytes = '87 ' .. le(1, 2) .. '09 ' .. le(101, 2) .. '02 ' .. le(3, 2) .. le(1, 2) .. '01 ' .. le(102, 2)
              .. '01 ' .. le(4, 2) .. '01 ' .. le(1, 2) .. le(103, 2) .. '03 ' .. le(5, 2) .. le(1, 2) .. le(104, 2)
              .. le(6, 2) .. '00 ' .. le(500, 2),
          left = '9A',
          events = { { 'onOpenForge', {
              fusionItems = { { id = 101, tier = 2, count = 3 } },
              convergenceFusion = { { { id = 102, tier = 1, count = 4 } } },
              transfers = { { donors = { { id = 103, tier = 3, count = 5 } },
                              receivers = { { id = 104, tier = 0, count = 6 } } } },
              convergenceTransfers = {}, dustLevel = 500 } } } },
        { name = 'OpenForgeFusionCountThatCannotFit', protocol = 1281, bytes = '87 FFFF 00', fails = true },

        { name = 'History', protocol = 1098,
          bytes = '88 0100 0300 01 ' .. le(1700000000, 4) .. '02 ' .. str('Fused') .. '05', left = '9A',
          events = { { 'onBrowseForgeHistory', 1, 3, 1,
                       { { createdAt = 1700000000, actionType = 2, description = 'Fused', bonus = 5 } } } } },
        { name = 'HistoryCountThatCannotFit', protocol = 1098, bytes = '88 0100 0300 FF 00', fails = true },

        -- Bonus 4 to 8 replaces the left item; 2 brings a core count; a transfer (1) has one byte and no bonus.
        { name = 'ResultWithItemBonus', protocol = 1281, bytes = '8A 00 01 00 6500 01 6600 02 05 6700 03', left = '9A',
          events = { { 'forgeResultData', result({ convergence = true, leftItemId = 103, leftTier = 3,
                                                   rightItemId = 102, rightTier = 2, bonus = 5 }) } } },
        { name = 'ResultWithBonus8', protocol = 1281, bytes = '8A 00 00 01 6500 01 6600 02 08 6700 03', left = '9A',
          events = { { 'forgeResultData', result({ success = true, leftItemId = 103, leftTier = 3,
                                                   rightItemId = 102, rightTier = 2, bonus = 8 }) } } },
        { name = 'ResultWithBonus9', protocol = 1281, bytes = '8A 00 00 01 6500 01 6600 02 09', left = '9A',
          events = { { 'forgeResultData', result({ success = true, leftItemId = 101, leftTier = 1,
                                                   rightItemId = 102, rightTier = 2, bonus = 9 }) } } },
        { name = 'ResultWithCores', protocol = 1281, bytes = '8A 02 02 01 6500 01 6600 02 02 07', left = '9A',
          events = { { 'forgeResultData', result({ actionType = 2, success = true, leftItemId = 101, leftTier = 1,
                                                   rightItemId = 102, rightTier = 2, bonus = 2, coreCount = 7 }) } } },
        { name = 'TransferResult', protocol = 1281, bytes = '8A 01 01 01 6500 01 6600 02 05', left = '9A',
          events = { { 'forgeResultData', result({ actionType = 1, convergence = true, success = true,
                                                   leftItemId = 101, leftTier = 1, rightItemId = 102,
                                                   rightTier = 2 }) } } },
        { name = 'ResultBefore1281IsEmpty', protocol = 1280, bytes = '8A', left = '9A' },
    },
    client = {
        { name = 'ForgeRequestWithoutItems', protocol = 1316, call = 'g_game.forgeRequest(2)', sent = { 'BF 02' } },
        { name = 'ForgeRequestFusion', protocol = 1316, call = 'g_game.forgeRequest(0, true, 0x1234, 5, 6, false, true)',
          sent = { 'BF 00 01 3412 05 0600 00 01' } },
        { name = 'ForgeRequestTransfer', protocol = 1316, call = 'g_game.forgeRequest(1, false, 1, 2, 3, true, false)',
          sent = { 'BF 01 00 0100 02 0300 01 00' } },
        { name = 'BrowseHistory', protocol = 1316, call = 'g_game.sendForgeBrowseHistoryRequest(3)', sent = { 'C0 03' } },
    },
}
