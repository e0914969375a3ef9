// Positions and scroll offsets a script gives reach as far as a layout places widgets: a long list scrolls to
// its last row, and what a script sets it reads back, up to int's ends.
#include "ui/ui_draw_fixture.h"

namespace {

using ScrollReach = UiDrawTest;

// The last row's background, '#ff0000', matched against the rgba of recorded quads to pick that
// row out.
const Color LastRowColor(255, 0, 0, 255);

} // namespace

// 60000 rows of 20 px put the last row at 59999 * 20 = 1199980. An offset of 1199600, which is
// 1200000 less the view's 400 px, brings it to y 380 inside the view.
TEST_F(ScrollReach, AScriptScrollsAListOfSixtyThousandRowsToItsLastRowAndSeesItDrawn)
{
    // The layout comes after the rows: added one by one under it, each row would relay all the others.
    expectPasses({"list", R"(
      view = w('view')
      view:setRect({x = 0, y = 0, width = 200, height = 400})
      view:setClipping(true)
      for i = 1, 60000 do w(nil, view):resize(200, 20) end
      lastRow = view:getLastChild()
      lastRow:setBackgroundColor('#ff0000')
      view:setLayout(UIVerticalLayout.create(view))
      view:updateLayout()
    )"});
    // Polling between passes lets deferred layout updates run before the script reads positions.
    poll();
    expectPasses({"scroll to the last row", R"(
      eq(lastRow:getY(), 1199980)
      view:setVirtualOffset({x = 0, y = 1199600})
      eq(view:getVirtualOffset(), {x = 0, y = 1199600})
    )"});
    poll();
    expectPasses({"inside the view", "eq(lastRow:getRect(), {x = 0, y = 380, width = 200, height = 20})"});

    record(evalLua<UIWidgetPtr>("view"));
    // Exactly one red quad at (0, 380, 200, 20) means the last row is drawn once, in place, and
    // nowhere else.
    std::vector<Rect> drawnLastRows;
    for (const RecordedQuad& quad : quads()) {
        if (quad.rgba == LastRowColor.rgba())
            drawnLastRows.push_back(quad.rect);
    }
    EXPECT_THAT(drawnLastRows, testing::ElementsAre(Rect(0, 380, 200, 20)));
}

// Both ends of int read back exactly through setY, setX, move, setPosition and setVirtualOffset.
TEST_F(ScrollReach, PositionsAndOffsetsReadBackWhatAScriptSetUpToIntsEnds)
{
    expectPasses({"ordinary and far", R"(
      local widget = w('w')
      widget:resize(10, 10)
      widget:setY(2000000)
      eq(widget:getY(), 2000000)
      widget:setX(-2000000)
      eq(widget:getPosition(), {x = -2000000, y = 2000000})
      widget:move(2147483647, -2147483648)
      eq(widget:getPosition(), {x = 2147483647, y = -2147483648})
      widget:setPosition({x = -2147483648, y = 2147483647})
      eq(widget:getPosition(), {x = -2147483648, y = 2147483647})
      widget:setVirtualOffset({x = 2147483647, y = -2147483648})
      eq(widget:getVirtualOffset(), {x = 2147483647, y = -2147483648})
    )"});
    // Numbers past an end of int clamp to that end: 2^32 + 5 reads as 2147483647 and -2^70 as
    // -2147483648.
    expectPasses({"past int's ends saturate instead of wrapping", R"(
      local widget = w('w')
      widget:setY(2^32 + 5)
      eq(widget:getY(), 2147483647)
      widget:setX(-2^70)
      eq(widget:getX(), -2147483648)
      widget:setVirtualOffset({x = 2^32 + 5, y = -2^40})
      eq(widget:getVirtualOffset(), {x = 2147483647, y = -2147483648})
    )"});
    // The corner keeps its far values, while a width of 2147483647 reads back as 1048576, so
    // lengths have a cap that positions lack.
    expectPasses({"a rectangle's corner is a position, its size a length", R"(
      local widget = w('w')
      widget:setRect({x = 3000000, y = -3000000, width = 2147483647, height = 20})
      eq(widget:getRect(), {x = 3000000, y = -3000000, width = 1048576, height = 20})
    )"});
}

// 60000 children at y = i * 20 reach y 1200000. The width of 100 is the list's own, which is wider
// than the 80 px children.
TEST_F(ScrollReach, AChildrenRectWiderThanIntReadsAsIntsLargest)
{
    expectPasses({"a long list of children", R"(
      list = w('list')
      list:setRect({x = 0, y = 0, width = 100, height = 100})
      for i = 0, 59999 do w(nil, list):setRect({x = 0, y = i * 20, width = 80, height = 20}) end
      eq(list:getChildrenRect(), {x = 0, y = 0, width = 100, height = 1200000})
    )"});
    // Two children start at int's minimum and at minimum + apart: 3000000010 puts the second one
    // at x 852516362, and 4294966658 puts it at 2147483010. Either span exceeds int, so the width
    // reads as 2147483647; the height of 100 is the area's own.
    for (const char* apart : {"3000000010", "4294966658"}) {
        expectPasses({apart, std::string(R"(
          local apart = )") + apart + R"(
          local area = w('area')
          area:setRect({x = 0, y = 0, width = 100, height = 100})
          w(nil, area):setRect({x = -2147483648, y = 0, width = 10, height = 10})
          w(nil, area):setRect({x = -2147483648 + apart, y = 0, width = 10, height = 10})
          eq(area:getChildrenRect(), {x = -2147483648, y = 0, width = 2147483647, height = 100})
        )"});
    }
}
