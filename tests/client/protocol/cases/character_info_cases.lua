-- The cyclopedia's character window (0xDA, one page per message), the inspection window (0x76) and their
-- requests. "0300 416263" is the string "Abc"; item 104 is a plain item type, 500 has no item type.

-- Little-endian hex of an unsigned value.
-- A double on the wire: a precision byte, then value * 10^precision + 0x7FFFFFFF as a u32.
local function D(value, precision)
    precision = precision or 0
    return string.format(' %02X', precision) .. le(value * 10 ^ precision + 0x7FFFFFFF, 4) .. ' '
end

local function copy(t)
    local out = {}
    for k, v in pairs(t) do out[k] = v end
    return out
end

-- General stats: every u16 field is distinct; experience above 2^32.
local GeneralHead = '00F2052A01000000 6400 '
local GeneralMiddle = '9600  0A00 3200 9600 1000 01  E8030000 D0070000 64000000 C8000000 64 D809 0500 2C01 DC00 D200 '
    .. '10270000 401F0000 FFFFFFFF  00 00 0500 0400 0100 1027 '
    .. string.rep('00 0A00 0900 0000 D711 ', 7) .. '01 02 0300'
local GeneralStats = {
    xperiencee = 5000000000, level = 100, levelPercent = 45, baseExpGain = 150, lowLevelExpBonus = 10,
    XpBoostPercent = 50, staminaExpBonus = 150, XpBoostBonusRemainingTime = 16, canBuyXpBoost = 1, health = 1000,
    maxHealth = 2000, mana = 100, maxMana = 200, soul = 100, staminaMinutes = 2520, regenerationCondition = 5,
    offlineTrainingTime = 300, speed = 220, baseSpeed = 210, capacity = 10000, baseCapacity = 8000,
    freeCapacity = 4294967295, magicLevel = 5, baseMagicLevel = 4, loyaltyMagicLevel = 1, magicLevelPercent = 10000,
}
local GeneralSkills = {}
for i = 1, 7 do GeneralSkills[i] = { 10, 9, 45 } end
local GeneralEvent = { 'onParseCyclopediaCharacterGeneralStats', GeneralStats, GeneralSkills, { { 2, 3 } } }

-- Combat stats after the skill lists.
local CombatTail = '0100 0200 0300  0A00 0B00 0C00 0D00 0E00  0F00  05 00 6400 01 02 03 1400 1E00' .. D(1.5, 1)
    .. '01 04 0500  01 0600 0700'
local function combatEvent(skills, moreSkills)
    return { 'onParseCyclopediaCharacterCombatStats',
             { weaponElement = 1, weaponMaxHitChance = 100, weaponElementDamage = 2, weaponElementType = 3,
               defense = 30, armor = 20, haveBlessings = 5 },
             1.5, skills, moreSkills, { 10, 11, 12, 13, 14 }, { { 4, 5 } }, { { 6, 7 } } }
end
-- Skill n on the wire: value n * 16, one u16 dropped.
local function skillBytes(first, last, skip)
    local bytes, rows = '', {}
    for skill = first, last do
        if not (skip and skip[skill]) then
            bytes = bytes .. le(skill * 16, 2) .. ' FFFF '
            table.insert(rows, { skill, skill * 16 })
        end
    end
    return bytes, rows
end
local NoFatal = { [10] = true, [12] = true }

-- The offence page: the doubles before the perfect-shot list, each valued by its place on the wire.
local CritKeys = { 'critChanceTotal', 'critChanceEquipament', 'critChanceFlat', 'critChanceImbuement', 'critChanceWheel',
                   'critChanceConcoction', 'critDamageTotal', 'critDamageEquipament', 'critDamageFlat',
                   'critDamageImbuement', 'critDamageWheel', 'critDamageConcoction', 'lifeLeechTotal',
                   'lifeLeechEquipament', 'lifeLeechImbuement', 'lifeLeechWheel', 'lifeLeechEventBonus',
                   'manaLeechTotal', 'manaLeechEquipament', 'manaLeechImbuement', 'manaLeechWheel',
                   'manaLeechEventBonus', 'onslaught', 'onslaughtBase', 'onslaughtBonus', 'onslaughtEventBonus',
                   'cleavePercent' }
local OffenceZero = {
    perfectShotDamage = {}, flatDamage = 0, flatDamageBase = 0, flatDamageWheel = 0, weaponAttack = 0,
    weaponFlatModifier = 0, weaponDamage = 0, weaponSkillType = 0, weaponSkillLevel = 0, weaponSkillModifier = 0,
    weaponElement = 0, weaponElementDamage = 0, weaponElementType = 0, weaponAccuracy = {}, damagePowerfulFoes = 0,
    damageSpecificTargets = {}, damageElements = {}, offensiveRuneDamage = 0, autoAttackDamage = 0,
    critDamageElements = {}, critDamageOffensiveRunes = 0, critDamageAutoAttack = 0, lifeGainHit = 0, manaGainHit = 0,
    lifeGainKill = 0, manaGainKill = 0, extraDamageSkills = {}, extraDamageSpells = {}, extraHealingSpells = {},
    damageHighHp = 0, damageLowHp = 0, armorPenetration = 0, elementalPierce = {},
}
for _, key in ipairs(CritKeys) do OffenceZero[key] = 0 end

local function offenceCase(version)
    local bytes, stats = 'DA 0D 00 ', copy(OffenceZero)
    local place = 0
    for _, key in ipairs(CritKeys) do
        if version >= 1510 or not key:find('Flat$') then
            place = place + 1
            bytes = bytes .. D(place)
            stats[key] = place
        end
    end
    stats.perfectShotDamage = {}
    for i = 1, version >= 1510 and 7 or 5 do
        bytes = bytes .. le(i, 2) .. ' '
        stats.perfectShotDamage[i] = i
    end
    bytes = bytes .. '0100 0200 0300 0400 0500 0600 07 0800 0900 0A' .. D(-0.25, 2) .. '0B  01 03' .. D(1.5, 1)
    stats.flatDamage, stats.flatDamageBase, stats.flatDamageWheel, stats.weaponAttack = 1, 2, 3, 4
    stats.weaponFlatModifier, stats.weaponDamage, stats.weaponSkillType, stats.weaponSkillLevel = 5, 6, 7, 8
    stats.weaponSkillModifier, stats.weaponElement, stats.weaponElementDamage, stats.weaponElementType = 9, 10, -0.25, 11
    stats.weaponAccuracy = { { range = 3, chance = 1.5 } }
    if version >= 1510 then
        bytes = bytes .. D(2) .. '0100 0100 41' .. D(3) .. '01 02' .. D(4) .. D(5) .. D(6) .. '00' .. D(7) .. D(8)
            .. '0100 0200 0300 0400  01 05' .. D(1) .. D(2) .. '00 00'
        stats.damagePowerfulFoes = 2
        stats.damageSpecificTargets = { { name = 'A', value = 3 } }
        stats.damageElements = { { element = 2, value = 4 } }
        stats.offensiveRuneDamage, stats.autoAttackDamage = 5, 6
        stats.critDamageOffensiveRunes, stats.critDamageAutoAttack = 7, 8
        stats.lifeGainHit, stats.manaGainHit, stats.lifeGainKill, stats.manaGainKill = 1, 2, 3, 4
        stats.extraDamageSkills = { { skillId = 5, valueA = 1, valueB = 2 } }
    end
    if version >= 1521 then
        bytes = bytes .. D(9) .. D(10) .. D(11) .. '01 01' .. D(12)
        stats.damageHighHp, stats.damageLowHp, stats.armorPenetration = 9, 10, 11
        stats.elementalPierce = { { element = 1, value = 12 } }
    end
    return { name = 'OffenceStatsAt' .. version, protocol = version, bytes = bytes,
             events = { { 'onCyclopediaCharacterOffenceStats', stats } } }
end

local function defenceCase(withExtraValue)
    local bytes = 'DA 0E 00' .. D(1) .. D(2) .. D(3) .. D(99) .. D(4) .. 'FFFFFFFF 0500' .. D(1.5, 1) .. '0600 0700 '
        .. (withExtraValue and '3333 ' or '') .. '0800 0900 0A 0B00 0C00 0D00' .. D(5) .. D(6) .. D(7) .. D(8) .. D(9)
        .. D(10) .. '03 04 01' .. D(2.5, 1) .. '02 04 03' .. D(3)
    return { name = withExtraValue and 'DefenceStatsWithFeature130' or 'DefenceStatsWithoutFeature130',
             features = withExtraValue and { 130 } or nil, bytes = bytes, left = '9A',
             events = { { 'onCyclopediaCharacterDefenceStats', {
                 dodgeTotal = 1, dodgeBase = 2, dodgeBonus = 3, dodgeWheel = 4, magicShieldCapacity = 4294967295,
                 magicShieldCapacityFlat = 5, magicShieldCapacityPercent = 1.5, reflectPhysical = 6, armor = 7,
                 defense = 8, defenseEquipment = 9, defenseSkillType = 10, shieldingSkill = 11, defenseWheel = 12,
                 mitigation = 5, mitigationBase = 6, mitigationEquipment = 7, mitigationShield = 8,
                 mitigationWheel = 9, mitigationCombatTactics = 10,
                 resistances = { { element = 1, value = 2.5 }, { element = 3, value = 3 } } } } } }
end

local MiscBytes = 'DA 0F 00' .. D(1) .. D(2) .. D(3) .. D(4) .. D(99) .. D(6) .. D(7) .. D(8) .. D(9) .. D(10) .. D(11)
    .. D(12) .. '05 08  01 0A00 01 02 10000000  00  01 0B00 02' .. D(1.5, 1) .. '00  02 0100 01' .. D(1) .. '0200 02'
    .. D(2)
local MiscStats = {
    momentumTotal = 1, momentumBase = 2, momentumBonus = 3, momentumWheel = 4, dodgeTotal = 6, dodgeBase = 7,
    dodgeBonus = 8, dodgeWheel = 9, damageReflectionTotal = 10, damageReflectionBase = 11, damageReflectionBonus = 12,
    haveBlesses = 5, totalBlesses = 8, concoctions = { { id = 10, duration = 16 } }, activeFoods = {},
    weaponProficiencyAugments = { { spellId = 11, type = 2, value = 1.5 } }, wheelAugments = {},
    equippedAugments = { { spellId = 1, type = 1, value = 1 }, { spellId = 2, type = 2, value = 2 } },
}

-- Inspections: slot 1 "Abc" holds item 104 with imbuements 1 and 2 and the line K: V; player "P" in look 1.
local InspectedEntries = '01  01 0300 416263 6800 02 0100 0200 01 0100 4B 0100 56 '
local InspectedItems = { { slot = 1, name = 'Abc', item = Item(104), imbuements = { 1, 2 },
                           descriptions = { { key = 'K', value = 'V' } } } }
local PlainOutfit = { type = 1, auxType = 0, head = 1, body = 2, legs = 3, feet = 4 }
local ExtendedOutfit = { type = 1, auxType = 0, head = 1, body = 2, legs = 3, feet = 4, wings = 5, auras = 6,
                         effects = 7, shaders = 'S' }

local StoreSummaryHead = 'DA 08 00 01000000 FFFFFFFF 01 0300 416263 05  01 02 '
local StoreSummaryTail = '04 00 06  02 05 FF  02 AA BB  0100 0700 0100 42 09'

local UnknownTypeLog = 'ProtocolGame::parseCyclopediaCharacterInfo: unknown info type 16'

return {
    server = {
        -- The record's head: an error code ends it after two bytes, as do the pages without content.
        { name = 'ErrorCodeReadsTwoBytes', bytes = 'DA 01 01', left = '9A' },
        { name = 'Type5ReadsTwoBytes', bytes = 'DA 05 00', left = '9A' },
        { name = 'Type12ReadsTwoBytes', bytes = 'DA 0C 00', left = '9A' },
        { name = 'UnknownTypeSkipsTheMessage', bytes = 'DA 10 00', logs = { UnknownTypeLog } },

        { name = 'BasicInformationIsDropped', bytes = 'DA 00 00 0100 41 0100 42 0A00 01 01 02 03 04 05 0100 43',
          left = '9A' },
        { name = 'BasicInformationWithFeature92', features = { 92 },
          bytes = 'DA 00 00 0100 41 0100 42 0A00 01 01 02 03 04 05 06 0100 43', left = '9A' },

        { name = 'GeneralStatsWithoutFeature131', bytes = 'DA 01 00 ' .. GeneralHead .. '2D ' .. GeneralMiddle,
          left = '9A', events = { GeneralEvent } },
        { name = 'GeneralStatsWithFeature131', features = { 131 },
          bytes = 'DA 01 00 ' .. GeneralHead .. 'D711 ' .. GeneralMiddle, left = '9A', events = { GeneralEvent } },
        { name = 'GeneralStatsWithFeature92', features = { 92 },
          bytes = 'DA 01 00 ' .. GeneralHead .. '2D ' .. GeneralMiddle:gsub('^9600', '9600 FFFFFFFF'), left = '9A',
          events = { GeneralEvent } },
        { name = 'GeneralStatsPairCountThatCannotFit', bytes = 'DA 01 00 ' .. GeneralHead .. '2D '
            .. GeneralMiddle:gsub('01 02 0300$', 'FF 02 0300'), fails = true },

        (function()
            return { name = 'CombatStatsWithoutSkillFeatures', bytes = 'DA 02 00 ' .. CombatTail, left = '9A',
                     events = { combatEvent({}, {}) } }
        end)(),
        (function()
            local bytes, rows = skillBytes(7, 12, NoFatal)
            return { name = 'CombatStatsWithFeature76Without109', features = { 76 }, bytes = 'DA 02 00 ' .. bytes
                .. CombatTail, left = '9A', events = { combatEvent(rows, {}) } }
        end)(),
        (function()
            local bytes, rows = skillBytes(7, 12)
            return { name = 'CombatStatsWithFeatures76And109', features = { 76, 109 }, bytes = 'DA 02 00 ' .. bytes
                .. CombatTail, left = '9A', events = { combatEvent(rows, {}) } }
        end)(),
        (function()
            local bytes, rows = skillBytes(13, 15)
            return { name = 'CombatStatsWithFeature126At1331', protocol = 1331, features = { 126 },
                     bytes = 'DA 02 00 ' .. bytes .. CombatTail, events = { combatEvent({}, rows) } }
        end)(),
        (function()
            local bytes, rows = skillBytes(13, 16)
            return { name = 'CombatStatsWithFeature126At1332', protocol = 1332, features = { 126 },
                     bytes = 'DA 02 00 ' .. bytes .. CombatTail, events = { combatEvent({}, rows) } }
        end)(),

        { name = 'RecentDeaths', bytes = 'DA 03 00 0500 0100 0200 FFFFFFFF 0300 416263 01000000 0000', left = '9A',
          events = { { 'onCyclopediaCharacterRecentDeaths',
                       { { timestamp = 4294967295, cause = 'Abc' }, { timestamp = 1, cause = '' } } } } },
        { name = 'RecentDeathCountThatCannotFit', bytes = 'DA 03 00 0000 0000 FFFF 01000000 0000', fails = true },
        { name = 'RecentKills', bytes = 'DA 04 00 0000 0000 0100 02000000 0100 41 03', left = '9A',
          events = { { 'onCyclopediaCharacterRecentKills', { { timestamp = 2, description = 'A', status = 3 } } } } },

        -- Item 500 has no item type: the stash drops it, the other lists keep it.
        { name = 'ItemSummary',
          bytes = 'DA 06 00  0100 6400 05000000  0000  0300 F401 07000000 6500 08000000 6600 FFFFFFFF  0000  '
              .. '0100 F401 09000000', left = '9A',
          events = { { 'onUpdateCyclopediaCharacterItemSummary', {
              inventory = { { itemId = 100, tier = 0, amount = 5 } }, store = {},
              stash = { { itemId = 101, tier = 0, amount = 8 }, { itemId = 102, tier = 0, amount = 4294967295 } },
              depot = {}, inbox = { { itemId = 500, tier = 0, amount = 9 } } } } } },

        { name = 'Appearances',
          bytes = 'DA 07 00  0100 8000 0300 416263 03 01 01000000  0A 0B 0C 0D  0100 0500 0100 4D 02 00000000  '
              .. '01 02 03 04  0100 9000 0100 46 00 00000000', left = '9A',
          events = { { 'onParseCyclopediaCharacterAppearances',
                       { lookHead = 10, lookBody = 11, lookLegs = 12, lookFeet = 13, lookMountHead = 1,
                         lookMountBody = 2, lookMountLegs = 3, lookMountFeet = 4 },
                       { { lookType = 128, name = 'Abc', addons = 3, type = 1, isCurrent = 1 } },
                       { { mountId = 5, name = 'M', type = 2, isCurrent = 0 } },
                       { { lookType = 144, name = 'F', type = 0, isCurrent = 0 } } } } },
        { name = 'AppearancesWithoutOutfitsOrMountsHaveNoColours', bytes = 'DA 07 00 0000 0000 0000', left = '9A',
          events = { { 'onParseCyclopediaCharacterAppearances',
                       { lookHead = 0, lookBody = 0, lookLegs = 0, lookFeet = 0, lookMountHead = 0, lookMountBody = 0,
                         lookMountLegs = 0, lookMountFeet = 0 }, {}, {}, {} } } },

        { name = 'StoreSummaryWithoutFeature134', bytes = StoreSummaryHead .. StoreSummaryTail, left = '9A',
          events = { { 'onParseCyclopediaStoreSummary', 1, 4294967295, { { 'Abc', 5 } }, 1, 2, false, 4, false, 6,
                       { 1005, 1255 }, { { 7, 'B', 9 } } } } },
        { name = 'StoreSummaryWithFeature134', features = { 134 },
          bytes = StoreSummaryHead .. '03 ' .. StoreSummaryTail:gsub('^04 00', '04 01'), left = '9A',
          events = { { 'onParseCyclopediaStoreSummary', 1, 4294967295, { { 'Abc', 5 } }, 1, 2, true, 4, true, 6,
                       { 1005, 1255 }, { { 7, 'B', 9 } } } } },

        { name = 'CyclopediaInspection', bytes = 'DA 09 00 ' .. InspectedEntries .. '0100 50 01 01 02 03 04 00',
          left = '9A',
          events = { { 'onParseCyclopediaCharacterInspection',
                       { inspectionType = 3, creatureId = 0, inventoryItems = InspectedItems, playerName = 'P',
                         outfit = PlainOutfit, playerDescriptions = {} } } } },
        { name = 'CyclopediaInspectionWithFeature118', features = { 118 },
          bytes = 'DA 09 00 00 0100 50 01 01 02 03 04 0500 0600 0700 0100 53 00', left = '9A',
          events = { { 'onParseCyclopediaCharacterInspection',
                       { inspectionType = 3, creatureId = 0, inventoryItems = {}, playerName = 'P',
                         outfit = ExtendedOutfit, playerDescriptions = {} } } } },

        { name = 'Badges', bytes = 'DA 0A 00 01 02 03 0300 416263 02 01000000 0100 41 FFFFFFFF 0000', left = '9A',
          events = { { 'onParseCyclopediaCharacterBadges', 1, 2, 3, 'Abc', { { 1, 'A' }, { 4294967295, '' } } } } },
        { name = 'TitlesAreDropped', bytes = 'DA 0B 00 05 01 0100 41 0100 42 01 02', left = '9A' },

        offenceCase(1509),
        offenceCase(1510),
        offenceCase(1520),
        offenceCase(1521),
        defenceCase(false),
        defenceCase(true),
        { name = 'MiscStats', bytes = MiscBytes, left = '9A', events = { { 'onCyclopediaCharacterMiscStats', MiscStats } } },
        { name = 'MiscStatsAugmentCountThatCannotFit', bytes = MiscBytes:gsub('02 0100 01', 'FF 0100 01'),
          fails = true },

        -- 0x76: a character by the message's id, or an object.
        { name = 'CharacterInspection',
          bytes = '76 01 00 05000010 ' .. InspectedEntries .. '0100 50 01 01 02 03 04 01 0100 4B 0100 56', left = '9A',
          events = { { 'onParseCharacterInspection',
                       { inspectionType = 3, creatureId = 0x10000005, inventoryItems = InspectedItems,
                         playerName = 'P', outfit = PlainOutfit,
                         playerDescriptions = { { key = 'K', value = 'V' } } } } } },
        { name = 'ObjectInspection', bytes = '76 02 07 09000000 00 0300 416263 6800 01 0500 02 0100 41 0000 0100 42 0100 43',
          left = '9A',
          events = { { 'onParseItemDetail',
                       { inspectionType = 7, creatureId = 9, name = 'Abc', item = Item(104), imbuements = { 5 },
                         descriptions = { { key = 'A', value = '' }, { key = 'B', value = 'C' } } } } } },
        { name = 'InspectionDescriptionCountThatCannotFit', bytes = '76 02 07 09000000 00 0000 6800 00 FF 0000 0000',
          fails = true },
        { name = 'InspectionEntryCountThatCannotFit', bytes = '76 01 00 05000010 FF 01 0000 6800 00 00',
          fails = true },
    },
    client = {
        { name = 'RequestGeneralStats', call = 'g_game.requestCharacterInfo(0x10000005, 1, 20, 2)',
          sent = { 'E5 05000010 01' } },
        { name = 'RequestRecentDeathsPage', call = 'g_game.requestCharacterInfo(5, 3, 20, 2)',
          sent = { 'E5 05000000 03 1400 0200' } },
        { name = 'RequestRecentKillsPage', call = 'g_game.requestCharacterInfo(5, 4, 30, 1)',
          sent = { 'E5 05000000 04 1E00 0100' } },
        { name = 'InspectCharacter', call = 'g_game.inspectCharacter(0x10000005, 1)', sent = { 'CE 01 05000010' } },
        { name = 'InspectCharacterZeroSendsNothing', call = 'g_game.inspectCharacter(0, 1)', sent = {} },
        { name = 'InspectNormalObject', call = 'g_game.inspectionNormalObject({ x = 100, y = 200, z = 7 })',
          sent = { 'CD 00 6400 C800 07' } },
        { name = 'InspectObjectKinds',
          call = 'for kind = 0, 5 do g_game.inspectionObject(kind, 100 + kind, kind) end',
          sent = { 'CD 01 6500 01', 'CD 03 6700 03', 'CD 04 6800 04' } },
        { name = 'HouseAuctionText', call = 'g_game.sendCyclopediaHouseAuction(0, 1, 2, 3, "Abc")',
          sent = { 'AD 00 0300 416263' } },
        { name = 'HouseAuctionValue', call = 'g_game.sendCyclopediaHouseAuction(1, 5, 6, 2^40, "Abc")',
          sent = { 'AD 01 05000000 0000000000010000' } },
        { name = 'HouseAuctionPair', call = 'g_game.sendCyclopediaHouseAuction(2, 5, 0xFFFFFFFF)',
          sent = { 'AD 02 05000000 FFFFFFFF' } },
        { name = 'HouseAuctionFull', call = 'g_game.sendCyclopediaHouseAuction(3, 5, 6, 7, "A")',
          sent = { 'AD 03 05000000 06000000 0100 41 0700000000000000' } },
        { name = 'HouseAuctionSingleIds',
          call = 'for action = 4, 8 do g_game.sendCyclopediaHouseAuction(action, action, 9, 9, "A") end',
          sent = { 'AD 04 04000000', 'AD 05 05000000', 'AD 06 06000000', 'AD 07 07000000', 'AD 08' } },
    },
}
