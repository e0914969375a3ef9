/*
 * Runs the client on a private X server with a script that builds an anchored panel and prints
 * where its four widgets sit at three root sizes. Each step waits for the root to reach the size
 * it expects, so each printed line shows the layout left by the window resize or HUD scale change
 * of the step before.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

// Anchored widgets under the root; the script reports their places each time the root reaches the size of
// the next step, then moves on: window 800x600, window 1000x700, HUD scale 2, exit.
const char* const AnchoredPanel = R"(
local root = g_ui.getRootWidget()
local function make(id, parent)
  local widget = UIWidget.create()
  widget:setId(id)
  parent:addChild(widget)
  return widget
end
local TOP, BOTTOM, LEFT, RIGHT = 1, 2, 3, 4
local panel = make('panel', root)
panel:setMargin(20)
panel:setPadding(10)
panel:fill('parent')
local a = make('a', panel)
a:resize(100, 40)
a:addAnchor(TOP, 'parent', TOP)
a:addAnchor(LEFT, 'parent', LEFT)
local b = make('b', panel)
b:resize(100, 40)
b:setMarginTop(5)
b:addAnchor(TOP, 'a', BOTTOM)
b:addAnchor(LEFT, 'parent', LEFT)
local c = make('c', panel)
c:resize(200, 30)
c:centerIn('parent')
local d = make('d', panel)
d:resize(50, 50)
d:setMargin(5)
d:addAnchor(BOTTOM, 'parent', BOTTOM)
d:addAnchor(RIGHT, 'parent', RIGHT)

local function place(widget)
  local position = widget:getPosition()
  return '(' .. position.x .. ',' .. position.y .. ')'
end
local steps = {
  {800, 600, function() g_window.resize({width = 1000, height = 700}) end},
  {1000, 700, function() g_app.setHUDScale(2) end},
  {500, 350, function() g_app.exit() end},
}
local step = 1
g_window.show()
g_window.resize({width = 800, height = 600})
g_dispatcher.cycleEvent(function()
  local size = root:getSize()
  local want = steps[step]
  if want and size.width == want[1] and size.height == want[2] then
    print(string.format('root %dx%d a%s b%s c%s d%s', size.width, size.height, place(a), place(b), place(c), place(d)))
    io.stdout:flush()
    step = step + 1
    want[3]()
  end
end, 20)
)";

} // namespace

TEST(ClientUiLayout, AnchoredWidgetsFollowTheWindowAndTheHudScale)
{
    // Skipped where the test's own environment has no X display set.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    PrivateXServer server(false);
    TempDir workDir;
    workDir.write("init.lua", AnchoredPanel);

    // The client runs the work directory's init.lua on the private server's display, with
    // MORLIXA_RENDERER set to cpu.
    ChildProcess client(MORLIXA_BINARY, {}, {workDir.path(), {{"DISPLAY", server.display()}, {"MORLIXA_RENDERER", "cpu"}}});
    const auto status = client.wait(60s);
    // An empty status means the client had not exited within 60 s, for example when a step's size
    // never came; its output shows how far the steps got.
    ASSERT_TRUE(status.has_value()) << "the client did not finish its steps:\n" << client.out() << client.err();
    EXPECT_EQ(*status, 0) << client.err();
    // Margin 20 and padding 10 give a content area of 740x540 from (30,30). b is 5 below a's last
    // row: 30+40-1+5 = 74. c is centred at 30+370-100 = 300 and 30+270-15 = 285. d's right edge is
    // 5 inside column 769, so its x is 764-50+1 = 715.
    EXPECT_THAT(client.out(), HasSubstr("root 800x600 a(30,30) b(30,74) c(300,285) d(715,515)\n"));
    // Only c and d move: the area grows to 940x640.
    EXPECT_THAT(client.out(), HasSubstr("root 1000x700 a(30,30) b(30,74) c(400,335) d(915,615)\n"));
    // At HUD scale 2 the root is 500x350, half the 1000x700 window, so c lands at 30+220-100 = 150
    // and d at 30+439-5-49 = 415.
    EXPECT_THAT(client.out(), HasSubstr("root 500x350 a(30,30) b(30,74) c(150,160) d(415,265)\n"));
}
