/*
 * Checks the vertical, horizontal and grid layouts from Lua and C++. LayoutPrelude adds rects,
 * which lists children's rectangles, and column, which builds a 50 x 90 owner at y 10 with spacing
 * 5 over children a (20 tall) and b (30 tall) and updates it. A fit to the children is posted
 * rather than applied, so fitted heights are checked after poll(), and the globals those later
 * chunks read outlive the first chunk.
 */
#include "ui/ui_test_fixture.h"

#include <fmt/format.h>

#include "ui/ui_box_layout.h"
#include "ui/ui_grid_layout.h"

using ::testing::ElementsAre;

using BoxGridLayout = UiTest;

namespace {

// rects(widget) lists the children's rectangles as "x,y,w,h".
constexpr std::string_view LayoutPrelude = R"lua(
function rects(widget)
  local out = {}
  for _, child in ipairs(widget:getChildren()) do
    local r = child:getRect()
    out[#out + 1] = r.x .. ',' .. r.y .. ',' .. r.width .. ',' .. r.height
  end
  return out
end
function column(alignBottom)
  owner = w('owner')
  owner:setRect({x = 0, y = 10, width = 50, height = 90})
  local layout = UIVerticalLayout.create(owner)
  owner:setLayout(layout)
  layout:setSpacing(5)
  layout:setAlignBottom(alignBottom)
  w('a', owner):resize(10, 20)
  w('b', owner):resize(10, 30)
  layout:update()
  return layout
end
)lua";

} // namespace

TEST_F(BoxGridLayout, ColumnStacksChildrenAndFitsItsOwner)
{
    runLua(LayoutPrelude);
    // a sits at the owner's top, 10, stretched to width 50; b follows at 10 + 20 + 5 = 35. The fit
    // gives 20 + 5 + 30 = 55.
    expectPasses({"column", R"(
      local layout = column(false)
      eq(rects(owner), {'0,10,50,20', '0,35,50,30'})
      layout:setFitChildren(true)
    )"});
    poll();
    expectPasses({"fit", "eq(owner:getHeight(), 55)"});
}

// Only the last fit posted applies: one that a later one superseded before it ran leaves the owner as it
// was for whatever runs in between.
TEST_F(BoxGridLayout, AFitSupersededBeforeItRanDoesNothing)
{
    runLua(LayoutPrelude);
    expectPasses({"first fit", "layout = column(false); layout:setFitChildren(true)"});
    const auto owner = evalLua<UIWidgetPtr>("owner");
    int heightBetween = -1;
    // This lambda is queued after the first fit and before the second update posts another; seeing
    // 90 shows the first did nothing, and the last gives 20 + 5 + 30 + 5 + 5 = 65.
    g_dispatcher.deferEvent([&] { heightBetween = owner->getHeight(); });
    expectPasses({"second fit", "w('c', owner):resize(10, 5); layout:update()"});
    poll();
    EXPECT_EQ(heightBetween, 90);
    EXPECT_EQ(owner->getHeight(), 65);
}

TEST_F(BoxGridLayout, ColumnFromTheBottomStacksTheLastChildFirst)
{
    runLua(LayoutPrelude);
    // Stacked from the bottom, the tops still keep 44 + 20 + 5 = 69.
    expectPasses({"bottom", R"(
      local layout = column(true)
      eq(rects(owner), {'0,44,50,20', '0,69,50,30'})
      layout:setFitChildren(true)
    )"});
    poll();
    // The fit takes the children's extent either way.
    expectPasses({"fit", "eq(owner:getHeight(), 55)"});
}

TEST_F(BoxGridLayout, ColumnSkipsHiddenChildrenAndCentresFixedOnes)
{
    runLua(LayoutPrelude);
    // The hidden child, inserted first, keeps its own rect and takes no space, so b stays at 35.
    // The fixed a keeps 10 x 20, and its x of 18 equals (50 - 4 - 10) / 2.
    expectPasses({"hidden and fixed", R"(
      column(false)
      local hidden = w('hidden')
      hidden:setRect({x = 1, y = 2, width = 3, height = 4})
      hidden:hide()
      owner:insertChild(1, hidden)
      local a = owner:getChildById('a')
      a:setFixedSize(true)
      a:resize(10, 20)
      a:setMarginLeft(4)
      owner:getLayout():update()
      eq(rects(owner), {'1,2,3,4', '18,10,10,20', '0,35,50,30'})
    )"});
}

// A fixed-size child keeps its size and is placed across the axis by its text alignment: the column honours
// only the left bit, the row the top and the bottom bits; anything else centres it.
TEST_F(BoxGridLayout, FixedChildrenFollowTheirTextAlignmentAcrossTheAxis)
{
    runLua(LayoutPrelude);
    runLua(R"(
      function placed(vertical, align)
        local owner = w('owner')
        owner:setRect({x = 0, y = 0, width = 100, height = 100})
        owner:setLayout(vertical and UIVerticalLayout.create(owner) or UIHorizontalLayout.create(owner))
        local child = w('child', owner)
        child:setFixedSize(true)
        child:resize(20, 20)
        child:setTextAlign(align)
        owner:getLayout():update()
        local r = child:getRect()
        owner:destroy()
        return r.x .. ',' .. r.y
      end
    )");
    // Alignment bits: left 1, right 2, top 4, bottom 8, centred 48.
    const struct
    {
        const char* name;
        bool column;
        int align;
        const char* position;
    } cases[] = {
        {"column left", true, 33, "0,0"},         {"column top left", true, 5, "0,0"},
        {"column right is centred", true, 34, "40,0"}, {"column centre", true, 48, "40,0"},
        {"row top", false, 20, "0,0"},            {"row bottom", false, 24, "0,79"},
        {"row bottom right", false, 10, "0,79"},  {"row left is centred", false, 33, "0,40"},
    };
    // 33 is the left bit plus 32, 34 the right bit plus 32, 5 top and left, 20 top plus 16, 24
    // bottom plus 16, 10 bottom and right; a centred 20-wide child in 100 sits at (100 - 20) / 2 =
    // 40.
    for (const auto& c : cases)
        expectPasses({c.name, fmt::format("eq(placed({}, {}), '{}')", c.column, c.align, c.position)});
}

TEST_F(BoxGridLayout, RowFromTheRightAndMarginsAcrossTheAxis)
{
    runLua(LayoutPrelude);
    // b ends at the right edge, and a at 54 leaves 54 + 20 + 5 = 79 for b. Across the axis a spans
    // all 100, while b with top margin 10 is 90 tall at y 5.
    expectPasses({"row", R"(
      local owner = w('row')
      owner:setRect({x = 0, y = 0, width = 100, height = 100})
      local layout = UIHorizontalLayout.create(owner)
      owner:setLayout(layout)
      layout:setSpacing(5)
      layout:setAlignRight(true)
      w('a', owner):resize(20, 10)
      local b = w('b', owner)
      b:resize(20, 10)
      b:setMarginTop(10)
      eq(rects(owner), {'54,0,20,100', '79,5,20,90'})
    )"});
}

TEST_F(BoxGridLayout, GridFlowsCellsFromTheWidth)
{
    runLua(LayoutPrelude);
    // Three 32 cells and two gaps of 2 fill exactly 100, so 3 columns; 7 children take 3 lines,
    // the fourth at y 34 and the seventh at 68. The fit gives 3 * 32 + 2 * 2 = 100.
    expectPasses({"flow", R"(
      owner = w('grid')
      owner:setRect({x = 0, y = 0, width = 100, height = 10})
      owner:applyStyle({layout = {type = 'grid', ['cell-size'] = '32 32', ['cell-spacing'] = 2, flow = true,
                                  ['fit-children'] = true}})
      for i = 1, 7 do w('c' .. i, owner) end
      local layout = owner:getLayout()
      eq(layout:getNumColumns(), 3)
      eq(layout:getNumLines(), 3)
      eq(rects(owner)[4], '0,34,32,32')
      eq(rects(owner)[7], '0,68,32,32')
    )"});
    poll();
    expectPasses({"fit", "eq(owner:getHeight(), 100)"});
}

TEST_F(BoxGridLayout, GridSpacingAndLineLimit)
{
    runLua(LayoutPrelude);
    // Auto spacing spreads three 30-wide cells over 100 with gaps of (100 - 90) / 2 = 5.
    expectPasses({"auto spacing", R"(
      local owner = w('grid')
      owner:setRect({x = 0, y = 0, width = 100, height = 100})
      owner:applyStyle({layout = {type = 'grid', ['cell-width'] = 30, ['num-columns'] = 3, ['auto-spacing'] = true}})
      for i = 1, 3 do w('c' .. i, owner) end
      eq(rects(owner), {'0,0,30,16', '35,0,30,16', '70,0,30,16'})
    )"});
    // With 1 line of 2 columns the third child is not placed and keeps its 1,1,1,1 rect.
    expectPasses({"line limit", R"(
      local owner = w('limited')
      local layout = UIGridLayout.create(owner)
      owner:setLayout(layout)
      for i = 1, 3 do w('c' .. i, owner):setRect({x = 1, y = 1, width = 1, height = 1}) end
      layout:setNumLines(1)
      layout:setNumColumns(2)
      eq(rects(owner), {'0,0,16,16', '16,0,16,16', '1,1,1,1'})
      -- No columns places one per line, and the limit counts with that one.
      layout:setNumColumns(0)
      layout:setNumLines(2)
      eq(rects(owner), {'0,0,16,16', '0,16,16,16', '1,1,1,1'})
    )"});
}

// A script's cell sizes stop where lengths do, 2^20 pixels either way; cells that large still place.
TEST_F(BoxGridLayout, ScriptCellSizesStopAtTheLengthBound)
{
    runLua(LayoutPrelude);
    // 1048575, one under 2^20, is kept; int's ends, -3000000000 and 1e300 stop at 1048576 either
    // way, and NaN gives 0. Cells touch with no gap, so the second starts one cell width in.
    expectPasses({"cell sizes", R"(
      local owner = w('grid')
      owner:setRect({x = 0, y = 0, width = 100, height = 100})
      local layout = UIGridLayout.create(owner)
      owner:setLayout(layout)
      for i = 1, 3 do w('c' .. i, owner) end
      layout:setNumColumns(2)
      layout:setCellSize({width = 1048575, height = 40})
      eq(layout:getCellSize(), {width = 1048575, height = 40})
      eq(rects(owner), {'0,0,1048575,40', '1048575,0,1048575,40', '0,40,1048575,40'})
      layout:setCellSize({width = 2147483647, height = -2147483648})
      eq(layout:getCellSize(), {width = 1048576, height = -1048576})
      eq(rects(owner)[2], '1048576,0,1048576,-1048576')
      layout:setCellWidth(-3000000000)
      layout:setCellHeight(1e300)
      eq(layout:getCellSize(), {width = -1048576, height = 1048576})
      layout:setCellWidth(0 / 0)
      eq(layout:getCellSize(), {width = 0, height = 1048576})
    )"});
}

TEST_F(BoxGridLayout, ValuesAreTruncatedToTheirFields)
{
    // Each setter keeps only its field's bits: 300 wraps to 300 - 256 = 44 while -3 is kept, as in
    // a signed byte; cell spacing -1 reads 255, as in an unsigned byte; 70000 lines keep 70000 -
    // 65536, the low 16 bits.
    const auto owner = UIWidget::create();
    auto box = std::make_shared<UIVerticalLayout>(owner);
    box->setSpacing(300);
    EXPECT_EQ(box->getSpacing(), 44);
    box->setSpacing(-3);
    EXPECT_EQ(box->getSpacing(), -3);

    auto grid = std::make_shared<UIGridLayout>(owner);
    grid->setCellSpacing(-1);
    EXPECT_EQ(grid->getCellSpacing(), 255);
    grid->setNumLines(70000);
    EXPECT_EQ(grid->getNumLines(), 70000 - 65536);
}

TEST_F(BoxGridLayout, KindQueriesFollowTheLayoutsClass)
{
    // rawget shows the query is defined on UIGridLayout's own table; through either table it still
    // answers false for a column.
    expectPasses({"kinds", R"(
      local owner = w('kinds')
      eq(type(rawget(UIGridLayout, 'isUIGridLayout')), 'function')
      local grid, column = UIGridLayout.create(owner), UIVerticalLayout.create(owner)
      eq({grid:isUIGridLayout(), grid:isUIBoxLayout()}, {true, false})
      eq({column:isUIGridLayout(), column:isUIBoxLayout(), column:isUIVerticalLayout()}, {false, true, true})
      -- Both names run the one virtual query, whichever table it is called through.
      eq({UILayout.isUIGridLayout(grid), UIGridLayout.isUIGridLayout(grid)}, {true, true})
      eq(UIGridLayout.isUIGridLayout(column), false)
    )"});
}
