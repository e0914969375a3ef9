#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "xdotool_client.h"

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

namespace {

// An inner box inside an outer one, both plain divs.
const char* const NestedBoxes = R"(<style>
div { display: block; }
#outer { width: 300px; height: 200px; }
#inner { width: 100px; height: 50px; }
</style>
<html><div id="outer"><div id="inner"></div></div></html>)";

// Reports hover, press and click of both boxes with their states, and moves that reach the root off the page;
// says where the boxes are, then "ready", once the page is laid out in the 800 x 600 window. The outer box
// losing the hover after its second click ends the client.
const char* const WatchBoxes = R"(
UIHTML = UIWidget
local id = g_html.load('demo', 'page.html')
-- The document's root widget is its first element, the outer box.
local outer = g_html.getRootWidget(id)
local inner = outer:querySelector('#inner')
local function box(widget)
  local r = widget:getRect()
  return widget:getId() .. '(' .. r.x .. ',' .. r.y .. ' ' .. r.width .. 'x' .. r.height .. ')'
end
local outerClicks = 0
for _, widget in ipairs({outer, inner}) do
  local name = widget:getId()
  widget.onHoverChange = function(self, hovered)
    say('hover', name, hovered, self:isHovered())
    if name == 'outer' and not hovered and outerClicks == 2 then g_app.exit() end
  end
  widget.onMousePress = function(self, pos) say('press', name, self:isPressed()) end
  widget.onClick = function(self, pos)
    if name == 'outer' then outerClicks = outerClicks + 1 end
    say('click', name, at(pos))
  end
end
local root = g_ui.getRootWidget()
root.onMouseMove = function(self, pos) if pos.x >= 300 then say('pointer', at(pos)) end end

local ready = false
g_dispatcher.cycleEvent(function()
  local size = root:getSize()
  if not ready and size.width == 800 and size.height == 600 and g_window.isVisible() and
      inner:getWidth() == 100 then
    ready = true
    say('boxes', box(outer), box(inner))
    say('ready')
  end
end, 20)
)";

} // namespace

class ClientHtmlInput : public XdotoolClientTest
{
protected:
    void SetUp() override
    {
        startClient({{"modules/demo/page.html", NestedBoxes}, {"init.lua", reportingInitScript(WatchBoxes)}});
    }
};

// On an HTML page the box under the pointer and every box holding it are hovered and pressed together, and a
// release inside them clicks each, the outermost first.
TEST_F(ClientHtmlInput, NestedBoxesAreHoveredPressedAndClickedTogether)
{
    ASSERT_TRUE(said("boxes outer(0,0 300x200) inner(0,0 100x50)")) << m_client->out() << m_client->err();
    // Off the page first, wherever the pointer started.
    pointTo(500, 400);
    ASSERT_TRUE(said("pointer (500,400)")) << m_client->out();
    const size_t start = m_client->out().size();
    const auto since = [&] { return m_client->out().substr(start); };

    pointTo(50, 25);
    ASSERT_TRUE(said("hover outer true true", start)) << m_client->out();
    EXPECT_THAT(since(), HasSubstr("hover inner true true\nhover outer true true\n"));

    xdotool({"mousedown", "1"});
    ASSERT_TRUE(said("press outer true", start)) << m_client->out();
    EXPECT_THAT(since(), HasSubstr("press inner true\npress outer true\n"));
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(said("click inner (50,25)", start)) << m_client->out();
    EXPECT_THAT(since(), HasSubstr("click outer (50,25)\nclick inner (50,25)\n"));

    // Off the inner box, still on the outer one: only the inner one lets go, and only the outer one is
    // clicked there.
    pointTo(200, 150);
    ASSERT_TRUE(said("hover inner false false", start)) << m_client->out();
    xdotool({"click", "1"});
    ASSERT_TRUE(said("click outer (200,150)", start)) << m_client->out();
    EXPECT_THAT(since(), Not(HasSubstr("hover outer false")));
    EXPECT_THAT(since(), Not(HasSubstr("click inner (200,150)")));

    // Off the page: the outer box lets go too, and the client ends.
    pointTo(500, 400);
    EXPECT_TRUE(said("hover outer false false", start)) << m_client->out();
    const auto status = m_client->wait(30s);
    ASSERT_TRUE(status.has_value()) << m_client->out();
    EXPECT_EQ(*status, 0) << m_client->err();
}
