-- The game screen: while the game is online (a login or a replay) a map widget "gameMapPanel" fills the
-- window and follows the local player, with a "Leave" button, a minimap centred on the local player and the
-- last talk and text messages; when the game ends the login window comes back.
GameScreen = {}

-- Messages kept on screen.
local MessageLines = 3

local screen
local messages = {}

local function addMessage(text)
  if not screen then return end
  messages[#messages + 1] = text
  while #messages > MessageLines do table.remove(messages, 1) end
  local label = screen:getChildById('gameMessages')
  label:setText(table.concat(messages, '\n'))
  label:setVisible(true)
end

local function centreMinimap(position)
  if screen and position then screen:getChildById('gameMinimap'):setCameraPosition(position) end
end

function GameScreen.show()
  if screen then screen:destroy() end
  messages = {}
  if EnterGame then EnterGame.hide() end
  screen = g_ui.loadUI('/game_screen/game_screen.vtui', g_ui.getRootWidget())
  local map = UIMap.create()
  map:setId('gameMapPanel')
  screen:insertChild(1, map)
  map:fill('parent')
  local player = g_game.getLocalPlayer()
  if player then
    map:followCreature(player)
    -- The player may not stand on the map yet: its first placement moves the minimap there too.
    centreMinimap(player:getPosition())
    player.onPositionChange = function(_, position) centreMinimap(position) end
  end
  screen:getChildById('leaveButton').onClick = function()
    GameScreen.leave()
    return true
  end
end

-- A logout ends a game and a replay alike.
function GameScreen.leave()
  if g_game.isOnline() then g_game.forceLogout() end
end

function GameScreen.hide()
  if screen then
    screen:destroy()
    screen = nil
  end
  if EnterGame then EnterGame.show() end
end

function GameScreen.init()
  -- The framework alone (tools, framework tests) runs these scripts without the client's API, and headless
  -- tests without a window.
  if not g_game or not g_ui.getRootWidget() then return end
  g_game.onGameStart = GameScreen.show
  g_game.onGameEnd = GameScreen.hide
  g_game.onTalk = function(name, level, mode, text) addMessage(name .. ': ' .. text) end
  g_game.onTextMessage = function(mode, text) addMessage(text) end
end

function GameScreen.terminate()
  if screen then
    screen:destroy()
    screen = nil
  end
end
