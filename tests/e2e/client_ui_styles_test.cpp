/*
 * Loads a styled layout into the client on a private X server and checks the rectangles of its
 * box, cells, grid items and button in four states. The script reports a step only after the root
 * has held that step's size on three checks in a row, 20 ms apart. It then flips the button's
 * checked state or resizes the window. Because of this settling, each report shows the layout
 * after the previous change has taken effect.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/private_x_server.h"
#include "support/temp_dir.h"

using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

// A styled panel: a fitted vertical box of three cells, a flow grid under it and a unique button at the
// bottom right that grows while checked.
const char* const GoldenLayout = R"(#GoButton < UIWidget
  size: 80 24
  anchors.bottom: parent.bottom
  anchors.right: parent.right
  $checked:
    size: 90 30

Cell < UIWidget
  size: 30 20
  margin: 2

UIWidget
  id: panel
  anchors.fill: parent
  margin: 20
  padding: 10
  UIWidget
    id: box
    width: 200
    padding: 10
    anchors.top: parent.top
    anchors.left: parent.left
    layout:
      type: verticalBox
      spacing: 5
      fit-children: true
    Cell
      id: cell1
    Cell
      id: cell2
    Cell
      id: cell3
  UIWidget
    id: grid
    height: 40
    margin-top: 8
    anchors.top: box.bottom
    anchors.left: parent.left
    anchors.right: parent.right
    layout:
      type: grid
      cell-size: 32 32
      cell-spacing: 2
      flow: true
    UIWidget
      id: g1
    UIWidget
      id: g2
    UIWidget
      id: g3
    UIWidget
      id: g4
    UIWidget
      id: g5
    UIWidget
      id: g6
    UIWidget
      id: g7
  GoButton
    id: go
)";

// Reports the rectangles once the root has the size of each step (and the layout has settled for two
// cycles), then moves on: 800x600, checked, unchecked, 1000x700, exit.
const char* const StylesInitScript = R"(
local root = g_ui.getRootWidget()
local panel = g_ui.loadUI('/golden', root)
local function rect(id)
  local r = panel:recursiveGetChildById(id):getRect()
  return string.format('(%d,%d,%d,%d)', r.x, r.y, r.width, r.height)
end
local function report(label)
  print(string.format('%s box%s cells%s%s%s grid%s%s go%s', label, rect('box'), rect('cell1'), rect('cell2'),
    rect('cell3'), rect('g1'), rect('g7'), rect('go')))
  io.stdout:flush()
end
local go = panel:getChildById('go')
local steps = {
  {800, 600, function() report('800x600') go:setChecked(true) end},
  {800, 600, function() report('checked') go:setChecked(false) end},
  {800, 600, function() report('unchecked') g_window.resize({width = 1000, height = 700}) end},
  {1000, 700, function() report('1000x700') g_app.exit() end},
}
local step, settled = 1, 0
g_window.show()
g_window.resize({width = 800, height = 600})
g_dispatcher.cycleEvent(function()
  local size = root:getSize()
  local want = steps[step]
  if want and size.width == want[1] and size.height == want[2] then
    settled = settled + 1
    if settled >= 3 then
      settled = 0
      step = step + 1
      want[3]()
    end
  else
    settled = 0
  end
end, 20)
)";

} // namespace

TEST(ClientUiStyles, StyledLayoutPlacesItsWidgetsAndFollowsStates)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    PrivateXServer server(false);
    TempDir workDir;
    // The script loads this with loadUI('/golden') into the root widget.
    workDir.write("golden.vtui", GoldenLayout);
    workDir.write("init.lua", StylesInitScript);

    ChildProcess client(MORLIXA_BINARY, {}, {workDir.path(), {{"DISPLAY", server.display()}, {"MORLIXA_RENDERER", "cpu"}}});
    const auto status = client.wait(60s);
    ASSERT_TRUE(status.has_value()) << "the client did not finish its steps:\n" << client.out() << client.err();
    EXPECT_EQ(*status, 0) << client.err();
    // Cells start at 30+10+2 = 42 and are 200-2*10-2*2 = 176 wide. Each takes 20 plus margins 2+2
    // plus spacing 5, so rows are 29 apart: 42, 71, 100. The fitted box is 10+3*24+2*5+10 = 102
    // high.
    const std::string cells = "cells(42,42,176,20)(42,71,176,20)(42,100,176,20)";
    // The grid starts 8 below the box's last row: 30+102-1+8 = 139. g7 is six 34-pixel steps (cell
    // 32 plus spacing 2) right of g1: 30+6*34 = 234. go's bottom right is the area's last pixel
    // (769,569), so it sits at 769-80+1 = 690 and 569-24+1 = 546.
    EXPECT_THAT(client.out(), HasSubstr("800x600 box(30,30,200,102) " + cells +
                                        " grid(30,139,32,32)(234,139,32,32) go(690,546,80,24)\n"));
    // Checked, the button grows to 90x30 from the same corner: 769-90+1 = 680 and 569-30+1 = 540.
    // Nothing else moves.
    EXPECT_THAT(client.out(), HasSubstr("checked box(30,30,200,102) " + cells +
                                        " grid(30,139,32,32)(234,139,32,32) go(680,540,90,30)\n"));
    EXPECT_THAT(client.out(), HasSubstr("unchecked box(30,30,200,102) " + cells +
                                        " grid(30,139,32,32)(234,139,32,32) go(690,546,80,24)\n"));
    // At 1000x700 the area ends at (969,669), which moves only the button, to 890 and 646.
    EXPECT_THAT(client.out(), HasSubstr("1000x700 box(30,30,200,102) " + cells +
                                        " grid(30,139,32,32)(234,139,32,32) go(890,646,80,24)\n"));
}
