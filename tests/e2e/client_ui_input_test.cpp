#include <fstream>
#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "xdotool_client.h"

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

namespace {

// Undrawn widgets at fixed places: a button that grows while hovered, a widget for double clicks, a list for
// the wheel, a draggable item, a slot that takes drops and a text with a clickable word.
const char* const InputScreen = R"(HoverBox < UIWidget
  size: 100 50
  $hover:
    size: 110 60

UIWidget
  id: screen
  size: 800 600
  phantom: true
  HoverBox
    id: button
    pos: 100 100
  UIWidget
    id: other
    pos: 300 100
    size: 80 40
  UIWidget
    id: list
    pos: 500 100
    size: 100 100
  UIWidget
    id: item
    pos: 100 300
    size: 50 50
    draggable: true
  UIWidget
    id: slot
    pos: 400 300
    size: 80 80
  UIWidget
    id: words
    pos: 100 450
    size: 300 30
    ttf-font: /DejaVuSansMono.ttf
    ttf-font-size: 20
    text-align: left
)";

// Prints what reaches the widgets, one line per event; Escape on the button ends the client.
const char* const InputInitScript = R"(
local root = g_ui.getRootWidget()
local screen = g_ui.loadUI('/input', root)
local button, other, list = screen:getChildById('button'), screen:getChildById('other'), screen:getChildById('list')
local item, slot = screen:getChildById('item'), screen:getChildById('slot')

button.onHoverChange = function(self, hovered) say('hover button', hovered) end
button.onMousePress = function(self, pos, mouseButton) say('press button', at(pos), mouseButton) end
button.onMouseRelease = function(self, pos, mouseButton) say('release button', at(pos), mouseButton) end
button.onClick = function(self, pos) say('click button', at(pos), 'in input event', g_app.isOnInputEvent()) end
button.onKeyText = function(self, text) say('keyText button', text) return true end
button.onKeyPress = function(self, keyCode, modifiers, ticks)
  if ticks == 0 then say('keyPress button', keyCode) end
  if keyCode == 1 then g_app.exit() end
  return true
end
other.onDoubleClick = function(self, pos) say('double other', at(pos)) return true end
list.onMouseWheel = function(self, pos, direction) say('wheel list', at(pos), direction) return true end
item.onMousePress = function(self, pos) say('press item', at(pos)) end
item.onMouseMove = function(self, pos) say('move item', at(pos)) end
item.onMouseRelease = function(self, pos) say('release item', at(pos)) end
item.onClick = function(self, pos) say('click item', at(pos)) end
item.onDragEnter = function(self, pos) say('dragEnter item', at(pos)) return true end
item.onDragLeave = function(self, target, pos)
  say('dragLeave item', target and target:getId() or 'nothing', at(pos))
  return target ~= nil
end
slot.onDrop = function(self, dragged, pos) say('drop slot', dragged:getId(), at(pos)) return true end
local words = screen:getChildById('words')
words:setEventListener(1) -- text clicks, before the text so that its markup becomes a region
words:setText('Buy [text-event]sword[/text-event] now')
words.onTextClick = function(self, text, pos) say('textClick words', text, at(pos)) end
words.onClick = function(self, pos) say('click words', at(pos)) end

local ready, lastSize = false, ''
g_dispatcher.cycleEvent(function()
  local size = root:getSize()
  if not ready and size.width == 800 and size.height == 600 and g_window.isVisible() then
    ready = true
    say('ready')
  end
  local buttonSize = button:getSize()
  local text = buttonSize.width .. 'x' .. buttonSize.height
  if text ~= lastSize then
    lastSize = text
    say('button size', text)
  end
end, 20)
)";

} // namespace

class ClientUiInput : public XdotoolClientTest
{
protected:
    void SetUp() override
    {
        startClient({{"input.vtui", InputScreen}, {"init.lua", reportingInitScript(InputInitScript)}});
    }
};

TEST_F(ClientUiInput, PointerAndKeysReachTheWidgetsUnderThem)
{
    ASSERT_TRUE(said("button size 100x50")) << m_client->out();

    // Hover applies the "$hover" state style.
    pointTo(150, 125);
    ASSERT_TRUE(said("hover button true")) << m_client->out();
    ASSERT_TRUE(said("button size 110x60")) << m_client->out();

    xdotool({"click", "1"});
    ASSERT_TRUE(said("click button (150,125) in input event true")) << m_client->out() << m_client->err();
    EXPECT_THAT(m_client->out(), HasSubstr("press button (150,125) 1\nrelease button (150,125) 1\nclick button"));

    // The click focused the button: a key reaches it.
    xdotool({"key", "a"});
    EXPECT_TRUE(said("keyPress button 65")) << m_client->out();
    EXPECT_TRUE(said("keyText button a")) << m_client->out();

    pointTo(320, 120);
    EXPECT_TRUE(said("hover button false")) << m_client->out();
    xdotool({"click", "--repeat", "2", "--delay", "40", "1"});
    EXPECT_TRUE(said("double other (320,120)")) << m_client->out();

    pointTo(550, 150);
    xdotool({"click", "5"});
    EXPECT_TRUE(said("wheel list (550,150) 2")) << m_client->out();

    // The drag starts at 4 pixels from the press, not at 3.61, and the accepted drop ends it quietly.
    pointTo(110, 310);
    xdotool({"mousedown", "1"});
    ASSERT_TRUE(said("press item (110,310)")) << m_client->out();
    pointTo(113, 312);
    ASSERT_TRUE(said("move item (113,312)")) << m_client->out();
    EXPECT_THAT(m_client->out(), Not(HasSubstr("dragEnter")));
    pointTo(114, 310);
    EXPECT_TRUE(said("dragEnter item (113,312)")) << m_client->out();
    pointTo(420, 320);
    ASSERT_TRUE(said("move item (420,320)")) << m_client->out();
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(said("drop slot item (420,320)")) << m_client->out();
    EXPECT_TRUE(said("dragLeave item slot (420,320)")) << m_client->out();

    // DejaVu Sans Mono 20 advances 12 px a glyph: "sword" spans x 148-207 of the line at (100,450); the
    // click lands in the middle of its lower-case ink, where the region must lie.
    pointTo(178, 465);
    xdotool({"click", "1"});
    ASSERT_TRUE(said("click words (178,465)")) << m_client->out();
    EXPECT_THAT(m_client->out(), HasSubstr("textClick words sword (178,465)\nclick words (178,465)\n"));
    pointTo(118, 460);
    xdotool({"click", "1"});
    ASSERT_TRUE(said("click words (118,460)")) << m_client->out();
    EXPECT_THAT(m_client->out(), Not(HasSubstr("sword (118,460)"))) << "a click on \"Buy\"";

    // The press on the item moved the focus there: the button takes it back before Escape.
    pointTo(151, 126);
    xdotool({"click", "1"});
    ASSERT_TRUE(said("click button (151,126) in input event true")) << m_client->out();
    xdotool({"key", "Escape"});
    const auto status = m_client->wait(30s);
    ASSERT_TRUE(status.has_value()) << "Escape did not end the client:\n" << m_client->out();
    EXPECT_EQ(*status, 0) << m_client->err();
    EXPECT_THAT(m_client->out(), Not(HasSubstr("release item")));
    EXPECT_THAT(m_client->out(), Not(HasSubstr("click item")));
}
