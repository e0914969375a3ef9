-- The sample's way into the game: a login window (account, password, login server URL) whose "Log in" asks
-- the login server over HTTP(S) and lists the account's characters, and "Watch a sample session", which
-- replays the session the build generated. The client reports login answers to the global EnterGame table.
-- The password stays in this module's memory: it is never logged or stored.
EnterGame = {}

local json = dofile('/enter_game/json.lua')

local SampleVersion = 1098
local Sets = '/things/sets.lua'
local SampleRecord = 'sample.rec'
local SettingAccount = 'enterGame.account'
local SettingServerUrl = 'enterGame.serverUrl'
local DefaultServerUrl = 'http://127.0.0.1:8080/login'
-- In the user's write directory; made at the first save.
local SettingsFile = '/settings.vtml'

local loginWindow, charactersWindow, messageBox
local loginHttp
local requestId = 0
-- The answer of the last login: account, password, session key, and the characters with their worlds.
local login
local selectedRow

local function field(id)
  return loginWindow:recursiveGetChildById(id)
end

function EnterGame.showMessage(text)
  if messageBox then messageBox:destroy() end
  messageBox = g_ui.loadUI('/enter_game/message_box.vtui', g_ui.getRootWidget())
  messageBox:getChildById('messageBoxText'):setText(text)
  messageBox:getChildById('messageBoxOkButton').onClick = function()
    messageBox:destroy()
    messageBox = nil
    return true
  end
  messageBox:raise()
  messageBox:focus()
end

-- The sample thing set's version and game features (as the game_things module loaded them).
local function applySampleVersion()
  if not g_resources.fileExists(Sets) then
    return false, 'No sample thing types in /things: build the project to generate them.'
  end
  local ok, list = pcall(dofile, Sets)
  if not ok or type(list) ~= 'table' then return false, 'The thing set list cannot be read.' end
  for _, set in ipairs(list.sets or {}) do
    if set.version == SampleVersion then
      local applied, message = pcall(function()
        g_game.setClientVersion(set.version)
        g_game.setProtocolVersion(set.version)
        for _, feature in ipairs(set.features) do g_game.enableFeature(feature) end
      end)
      if not applied then return false, tostring(message) end
      return true
    end
  end
  return false, 'The thing set list has no set of client version ' .. SampleVersion .. '.'
end

-- "http(s)://host[:port][/path]" into its parts; nil and a message when it is not such a URL.
local function parseServerUrl(url)
  local scheme, rest = url:match('^(%a+)://(.*)$')
  if not scheme then scheme, rest = 'http', url end
  scheme = scheme:lower()
  if scheme ~= 'http' and scheme ~= 'https' then
    return nil, 'The login server URL must start with http:// or https://.'
  end
  local hostPort, path = rest:match('^([^/]*)(/.*)$')
  if not hostPort then hostPort, path = rest, '/' end
  local host, port = hostPort:match('^(.+):(%d+)$')
  if not host then host, port = hostPort, (scheme == 'https' and 443 or 80) end
  port = tonumber(port)
  if host == '' or host:find('[%s:]') or not port or port < 1 or port > 65535 then
    return nil, 'Not a login server URL: ' .. url
  end
  return { host = host, port = port, path = path, https = scheme == 'https' }
end

local function saveSettings(account, serverUrl)
  local settings = g_configs.getSettings()
  if not settings then return end
  settings:setValue(SettingAccount, account)
  settings:setValue(SettingServerUrl, serverUrl)
  g_configs.saveSettings()
end

function EnterGame.doLogin()
  local account = field('accountNameTextEdit'):getText()
  local password = field('passwordTextEdit'):getText()
  local serverUrl = field('serverUrlTextEdit'):getText()
  local server, problem = parseServerUrl(serverUrl)
  if not server then
    EnterGame.showMessage(problem)
    return
  end
  saveSettings(account, serverUrl)
  requestId = requestId + 1
  login = { account = account, password = password }
  loginHttp = LoginHttp.create()
  loginHttp:httpLogin(server.host, server.path, server.port, account, password, requestId, server.https, '')
  field('loginButton'):disable()
end

-- The answer's worlds and characters, checked: nil and a message when they are not what a login answer holds.
local function readCharacters(session, worldsText, charactersText)
  local worlds, problem = json.decode(worldsText)
  if type(worlds) ~= 'table' then return nil, 'The login answer has no world list (' .. tostring(problem) .. ').' end
  local characters
  characters, problem = json.decode(charactersText)
  if type(characters) ~= 'table' then
    return nil, 'The login answer has no character list (' .. tostring(problem) .. ').'
  end
  local worldById = {}
  for i, world in ipairs(worlds) do
    if type(world) ~= 'table' or type(world.id) ~= 'number' or type(world.name) ~= 'string' or
       type(world.externaladdress) ~= 'string' or type(world.externalport) ~= 'number' or
       world.externalport < 1 or world.externalport > 65535 then
      return nil, string.format('World %d of the login answer lacks its id, name, address or port.', i)
    end
    worldById[world.id] = world
  end
  local list = {}
  for i, character in ipairs(characters) do
    if type(character) ~= 'table' or type(character.name) ~= 'string' or type(character.worldid) ~= 'number' then
      return nil, string.format('Character %d of the login answer lacks its name or world id.', i)
    end
    local world = worldById[character.worldid]
    if not world then
      return nil, string.format('Character %s is on world %d, which the login answer does not list.',
        character.name, character.worldid)
    end
    list[#list + 1] = { name = character.name, world = world }
  end
  local sessionData = json.decode(session)
  local sessionKey = type(sessionData) == 'table' and type(sessionData.sessionkey) == 'string' and sessionData.sessionkey or ''
  return list, sessionKey
end

local function selectRow(row)
  if selectedRow and not selectedRow:isDestroyed() then selectedRow:setBackgroundColor('#00000000') end
  selectedRow = row
  row:setBackgroundColor('#3a5f8a')
end

local function showCharacters()
  loginWindow:hide()
  if charactersWindow then charactersWindow:destroy() end
  charactersWindow = g_ui.loadUI('/enter_game/characters.vtui', g_ui.getRootWidget())
  local list = charactersWindow:getChildById('characterList')
  selectedRow = nil
  for index, character in ipairs(login.characters) do
    local row = g_ui.createWidget('CharacterRow', list)
    row:setText(character.name)
    row.characterIndex = index
    g_ui.createWidget('CharacterWorldLabel', row):setText(character.world.name)
    row.onClick = function(widget)
      selectRow(widget)
      return true
    end
    row.onDoubleClick = function()
      EnterGame.enterGame()
      return true
    end
    if index == 1 then selectRow(row) end
  end
  charactersWindow:getChildById('enterGameButton').onClick = function()
    EnterGame.enterGame()
    return true
  end
  charactersWindow:getChildById('charactersBackButton').onClick = function()
    EnterGame.show()
    return true
  end
end

function EnterGame.loginSuccess(id, session, worlds, characters)
  if id ~= requestId or not login then return end
  loginHttp = nil
  field('loginButton'):enable()
  local list, sessionKey = readCharacters(session, worlds, characters)
  if not list then
    login = nil
    EnterGame.showMessage(sessionKey)
    return
  end
  if #list == 0 then
    login = nil
    EnterGame.showMessage('This account has no characters.')
    return
  end
  login.characters = list
  login.sessionKey = sessionKey
  showCharacters()
end

function EnterGame.loginFailed(id, message, code)
  if id ~= requestId then return end
  loginHttp = nil
  login = nil
  field('loginButton'):enable()
  EnterGame.showMessage(string.format('Login failed: %s (%s)', tostring(message), tostring(code)))
end

function EnterGame.enterGame()
  if not login or not selectedRow or selectedRow:isDestroyed() then
    EnterGame.showMessage('Choose a character first.')
    return
  end
  local character = login.characters[selectedRow.characterIndex]
  local ok, problem = applySampleVersion()
  if not ok then
    EnterGame.showMessage(problem)
    return
  end
  local started, message = pcall(g_game.loginWorld, login.account, login.password, character.world.name,
    character.world.externaladdress, character.world.externalport, character.name, '', login.sessionKey, '')
  if not started then EnterGame.showMessage(tostring(message)) end
end

function EnterGame.watchSample()
  local ok, problem = applySampleVersion()
  if not ok then
    EnterGame.showMessage(problem)
    return
  end
  local started, message = pcall(g_game.playRecord, SampleRecord)
  if not started then
    EnterGame.showMessage('The sample session cannot be played (' .. tostring(message) ..
      '): build the project to generate records/' .. SampleRecord .. '.')
  end
end

-- Back to the login window (after a game or from the character list).
function EnterGame.show()
  if not loginWindow then return end
  if charactersWindow then
    charactersWindow:destroy()
    charactersWindow = nil
  end
  login = nil
  field('passwordTextEdit'):setText('')
  loginWindow:show()
  loginWindow:raise()
  field('accountNameTextEdit'):focus()
end

function EnterGame.hide()
  if not loginWindow then return end
  if charactersWindow then
    charactersWindow:destroy()
    charactersWindow = nil
  end
  if messageBox then
    messageBox:destroy()
    messageBox = nil
  end
  loginWindow:hide()
end

function EnterGame.init()
  -- The framework alone (tools, framework tests) runs these scripts without the client's API, and headless
  -- tests without a window.
  if not g_game or not g_ui.getRootWidget() then return end
  g_ui.importStyle('/enter_game/enter_game_styles.vtui')
  loginWindow = g_ui.loadUI('/enter_game/enter_game.vtui', g_ui.getRootWidget())
  g_configs.loadSettings(SettingsFile)
  local settings = g_configs.getSettings()
  local account = settings and settings:getValue(SettingAccount) or ''
  local serverUrl = settings and settings:getValue(SettingServerUrl) or ''
  field('accountNameTextEdit'):setText(account)
  field('serverUrlTextEdit'):setText(serverUrl ~= '' and serverUrl or DefaultServerUrl)
  field('loginButton').onClick = function()
    EnterGame.doLogin()
    return true
  end
  field('watchSampleButton').onClick = function()
    EnterGame.watchSample()
    return true
  end
  g_game.onLoginError = function(message) EnterGame.showMessage('Login error: ' .. tostring(message)) end
  g_game.onLoginAdvice = function(message) EnterGame.showMessage(tostring(message)) end
  g_game.onConnectionError = function(message, code)
    EnterGame.showMessage(string.format('Connection error: %s (%s)', tostring(message), tostring(code)))
  end
  field('accountNameTextEdit'):focus()
end

function EnterGame.terminate()
  if not loginWindow then return end
  EnterGame.hide()
  loginWindow:destroy()
  loginWindow = nil
end
