-- The build writes a generated asset set per client version into /things (make-assets, from tools/), with
-- a list of the sets (sets.lua: each set's version, game features and files) and an asset catalog. This
-- module loads one of the sets, the creature races of the catalog's static data and the sounds catalog.
local SampleVersion = 1098
local Sets = '/things/sets.lua'

local function findSet(list, version)
  for _, set in ipairs(list.sets) do
    if set.version == version then return set end
  end
end

function init()
  -- The framework alone (tools, framework tests) runs these scripts without the client's API.
  if not g_things then return end
  if not g_resources.fileExists(Sets) then
    g_logger.warning('No sample thing types in /things: build the project to generate them')
    return
  end

  local set = findSet(dofile(Sets), SampleVersion)
  g_gameConfig.setLastSupportedVersion(set.version)
  g_game.setClientVersion(set.version)
  for _, feature in ipairs(set.features) do
    g_game.enableFeature(feature)
  end

  local files = '/things/' .. set.name .. '/things'
  if not g_things.loadDat(files) or not g_sprites.loadSpr(files) then return end
  g_logger.info(string.format('Thing types of client version %d: %d items, %d creatures, %d effects, %d missiles; %d sprites',
    set.version, set.counts.items, set.counts.creatures, set.counts.effects, set.counts.missiles,
    g_sprites.getSpritesCount()))
  if g_things.loadStaticData('/things/') then
    g_logger.info(string.format('Creature races: %d', #g_things.getRacesByName('')))
  end
  if g_sounds.loadClientFiles('/things/sounds/') then
    g_logger.info(string.format('Sounds catalog: effect 2 picks one of %d sounds', #g_sounds.getRandomSoundIds(2)))
  end
end

function terminate()
  if g_sprites then g_sprites.unload() end
end
